// Painting of windows: one back surface per top-level window, window DCs clipped to what a window may reach, BeginPaint and EndPaint, and redrawing.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/GdiCore.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/MenuTracking.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/ScrollBarTracking.h"

namespace tomelo::gdi {
namespace {

// Back surfaces by top-level window; children draw into their root's, so a child reads the
// pixels its parent drew beneath it.
std::map<HWND, cairo_surface_t*>& backSurfaces() {
  // The map is allocated with new and has no matching delete, so drawing calls made while static
  // objects are being destroyed at exit still find it.
  static auto* m = new std::map<HWND, cairo_surface_t*>;
  return *m;
}

cairo_surface_t* backSurface(HWND root, int width, int height) {
  auto& all = backSurfaces();
  cairo_surface_t*& s = all[root];
  // A size match returns the existing surface untouched. Any other size builds a new surface and
  // replaces the map entry through the reference `s`.
  if (s && cairo_image_surface_get_width(s) == width && cairo_image_surface_get_height(s) == height) return s;
  cairo_surface_t* next = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
  // Paint the new surface white before copying the old picture, so strips gained by growing have a
  // defined colour. Going from 100x80 to 120x80 leaves columns 100 to 119 white; when shrinking,
  // cairo clips off the excess.
  cairo_t* cr = cairo_create(next);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (s) {  // what was drawn stays where it was
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(s);
  }
  cairo_destroy(cr);
  s = next;
  return s;
}

std::map<HWND, cairo_region_t*>& invalidAreas() {
  static auto* m = new std::map<HWND, cairo_region_t*>;
  return *m;
}

// A copy of a window's invalid area, null when it has none.
cairo_region_t* invalidCopy(HWND hwnd) {
  auto lock = lockGdi();
  auto it = invalidAreas().find(hwnd);
  return it == invalidAreas().end() ? nullptr : cairo_region_copy(it->second);
}

// A snapshot taken under the core lock so that windowDc can build the DC after releasing it. While
// `ok` is false no region has been allocated; once it is true, whoever holds the snapshot owns
// `visible`.
struct Geometry {
  HWND root = nullptr;
  SIZE rootSize{0, 0};
  POINT origin{0, 0};  // of the DC's area on the back surface
  SIZE extent{0, 0};
  cairo_region_t* visible = nullptr;  // DC device units
  RECT update{};
  bool erase = false;
  bool ok = false;
};

// Screen origins of the window and its root are subtracted to give back surface coordinates. With
// the root at (100,50) and a 200x100 client area at (130,90), the result is {30,40,230,140}.
RECT rectOnRoot(const gui::Wnd* w, const gui::Wnd* root, bool client) {
  POINT o = client ? gui::clientOriginOnScreen(w) : gui::windowOriginOnScreen(w);
  POINT r = gui::windowOriginOnScreen(root);
  RECT area = client ? w->client : w->rect;
  int width = area.right - area.left, height = area.bottom - area.top;
  return RECT{o.x - r.x, o.y - r.y, o.x - r.x + width, o.y - r.y + height};
}

// Takes out the whole window rectangle, frame included, after shifting it from root to DC
// coordinates. With a DC origin of (10,20), a window at (30,40) on the root is cut out at (20,20).
void excludeWindow(cairo_region_t* region, const gui::Wnd* w, const gui::Wnd* root, POINT origin) {
  RECT r = rectOnRoot(w, root, false);
  OffsetRect(&r, -origin.x, -origin.y);
  cairo_rectangle_int_t cr = cairoRect(r);
  if (!emptyRect(r)) cairo_region_subtract_rectangle(region, &cr);
}

// What a window's DC may reach, with the core lock held: its area within every ancestor's
// client area, less the children a WS_CLIPCHILDREN window keeps out and the siblings above a
// WS_CLIPSIBLINGS window.
Geometry geometryLocked(gui::Wnd* w, bool client) {
  Geometry g;
  gui::Wnd* root = gui::rootOf(w);
  // The desktop has no back surface, so a window without a proper root leaves `ok` false and
  // windowDc returns null.
  if (!root || root == gui::core().desktop) return g;
  g.root = root->handle;
  g.rootSize = SIZE{root->rect.right - root->rect.left, root->rect.bottom - root->rect.top};
  RECT mine = rectOnRoot(w, root, client);
  g.origin = POINT{mine.left, mine.top};
  g.extent = SIZE{mine.right - mine.left, mine.bottom - mine.top};
  g.visible = cairo_region_create();
  RECT all{0, 0, g.extent.cx, g.extent.cy};
  cairo_rectangle_int_t cr = cairoRect(all);
  if (!emptyRect(all)) cairo_region_union_rectangle(g.visible, &cr);
  // The walk starts at the parent, so a window DC keeps its own frame area. A top-level window has
  // the desktop as parent and skips the loop, being limited by its own extent alone.
  for (gui::Wnd* a = w->parent; a && a != gui::core().desktop; a = a->parent) {
    RECT pc = rectOnRoot(a, root, true);
    OffsetRect(&pc, -g.origin.x, -g.origin.y);
    // An ancestor with no client area becomes a zero-sized box, which makes the intersection empty
    // and leaves the DC nothing to draw on.
    cairo_rectangle_int_t pr = cairoRect(emptyRect(pc) ? RECT{0, 0, 0, 0} : pc);
    cairo_region_t* box = cairo_region_create_rectangle(&pr);
    cairo_region_intersect(g.visible, box);
    cairo_region_destroy(box);
  }
  // A WS_EX_TRANSPARENT window lets what lies under it show through, so it never clips others out.
  auto clips = [](const gui::Wnd* c) { return (c->style & WS_VISIBLE) && !(c->exStyle & WS_EX_TRANSPARENT); };
  if (w->style & WS_CLIPCHILDREN)
    for (gui::Wnd* c : w->children)
      if (clips(c)) excludeWindow(g.visible, c, root, g.origin);
  // Each window on the path up is tested for its own WS_CLIPSIBLINGS, so a sibling lying above a
  // parent also cuts into the child's DC. The loop ends before the top-level window, because other
  // top-level windows draw on surfaces of their own.
  for (gui::Wnd* node = w; node->parent && node->parent != gui::core().desktop; node = node->parent) {
    if (!(node->style & WS_CLIPSIBLINGS)) continue;
    for (gui::Wnd* sib : node->parent->children) {  // Z order, topmost first
      if (sib == node) break;
      if (clips(sib)) excludeWindow(g.visible, sib, root, g.origin);
    }
  }
  g.update = w->updateBounds;
  g.erase = w->needsErase;
  g.ok = true;
  return g;
}

HDC windowDc(HWND hwnd, bool client, const cairo_region_t* paintArea) {
  Geometry g;
  {
    // The core lock is dropped before the drawing lock is taken. Where the two are nested in this
    // layer, as in BeginPaint, the core lock comes first; keep that order to avoid a deadlock.
    auto lock = gui::lockCore();
    gui::Wnd* w = gui::findLiveWnd(hwnd);
    if (!w) return nullptr;
    g = geometryLocked(w, client);
  }
  if (!g.ok) return nullptr;
  auto lock = lockGdi();
  auto* dc = new Dc;
  dc->kind = DcKind::Window;
  dc->hwnd = hwnd;
  dc->surface = backSurface(g.root, g.rootSize.cx, g.rootSize.cy);
  // The DC holds its own reference, so the surface outlives a replacement in backSurface or a
  // removal in forgetBackSurface for as long as the DC uses it.
  cairo_surface_reference(dc->surface);
  dc->ownsSurface = true;
  dc->origin = g.origin;
  dc->extent = g.extent;
  // Ownership of the region passes to the DC here, which is why it is not destroyed in this
  // function.
  dc->visible = g.visible;
  // A null `paintArea` means no further limit, whereas an empty region blocks all drawing.
  // BeginPaint relies on that difference.
  if (paintArea) cairo_region_intersect(dc->visible, paintArea);
  initDcState(*dc);
  retain(dc->s.pen), retain(dc->s.brush), retain(dc->s.font), retain(dc->s.palette);
  dc->root = g.root;
  return enterDc(dc);
}

// Fills one byte per pixel, row by row, with 1 inside the region. Parts beyond the given size are
// cut off: at width 10, a rectangle starting at x 8 and 5 wide sets only columns 8 and 9. On
// failure `mask` is left as it was.
bool rasterizeRegion(HRGN h, int width, int height, std::vector<uint8_t>& mask) {
  auto lock = lockGdi();
  Region* g = findRegion(h);
  if (!g || width <= 0 || height <= 0) return false;
  mask.assign(size_t(width) * height, 0);
  int n = cairo_region_num_rectangles(g->rgn);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(g->rgn, i, &r);
    for (int y = std::max(0, r.y); y < std::min(height, r.y + r.height); ++y)
      for (int x = std::max(0, r.x); x < std::min(width, r.x + r.width); ++x) mask[size_t(y) * width + x] = 1;
  }
  return true;
}

void destroyRegion(HRGN h) { DeleteObject(h); }

// Window regions are drawn by this layer; the window core asks it to rasterise them.
const bool kRegionOpsRegistered = [] {
  gui::RegionOps ops;
  ops.rasterize = rasterizeRegion;
  ops.destroy = destroyRegion;
  gui::setRegionOps(ops);
  return true;
}();

// Lays an image over a picture at an offset; masked pixels let the picture show through.
void overlay(std::vector<uint32_t>& picture, int width, int height, POINT at, const RECT& image,
             const std::vector<uint32_t>& pixels, const std::vector<bool>& mask) {
  const int iw = image.right - image.left, ih = image.bottom - image.top;
  // A negative offset skips the image rows and columns that fall before the picture. With at.x =
  // -3, drawing starts at image column 3, which lands in picture column 0.
  for (int y = std::max(0, -static_cast<int>(at.y)); y < ih && at.y + y < height; ++y)
    for (int x = std::max(0, -static_cast<int>(at.x)); x < iw && at.x + x < width; ++x) {
      const size_t i = size_t(y) * iw + x;
      // Pixels missing from a short image are skipped, while a mask shorter than the image counts
      // as unmasked for the rest.
      if (i >= pixels.size() || (i < mask.size() && mask[i])) continue;
      picture[size_t(at.y + y) * width + (at.x + x)] = pixels[i] | 0xFF000000u;
    }
}

// XORs the display mask into the picture of a top-level window whose top-left is at `origin` on the screen.
void xorDisplayMask(std::vector<uint32_t>& picture, int width, int height, POINT origin) {
  cairo_surface_t* mask = displayMask();
  // Cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(mask);
  const int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask);
  const int stride = cairo_image_surface_get_stride(mask) / 4;
  const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mask));
  // Window coordinates are turned into screen coordinates, and only the part covered by the mask
  // is visited. With the window's top at -20, the first row touched is 20, which is screen row 0.
  for (int y = std::max(0, -int(origin.y)); y < height && origin.y + y < mh; ++y)
    for (int x = std::max(0, -int(origin.x)); x < width && origin.x + x < mw; ++x)
      picture[size_t(y) * width + x] ^= data[size_t(origin.y + y) * stride + (origin.x + x)] & 0xFFFFFFu;
}

// The frame around a client area, as the styles that reserve it look: borders, 3-D frames,
// client edges and the caption bar. Windows of the system draw no frame of their own.
void paintFrame(HWND hwnd) {
  DWORD style, exStyle;
  RECT insets, window;
  std::string title;
  bool menu;
  int bar;
  RECT client;
  {
    // Everything needed is copied out under the core lock, and drawing starts after it is
    // released, since GetWindowDC takes that lock itself and then the drawing lock.
    auto lock = gui::lockCore();
    gui::Wnd* w = gui::findLiveWnd(hwnd);
    if (!w) return;
    style = w->style;
    exStyle = w->exStyle;
    insets = gui::nonClientInsets(style, exStyle);
    window = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    title = w->text;
    menu = !(style & WS_CHILD) && w->id;
    // The menu bar's rows lie between the caption and the client area.
    bar = menu ? std::max(0, static_cast<int>(w->client.top - w->rect.top) - static_cast<int>(insets.top)) : 0;
    client = w->client;
    OffsetRect(&client, -w->rect.left, -w->rect.top);
  }
  const bool scrollBars = (style & (WS_VSCROLL | WS_HSCROLL)) != 0;
  if (!insets.left && !insets.top && !bar && !scrollBars) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  // With the client area excluded, frame drawing cannot overwrite what the window has painted
  // inside it.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  RECT r = window;
  // The left inset less the inner edges leaves the outer border. An inset of 5 with
  // WS_EX_CLIENTEDGE gives 3: a raised edge two pixels thick, then one ring in the face colour.
  int edge = insets.left - ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) - ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  if (edge == 1) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  } else if (edge >= 3) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    for (int i = 2; i < edge; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
      InflateRect(&r, -1, -1);
    }
  }
  // The left inset stands for the border thickness at the top too, so the difference is the
  // caption height: a top inset of 23 and a left inset of 4 give 19.
  int caption = insets.top - insets.left;
  if (caption > 0) {
    RECT bar{r.left, r.top, r.right, r.top + caption};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT text{bar.left + 4, bar.top, bar.right - 4, bar.bottom};
    // DT_NOPREFIX keeps an ampersand in the title as a plain character instead of an underline
    // mark.
    DrawText(dc, title.c_str(), int(title.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
    r.top += caption;
  }
  if (bar) {
    gui::PaintMenuBar(hwnd, dc);
    r.top += bar;
  }
  // The order matters from here: `r` has already moved below the caption and menu bar, and
  // BF_ADJUST shrinks it again, so the client edge lands inside the static edge.
  if (exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (scrollBars) gui::PaintScrollBars(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

}  // namespace

void addInvalid(HWND hwnd, const RECT& area) {
  if (emptyRect(area)) return;
  auto lock = lockGdi();
  // The entry is created on first use, and later areas are merged into it, so overlapping or
  // repeated areas are stored once.
  cairo_region_t*& r = invalidAreas()[hwnd];
  if (!r) r = cairo_region_create();
  cairo_rectangle_int_t cr = cairoRect(area);
  cairo_region_union_rectangle(r, &cr);
}

bool removeInvalid(HWND hwnd, const RECT& area, RECT& bounds) {
  auto lock = lockGdi();
  auto it = invalidAreas().find(hwnd);
  if (it == invalidAreas().end()) return false;
  // An empty `area` removes nothing and only asks for the bounds of what is left. Taking
  // {0,0,100,40} from {0,0,100,100} leaves bounds of {0,40,100,100}; when false is returned
  // `bounds` is not written.
  if (!emptyRect(area)) {
    cairo_rectangle_int_t cr = cairoRect(area);
    cairo_region_subtract_rectangle(it->second, &cr);
  }
  if (cairo_region_is_empty(it->second)) return false;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(it->second, &e);
  bounds = rectOf(e);
  return true;
}

void clearInvalid(HWND hwnd) {
  auto lock = lockGdi();
  auto it = invalidAreas().find(hwnd);
  if (it == invalidAreas().end()) return;
  // The map holds bare pointers, so the region must be destroyed before its entry is erased.
  cairo_region_destroy(it->second);
  invalidAreas().erase(it);
}

void present(HWND root, cairo_surface_t* surface) {
  if (!surface) return;
  // The drag image lies over every window it covers, in the picture shown, never in the window's own pixels.
  RECT drag{}, window{};
  std::vector<uint32_t> dragPixels;
  std::vector<bool> dragMask;
  // The window rectangle is read before the drawing lock is taken. The next line asks for it only
  // if this one did not.
  const bool dragged = gui::dragImagePicture(drag, dragPixels, dragMask) && GetWindowRect(root, &window);
  const bool masked = displayMaskUsed() && (dragged || GetWindowRect(root, &window));
  std::vector<uint32_t> copy;
  gui::Pixels px;
  {
    auto lock = lockGdi();
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface) / 4;
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    // The picture is copied under the lock and handed over after it, so the presenter neither sees
    // half-finished drawing nor runs with the lock held. CAIRO_FORMAT_RGB24 leaves the top byte
    // undefined, hence the forced alpha.
    copy.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) copy[size_t(y) * w + x] = data[size_t(y) * stride + x] | 0xFF000000u;
    // The drag image goes on first, so the display mask is XORed over it as well. A drag image at
    // screen x 150 over a window at 100 starts in picture column 50.
    if (dragged) overlay(copy, w, h, POINT{drag.left - window.left, drag.top - window.top}, drag, dragPixels, dragMask);
    if (masked) xorDisplayMask(copy, w, h, POINT{window.left, window.top});
    // The pixels point into `copy`, which ends with this function; a presenter that needs them
    // later must copy them, as the null presenter does.
    px = gui::Pixels{copy.data(), w, h, w * 4};
  }
  gui::presentPixels(root, px);
}

void presentArea(const RECT& screen) {
  if (IsRectEmpty(&screen)) return;
  std::vector<HWND> roots;
  {
    // Handles are collected under the core lock and used after it, because present calls out to
    // the presenter.
    auto lock = gui::lockCore();
    for (gui::Wnd* top : gui::core().desktop->children) {
      if (!(top->style & WS_VISIBLE)) continue;
      RECT common;
      if (IntersectRect(&common, &top->rect, &screen)) roots.push_back(top->handle);
    }
  }
  for (HWND root : roots) {
    cairo_surface_t* surface = nullptr;
    {
      auto lock = lockGdi();
      auto it = backSurfaces().find(root);
      // The extra reference keeps the surface alive until present has finished, even if
      // forgetBackSurface drops the map's own. A window that has not been drawn on yet has no
      // entry and is skipped.
      if (it != backSurfaces().end()) surface = cairo_surface_reference(it->second);
    }
    if (!surface) continue;
    present(root, surface);
    cairo_surface_destroy(surface);
  }
}

void forgetBackSurface(HWND root) {
  auto lock = lockGdi();
  auto& all = backSurfaces();
  auto it = all.find(root);
  if (it == all.end()) return;
  cairo_surface_destroy(it->second);
  all.erase(it);
}

// Copies the class brush and client size under the core lock, then fills without it. Without a
// brush the result is 0, which BeginPaint reports to the window as fErase.
LRESULT eraseBackground(HWND hwnd, HDC hdc) {
  HBRUSH brush = nullptr;
  RECT client{};
  {
    auto lock = gui::lockCore();
    gui::Wnd* w = gui::findWnd(hwnd);
    if (!w || !w->cls) return 0;
    brush = w->cls->background;
    client = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  }
  if (!brush) return 0;
  return FillRect(hdc, &client, brush) ? 1 : 0;
}

}  // namespace tomelo::gdi

using namespace tomelo::gdi;
namespace gui = tomelo::gui;

HDC GetDC(HWND hwnd) { return windowDc(hwnd, true, nullptr); }
HDC GetWindowDC(HWND hwnd) { return windowDc(hwnd, false, nullptr); }

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD) {
  HDC dc = GetDC(hwnd);
  if (dc && clip) ExtSelectClipRgn(dc, clip, RGN_AND);
  return dc;
}

int ReleaseDC(HWND, HDC hdc) {
  HWND root = nullptr;
  cairo_surface_t* surface = nullptr;
  {
    auto lock = lockGdi();
    Dc* dc = findDc(hdc);
    // Only window DCs are released here; a memory DC or an unknown handle yields 0 and is left
    // alone.
    if (!dc || dc->kind != DcKind::Window) return 0;
    // Root and surface must be taken before DeleteDC, as `dc` is gone afterwards; the added
    // reference keeps the surface for the present call.
    root = dc->root;
    surface = cairo_surface_reference(dc->surface);
    DeleteDC(hdc);
  }
  present(root, surface);  // the presenter is called without the drawing layer's lock
  cairo_surface_destroy(surface);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  return dc ? dc->hwnd : nullptr;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  RECT update{};
  bool erase = false;
  cairo_region_t* area = nullptr;
  {
    // The bounds, the exact area and the erase flag are read under one core lock, so they describe
    // the same state. They must be read before ValidateRect below.
    auto lock = gui::lockCore();
    gui::Wnd* w = gui::findLiveWnd(hwnd);
    if (!w) return nullptr;
    if (w->needsPaint) {
      update = w->updateBounds;
      area = invalidCopy(hwnd);
    }
    erase = w->needsErase;
  }
  // With nothing to paint, an empty region makes the DC reject all drawing; passing null would
  // open the whole client area.
  if (!area) area = cairo_region_create();
  paintFrame(hwnd);
  *ps = PAINTSTRUCT{};
  ps->rcPaint = update;
  HDC dc = windowDc(hwnd, true, area);
  cairo_region_destroy(area);
  // Validation comes before WM_ERASEBKGND is sent, so an area the window invalidates while erasing
  // remains for the next paint.
  ValidateRect(hwnd, nullptr);
  if (!dc) return nullptr;
  ps->hdc = dc;
  // The background is erased inside BeginPaint; fErase tells the window it still has to be.
  ps->fErase = erase ? (SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE) : FALSE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  // The invalid area was already cleared by BeginPaint, so all that remains is to release the DC,
  // which shows the result.
  if (!ps || !ps->hdc) return FALSE;
  return ReleaseDC(hwnd, ps->hdc) ? TRUE : FALSE;
}

// The rectangles of a region, copied out so that no lock is held while windows are marked.
static bool rectanglesOf(HRGN region, std::vector<RECT>& out) {
  auto lock = lockGdi();
  Region* g = findRegion(region);
  if (!g) return false;
  int n = cairo_region_num_rectangles(g->rgn);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(g->rgn, i, &r);
    out.push_back(rectOf(r));
  }
  return true;
}

// A null region means the whole client area, and an empty one succeeds without marking anything. A
// failure stops the loop, but rectangles already marked stay marked.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  std::vector<RECT> rects;
  if (!rectanglesOf(region, rects)) return FALSE;
  for (const RECT& r : rects)
    if (!InvalidateRect(hwnd, &r, erase)) return FALSE;
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
  if (!region) return ValidateRect(hwnd, nullptr);
  std::vector<RECT> rects;
  if (!rectanglesOf(region, rects)) return FALSE;
  for (const RECT& r : rects) ValidateRect(hwnd, &r);
  return TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
  RECT r;
  // With nothing to update, the caller's region is emptied, so it does not keep its previous
  // contents.
  if (!GetUpdateRect(hwnd, &r, erase)) return SetRectRgn(region, 0, 0, 0, 0) ? NULLREGION : ERROR;
  auto lock = lockGdi();
  Region* g = findRegion(region);
  if (!g) return ERROR;
  // invalidCopy takes the drawing lock again while it is held here, so that lock has to be
  // re-entrant.
  cairo_region_t* area = invalidCopy(hwnd);
  if (!area) return SetRectRgn(region, r.left, r.top, r.right, r.bottom) ? SIMPLEREGION : ERROR;
  cairo_region_destroy(g->rgn);
  // The copy becomes the region's own, replacing the one just destroyed, so it must not be freed
  // here. Two rectangles {0,0,10,10} and {0,10,5,15} form an L and return COMPLEXREGION.
  g->rgn = area;
  return cairo_region_num_rectangles(area) > 1 ? COMPLEXREGION : SIMPLEREGION;
}

static void updateTree(HWND hwnd, bool children) {
  // The parent is updated before its children, since they draw over its pixels on the shared back
  // surface.
  UpdateWindow(hwnd);
  if (!children) return;
  std::vector<HWND> kids;
  {
    auto lock = gui::lockCore();
    gui::Wnd* w = gui::findWnd(hwnd);
    if (!w) return;
    // Handles rather than pointers are kept, because painting runs window procedures that may
    // change the tree. A child destroyed meanwhile is no longer found and its branch ends.
    for (gui::Wnd* c : w->children) kids.push_back(c->handle);
  }
  for (HWND c : kids) updateTree(c, true);
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (!hwnd) hwnd = GetDesktopWindow();
  RECT box{};
  const RECT* area = rect;
  // An explicit rectangle takes precedence, and the region is looked at only without one. With
  // neither, `area` stays null and stands for the whole window.
  if (!rect && region) {
    GetRgnBox(region, &box);
    area = &box;
  }
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd == GetDesktopWindow() ? nullptr : hwnd, area, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, area);
  // Updating comes last, so areas marked by this same call are painted before it returns.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) updateTree(hwnd, !(flags & RDW_NOCHILDREN));
  return TRUE;
}
