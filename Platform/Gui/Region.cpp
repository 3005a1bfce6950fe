// Regions: sets of device rectangles on Cairo regions, their combination, region data, and filling them.
#include <cstring>

#include "Platform/Gui/GdiCore.h"

namespace tomelo::gdi {
namespace {

// Implements regions as Cairo regions, sets of whole-unit rectangles that a Region object holds
// behind an HRGN. Creation orders the corners and leaves out empty rectangles; combining and
// moving change the set behind an existing handle and report its kind by the number of rectangles
// left. Filling, framing and inverting all end in fillRegion, which paints through the DC. Handles
// are looked up under the GDI lock, and some functions call others while they hold it, so it has
// to be recursive.
int typeOf(const cairo_region_t* r) {
  int n = cairo_region_num_rectangles(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Corners may come in any order: (10, 20, 0, 5) becomes left 0, top 5, right 10, bottom 20.
RECT ordered(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// The caller holds the GDI lock. An empty rectangle gives a valid handle to an empty region, not
// null.
HRGN newRegion(const RECT& r) {
  auto* g = new Region;
  if (!emptyRect(r)) {
    cairo_rectangle_int_t cr = cairoRect(r);
    cairo_region_union_rectangle(g->rgn, &cr);
  }
  return static_cast<HRGN>(enter(g));
}

// The region in the DC's device units: region coordinates are device units already.
bool fillRegion(HDC hdc, HRGN h, const Paint* paint, bool invert) {
  Dc* dc = findDc(hdc);
  Region* g = findRegion(h);
  if (!dc || !g) return false;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(g->rgn, &e);
  int n = cairo_region_num_rectangles(g->rgn);
  if (invert) {
    // On a vector DC inversion is skipped and still reported as done.
    if (isVector(*dc)) return true;
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(g->rgn, i, &r);
      // The rectangles of a Cairo region do not overlap, so no unit is inverted twice.
      applyRop3(*dc, rectOf(r), 0x55, Paint{}, nullptr);
    }
    return true;
  }
  // The rectangles form one path that is filled once, so the region is painted as a single shape
  // within its extents. paint is dereferenced here; it may be null only when inverting.
  paintShape(*dc, rectOf(e), *paint, R2_COPYPEN, [&](cairo_t* cr) {
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(g->rgn, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_fill(cr);
  });
  return true;
}

}  // namespace
}  // namespace tomelo::gdi

using namespace tomelo::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto lock = lockGdi();
  return newRegion(ordered(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

HRGN ExtCreateRegion(const void* transform, DWORD size, const RGNDATA* data) {
  auto lock = lockGdi();
  // Transforms are not supported: a call with one gets null rather than an untransformed region.
  if (transform || !data || size < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES) return nullptr;
  // The count must fit in what the caller says it gave.
  if (data->rdh.nCount > (size - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return nullptr;
  auto* g = new Region;
  const char* p = data->Buffer;
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    RECT r;
    // Copied out byte by byte, as Buffer need not be aligned for a RECT.
    memcpy(&r, p + i * sizeof(RECT), sizeof r);
    r = ordered(r.left, r.top, r.right, r.bottom);
    if (emptyRect(r)) continue;
    cairo_rectangle_int_t cr = cairoRect(r);
    // The union merges rectangles that overlap or touch, so the data may list them in any order.
    cairo_region_union_rectangle(g->rgn, &cr);
  }
  return static_cast<HRGN>(enter(g));
}

int CombineRgn(HRGN out, HRGN a, HRGN b, int mode) {
  auto lock = lockGdi();
  Region* o = findRegion(out);
  Region* ra = findRegion(a);
  // RGN_COPY does not look at b, which may then be null.
  Region* rb = mode == RGN_COPY ? nullptr : findRegion(b);
  if (!o || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  // The result grows in a copy, so out may be the same region as a or b, and an unknown mode
  // leaves out unchanged.
  cairo_region_t* next = cairo_region_copy(ra->rgn);
  switch (mode) {
    case RGN_AND: cairo_region_intersect(next, rb->rgn); break;
    case RGN_OR: cairo_region_union(next, rb->rgn); break;
    case RGN_XOR: cairo_region_xor(next, rb->rgn); break;
    case RGN_DIFF: cairo_region_subtract(next, rb->rgn); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(next); return ERROR;
  }
  // Freed only after the combination, because ra or rb may be this very object.
  cairo_region_destroy(o->rgn);
  o->rgn = next;
  return typeOf(next);
}

BOOL SetRectRgn(HRGN h, int left, int top, int right, int bottom) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  if (!g) return FALSE;
  cairo_region_destroy(g->rgn);
  RECT r = ordered(left, top, right, bottom);
  cairo_rectangle_int_t cr = cairoRect(r);
  // The handle stays the same and only the set behind it is replaced, by an empty one for an empty
  // rectangle.
  g->rgn = emptyRect(r) ? cairo_region_create() : cairo_region_create_rectangle(&cr);
  return TRUE;
}

int OffsetRgn(HRGN h, int dx, int dy) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  if (!g) return ERROR;
  cairo_region_translate(g->rgn, dx, dy);
  return typeOf(g->rgn);
}

int GetRgnBox(HRGN h, LPRECT out) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  if (!g || !out) return ERROR;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(g->rgn, &e);
  *out = cairo_region_is_empty(g->rgn) ? RECT{0, 0, 0, 0} : rectOf(e);
  return typeOf(g->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  return g && cairo_region_contains_point(g->rgn, x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN h, const RECT* r) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  if (!g || !r) return FALSE;
  RECT o = ordered(r->left, r->top, r->right, r->bottom);
  if (emptyRect(o)) return FALSE;
  cairo_rectangle_int_t cr = cairoRect(o);
  // A partial overlap counts too: one shared unit is enough.
  return cairo_region_contains_rectangle(g->rgn, &cr) != CAIRO_REGION_OVERLAP_OUT ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto lock = lockGdi();
  Region* ra = findRegion(a);
  Region* rb = findRegion(b);
  return ra && rb && cairo_region_equal(ra->rgn, rb->rgn) ? TRUE : FALSE;
}

// Meant to be called twice: null data returns the number of bytes needed, the header plus one RECT
// for each rectangle, and the second call fills a buffer of that size. A buffer that is too small
// gives 0 and is not written to. ExtCreateRegion takes the result back.
DWORD GetRegionData(HRGN h, DWORD size, LPRGNDATA data) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  if (!g) return 0;
  int n = cairo_region_num_rectangles(g->rgn);
  DWORD needed = DWORD(sizeof(RGNDATAHEADER) + size_t(n) * sizeof(RECT));
  if (!data) return needed;
  if (size < needed) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = DWORD(n);
  data->rdh.nRgnSize = DWORD(size_t(n) * sizeof(RECT));
  cairo_rectangle_int_t e;
  cairo_region_get_extents(g->rgn, &e);
  data->rdh.rcBound = n ? rectOf(e) : RECT{0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(g->rgn, i, &r);
    RECT rr = rectOf(r);
    memcpy(data->Buffer + size_t(i) * sizeof(RECT), &rr, sizeof rr);
  }
  return needed;
}

BOOL FillRgn(HDC hdc, HRGN h, HBRUSH brush) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return FALSE;
  Paint p = paintOfBrush(*dc, brush);
  return fillRegion(hdc, h, &p, false) ? TRUE : FALSE;
}

BOOL PaintRgn(HDC hdc, HRGN h) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  return dc ? FillRgn(hdc, h, dc->s.brush) : FALSE;
}

BOOL InvertRgn(HDC hdc, HRGN h) {
  auto lock = lockGdi();
  return fillRegion(hdc, h, nullptr, true) ? TRUE : FALSE;
}

BOOL FrameRgn(HDC hdc, HRGN h, HBRUSH brush, int width, int height) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  // The loops below step by width and height, so a zero would keep them from ending.
  if (!g || width <= 0 || height <= 0) return FALSE;
  // The frame is the region less the region shrunk by the widths on every side.
  cairo_region_t* inner = cairo_region_copy(g->rgn);
  // The nine shifts by -width, 0 and width, and likewise for the height, leave in inner what lies
  // inside every shifted copy. For a square from 0 to 10 with widths of 2, inner is 2 to 8 both
  // ways and the frame is the ring of 2 around it.
  for (int dx = -width; dx <= width; dx += width)
    for (int dy = -height; dy <= height; dy += height) {
      cairo_region_t* moved = cairo_region_copy(g->rgn);
      cairo_region_translate(moved, dx, dy);
      cairo_region_intersect(inner, moved);
      cairo_region_destroy(moved);
    }
  auto* frame = new Region;
  cairo_region_union(frame->rgn, g->rgn);
  cairo_region_subtract(frame->rgn, inner);
  cairo_region_destroy(inner);
  // FillRgn takes a handle, so the frame gets one for the length of the call.
  HRGN f = static_cast<HRGN>(enter(frame));
  BOOL ok = FillRgn(hdc, f, brush);
  DeleteObject(f);
  return ok;
}
