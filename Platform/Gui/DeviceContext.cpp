// Device contexts: creation, saved states, mapping modes and transforms, attributes, clipping, and painting shapes onto their targets.
#include <cmath>
#include <cstring>

#include "Platform/Gui/GdiCore.h"

namespace tomelo::gdi {

// Implements device contexts for memory bitmaps, the display and printers. A call takes the GDI
// lock, finds the Dc behind the handle and works on its DcState, which holds the mapping,
// attributes, selected objects and clip; SaveDC and RestoreDC stack copies of that state. Logical
// coordinates become device coordinates through toDevice and its relatives before clipping.
// Painting intersects the shape with effectiveClip, then either draws through cairo for a printer
// or combines pixels one by one with a raster operation. Bitmap pixels are touched inside an
// Access object, which brings them up to date first and hands changes back at the end.
bool eraseDc(HDC h);

namespace {

// The screen surface, the extent of display DCs and the values from GetDeviceCaps all derive from
// these two sizes, so they stay in agreement.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Created on first use and then shared by the display DCs, so drawing through one is visible
// through another. It stays alive until the process ends.
cairo_surface_t* screenSurface() {
  static cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenWidth, kScreenHeight);
  return s;
}

// Set once CreateDC hands out a display DC, and not reset here.
bool gDisplayUsed = false;

// A DcState is copied as a plain struct, so each copy that stays alive needs its own references to
// the selected objects. The clip is not counted this way; a copy needs its own region.
void retainState(const DcState& s) {
  retain(s.pen), retain(s.brush), retain(s.font), retain(s.palette);
}

// Gives up what one state holds. Clearing the clip pointer prevents a second destroy if the state
// is used or released again.
void releaseState(DcState& s) {
  release(s.pen), release(s.brush), release(s.font), release(s.palette);
  if (s.clip) cairo_region_destroy(s.clip);
  s.clip = nullptr;
}

bool scaled(const DcState& s) { return s.mapMode != MM_TEXT; }

// Expresses a metric mode as a ratio: that many logical units span one inch, which is dpi pixels.
// The negative height makes y grow upwards. In MM_LOMETRIC at 96 dpi, the point 127, 127 lands at
// 48, -48 when both origins are zero.
void metricExtents(DcState& s, int mode, int dpi) {
  int units = 0;
  switch (mode) {
    case MM_LOMETRIC: units = 254; break;
    case MM_HIMETRIC: units = 2540; break;
    case MM_LOENGLISH: units = 100; break;
    case MM_HIENGLISH: units = 1000; break;
    case MM_TWIPS: units = 1440; break;
    default: return;
  }
  s.windowExt = SIZE{units, units};
  s.viewportExt = SIZE{dpi, -dpi};
}

// Isotropic mapping keeps one unit as wide as it is high: the viewport shrinks on one axis.
void fixIsotropic(DcState& s) {
  if (s.mapMode != MM_ISOTROPIC) return;
  // Compares pixels per unit on both axes and shrinks the larger one, keeping its sign. A window
  // extent of 100 by 100 with a viewport of 200 by 100 gives scales 2 and 1, so the viewport
  // becomes 100 by 100.
  double sx = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
  double sy = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
  if (sx > sy) {
    LONG cx = divRound(int64_t(std::abs(s.windowExt.cx)) * std::abs(s.viewportExt.cy), std::abs(s.windowExt.cy));
    s.viewportExt.cx = s.viewportExt.cx < 0 ? -cx : cx;
  } else if (sy > sx) {
    LONG cy = divRound(int64_t(std::abs(s.windowExt.cy)) * std::abs(s.viewportExt.cx), std::abs(s.windowExt.cx));
    s.viewportExt.cy = s.viewportExt.cy < 0 ? -cy : cy;
  }
}

Dc* dcOf(HDC h) { return findDc(h); }

// Inverted or empty rectangles yield an empty region, so a negative width or height does not reach
// cairo. The caller owns the result.
cairo_region_t* rectRegion(const RECT& r) {
  cairo_rectangle_int_t cr = cairoRect(r);
  return emptyRect(r) ? cairo_region_create() : cairo_region_create_rectangle(&cr);
}

int regionType(const cairo_region_t* r) {
  int n = cairo_region_num_rectangles(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The clip a DC draws through before its own clip: its reachable area and visible region.
cairo_region_t* baseClip(const Dc& dc) {
  SIZE size = targetSize(dc);
  cairo_region_t* r = rectRegion(RECT{0, 0, size.cx, size.cy});
  if (dc.visible) cairo_region_intersect(r, dc.visible);
  return r;
}

}  // namespace

// Divides with rounding to the nearest whole number, halves away from zero: 7 / 2 gives 4 and -7 /
// 2 gives -4. The divisor is made positive first so that one sign test is enough, and a zero
// divisor yields 0 instead of a crash.
LONG divRound(int64_t num, int64_t den) {
  if (den == 0) return 0;
  if (den < 0) num = -num, den = -den;
  int64_t q = num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
  return LONG(q);
}

// Subtracts the window origin, scales, then adds the viewport origin. MM_TEXT skips the scaling.
// The product is formed in 64 bits because a coordinate times an extent can exceed 32 bits.
POINT toDevice(const DcState& s, POINT p) {
  if (!scaled(s)) return POINT{p.x - s.windowOrg.x + s.viewportOrg.x, p.y - s.windowOrg.y + s.viewportOrg.y};
  return POINT{divRound(int64_t(p.x - s.windowOrg.x) * s.viewportExt.cx, s.windowExt.cx) + s.viewportOrg.x,
               divRound(int64_t(p.y - s.windowOrg.y) * s.viewportExt.cy, s.windowExt.cy) + s.viewportOrg.y};
}

// The reverse of toDevice, with the origins and extents swapped. Rounding means that a round trip
// need not return the same point when a pixel covers several logical units.
POINT toLogical(const DcState& s, POINT p) {
  if (!scaled(s)) return POINT{p.x - s.viewportOrg.x + s.windowOrg.x, p.y - s.viewportOrg.y + s.windowOrg.y};
  return POINT{divRound(int64_t(p.x - s.viewportOrg.x) * s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x,
               divRound(int64_t(p.y - s.viewportOrg.y) * s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y};
}

// Converts a length, not a position: origins play no part, and absolute extents keep the sign of
// the length even when an axis is flipped.
LONG lengthToDeviceX(const DcState& s, LONG n) {
  return scaled(s) ? divRound(int64_t(n) * std::abs(s.viewportExt.cx), std::abs(s.windowExt.cx)) : n;
}

LONG lengthToDeviceY(const DcState& s, LONG n) {
  return scaled(s) ? divRound(int64_t(n) * std::abs(s.viewportExt.cy), std::abs(s.windowExt.cy)) : n;
}

// Orders the corners again after a conversion, since a flipped axis swaps them. In MM_LOMETRIC at
// 96 dpi, 0, 0, 254, 254 maps to corners 0, 0 and 96, -96, which become left 0, top -96, right 96,
// bottom 0.
static RECT normalised(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

RECT rectToDevice(const DcState& s, const RECT& r) {
  return normalised(toDevice(s, POINT{r.left, r.top}), toDevice(s, POINT{r.right, r.bottom}));
}

RECT rectToLogical(const DcState& s, const RECT& r) {
  return normalised(toLogical(s, POINT{r.left, r.top}), toLogical(s, POINT{r.right, r.bottom}));
}

// Releases the current state and the states still saved, so a DC may be deleted without matching
// RestoreDC calls. The surface is destroyed only when this DC owns it; the shared screen surface
// has to outlive its DCs.
Dc::~Dc() {
  release(bitmap);
  releaseState(s);
  for (DcState& st : saved) releaseState(st);
  if (visible) cairo_region_destroy(visible);
  if (ownsSurface && surface) cairo_surface_destroy(surface);
}

bool isVector(const Dc& dc) { return dc.kind == DcKind::Printer; }

// A memory DC draws on whatever bitmap is selected at the moment, so the surface is looked up on
// each call. The result can be null and belongs to the bitmap or the DC, not to the caller.
cairo_surface_t* targetSurface(const Dc& dc) {
  if (dc.kind == DcKind::Memory) {
    Bitmap* b = selectedBitmap(dc);
    return b ? b->surface : nullptr;
  }
  return dc.surface;
}

SIZE targetSize(const Dc& dc) {
  if (dc.kind == DcKind::Memory) {
    Bitmap* b = selectedBitmap(dc);
    return b ? SIZE{b->width, b->height} : SIZE{0, 0};
  }
  return dc.extent;
}

// Combines the reachable area, the visible region and the DC's own clip into a new region, which
// the caller must destroy. A null clip means no further limit, unlike an empty region, which
// blocks all drawing.
cairo_region_t* effectiveClip(const Dc& dc) {
  cairo_region_t* r = baseClip(dc);
  if (dc.s.clip) cairo_region_intersect(r, dc.s.clip);
  return r;
}

// Must exist before pixels are read or written directly. It pulls the bitmap's pixels, then
// flushes so that cairo's pending drawing is in memory.
Access::Access(Dc& dc, bool writes) : bitmap_(selectedBitmap(dc)), writes_(writes) {
  if (bitmap_) bitmap_->pull();
  if (cairo_surface_t* s = targetSurface(dc)) cairo_surface_flush(s);
}

// For a write, cairo is told that the pixels changed behind its back, then the bitmap pushes them.
// Read access skips both steps.
Access::~Access() {
  if (!writes_ || !bitmap_) return;
  cairo_surface_mark_dirty(bitmap_->surface);
  bitmap_->push();
}

// Caches the address and layout of an image surface for repeated pixel access. Other surface types
// return early, before the data pointer is set. The view does not own the surface and must not
// outlive it.
PixelView::PixelView(const Dc& dc) {
  cairo_surface_t* s = targetSurface(dc);
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return;
  data_ = cairo_image_surface_get_data(s);
  stride_ = cairo_image_surface_get_stride(s);
  width_ = cairo_image_surface_get_width(s);
  height_ = cairo_image_surface_get_height(s);
  originX_ = dc.origin.x;
  originY_ = dc.origin.y;
}

uint32_t* pixelAt(const Dc& dc, int x, int y) { return PixelView(dc).at(x, y); }

static bool monoTarget(const Dc& dc) {
  Bitmap* b = selectedBitmap(dc);
  return b && b->mono;
}

// Creates a cairo context in the DC's pixel coordinates, limited to the given clip. The caller
// must destroy it.
cairo_t* deviceCairo(const Dc& dc, const cairo_region_t* clip) {
  cairo_t* cr = cairo_create(targetSurface(dc));
  if (isVector(dc)) {
    // Vector surfaces measure in points, 72 to the inch. At 600 pixels per inch the scale is 0.12,
    // so 600 pixels become 72 points. Scaling comes before the translation, so the origin is still
    // given in pixels.
    double scale = 72.0 / dc.logPixels;
    cairo_scale(cr, scale, scale);
  }
  cairo_translate(cr, dc.origin.x, dc.origin.y);
  // An empty region adds no rectangles, and clipping to an empty path lets nothing through, so the
  // loop needs no special case.
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  return cr;
}

// Prepares the colour or tiled brush for vector output, where no pixels exist to be combined by
// hand.
static void setVectorSource(cairo_t* cr, const Paint& paint) {
  if (paint.type == Paint::Pattern && paint.pattern) {
    const auto& pat = *paint.pattern;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pat.width, pat.height);
    cairo_surface_flush(s);
    for (int y = 0; y < pat.height; ++y)
      for (int x = 0; x < pat.width; ++x) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s));
        uint32_t v = pat.pixels[size_t(y) * pat.width + x];
        // In a monochrome pattern a zero takes the foreground colour and anything else the
        // background colour. Coloured patterns are copied as they are.
        row[x] = pat.mono ? (v ? paint.back : paint.fore) : v;
      }
    cairo_surface_mark_dirty(s);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    // Nearest filtering keeps the pattern's pixels sharp when the printer scale enlarges or
    // shrinks them.
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // The matrix maps drawing positions to pattern positions, hence the negative sign: with an
    // origin of 3, 5, the pattern's first pixel lands at 3, 5.
    cairo_matrix_init_translate(&m, -paint.origin.x, -paint.origin.y);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, and the pattern one to the surface, so
    // both local references can go now.
    cairo_pattern_destroy(p);
    cairo_surface_destroy(s);
    return;
  }
  uint32_t c = paint.color;
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

void paintShape(Dc& dc, const RECT& bounds, const Paint& paint, int rop, const std::function<void(cairo_t*)>& draw,
                bool smooth) {
  // A null paint or R2_NOP cannot change a pixel, and without a target there is nothing to draw
  // on, so the callback is not run at all.
  if (paint.type == Paint::None || rop == R2_NOP || !targetSurface(dc)) return;
  cairo_region_t* clip = effectiveClip(dc);
  cairo_rectangle_int_t b = cairoRect(bounds);
  cairo_region_t* box = cairo_region_create_rectangle(&b);
  // Limits work to the overlap of the shape's bounds and the clip. The mask below is sized from
  // it, so bounds that are too small cut the shape off.
  cairo_region_intersect(clip, box);
  cairo_region_destroy(box);
  if (cairo_region_is_empty(clip)) {
    cairo_region_destroy(clip);
    return;
  }
  // Printer output goes straight to cairo and returns here, so the mask, the smooth flag and the
  // per-pixel raster operation do not apply to it.
  if (isVector(dc)) {
    cairo_t* cr = deviceCairo(dc, clip);
    setVectorSource(cr, paint);
    draw(cr);
    cairo_destroy(cr);
    cairo_region_destroy(clip);
    return;
  }
  cairo_rectangle_int_t ext;
  cairo_region_get_extents(clip, &ext);
  // The shape is first drawn into a coverage mask, 0 outside and 255 fully inside, because cairo
  // cannot perform the classic raster operations. The mask covers just the clip's extents, and the
  // translation moves their corner to the mask's 0, 0.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, ext.width, ext.height);
  cairo_t* cr = cairo_create(mask);
  cairo_translate(cr, -ext.x, -ext.y);
  cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const BYTE* m = cairo_image_surface_get_data(mask);
  int mstride = cairo_image_surface_get_stride(mask);
  bool mono = monoTarget(dc);
  // The order matters: Access brings the pixels up to date before the view takes their address,
  // and since it is destroyed at the end of the function, the push follows the last write.
  Access access(dc, true);
  const PixelView view(dc);
  int n = cairo_region_num_rectangles(clip);
  // The mask spans the bounding box of the clip, which may include gaps. Walking the clip's own
  // rectangles keeps pixels in those gaps untouched.
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    for (int y = r.y; y < r.y + r.height; ++y) {
      const BYTE* mrow = m + size_t(y - ext.y) * mstride;
      for (int x = r.x; x < r.x + r.width; ++x) {
        unsigned a = mrow[x - ext.x];
        if (!a) continue;
        uint32_t* px = view.at(x, y);
        if (!px) continue;
        uint32_t src = paint.at(x, y);
        if (mono) src = toMono(src);
        uint32_t d = *px & 0xFFFFFF;
        uint32_t out;
        if (rop == R2_COPYPEN) {
          if (a == 255) {
            out = src;
          } else {
            auto mix = [&](int shift) {
              // Blends one colour channel by coverage, and the added 127 rounds to nearest. White
              // over black at coverage 128 gives (255 * 128 + 127) / 255 = 128.
              unsigned s = (src >> shift) & 0xFF, t = (d >> shift) & 0xFF;
              return uint32_t((s * a + t * (255 - a) + 127) / 255) << shift;
            };
            out = mix(16) | mix(8) | mix(0);
          }
        } else {
          // Bitwise operations have no meaningful half coverage, so an edge pixel counts as inside
          // from 128 upwards.
          if (a < 128) continue;
          out = rop2(rop, src, d);
        }
        *px = mono ? toMono(out) : out;
      }
    }
  }
  cairo_surface_mark_dirty(targetSurface(dc));
  cairo_surface_destroy(mask);
  cairo_region_destroy(clip);
}

// Combines pattern, source and destination through a three-operand raster code for each pixel in
// the clipped area. The callback receives the destination position in device pixels and must map
// it to its own source.
void applyRop3(Dc& dc, const RECT& area, uint8_t code, const Paint& pattern,
               const std::function<uint32_t(int x, int y)>* source) {
  cairo_region_t* clip = effectiveClip(dc);
  cairo_rectangle_int_t b = cairoRect(area);
  cairo_region_t* box = cairo_region_create_rectangle(&b);
  cairo_region_intersect(clip, box);
  cairo_region_destroy(box);
  bool mono = monoTarget(dc);
  Access access(dc, true);
  const PixelView view(dc);
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        uint32_t* px = view.at(x, y);
        if (!px) continue;
        // Operands that are absent count as 0. Codes that use them should come with a source or
        // pattern; codes that ignore them are not affected.
        uint32_t s = source ? (*source)(x, y) : 0;
        uint32_t p = pattern.type == Paint::None ? 0 : pattern.at(x, y);
        if (mono) p = toMono(p);
        uint32_t out = rop3(code, p, s, *px & 0xFFFFFF);
        *px = mono ? toMono(out) : out;
      }
  }
  if (cairo_surface_t* s = targetSurface(dc)) cairo_surface_mark_dirty(s);
  cairo_region_destroy(clip);
}

cairo_surface_t* displayMask() { return screenSurface(); }
bool displayMaskUsed() { return gDisplayUsed; }

}  // namespace tomelo::gdi

using namespace tomelo::gdi;

// ---- Creation ---------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC other) {
  auto lock = lockGdi();
  // Null is allowed and means the screen, but a handle that names no DC fails. The other DC is
  // only checked; none of its settings are carried over.
  if (other && !findDc(other)) return nullptr;
  auto* dc = new Dc;
  dc->kind = DcKind::Memory;
  initDcState(*dc);
  // A memory DC starts with the stock monochrome bitmap of one pixel.
  dc->bitmap = stockBitmap();
  // The initial objects and the stock bitmap are counted like selected ones, because the
  // destructor releases them in the same way.
  retainState(dc->s);
  retain(dc->bitmap);
  return enterDc(dc);
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA*) {
  auto lock = lockGdi();
  // The display is chosen by the driver name, or by the device name when the driver is null, in
  // any letter case. Anything else is passed on as a printer, with the device name preferred.
  bool display = (driver && strcasecmp(driver, "DISPLAY") == 0) || (!driver && device && strcasecmp(device, "DISPLAY") == 0);
  if (!display) return createPrinterDc(device ? device : driver, output, false);
  auto* dc = new Dc;
  dc->kind = DcKind::Display;
  dc->surface = screenSurface();
  gDisplayUsed = true;
  dc->extent = SIZE{kScreenWidth, kScreenHeight};
  initDcState(*dc);
  retainState(dc->s);
  return enterDc(dc);
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode) {
  bool display = (driver && strcasecmp(driver, "DISPLAY") == 0);
  if (display) return CreateDC(driver, device, output, mode);
  auto lock = lockGdi();
  return createPrinterDc(device ? device : driver, output, true);
}

BOOL DeleteDC(HDC h) {
  auto lock = lockGdi();
  Dc* dc = findDc(h);
  if (!dc) return FALSE;
  // A print job still running is aborted while the handle is valid; after eraseDc the handle could
  // no longer be used to reach it.
  if (dc->print) AbortDoc(h);
  return eraseDc(h) ? TRUE : FALSE;
}

// Pushes a copy of the state and returns the new depth, so the first save gives 1 and 0 can signal
// failure. The clip region is duplicated because later clip calls change or destroy the current
// one.
int SaveDC(HDC h) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return 0;
  DcState copy = dc->s;
  if (copy.clip) copy.clip = cairo_region_copy(copy.clip);
  retainState(copy);
  dc->saved.push_back(copy);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC h, int level) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  int count = int(dc->saved.size());
  // Negative levels count back from the newest. With three saved states, -1 means level 3 and -3
  // means level 1; 0 and levels beyond the stack are refused without changing anything.
  int target = level < 0 ? count + level + 1 : level;  // the level to go back to
  if (target < 1 || target > count) return FALSE;
  // States saved after the target are dropped and released. Going back to level 1 of 3 discards
  // levels 3 and 2 and can no longer return to them.
  while (int(dc->saved.size()) > target) {
    releaseState(dc->saved.back());
    dc->saved.pop_back();
  }
  // The current state gives up its objects before being overwritten, or they would leak. The
  // popped entry is not released, because its references now belong to the current state.
  releaseState(dc->s);
  dc->s = dc->saved.back();  // its references move to the current state
  dc->saved.pop_back();
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return 0;
  // Printers and information contexts answer for themselves; the values below describe the display
  // and are also used for memory DCs.
  if (dc->kind == DcKind::Printer || dc->kind == DcKind::Info) return printerCaps(*dc, index);
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Pixels to millimetres at 96 dpi in whole numbers: 1024 * 254 / 960 gives 270, and the height
    // 768 gives 203.
    case HORZSIZE: return kScreenWidth * 254 / (96 * 10);
    case VERTSIZE: return kScreenHeight * 254 / (96 * 10);
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case ASPECTX: case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case PHYSICALWIDTH: case PHYSICALHEIGHT: case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
  }
  return 0;
}

BOOL GdiFlush() { return TRUE; }

// ---- Mapping ----------------------------------------------------------------------------

int SetMapMode(HDC h, int mode) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc->s.mapMode;
  dc->s.mapMode = mode;
  // MM_TEXT ignores extents, so they are reset to 1. Metric modes set their own. A free mode
  // entered from a metric or another free mode keeps the extents in force, which lets a program
  // start from a metric scale and adjust it.
  if (mode == MM_TEXT) {
    dc->s.windowExt = dc->s.viewportExt = SIZE{1, 1};
  } else if (mode != MM_ANISOTROPIC && mode != MM_ISOTROPIC) {
    metricExtents(dc->s, mode, dc->logPixels);
  } else if (old != MM_ANISOTROPIC && old != MM_ISOTROPIC && old == MM_TEXT) {
    dc->s.windowExt = dc->s.viewportExt = SIZE{1, 1};
  }
  fixIsotropic(dc->s);
  return old;
}

int GetMapMode(HDC h) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  return dc ? dc->s.mapMode : 0;
}

static BOOL setExtent(HDC h, int x, int y, LPSIZE old, bool window) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  SIZE& ext = window ? dc->s.windowExt : dc->s.viewportExt;
  // The previous extent is reported even if the change is then ignored or refused.
  if (old) *old = ext;
  // Modes with a fixed scale accept the call but change nothing. In the free modes zero is
  // refused, since the extents serve as divisors.
  if (dc->s.mapMode != MM_ANISOTROPIC && dc->s.mapMode != MM_ISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  ext = SIZE{x, y};
  // In isotropic mode setting either extent may shrink the viewport again, so the viewport read
  // back later can differ from the one requested. Set the window extent first to have the viewport
  // fitted to it.
  fixIsotropic(dc->s);
  return TRUE;
}

BOOL SetWindowExtEx(HDC h, int x, int y, LPSIZE old) { return setExtent(h, x, y, old, true); }
BOOL SetViewportExtEx(HDC h, int x, int y, LPSIZE old) { return setExtent(h, x, y, old, false); }

static BOOL setOrigin(HDC h, int x, int y, LPPOINT old, bool window, bool relative) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  POINT& org = window ? dc->s.windowOrg : dc->s.viewportOrg;
  if (old) *old = org;
  // Origins may change in any mapping mode, MM_TEXT included. The old value has already been
  // copied out, so a relative move reports the position before the shift.
  org = relative ? POINT{org.x + x, org.y + y} : POINT{x, y};
  return TRUE;
}

BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrigin(h, x, y, old, true, false); }
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrigin(h, x, y, old, false, false); }
BOOL OffsetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrigin(h, x, y, old, true, true); }
BOOL OffsetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrigin(h, x, y, old, false, true); }

#define TOMELO_GETTER(name, type, field)   \
  BOOL name(HDC h, type* out) {            \
    auto lock = lockGdi();                 \
    Dc* dc = dcOf(h);                      \
    if (!dc || !out) return FALSE;         \
    *out = dc->s.field;                    \
    return TRUE;                           \
  }
// These getters share one body: they fail on an unknown DC or a null result pointer, and otherwise
// copy one field of the current state.
TOMELO_GETTER(GetWindowExtEx, SIZE, windowExt)
TOMELO_GETTER(GetViewportExtEx, SIZE, viewportExt)
TOMELO_GETTER(GetWindowOrgEx, POINT, windowOrg)
TOMELO_GETTER(GetViewportOrgEx, POINT, viewportOrg)
TOMELO_GETTER(GetCurrentPositionEx, POINT, position)
#undef TOMELO_GETTER

BOOL LPtoDP(HDC h, LPPOINT points, int count) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  // Points are converted in place. A null array is accepted only with a count of zero.
  if (!dc || (!points && count)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = toDevice(dc->s, points[i]);
  return TRUE;
}

BOOL DPtoLP(HDC h, LPPOINT points, int count) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc || (!points && count)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = toLogical(dc->s, points[i]);
  return TRUE;
}

BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  if (old) *old = dc->s.brushOrg;
  dc->s.brushOrg = POINT{x, y};
  return TRUE;
}

// ---- Attributes -------------------------------------------------------------------------

#define TOMELO_ATTRIBUTE(setter, getter, type, field, bad, check) \
  type setter(HDC h, type value) {                                \
    auto lock = lockGdi();                                        \
    Dc* dc = dcOf(h);                                             \
    if (!dc || !(check)) return bad;                              \
    type old = dc->s.field;                                       \
    dc->s.field = value;                                          \
    return old;                                                   \
  }                                                               \
  type getter(HDC h) {                                            \
    auto lock = lockGdi();                                        \
    Dc* dc = dcOf(h);                                             \
    return dc ? dc->s.field : bad;                                \
  }
// Each line makes a setter and getter pair. The setter returns the old value, or the given failure
// value for an unknown DC or a value outside the check, in which case the attribute stays as it
// was.
TOMELO_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID, true)
TOMELO_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID, true)
TOMELO_ATTRIBUTE(SetBkMode, GetBkMode, int, bkMode, 0, value == TRANSPARENT || value == OPAQUE)
TOMELO_ATTRIBUTE(SetROP2, GetROP2, int, rop2, 0, value >= R2_BLACK && value <= R2_WHITE)
TOMELO_ATTRIBUTE(SetStretchBltMode, GetStretchBltMode, int, stretchMode, 0, value >= BLACKONWHITE && value <= HALFTONE)
TOMELO_ATTRIBUTE(SetTextAlign, GetTextAlign, UINT, textAlign, GDI_ERROR, true)
#undef TOMELO_ATTRIBUTE

int SetPolyFillMode(HDC h, int mode) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->s.polyFillMode;
  dc->s.polyFillMode = mode;
  return old;
}

// ---- Clipping ---------------------------------------------------------------------------

int ExtSelectClipRgn(HDC h, HRGN region, int mode) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return ERROR;
  Region* r = findRegion(region);
  if (!r) {
    // Without a region only RGN_COPY makes sense: it removes the DC's own clip, and the answer
    // then describes the base area alone.
    if (mode != RGN_COPY) return ERROR;
    if (dc->s.clip) cairo_region_destroy(dc->s.clip);
    dc->s.clip = nullptr;
    cairo_region_t* all = effectiveClip(*dc);
    int type = regionType(all);
    cairo_region_destroy(all);
    return type;
  }
  cairo_region_t* next;
  // The new clip is built separately in next. For a copy, or RGN_AND with no clip yet, it starts
  // empty and the union makes it equal to the region; intersecting with the whole area later gives
  // the same effect.
  if (mode == RGN_COPY || !dc->s.clip) {
    if (mode != RGN_COPY && mode != RGN_AND && mode != RGN_OR) {
      // Without a clip the DC's whole area takes part.
      next = baseClip(*dc);
    } else {
      next = cairo_region_create();
    }
    if (mode == RGN_DIFF) cairo_region_subtract(next, r->rgn);
    else if (mode == RGN_XOR) cairo_region_xor(next, r->rgn);
    else cairo_region_union(next, r->rgn);
  } else {
    next = cairo_region_copy(dc->s.clip);
    switch (mode) {
      case RGN_AND: cairo_region_intersect(next, r->rgn); break;
      case RGN_OR: cairo_region_union(next, r->rgn); break;
      case RGN_XOR: cairo_region_xor(next, r->rgn); break;
      case RGN_DIFF: cairo_region_subtract(next, r->rgn); break;
      // An unknown mode frees the unfinished region and returns before the current clip has been
      // touched.
      default: cairo_region_destroy(next); return ERROR;
    }
  }
  // The old clip goes only after the new one is complete, since next may have been copied from it.
  // The DC keeps its own region, so the caller may delete the handle afterwards.
  if (dc->s.clip) cairo_region_destroy(dc->s.clip);
  dc->s.clip = next;
  cairo_region_t* all = effectiveClip(*dc);
  int type = regionType(all);
  cairo_region_destroy(all);
  return type;
}

int SelectClipRgn(HDC h, HRGN region) { return ExtSelectClipRgn(h, region, RGN_COPY); }

static int clipRect(HDC h, int left, int top, int right, int bottom, bool exclude) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return ERROR;
  RECT d = rectToDevice(dc->s, RECT{left, top, right, bottom});
  cairo_region_t* r = rectRegion(d);
  // Cutting a piece out needs something to cut from, so a DC without a clip first gets its whole
  // reachable area as an explicit clip.
  if (!dc->s.clip) dc->s.clip = baseClip(*dc);
  if (exclude) cairo_region_subtract(dc->s.clip, r);
  else cairo_region_intersect(dc->s.clip, r);
  cairo_region_destroy(r);
  // The returned type describes what can really be painted, after the base area is applied, not
  // the shape of the DC's own clip alone.
  cairo_region_t* all = effectiveClip(*dc);
  int type = regionType(all);
  cairo_region_destroy(all);
  return type;
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) { return clipRect(h, l, t, r, b, true); }
int IntersectClipRect(HDC h, int l, int t, int r, int b) { return clipRect(h, l, t, r, b, false); }

int OffsetClipRgn(HDC h, int dx, int dy) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return ERROR;
  // The clip is kept in device pixels, so the logical distances are converted first. With no clip
  // of its own the DC has nothing to move, and just the type is reported.
  if (dc->s.clip) cairo_region_translate(dc->s.clip, lengthToDeviceX(dc->s, dx), lengthToDeviceY(dc->s, dy));
  cairo_region_t* all = effectiveClip(*dc);
  int type = regionType(all);
  cairo_region_destroy(all);
  return type;
}

int GetClipBox(HDC h, LPRECT out) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc || !out) return ERROR;
  // The bounding box is found in device pixels and returned in logical units. An empty clip gives
  // an all-zero rectangle along with NULLREGION.
  cairo_region_t* all = effectiveClip(*dc);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(all, &e);
  int type = regionType(all);
  cairo_region_destroy(all);
  *out = type == NULLREGION ? RECT{0, 0, 0, 0} : rectToLogical(dc->s, rectOf(e));
  return type;
}

int GetClipRgn(HDC h, HRGN region) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  Region* r = findRegion(region);
  if (!dc || !r) return -1;
  if (!dc->s.clip) return 0;
  // The caller's region object stays the same but its contents are replaced by a copy, so later
  // clip changes do not affect it. With no clip the call returns 0 and leaves the region as it
  // was.
  cairo_region_destroy(r->rgn);
  r->rgn = cairo_region_copy(dc->s.clip);
  return 1;
}

BOOL RectVisible(HDC h, const RECT* rect) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc || !rect) return FALSE;
  RECT d = rectToDevice(dc->s, *rect);
  if (emptyRect(d)) return FALSE;
  cairo_region_t* all = effectiveClip(*dc);
  cairo_rectangle_int_t cr = cairoRect(d);
  // Partial overlap is enough, so a true answer does not mean that the whole rectangle can be
  // seen.
  bool seen = cairo_region_contains_rectangle(all, &cr) != CAIRO_REGION_OVERLAP_OUT;
  cairo_region_destroy(all);
  return seen ? TRUE : FALSE;
}

BOOL PtVisible(HDC h, int x, int y) {
  auto lock = lockGdi();
  Dc* dc = dcOf(h);
  if (!dc) return FALSE;
  // The point is tested as the pixel it maps to, so under a scaled mapping neighbouring logical
  // points can share one answer.
  POINT p = toDevice(dc->s, POINT{x, y});
  cairo_region_t* all = effectiveClip(*dc);
  bool seen = cairo_region_contains_point(all, p.x, p.y);
  cairo_region_destroy(all);
  return seen ? TRUE : FALSE;
}
