// Block transfers: BitBlt, StretchBlt, PatBlt and the DIB transfers, with ternary raster operations, monochrome conversion and mirroring.
#include <cstring>

#include "Platform/Gui/GdiCore.h"

namespace tomelo::gdi {
namespace {

// Stored pixels are masked to 24 bits, so a value with the top byte set can never be a real colour
// and may stand for "no pixel here".
constexpr uint32_t kNoSource = 0xFF000000u;

// A copy of the source pixels a transfer reads, so that source and destination may overlap.
struct Source {
  int x0 = 0, y0 = 0;  // where the copy starts, in the source's device units
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool mono = false;
  uint32_t bk = 0xFFFFFF;  // the source DC's background colour, for colour to monochrome
  bool nearest = false;    // a DIB: colours go to monochrome by nearness, not by the background colour
  // Takes coordinates in the source's device units, not offsets into the copy. With x0 = 5 and
  // width = 10, x = 7 reads column 2, while x = 4 or x = 15 gives kNoSource.
  uint32_t at(int x, int y) const {
    x -= x0, y -= y0;
    if (x < 0 || y < 0 || x >= width || y >= height) return kNoSource;
    return pixels[size_t(y) * width + x];
  }
};

// Rounds towards minus infinity where C++ division rounds towards zero. A mirrored source needs
// this: the first pixel of a 10 to 10 mirror computes -10 / 20, which must give -1 (column 9 when
// s.left is 10) and not 0.
int floorDiv(int64_t a, int64_t b) {
  if (b < 0) a = -a, b = -b;
  return int(a >= 0 ? a / b : -((-a + b - 1) / b));
}

// The operation's code is a truth table indexed by pattern (4), source (2) and destination (1). If
// the entries with the source bit set equal those without it, the source has no effect: 0xCC
// compares 0x33 with 0x00 and uses it, 0xF0 compares 0x30 with 0x30 and does not.
bool usesSource(DWORD rop) {
  uint8_t c = uint8_t(rop >> 16);
  return ((c >> 2) & 0x33) != (c & 0x33);
}

// The same test for the pattern bit, which splits the table into its high and low halves: 0xF0
// compares 0x0F with 0x00, 0xCC compares 0x0C with 0x0C.
bool usesPattern(DWORD rop) {
  uint8_t c = uint8_t(rop >> 16);
  return ((c >> 4) & 0x0F) != (c & 0x0F);
}

// Copies the source rectangle (device units, corners in any order) out of a DC.
bool snapshot(Dc& src, RECT r, Source& out) {
  if (!targetSurface(src) || isVector(src)) return false;
  RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
  SIZE size = targetSize(src);
  n = intersect(n, RECT{0, 0, size.cx, size.cy});
  // The origin is that of the clipped rectangle, so callers can keep using unclipped corners with
  // Source::at. A request for columns -5 to 10 stores x0 = 0 and width 10, and column -2 reads as
  // kNoSource.
  out.x0 = n.left, out.y0 = n.top;
  out.width = n.right - n.left, out.height = n.bottom - n.top;
  Access access(src, false);
  const PixelView view(src);
  // A rectangle wholly outside the surface can leave a negative extent; clamping it to zero gives
  // an empty copy instead of a huge allocation.
  out.pixels.resize(size_t(std::max(out.width, 0)) * std::max(out.height, 0));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      uint32_t* p = view.at(n.left + x, n.top + y);
      out.pixels[size_t(y) * out.width + x] = p ? (*p & 0xFFFFFF) : kNoSource;
    }
  Bitmap* b = selectedBitmap(src);
  out.mono = b && b->mono;
  out.bk = pixelOf(resolveColor(src, src.s.bkColor));
  return true;
}

// Draws the source's pixels on a printing DC: only copies have a meaning on paper.
void vectorTransfer(Dc& dst, RECT d, const Source& src, RECT s) {
  if (src.width <= 0 || src.height <= 0) return;
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, src.width, src.height);
  // cairo requires a flush before its pixel memory is touched directly and a mark_dirty
  // afterwards.
  cairo_surface_flush(img);
  for (int y = 0; y < src.height; ++y)
    memcpy(cairo_image_surface_get_data(img) + size_t(y) * cairo_image_surface_get_stride(img),
           &src.pixels[size_t(y) * src.width], size_t(src.width) * 4);
  cairo_surface_mark_dirty(img);
  Paint solid = paintOfColor(0);
  RECT bounds{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right), std::max(d.top, d.bottom)};
  // The callback captures img and the rectangles by reference, so img may be destroyed only after
  // paintShape has run it.
  paintShape(dst, bounds, solid, R2_COPYPEN, [&](cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, d.left, d.top);
    // Signed extents make mirroring fall out of the scale. Source 0 to 10 onto 100 to 120 scales
    // by 2 and puts 5 at 110; onto 120 to 100 it scales by -2 and puts 0 at 120.
    cairo_scale(cr, double(d.right - d.left) / (s.right - s.left), double(d.bottom - d.top) / (s.bottom - s.top));
    cairo_translate(cr, -s.left, -s.top);
    cairo_set_source_surface(cr, img, src.x0, src.y0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, std::min(s.left, s.right), std::min(s.top, s.bottom), std::abs(s.right - s.left),
                    std::abs(s.bottom - s.top));
    cairo_fill(cr);
    cairo_restore(cr);
  });
  cairo_surface_destroy(img);
}

// The transfer itself: destination corners d (device, in drawing order, so a negative extent
// mirrors), source corners s (source device units, likewise).
bool transfer(Dc& dst, RECT d, const Source* src, RECT s, DWORD rop) {
  uint8_t code = uint8_t(rop >> 16);
  if (isVector(dst)) {
    if (!src) {
      Paint p = code == 0x00 ? paintOfColor(0) : code == 0xFF ? paintOfColor(0xFFFFFF) : paintOfBrush(dst, dst.s.brush);
      // Without a source, paper takes black (0x00), white (0xFF) and the brush (0xF0). Operations
      // that depend on the destination, such as an inversion, draw nothing and still report
      // success.
      if (code != 0x00 && code != 0xFF && code != 0xF0) return true;
      RECT b{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right), std::max(d.top, d.bottom)};
      paintShape(dst, b, p, R2_COPYPEN, [&](cairo_t* cr) {
        cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
        cairo_fill(cr);
      });
      return true;
    }
    vectorTransfer(dst, d, *src, s);
    return true;
  }
  int dw = d.right - d.left, dh = d.bottom - d.top;
  int sw = s.right - s.left, sh = s.bottom - s.top;
  // An empty rectangle counts as a success with nothing to draw; leaving here also keeps zero out
  // of the divisions in read.
  if (dw == 0 || dh == 0 || (src && (sw == 0 || sh == 0))) return true;
  Bitmap* target = selectedBitmap(dst);
  bool dstMono = target && target->mono;
  uint32_t fore = pixelOf(resolveColor(dst, dst.s.textColor));
  uint32_t back = pixelOf(resolveColor(dst, dst.s.bkColor));
  auto read = [&](int x, int y) -> uint32_t {
    // Maps the centre of the destination pixel, hence the doubling and the + 1. With sw = 2 and dw
    // = 4, offsets 0 to 3 give 2/8, 6/8, 10/8 and 14/8, so columns 0, 0, 1, 1. The products are
    // taken in 64 bits.
    int col = s.left + floorDiv(int64_t(2 * (x - d.left) + 1) * sw, int64_t(2) * dw);
    int row = s.top + floorDiv(int64_t(2 * (y - d.top) + 1) * sh, int64_t(2) * dh);
    uint32_t v = src->at(col, row);
    if (v == kNoSource) return v;
    // Monochrome to colour uses the destination's colours: zero pixels take the text colour, the
    // others the background colour.
    if (src->mono && !dstMono) return v ? back : fore;
    // Colour to monochrome turns pixels equal to the source DC's background white and the rest
    // black. A DIB has no DC to supply that colour, so toMono decides.
    if (!src->mono && dstMono) return src->nearest ? toMono(v) : (v == src->bk ? 0xFFFFFF : 0);
    return v;
  };
  Paint pattern = usesPattern(rop) ? paintOfBrush(dst, dst.s.brush) : Paint{};
  if (usesPattern(rop) && pattern.type == Paint::None) return true;  // a hollow brush paints nothing
  RECT area{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right), std::max(d.top, d.bottom)};
  if (!src) {
    applyRop3(dst, area, code, pattern, nullptr);
    return true;
  }
  // Pixels the source does not have are left as they are.
  cairo_region_t* clip = effectiveClip(dst);
  cairo_rectangle_int_t b = cairoRect(area);
  cairo_region_t* box = cairo_region_create_rectangle(&b);
  // Narrows the clip in place, so the loops below stay inside both the clip and the destination
  // rectangle. The region is destroyed at the end of the function.
  cairo_region_intersect(clip, box);
  cairo_region_destroy(box);
  Access access(dst, true);
  const PixelView view(dst);
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        uint32_t v = read(x, y);
        if (v == kNoSource) continue;
        uint32_t* px = view.at(x, y);
        if (!px) continue;
        // Type None can reach this point only when the operation ignores the pattern, so the 0
        // does not affect the result.
        uint32_t p = pattern.type == Paint::None ? 0 : pattern.at(x, y);
        // The pattern becomes black or white before it is combined, like the source in read, so
        // that the operation works on monochrome operands.
        if (dstMono) p = toMono(p);
        uint32_t out = rop3(code, p, v, *px & 0xFFFFFF);
        *px = dstMono ? toMono(out) : out;
      }
  }
  cairo_surface_mark_dirty(targetSurface(dst));
  cairo_region_destroy(clip);
  return true;
}

// Converts both corners rather than the extent, so a negative width or an axis flipped by the
// mapping survives as right < left or bottom < top, which transfer reads as mirroring.
RECT corners(const DcState& s, int x, int y, int w, int h) {
  POINT a = toDevice(s, POINT{x, y});
  POINT b = toDevice(s, POINT{x + w, y + h});
  return RECT{a.x, a.y, b.x, b.y};
}

int dibTransfer(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                const BITMAPINFO* info, UINT usage, DWORD rop) {
  Dc* dc = findDc(hdc);
  if (!dc || !info || !bits) return 0;
  const BITMAPINFOHEADER& hd = info->bmiHeader;
  int rows = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
  size_t size = size_t(dibRowBytes(hd.biWidth, hd.biBitCount)) * rows;
  cairo_surface_t* img = surfaceOfDib(info, bits, size, usage);
  if (!img) return 0;
  Source src;
  src.width = cairo_image_surface_get_width(img);
  src.height = cairo_image_surface_get_height(img);
  src.pixels.resize(size_t(src.width) * src.height);
  for (int r = 0; r < src.height; ++r)
    memcpy(&src.pixels[size_t(r) * src.width], cairo_image_surface_get_data(img) + size_t(r) * cairo_image_surface_get_stride(img),
           size_t(src.width) * 4);
  // The top byte of an RGB24 pixel is undefined in cairo; clearing it keeps a pixel from being
  // taken for kNoSource.
  for (uint32_t& p : src.pixels) p &= 0xFFFFFF;
  cairo_surface_destroy(img);
  src.nearest = true;
  // The source origin of a bottom-up DIB is its lower-left corner.
  int top = hd.biHeight > 0 ? rows - (sy + sh) : sy;
  // For a bottom-up DIB of 100 rows, sy = 0 and sh = 30 give top = 70, so rows 70 to 100 of the
  // image are read.
  RECT s{sx, top, sx + sw, top + sh};
  if (sh < 0 && hd.biHeight > 0) s = RECT{sx, rows - sy, sx + sw, rows - sy - sh};
  transfer(*dc, corners(dc->s, x, y, w, h), usesSource(rop) ? &src : nullptr, s, rop);
  return std::abs(sh);
}

}  // namespace
}  // namespace tomelo::gdi

using namespace tomelo::gdi;

// The source DC is looked up only when the operation reads it, so hsrc may be null for a pattern
// fill. The snapshot is complete before the first write, which makes a transfer within one DC work
// when the rectangles overlap.
BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
  auto lock = lockGdi();
  Dc* dst = findDc(hdc);
  if (!dst) return FALSE;
  RECT d = corners(dst->s, x, y, w, h);
  if (!usesSource(rop)) return transfer(*dst, d, nullptr, RECT{}, rop) ? TRUE : FALSE;
  Dc* src = findDc(hsrc);
  if (!src) return FALSE;
  RECT s = corners(src->s, sx, sy, sw, sh);
  Source copy;
  if (!snapshot(*src, s, copy)) return FALSE;
  return transfer(*dst, d, &copy, s, rop) ? TRUE : FALSE;
}

// The same logical extent goes to both DCs. If their mappings differ, the device extents differ
// too and the pixels are stretched.
BOOL BitBlt(HDC hdc, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop) {
  return StretchBlt(hdc, x, y, w, h, hsrc, sx, sy, w, h, rop);
}

// There is no source DC to read here, so an operation that needs one is refused before anything is
// drawn.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  auto lock = lockGdi();
  Dc* dst = findDc(hdc);
  if (!dst || usesSource(rop)) return FALSE;
  return transfer(*dst, corners(dst->s, x, y, w, h), nullptr, RECT{}, rop) ? TRUE : FALSE;
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto lock = lockGdi();
  return dibTransfer(hdc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  auto lock = lockGdi();
  if (!info || start != 0 || lines == 0) return 0;  // banded transfers are not offered
  return dibTransfer(hdc, x, y, int(w), int(h), sx, sy, int(w), int(h), bits, info, usage, SRCCOPY) ? int(lines) : 0;
}

// A printing DC has no pixels to read back and gives CLR_INVALID, as does a point outside the
// clip.
COLORREF GetPixel(HDC hdc, int x, int y) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || isVector(*dc)) return CLR_INVALID;
  POINT p = toDevice(dc->s, POINT{x, y});
  cairo_region_t* clip = effectiveClip(*dc);
  bool inside = cairo_region_contains_point(clip, p.x, p.y);
  cairo_region_destroy(clip);
  if (!inside) return CLR_INVALID;
  Access access(*dc, false);
  uint32_t* px = pixelAt(*dc, p.x, p.y);
  return px ? colorOf(*px) : CLR_INVALID;
}

// Returns the colour after conversion, which on a monochrome bitmap is black or white and may
// differ from the one asked for. A point outside the clip is not drawn and gives CLR_INVALID.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = toDevice(dc->s, POINT{x, y});
  uint32_t c = pixelOf(resolveColor(*dc, color));
  Bitmap* b = selectedBitmap(*dc);
  if (b && b->mono) c = toMono(c);
  cairo_region_t* clip = effectiveClip(*dc);
  bool inside = cairo_region_contains_point(clip, p.x, p.y);
  cairo_region_destroy(clip);
  if (!inside) return CLR_INVALID;
  paintShape(*dc, RECT{p.x, p.y, p.x + 1, p.y + 1}, paintOfColor(c), R2_COPYPEN, [&](cairo_t* cr) {
    cairo_rectangle(cr, p.x, p.y, 1, 1);
    cairo_fill(cr);
  });
  return colorOf(c);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }
