// Shapes: rectangles, frames, focus rectangles, lines, ellipses, polygons, 3-D edges, frame controls and icons.
#include <cmath>
#include <cstring>

#include "Platform/Gui/GdiCore.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Gui/UpDownDateTime.h"

namespace tomelo::gdi {
namespace {

// Looks up the selected pen and hands it back through pen. A missing or PS_NULL pen gives an empty
// Paint, so callers test the type for Paint::None before using pen, which may then be null.
Paint penPaint(const Dc& dc, Pen*& pen) {
  pen = findPen(dc.s.pen);
  if (!pen || pen->style == PS_NULL) return Paint{};
  return paintOfColor(pixelOf(resolveColor(dc, pen->color)));
}

// Pen widths are logical and scale by the horizontal mapping alone; a result under 1 becomes 1, so
// a thin pen still draws.
int penWidth(const Dc& dc, const Pen& pen) {
  int w = lengthToDeviceX(dc.s, pen.width);
  return w < 1 ? 1 : w;
}

// Takes r in device pixels, already mapped. The default R2_COPYPEN keeps the DC's own rop2 out of
// fills and edges.
void fillDevice(Dc& dc, const RECT& r, const Paint& p, int rop = R2_COPYPEN) {
  if (emptyRect(r)) return;
  paintShape(dc, r, p, rop, [&](cairo_t* cr) {
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
  });
}

// The pixels of a one-pixel line from a to b, the last one left out, with the dash of its style.
void linePixels(POINT a, POINT b, int style, std::vector<POINT>& out) {
  // Indexed by pen style, one character per pixel and repeated along the line: PS_DASH draws
  // pixels 0 to 5, skips 6 to 8 and starts again at 9.
  static const char* kDash[] = {"", "111111000", "100", "111111000100", "111111000100100"};
  const char* dash = style >= PS_DASH && style <= PS_DASHDOTDOT ? kDash[style] : "";
  size_t len = strlen(dash);
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // Integer error stepping with dy kept negative. From (0,0) to (3,1), err starts at 3 - 1 = 2 and
  // the pixels are (0,0), (1,0) and (2,1); the walk then reaches (3,1) and stops.
  int err = dx + dy;
  POINT p = a;
  // The index counts skipped pixels too, which keeps the dash pattern in step. Equal end points
  // give no pixels.
  for (size_t i = 0; p.x != b.x || p.y != b.y; ++i) {
    if (!len || dash[i % len] == '1') out.push_back(p);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, p.x += sx;
    if (e2 <= dx) err += dx, p.y += sy;
  }
}

// Both points are in device pixels, so callers map them first. LineTo, Polyline and Polygon all
// draw their lines here.
void drawLine(Dc& dc, POINT a, POINT b) {
  Pen* pen = nullptr;
  Paint p = penPaint(dc, pen);
  if (p.type == Paint::None) return;
  int w = penWidth(dc, *pen);
  // Grown by the pen width on each side to hold round caps, and by one more at right and bottom
  // because those sides are exclusive.
  RECT bounds{std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::max(a.x, b.x) + w + 1, std::max(a.y, b.y) + w + 1};
  if (w == 1 || pen->style != PS_SOLID) {
    std::vector<POINT> pts;
    linePixels(a, b, pen->style, pts);
    paintShape(dc, bounds, p, dc.s.rop2, [&](cairo_t* cr) {
      // Each pixel is a unit square, and the end pixel is left to the next segment. Joined
      // segments thus draw a shared corner once, which matters when rop2 is an inverting mode.
      for (POINT q : pts) cairo_rectangle(cr, q.x, q.y, 1, 1);
      cairo_fill(cr);
    });
    return;
  }
  paintShape(dc, bounds, p, dc.s.rop2, [&](cairo_t* cr) {
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The half pixel moves the path from pixel corners to pixel centres, so the stroke lies evenly
    // around the points.
    cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
    cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
    cairo_stroke(cr);
  });
}

// A shape with a pen outline and a brush inside, as Rectangle, Ellipse and Polygon draw it.
void outlined(Dc& dc, const RECT& bounds, const std::function<void(cairo_t*, double inset)>& path, bool frameByPixels) {
  // The path callback adds the shape shrunk by the given inset, so one description serves the
  // fill, the exact frame and the stroke.
  Paint fill = paintOfBrush(dc, dc.s.brush);
  Pen* pen = nullptr;
  Paint line = penPaint(dc, pen);
  // Without a visible pen w stays 0 and the brush fills right out to the bounds; with one the fill
  // starts w pixels in and leaves the border band to the pen.
  int w = pen && line.type != Paint::None ? penWidth(dc, *pen) : 0;
  if (fill.type != Paint::None) {
    paintShape(dc, bounds, fill, dc.s.rop2, [&](cairo_t* cr) {
      path(cr, w);
      cairo_fill(cr);
    });
  }
  if (line.type == Paint::None) return;
  paintShape(dc, bounds, line, dc.s.rop2, [&](cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (frameByPixels) {  // an exact frame of w pixels inside the bounds
      // Under the even-odd rule the two nested paths leave only the ring between them. A 10 by 6
      // rectangle with w = 1 gives 60 - 32 = 28 pixels. If the inner path is too small to exist,
      // the whole shape is filled with the pen.
      path(cr, 0);
      path(cr, w);
      cairo_fill(cr);
      return;
    }
    cairo_set_line_width(cr, w);
    // A stroke spreads half its width to each side, so its centre line runs w / 2 inside: with w =
    // 3 the inset is 1.5 and the line covers 0 to 3 pixels from the edge.
    path(cr, w / 2.0);
    cairo_stroke(cr);
  });
}

// Adds nothing once the inset has used up the width or height, so a thick pen cannot turn the
// rectangle inside out.
void rectPath(cairo_t* cr, const RECT& r, double inset) {
  double w = r.right - r.left - 2 * inset, h = r.bottom - r.top - 2 * inset;
  if (w <= 0 || h <= 0) return;
  cairo_rectangle(cr, r.left + inset, r.top + inset, w, h);
}

// Draws a unit circle under a scaled matrix. The matrix is restored before the caller strokes, or
// the line width would be stretched along with the ellipse; a zero size returns before it could
// make a scale of 0.
void ellipsePath(cairo_t* cr, const RECT& r, double inset) {
  double w = r.right - r.left - 2 * inset, h = r.bottom - r.top - 2 * inset;
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, r.left + inset + w / 2, r.top + inset + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

RECT deviceRect(const Dc& dc, int l, int t, int r, int b) { return rectToDevice(dc.s, RECT{l, t, r, b}); }

// Bottom and right are painted last, so where sides meet, the top-right and bottom-left corner
// pixels take the bottom-right colour.
void edgeLines(Dc& dc, const RECT& r, UINT flags, COLORREF topLeft, COLORREF bottomRight) {
  Paint tl = paintOfColor(pixelOf(topLeft)), br = paintOfColor(pixelOf(bottomRight));
  if (flags & BF_TOP) fillDevice(dc, RECT{r.left, r.top, r.right, r.top + 1}, tl);
  if (flags & BF_LEFT) fillDevice(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
  if (flags & BF_BOTTOM) fillDevice(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
  if (flags & BF_RIGHT) fillDevice(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
}

// Moves in only the sides named in flags, the same ones edgeLines drew, so the next border or the
// middle starts right beside them.
void shrink(RECT& r, UINT flags) {
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_BOTTOM) --r.bottom;
  if (flags & BF_RIGHT) --r.right;
}

// Colours of one border: top-left, bottom-right.
void borderColors(UINT border, bool outer, UINT flags, COLORREF& tl, COLORREF& br) {
  // BF_MONO wins over BF_FLAT, and both win over the raised or sunken look.
  if (flags & BF_MONO) {
    tl = br = GetSysColor(COLOR_WINDOWFRAME);
    return;
  }
  if (flags & BF_FLAT) {
    tl = br = GetSysColor(outer ? COLOR_3DSHADOW : COLOR_3DFACE);
    return;
  }
  // DrawEdge passes only the bits of the border in question, and passes them non-zero, so a border
  // that is not raised is taken as sunken.
  bool raised = outer ? (border & BDR_RAISEDOUTER) : (border & BDR_RAISEDINNER);
  bool soft = flags & BF_SOFT;
  if (outer) {
    // BF_SOFT swaps the two top-left colours between the outer and inner borders and leaves the
    // bottom-right ones alone. A raised edge goes from 3DLIGHT outside and 3DHILIGHT inside to the
    // reverse.
    tl = GetSysColor(raised ? (soft ? COLOR_3DHILIGHT : COLOR_3DLIGHT) : (soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW));
    br = GetSysColor(raised ? COLOR_3DDKSHADOW : COLOR_3DHILIGHT);
  } else {
    tl = GetSysColor(raised ? (soft ? COLOR_3DLIGHT : COLOR_3DHILIGHT) : (soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW));
    br = GetSysColor(raised ? COLOR_3DSHADOW : COLOR_3DLIGHT);
  }
}

// ---- Icons ------------------------------------------------------------------------------

struct Argb {
  // Rows run from the top without padding, so pixel (x, y) is at y * width + x.
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, not premultiplied
};

// A read position over memory it does not own; the image data must outlive the decoding call.
struct PngReader {
  const BYTE* data;
  size_t size, pos = 0;
};

// Cairo calls this for each piece of the PNG. A request past the end fails whole and leaves pos
// alone, so a cut-off image ends in an error status instead of a read beyond the data.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->pos + length > r->size) return CAIRO_STATUS_READ_ERROR;
  memcpy(out, r->data + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Reads either a PNG or a device-independent bitmap whose colour rows are followed by a one-bit
// mask. On false, out has not been touched.
bool decodeImage(const win32::ResourcePicture::Image& img, Argb& out) {
  if (!img.data || img.size < 8) return false;
  if (memcmp(img.data, "\x89PNG", 4) == 0) {
    PngReader r{img.data, img.size};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &r);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return false;
    }
    cairo_surface_flush(s);
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        uint32_t p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s))[x];
        unsigned a = p >> 24;
        // Cairo's pixels are premultiplied, so each channel is divided by alpha with rounding:
        // alpha 128 and channel 64 give (16320 + 64) / 128 = 128. Alpha 0 gives 0, which avoids a
        // division by zero.
        auto un = [&](int sh) { return a ? std::min(255u, (((p >> sh) & 0xFF) * 255 + a / 2) / a) : 0u; };
        out.pixels[size_t(y) * out.width + x] = (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
      }
    cairo_surface_destroy(s);
    return true;
  }
  if (img.size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  // Copied out because the resource bytes need not be aligned for the structure.
  memcpy(&h, img.data, sizeof h);
  if (h.biSize < sizeof h || h.biSize > img.size || h.biWidth <= 0 || h.biHeight <= 0) return false;
  // The header of an icon image counts the colour rows and the mask rows together, so a 32-pixel
  // icon says 64 and half of that is the real height.
  int w = h.biWidth, hh = h.biHeight / 2;
  if (hh <= 0) return false;
  int colors = dibColorCount(h);
  size_t colorBytes = size_t(dibRowBytes(w, h.biBitCount)) * hh;
  // The pixels follow the header and the colour table: a 40-byte header and 16 entries of 4 bytes
  // put them at 104. The mask follows the last colour row.
  size_t offset = h.biSize + size_t(colors) * sizeof(RGBQUAD);
  size_t maskRow = size_t(dibRowBytes(w, 1));
  if (offset + colorBytes > img.size) return false;
  // The header and colour table are copied because the height must be halved before surfaceOfDib
  // reads them; the resource itself stays unchanged.
  std::vector<BYTE> info(img.data, img.data + offset);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biHeight = hh;
  cairo_surface_t* s = surfaceOfDib(bi, img.data + offset, colorBytes, DIB_RGB_COLORS);
  if (!s) return false;
  cairo_surface_flush(s);
  out.width = w, out.height = hh;
  out.pixels.resize(size_t(w) * hh);
  // A mask that does not fit in the data is treated as absent, and the pixels are then opaque
  // unless they carry their own alpha.
  const BYTE* mask = offset + colorBytes + maskRow * hh <= img.size ? img.data + offset + colorBytes : nullptr;
  bool alpha = false;
  if (h.biBitCount == 32) {
    const BYTE* bits = img.data + offset;
    // One non-zero alpha byte is enough to use the alpha channel; if all are zero, the mask
    // decides instead. Rows of 32-bit pixels need no padding, so a single running index covers
    // them.
    for (size_t i = 0; i < size_t(w) * hh && !alpha; ++i) alpha = bits[i * 4 + 3] != 0;
  }
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s))[x] & 0xFFFFFF;
      unsigned a = 255;
      // The stored rows run from the bottom up while y counts from the top: with 32 rows, y = 0
      // reads row 31.
      int dibRow = hh - 1 - y;
      if (alpha) {
        a = img.data[offset + size_t(dibRow) * dibRowBytes(w, 32) + size_t(x) * 4 + 3];
      } else if (mask) {
        // A set mask bit means transparent, and the leftmost pixel is the highest bit of its byte:
        // x = 10 reads byte 1, shifted right by 5.
        a = ((mask[dibRow * maskRow + (x >> 3)] >> (7 - (x & 7))) & 1) ? 0 : 255;
      }
      out.pixels[size_t(y) * w + x] = (a << 24) | p;
    }
  cairo_surface_destroy(s);
  return true;
}

// The image of an icon nearest in size to the one asked for, larger ones first.
bool iconImage(HICON icon, int want, Argb& out) {
  const win32::ResourcePicture* pic = win32::ResourcePictureOf(icon);
  if (!pic || pic->kind == win32::ResourcePicture::Kind::Bitmap || pic->images.empty()) return false;
  const win32::ResourcePicture::Image* best = nullptr;
  for (const auto& img : pic->images) {
    if (!best) {
      best = &img;
      continue;
    }
    // Only widths are compared. With 32 wanted and images of 16 and 48, both are 16 away and the
    // one with more bits per pixel wins; a full tie keeps the earlier image.
    int d = std::abs(img.width - want), bd = std::abs(best->width - want);
    if (d < bd || (d == bd && img.bitCount > best->bitCount)) best = &img;
  }
  return decodeImage(*best, out);
}

}  // namespace
}  // namespace tomelo::gdi

using namespace tomelo::gdi;

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  // The lock is held to the end because the Dc found below is shared state. DrawFrameControl calls
  // this function and DrawEdge while holding it, so the lock must allow the same thread to enter
  // again.
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !rect) return 0;
  // A system colour index plus one stands for that colour's brush.
  if (reinterpret_cast<uintptr_t>(brush) > 0 && reinterpret_cast<uintptr_t>(brush) <= 31)
    brush = GetSysColorBrush(int(reinterpret_cast<uintptr_t>(brush) - 1));
  if (!findBrush(brush)) return 0;
  fillDevice(*dc, rectToDevice(dc->s, *rect), paintOfBrush(*dc, brush));
  return 1;
}

// The frame is one device pixel thick whatever the mapping, because the inset is applied after the
// rectangle is mapped. An empty rectangle counts as success.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !rect || !findBrush(brush)) return 0;
  RECT r = rectToDevice(dc->s, *rect);
  if (emptyRect(r)) return 1;
  Paint p = paintOfBrush(*dc, brush);
  paintShape(*dc, r, p, R2_COPYPEN, [&](cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    rectPath(cr, r, 0);
    rectPath(cr, r, 1);
    cairo_fill(cr);
  });
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !rect) return FALSE;
  // A vector target gets no inversion, yet the call still reports success.
  if (!isVector(*dc)) applyRop3(*dc, rectToDevice(dc->s, *rect), 0x55, Paint{}, nullptr);
  return TRUE;
}

// Every other pixel of the border inverted, so that a second call takes it away again.
BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  // Set only for a display DC. It lives outside the inner block so that presentArea runs after the
  // GDI lock is released.
  RECT shown{};
  {
    auto lock = lockGdi();
    Dc* dc = findDc(hdc);
    if (!dc || !rect) return FALSE;
    RECT r = rectToDevice(dc->s, *rect);
    if (emptyRect(r) || isVector(*dc)) return TRUE;
    std::vector<POINT> pts;
    auto add = [&](int x, int y) {
      // The pattern depends on the device position, not on the rectangle's corner, so the same
      // rectangle hits the same pixels on each call.
      if (((x + y) & 1) == 0) pts.push_back(POINT{x, y});
    };
    for (int x = r.left; x < r.right; ++x) {
      add(x, r.top);
      // This test and the one for the right side keep a rectangle one pixel high or wide from
      // listing a pixel twice; the vertical loop skips the corners for the same reason.
      if (r.bottom - 1 > r.top) add(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
      add(r.left, y);
      if (r.right - 1 > r.left) add(r.right - 1, y);
    }
    // XOR with white flips every colour bit, and flipping twice restores the original.
    paintShape(*dc, r, paintOfColor(0xFFFFFF), R2_XORPEN, [&](cairo_t* cr) {
      for (POINT p : pts) cairo_rectangle(cr, p.x, p.y, 1, 1);
      cairo_fill(cr);
    });
    if (dc->kind == DcKind::Display) shown = r;
  }
  // A rectangle on the display's mask shows at once over the windows it crosses.
  presentArea(shown);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return FALSE;
  RECT r = deviceRect(*dc, left, top, right, bottom);
  Pen* pen = findPen(dc->s.pen);
  if (!pen || pen->style == PS_NULL) --r.right, --r.bottom;  // without a pen the shape ends one pixel short
  // A one-pixel or PS_INSIDEFRAME pen is filled as an exact pixel ring; other pens are stroked
  // along the middle of their band.
  bool inside = pen && (pen->style == PS_INSIDEFRAME || penWidth(*dc, *pen) == 1);
  outlined(*dc, r, [&](cairo_t* cr, double inset) { rectPath(cr, r, inset); }, inside);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return FALSE;
  RECT r = deviceRect(*dc, left, top, right, bottom);
  Pen* pen = findPen(dc->s.pen);
  // As in Rectangle, a shape without a pen loses its last column and row.
  if (!pen || pen->style == PS_NULL) --r.right, --r.bottom;
  outlined(*dc, r, [&](cairo_t* cr, double inset) { ellipsePath(cr, r, inset); }, false);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return FALSE;
  RECT r = deviceRect(*dc, left, top, right, bottom);
  // Width and height measure the whole corner ellipse, so the radii are half of them.
  double rx = lengthToDeviceX(dc->s, width) / 2.0, ry = lengthToDeviceY(dc->s, height) / 2.0;
  outlined(*dc, r, [&](cairo_t* cr, double inset) {
    double l = r.left + inset, t = r.top + inset, rr = r.right - inset, b = r.bottom - inset;
    if (rr <= l || b <= t) return;
    // Radii are held to half of the shrunken side so opposite corners cannot overlap: a side of 10
    // allows at most 5. A radius of zero becomes a plain rectangle, since scaling by 0 would put
    // the cairo context in an error state.
    double ax = std::min(rx, (rr - l) / 2), ay = std::min(ry, (b - t) / 2);
    if (ax <= 0 || ay <= 0) {
      cairo_rectangle(cr, l, t, rr - l, b - t);
      return;
    }
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, ax, ay);
      cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
      cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    // The quarter arcs go clockwise from the top right; cairo joins each arc to the one before
    // with a straight line, which makes the sides.
    corner(rr - ax, t + ay, -M_PI / 2);
    corner(rr - ax, b - ay, 0);
    corner(l + ax, b - ay, M_PI / 2);
    corner(l + ax, t + ay, M_PI);
    cairo_close_path(cr);
  }, false);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !points || count < 2) return FALSE;
  // The points are mapped in a copy, so the caller's array is left alone.
  std::vector<POINT> d(points, points + count);
  // Starts inside out so that the first point replaces all four sides; the 1 added below keeps the
  // furthest pixel within the exclusive right and bottom.
  RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (POINT& p : d) {
    p = toDevice(dc->s, p);
    b = RECT{std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x + 1), std::max(b.bottom, p.y + 1)};
  }
  Paint fill = paintOfBrush(*dc, dc->s.brush);
  if (fill.type != Paint::None)
    paintShape(*dc, b, fill, dc->s.rop2, [&](cairo_t* cr) {
      cairo_set_fill_rule(cr, dc->s.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_move_to(cr, d[0].x, d[0].y);
      for (POINT p : d) cairo_line_to(cr, p.x, p.y);
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  // The remainder closes the shape: three points give the edges 0-1, 1-2 and 2-0.
  for (int i = 0; i < count; ++i) drawLine(*dc, d[i], d[(i + 1) % count]);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !points || count < 2) return FALSE;
  // The figure is left open, and the DC's current position is neither used nor moved.
  for (int i = 0; i + 1 < count; ++i) drawLine(*dc, toDevice(dc->s, points[i]), toDevice(dc->s, points[i + 1]));
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->s.position;
  // The position is kept in logical units and mapped only when LineTo draws, so a mapping change
  // in between moves the start of the line.
  dc->s.position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return FALSE;
  drawLine(*dc, toDevice(dc->s, dc->s.position), toDevice(dc->s, POINT{x, y}));
  // The position advances even when the pen draws nothing.
  dc->s.position = POINT{x, y};
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !rect) return FALSE;
  RECT r = rectToDevice(dc->s, *rect);
  COLORREF tl, br;
  // The outer border goes first and shrink then moves r inside it, so the inner border and the
  // middle never cover it.
  if (edge & BDR_OUTER) {
    borderColors(edge & BDR_OUTER, true, flags, tl, br);
    edgeLines(*dc, r, flags, tl, br);
    shrink(r, flags);
  }
  if (edge & BDR_INNER) {
    borderColors(edge & BDR_INNER, false, flags, tl, br);
    edgeLines(*dc, r, flags, tl, br);
    shrink(r, flags);
  }
  if (flags & BF_MIDDLE) fillDevice(*dc, r, paintOfColor(pixelOf(GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE))));
  // Hands back what is left inside the borders: with one unit per pixel, EDGE_RAISED and BF_RECT
  // turn (0,0,20,10) into (2,2,18,8).
  if (flags & BF_ADJUST) *rect = rectToLogical(dc->s, r);
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT kind, UINT state) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !rect) return FALSE;
  RECT r = rectToDevice(dc->s, *rect);
  Paint face = paintOfColor(pixelOf(GetSysColor(COLOR_3DFACE)));
  Paint ink = paintOfColor(pixelOf(GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT)));
  auto check = [&](RECT box) {  // a check mark of three strokes in the middle of the box
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    paintShape(*dc, box, ink, R2_COPYPEN, [&](cairo_t* cr) {
      for (int i = 0; i < 3; ++i) {
        // With the centre at (6,6) the short arm runs from (3,5) to (5,7) and the long one from
        // (6,7) up to (9,4); i repeats both on the two rows below.
        for (int k = 0; k < 3; ++k) cairo_rectangle(cr, cx - 3 + k, cy - 1 + k + i, 1, 1);
        for (int k = 0; k < 4; ++k) cairo_rectangle(cr, cx + k, cy + 1 - k + i, 1, 1);
      }
      cairo_fill(cr);
    });
  };
  switch (kind) {
    case DFC_BUTTON: {
      // The low byte names the control and the higher bits carry its state.
      UINT type = state & 0xFF;
      if (type == DFCS_BUTTONPUSH) {
        fillDevice(*dc, r, face);
        // DrawEdge maps its rectangle itself, so it must be given logical units and not the device
        // rectangle r.
        RECT e = rectToLogical(dc->s, r);
        UINT edge = (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
        DrawEdge(hdc, &e, edge, BF_RECT | ((state & DFCS_FLAT) ? BF_FLAT : 0) | ((state & DFCS_MONO) ? BF_MONO : 0) |
                                   ((state & DFCS_ADJUSTRECT) ? BF_ADJUST : 0));
        // DrawEdge shrinks only the local copy, so the inner rectangle is passed on to the caller
        // here.
        if (state & DFCS_ADJUSTRECT) *rect = e;
        return TRUE;
      }
      int size = std::min(r.right - r.left, r.bottom - r.top);
      // The largest square that fits, at the left and centred vertically: an area 10 wide and 16
      // high gives a box from 3 to 13.
      RECT box{r.left, r.top + (r.bottom - r.top - size) / 2, r.left + size, r.top + (r.bottom - r.top - size) / 2 + size};
      Paint white = paintOfColor(pixelOf(GetSysColor((state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_3DFACE : COLOR_WINDOW)));
      // A type with none of these radio bits goes on to the square box below.
      if (type & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
        paintShape(*dc, box, white, R2_COPYPEN, [&](cairo_t* cr) { ellipsePath(cr, box, 1); cairo_fill(cr); });
        paintShape(*dc, box, paintOfColor(pixelOf(GetSysColor(COLOR_3DSHADOW))), R2_COPYPEN, [&](cairo_t* cr) {
          cairo_set_line_width(cr, 1);
          ellipsePath(cr, box, 0.5);
          cairo_stroke(cr);
        });
        if (state & DFCS_CHECKED) {
          // A third is cut from each side: a box of 13 loses 4 and 4, which leaves a dot 5 wide.
          RECT dot{box.left + size / 3, box.top + size / 3, box.right - size / 3, box.bottom - size / 3};
          paintShape(*dc, box, ink, R2_COPYPEN, [&](cairo_t* cr) { ellipsePath(cr, dot, 0); cairo_fill(cr); });
        }
        return TRUE;
      }
      fillDevice(*dc, box, white);
      RECT e = rectToLogical(dc->s, box);
      DrawEdge(hdc, &e, EDGE_SUNKEN, BF_RECT | ((state & DFCS_FLAT) ? BF_FLAT : 0));
      if (state & DFCS_CHECKED) check(box);
      return TRUE;
    }
    case DFC_MENU:
      if ((state & 0xFF) == DFCS_MENUCHECK) check(r);
      return TRUE;
    case DFC_CAPTION: {
      fillDevice(*dc, r, face);
      RECT e = rectToLogical(dc->s, r);
      DrawEdge(hdc, &e, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      if ((state & 0xFF) == DFCS_CAPTIONCLOSE) {
        int inset = std::max(3, (r.right - r.left) / 4);
        POINT a{r.left + inset, r.top + inset}, b{r.right - inset, r.bottom - inset};
        std::vector<POINT> pts;
        linePixels(a, b, PS_SOLID, pts);
        // Starts one column to the left because linePixels leaves out its end point. With a.x = 4
        // and b.x = 12 both strokes then cover columns 4 to 11.
        linePixels(POINT{b.x - 1, a.y}, POINT{a.x - 1, b.y}, PS_SOLID, pts);
        paintShape(*dc, r, ink, R2_COPYPEN, [&](cairo_t* cr) {
          for (POINT p : pts) cairo_rectangle(cr, p.x, p.y, 2, 1);
          cairo_fill(cr);
        });
      }
      return TRUE;
    }
    case DFC_SCROLL: {
      fillDevice(*dc, r, face);
      RECT e = rectToLogical(dc->s, r);
      DrawEdge(hdc, &e, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      // A small triangle pointing the arrow's way, one pixel down and right while pushed.
      const int size = std::max(1, std::min(e.right - e.left, e.bottom - e.top) / 4);
      const int shift = (state & DFCS_PUSHED) ? 1 : 0;
      const int cx = (e.left + e.right) / 2 + shift, cy = (e.top + e.bottom) / 2 + shift;
      HBRUSH brush = GetSysColorBrush((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
      for (int k = 0; k < size; ++k) {  // row k of the triangle, counted from its point
        RECT line{};
        switch (state & 0xFF) {
          // Row k is 2k + 1 units wide, so the triangle widens away from its point; the other
          // directions mirror or turn this.
          case DFCS_SCROLLUP: line = RECT{cx - k, cy - size / 2 + k, cx + k + 1, cy - size / 2 + k + 1}; break;
          case DFCS_SCROLLDOWN: line = RECT{cx - k, cy + size / 2 - k, cx + k + 1, cy + size / 2 - k + 1}; break;
          case DFCS_SCROLLLEFT: line = RECT{cx - size / 2 + k, cy - k, cx - size / 2 + k + 1, cy + k + 1}; break;
          case DFCS_SCROLLRIGHT: line = RECT{cx + size / 2 - k, cy - k, cx + size / 2 - k + 1, cy + k + 1}; break;
          default: break;
        }
        // The lines were worked out from e, which is logical, as FillRect expects. An unknown
        // direction leaves the line empty and draws nothing.
        FillRect(hdc, &line, brush);
      }
      return TRUE;
    }
  }
  return FALSE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH flicker, UINT flags) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return FALSE;
  int want = width > 0 ? width : 32;
  Argb img;
  if (!iconImage(icon, want, img)) return FALSE;
  // A size left at zero becomes 32 with DI_DEFAULTSIZE, otherwise that of the chosen image, so
  // this has to wait until iconImage has run.
  if (width <= 0) width = (flags & DI_DEFAULTSIZE) ? 32 : img.width;
  if (height <= 0) height = (flags & DI_DEFAULTSIZE) ? 32 : img.height;
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  RECT d = rectToDevice(dc->s, RECT{x, y, x + width, y + height});
  int dw = d.right - d.left, dh = d.bottom - d.top;
  // Returning here also keeps dw and dh from being zero divisors in the scaling below.
  if (dw <= 0 || dh <= 0) return TRUE;
  if (flicker) fillDevice(*dc, d, paintOfBrush(*dc, flicker));
  // Scaled to the destination by nearest pixels, blended by the icon's alpha (masks give 0 or 255).
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
  cairo_surface_flush(s);
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) {
      // Each target pixel takes one source pixel: 32 columns drawn into 16 map column 5 to 5 * 32
      // / 16 = 10. The 64-bit product cannot overflow for large targets.
      uint32_t p = img.pixels[size_t(int64_t(j) * img.height / dh) * img.width + int64_t(i) * img.width / dw];
      unsigned a = p >> 24;
      // The mask alone is drawn opaque, black where the icon has any alpha and white where it has
      // none.
      if ((flags & DI_NORMAL) == DI_MASK) p = a ? 0xFF000000 : 0xFFFFFFFF, a = 255;
      auto pre = [&](int sh) { return ((((p >> sh) & 0xFF) * a + 127) / 255) << sh; };
      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(j) * cairo_image_surface_get_stride(s))[i] =
          (a << 24) | pre(16) | pre(8) | pre(0);
    }
  cairo_surface_mark_dirty(s);
  if (isVector(*dc)) {
    // The callback sets the icon surface as its own source, so the black paint passed here does
    // not colour the result.
    paintShape(*dc, d, paintOfColor(0), R2_COPYPEN, [&](cairo_t* cr) {
      cairo_set_source_surface(cr, s, d.left, d.top);
      cairo_paint(cr);
    });
    cairo_surface_destroy(s);
    return TRUE;
  }
  cairo_region_t* clip = effectiveClip(*dc);
  cairo_rectangle_int_t b = cairoRect(d);
  cairo_region_t* box = cairo_region_create_rectangle(&b);
  // Cutting the clip to the destination keeps the offsets from d.left and d.top within the scaled
  // surface.
  cairo_region_intersect(clip, box);
  cairo_region_destroy(box);
  Bitmap* target = selectedBitmap(*dc);
  bool mono = target && target->mono;
  {
    Access access(*dc, true);
    const PixelView view(*dc);
    int n = cairo_region_num_rectangles(clip);
    for (int k = 0; k < n; ++k) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(clip, k, &r);
      for (int yy = r.y; yy < r.y + r.height; ++yy)
        for (int xx = r.x; xx < r.x + r.width; ++xx) {
          uint32_t* px = view.at(xx, yy);
          if (!px) continue;
          uint32_t p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                   size_t(yy - d.top) * cairo_image_surface_get_stride(s))[xx - d.left];
          unsigned a = p >> 24;
          if (!a) continue;
          // The icon's channel is already multiplied by alpha, so only the target is scaled. With
          // alpha 128, an icon value of 64 over 200 gives 64 + 100 = 164; the limit of 255 stops a
          // carry into the next channel.
          auto over = [&](int sh) { return std::min(255u, ((p >> sh) & 0xFF) + ((((*px >> sh) & 0xFF) * (255 - a) + 127) / 255)) << sh; };
          uint32_t out = over(16) | over(8) | over(0);
          *px = mono ? toMono(out) : out;
        }
    }
    cairo_surface_mark_dirty(targetSurface(*dc));
  }
  cairo_region_destroy(clip);
  cairo_surface_destroy(s);
  return TRUE;
}

// Succeeds only for a square image. The size is that of the image nearest to 32, so callers must
// use the returned size; on false neither output is changed.
bool tomelo::gui::iconPixels(HICON icon, std::vector<uint32_t>& pixels, int& size) {
  auto lock = lockGdi();
  Argb img;
  if (!iconImage(icon, 32, img) || img.width != img.height || img.width <= 0) return false;
  pixels = img.pixels;
  size = img.width;
  return true;
}

// Zero sizes together with DI_DEFAULTSIZE make DrawIconEx draw at 32 by 32 logical units.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }

BOOL GetIconInfo(HICON icon, PICONINFO info) {
  auto lock = lockGdi();
  Argb img;
  if (!info || !iconImage(icon, 32, img)) return FALSE;
  // Not null here, because iconImage has already found the picture of the same icon.
  const tomelo::win32::ResourcePicture* pic = tomelo::win32::ResourcePictureOf(icon);
  Bitmap* mask = newBitmap(img.width, img.height, true);
  Bitmap* color = newBitmap(img.width, img.height, false);
  if (!mask || !color) {
    // Either bitmap may be the one that failed; deleting a null pointer does nothing, so both are
    // released alike.
    delete mask;
    delete color;
    return FALSE;
  }
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint32_t p = img.pixels[size_t(y) * img.width + x];
      // Mask white and colour black mark the transparent pixels, so ANDing the mask and then
      // adding the colour leaves the background there. Partly transparent pixels count as solid.
      mask->row(y)[x] = (p >> 24) ? 0 : 0xFFFFFF;
      color->row(y)[x] = (p >> 24) ? (p & 0xFFFFFF) : 0;
    }
  // The pixels were written behind cairo's back, so it has to be told before the surfaces are used
  // again.
  cairo_surface_mark_dirty(mask->surface);
  cairo_surface_mark_dirty(color->surface);
  info->fIcon = pic->kind == tomelo::win32::ResourcePicture::Kind::Icon;
  info->xHotspot = DWORD(info->fIcon ? img.width / 2 : pic->images.front().hotspotX);
  info->yHotspot = DWORD(info->fIcon ? img.height / 2 : pic->images.front().hotspotY);
  // The bitmaps become handles only once they are complete; from then on the caller has to delete
  // them.
  info->hbmMask = static_cast<HBITMAP>(enter(mask));
  info->hbmColor = static_cast<HBITMAP>(enter(color));
  return TRUE;
}
