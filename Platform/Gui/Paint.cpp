// What needs painting: the invalid area of each window (its bounds here, its exact region in the drawing layer) and WM_PAINT.
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Painting.h"

namespace tomelo::gui {
namespace {

RECT clientBounds(const Wnd* w) { return RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}; }

enum class Above { kMark, kCovered };

void markLocked(Wnd* w, const RECT& area, bool erase, Above above);

// A window paints over the WS_EX_TRANSPARENT siblings above it (its DC does not keep them out), so the part
// of them over its invalid area repaints too, after it. `area` is in w's client coordinates. Only the window
// first marked looks above itself: whatever a sibling or child marked from here would pass on to the
// transparent windows above it lies within what this pass marks already, and letting each of them look again
// made the walk double with every transparent sibling.
void markTransparentAboveLocked(Wnd* w, const RECT& area, bool erase) {
  if (!w->parent || w->parent == core().desktop || !(w->style & WS_CHILD)) return;
  RECT onParent = area;
  OffsetRect(&onParent, w->client.left, w->client.top);
  for (Wnd* sibling : w->parent->children) {  // Z order, topmost first
    if (sibling == w) break;
    if (!(sibling->style & WS_VISIBLE) || !(sibling->exStyle & WS_EX_TRANSPARENT)) continue;
    RECT part;
    if (!IntersectRect(&part, &onParent, &sibling->rect)) continue;
    OffsetRect(&part, -sibling->client.left, -sibling->client.top);
    markLocked(sibling, part, erase, Above::kCovered);
  }
}

void markLocked(Wnd* w, const RECT& area, bool erase, Above above) {
  RECT r;
  RECT c = clientBounds(w);
  if (!IntersectRect(&r, &area, &c)) return;
  if (w->needsPaint) {
    UnionRect(&w->updateBounds, &w->updateBounds, &r);
  } else {
    w->updateBounds = r;
    gdi::clearInvalid(w->handle);
  }
  gdi::addInvalid(w->handle, r);
  w->needsPaint = true;
  w->needsErase = w->needsErase || erase;
  ++w->invalidations;
  wakeQueue(w->queue);
  // Without WS_CLIPCHILDREN the children that the area covers are drawn over, so they repaint too;
  // a WS_EX_TRANSPARENT child shows the parent through, so it repaints over it in any case.
  const bool clipped = (w->style & WS_CLIPCHILDREN) != 0;
  for (Wnd* child : w->children) {
    if (!(child->style & WS_VISIBLE)) continue;
    if (clipped && !(child->exStyle & WS_EX_TRANSPARENT)) continue;
    RECT part;
    if (!IntersectRect(&part, &r, &child->rect)) continue;
    OffsetRect(&part, -child->client.left, -child->client.top);
    markLocked(child, part, erase, Above::kCovered);
  }
  if (above == Above::kMark) markTransparentAboveLocked(w, r, erase);
}

Wnd* firstToPaint(Wnd* w, ThreadQueue* q, Wnd* filter, bool inFilter) {
  if (!(w->style & WS_VISIBLE) || !w->created || w->destroying) return nullptr;
  inFilter = inFilter || w == filter;
  if (w->needsPaint && w->queue == q && (!filter || inFilter)) return w;
  // A WS_EX_TRANSPARENT window paints only after the siblings beneath it, whose pixels it shows: the topmost
  // child with something to paint goes first unless it is transparent, then the one beneath it does.
  Wnd* chosen = nullptr;
  for (Wnd* c : w->children) {
    Wnd* found = firstToPaint(c, q, filter, inFilter);
    if (!found) continue;
    chosen = found;
    if (!(c->exStyle & WS_EX_TRANSPARENT)) break;
  }
  return chosen;
}

}  // namespace

void invalidateAllLocked(Wnd* w, bool erase) {
  RECT all = clientBounds(w);
  markLocked(w, all, erase, Above::kMark);
  for (Wnd* c : w->children)
    if (c->style & WS_VISIBLE) invalidateAllLocked(c, erase);
}

void invalidateRectLocked(Wnd* w, const RECT* rect, bool erase) {
  if (w == core().desktop) return;
  markLocked(w, rect ? *rect : clientBounds(w), erase, Above::kMark);
}

Wnd* nextWindowToPaint(ThreadQueue* q, HWND filter) {
  Wnd* f = filter ? findWnd(filter) : nullptr;
  for (Wnd* top : core().desktop->children)
    if (Wnd* w = firstToPaint(top, q, f, false)) return w;
  return nullptr;
}

unsigned paintSerial(HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  return w ? w->invalidations : 0;
}

void paintDispatched(HWND hwnd, unsigned serialBefore) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (w && w->needsPaint && w->invalidations == serialBefore) {
    w->needsPaint = false;
    w->needsErase = false;
    gdi::clearInvalid(hwnd);
  }
}

LRESULT defWindowProcPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM, bool& handled) {
  switch (message) {
    case WM_PAINT: {
      handled = true;
      PAINTSTRUCT ps;
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      else ValidateRect(hwnd, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      handled = true;
      return tomelo::gdi::eraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_NCPAINT:
    case WM_PRINT:
    case WM_PRINTCLIENT:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      handled = true;
      return 0;
  }
  return 0;
}

}  // namespace tomelo::gui

using namespace tomelo::gui;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto lock = lockCore();
  if (!hwnd) {
    for (Wnd* top : core().desktop->children) invalidateAllLocked(top, erase);
    return TRUE;
  }
  Wnd* w = findWnd(hwnd);
  if (!w) return FALSE;
  if (!isVisibleLocked(w)) return TRUE;
  invalidateRectLocked(w, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) return FALSE;
  if (!w->needsPaint) return TRUE;
  RECT remaining{};
  if (rect && tomelo::gdi::removeInvalid(hwnd, *rect, remaining)) {
    w->updateBounds = remaining;  // part of the area still waits
    return TRUE;
  }
  w->needsPaint = false;
  w->needsErase = false;
  w->updateBounds = RECT{};
  tomelo::gdi::clearInvalid(hwnd);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->needsPaint ? w->updateBounds : RECT{};
  return w->needsPaint ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  unsigned serial;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return FALSE;
    if (!w->needsPaint || !isVisibleLocked(w)) return TRUE;
    // A window whose creation (or an ancestor's) is still under way is not on the screen yet: its paint
    // waits for the ordinary order, after its parent's, instead of coming before it and being drawn over.
    for (Wnd* at = w; at && at != core().desktop; at = at->parent)
      if (at->creating) return TRUE;
    serial = w->invalidations;
  }
  SendMessage(hwnd, WM_PAINT, 0, 0);
  paintDispatched(hwnd, serial);
  return TRUE;
}
