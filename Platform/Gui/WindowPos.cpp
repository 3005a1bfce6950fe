// Window geometry: SetWindowPos and what is built on it, visibility, enabling, re-parenting and hit tests.
#include <algorithm>

#include "Platform/Gui/Dde.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Win32/LastError.h"

using namespace tomelo::gui;

namespace {

bool sameSize(const RECT& a, const RECT& b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}
bool sameOrigin(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top; }
// The left and top edges belong to the rectangle, the right and bottom ones do not, so two windows
// side by side never both claim a point. {0,0,10,10} holds (9,9) but not (10,9), and an empty
// rectangle holds nothing.
bool contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The parent's list of children is the z order, front window first. The window is taken out of it
// and put back at its new place. The caller holds the core lock, and a window without a parent has
// no order to change.
void moveInZOrder(Wnd* w, HWND after) {
  Wnd* parent = w->parent;
  if (!parent) return;
  auto& c = parent->children;
  bool top = isTopLevel(w);
  // The topmost bit changes before a place is chosen, because the choice below reads it. Children
  // keep their bit as it is.
  if (after == HWND_TOPMOST && top) w->exStyle |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST && top) w->exStyle &= ~WS_EX_TOPMOST;
  // The window must be out of the list before any search: a caller that names the window itself as
  // the one to follow then finds nothing, instead of a position that is about to shift.
  c.erase(std::remove(c.begin(), c.end(), w), c.end());
  // The place behind the leading run of topmost windows. For a child there is no such run, and
  // this is the front of the list.
  auto firstOrdinary = [&] {
    auto at = c.begin();
    if (top)
      while (at != c.end() && ((*at)->exStyle & WS_EX_TOPMOST)) ++at;
    return at;
  };
  if (after == HWND_BOTTOM) {
    c.push_back(w);
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // With T1 and T2 topmost in T1, T2, A, B, raising B gives T1, T2, B, A, while raising T2 gives
    // T2, T1, A, B.
    c.insert((w->exStyle & WS_EX_TOPMOST) || !top ? c.begin() : firstOrdinary(), w);
  } else {
    // Any other value names a sibling, and the window goes directly behind it. A handle that is
    // not among the siblings puts the window in front.
    auto it = std::find_if(c.begin(), c.end(), [&](Wnd* x) { return x->handle == after; });
    if (it == c.end()) c.insert(c.begin(), w);
    else c.insert(it + 1, w);
    if (top && !(w->exStyle & WS_EX_TOPMOST)) {
      // An ordinary window never rises above the topmost ones.
      c.erase(std::remove(c.begin(), c.end(), w), c.end());
      // Searched again, because the insertion and removal above have changed the list under the
      // earlier iterator.
      auto at = std::find_if(c.begin(), c.end(), [&](Wnd* x) { return x->handle == after; });
      auto floor = firstOrdinary();
      // Following T1 in T1, T2, A would give index 1, ahead of the first ordinary place at index
      // 2, so index 2 is taken. Following A gives index 3, which stands.
      c.insert(at == c.end() || at + 1 < floor ? floor : at + 1, w);
    }
  }
}

}  // namespace

// The work goes in phases: resolve the request, let the procedure alter it, ask it for the client
// area, commit under the lock, then notify and activate. The window procedure runs without this
// function's lock, since it may call back into these functions or destroy the window. For that
// reason the handle is looked up again after it, and no Wnd pointer is carried from one phase to
// the next.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w || w == core().desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Showing a visible window or hiding a hidden one is no change, so the flag is dropped and
    // causes no repaint or release of input below. The caller's own flags stay untouched for the
    // activation test at the end.
    if ((wp.flags & SWP_SHOWWINDOW) && visible) wp.flags &= ~SWP_SHOWWINDOW;
    if ((wp.flags & SWP_HIDEWINDOW) && !visible) wp.flags &= ~SWP_HIDEWINDOW;
    // Callers pass zeros for what they do not change. The real position and size replace them, so
    // that WM_WINDOWPOSCHANGING shows the procedure true values.
    if (wp.flags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (wp.flags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
  }
  // The procedure gets a pointer to wp and may change any of it. From here on the geometry comes
  // from wp and not from the parameters.
  if (!(wp.flags & SWP_NOSENDCHANGING))
    callWindowProcedure(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  RECT oldRect, oldClient, newRect;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return FALSE;
    oldRect = w->rect;
    oldClient = w->client;
    newRect = oldRect;
    // Moving shifts both corners, so the size survives a pure move. {10,20,110,70} moved to x 30,
    // y 20 becomes {30,20,130,70}; a size of 200 by -5 then makes it {30,20,230,20}.
    if (!(wp.flags & SWP_NOMOVE)) OffsetRect(&newRect, wp.x - oldRect.left, wp.y - oldRect.top);
    if (!(wp.flags & SWP_NOSIZE)) {
      // A negative size counts as zero, which keeps the rectangle from being inverted.
      newRect.right = newRect.left + std::max(wp.cx, 0);
      newRect.bottom = newRect.top + std::max(wp.cy, 0);
    }
  }
  RECT newClient = oldClient;
  bool geometry = !EqualRect(&newRect, &oldRect) || (wp.flags & SWP_FRAMECHANGED);
  if (geometry) {
    // The procedure gets the new window rectangle, the old one and the old client area, and writes
    // the new client area over the first. If it leaves that entry alone, the client area fills the
    // whole window.
    NCCALCSIZE_PARAMS p{{newRect, oldRect, oldClient}, &wp};
    callWindowProcedure(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    newClient = p.rgrc[0];
  }
  bool topLevel, visibleNow, hidden = false;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return FALSE;
    topLevel = isTopLevel(w);
    // Read before the style and rectangle change: the parent of a showing child has to repaint the
    // place the child leaves.
    bool wasShowing = isVisibleLocked(w);
    if (wasShowing && w->parent && !topLevel && (geometry || (wp.flags & SWP_HIDEWINDOW)))
      invalidateRectLocked(w->parent, &oldRect, true);
    w->rect = newRect;
    w->client = newClient;
    if (!(wp.flags & SWP_NOZORDER)) moveInZOrder(w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
    // The flags now turn from what was asked into what happened, for WM_WINDOWPOSCHANGED. A call
    // with coordinates equal to the present ones reads as neither moved nor sized.
    if (EqualRect(&newRect, &oldRect)) wp.flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (sameSize(newClient, oldClient)) wp.flags |= SWP_NOCLIENTSIZE;
    if (sameOrigin(newClient, oldClient)) wp.flags |= SWP_NOCLIENTMOVE;
    wp.x = newRect.left;
    wp.y = newRect.top;
    wp.cx = newRect.right - newRect.left;
    wp.cy = newRect.bottom - newRect.top;
    visibleNow = isVisibleLocked(w);
    // A window that only moved keeps its content. It is repainted when it was just shown, its
    // client size changed or its frame was recalculated.
    if (visibleNow && !(wp.flags & SWP_NOREDRAW) &&
        ((wp.flags & SWP_SHOWWINDOW) || !(wp.flags & SWP_NOCLIENTSIZE) || (wp.flags & SWP_FRAMECHANGED)))
      invalidateAllLocked(w, true);
    if (visibleNow && !topLevel && w->parent && !(wp.flags & SWP_NOMOVE)) invalidateRectLocked(w->parent, &newRect, true);
  }
  if (hidden) releaseInputState(hwnd, false);
  if (topLevel) presentWindowChanged(hwnd);
  callWindowProcedure(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // This tests the caller's flags, because SWP_SHOWWINDOW was removed from wp for a window already
  // visible. A show or a change of z order activates a top-level window unless SWP_NOACTIVATE is
  // given.
  if (topLevel && visibleNow && !(flags & SWP_NOACTIVATE) && ((flags & SWP_SHOWWINDOW) || !(flags & SWP_NOZORDER))) {
    auto lock = lockCore();
    // WM_WINDOWPOSCHANGED may have destroyed or disabled the window, so its state is read afresh.
    // The lock is released before the activation.
    Wnd* w = findWnd(hwnd);
    bool can = w && !(w->style & WS_CHILD) && !(w->style & WS_DISABLED) && core().active != hwnd;
    lock.unlock();
    if (can) activateWindow(hwnd, WA_ACTIVE);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // A null insertAfter equals HWND_TOP, so SWP_NOZORDER is needed to keep the window from being
  // raised.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE this also activates a visible top-level window. A child is only raised
// among its siblings.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

namespace {

// A minimized window is told of no client area.
void sendSize(HWND hwnd, WPARAM type) {
  RECT rc{};
  if (type != SIZE_MINIMIZED) GetClientRect(hwnd, &rc);
  callWindowProcedure(hwnd, WM_SIZE, type, MAKELPARAM(rc.right, rc.bottom));
}

// Moves a window between its normal, minimized and maximized states and shows it; setStyle is the
// bit of the new state, or 0 to restore. The style is changed first, then SetWindowPos does the
// placing and showing. The result tells whether the window was visible before, and not whether the
// call succeeded.
BOOL showState(HWND hwnd, DWORD setStyle, int command) {
  bool wasVisible, wasMin, wasMax, child;
  RECT normal;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    wasMin = (w->style & WS_MINIMIZE) != 0;
    wasMax = (w->style & WS_MAXIMIZE) != 0;
    child = (w->style & WS_CHILD) != 0;
    // The normal rectangle is recorded only when leaving the normal state. A window at
    // {50,50,450,350} that is maximized, then minimized, then restored comes back to
    // {50,50,450,350}, because the second step does not overwrite it with the maximized rectangle.
    if (!wasMin && !wasMax) w->normalRect = w->rect;
    normal = w->normalRect;
    // Both bits are cleared before one is set, so the two states exclude each other.
    w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | setStyle;
  }
  if (!wasVisible) callWindowProcedure(hwnd, WM_SHOWWINDOW, TRUE, 0);
  UINT noActivate = (command == SW_SHOWMINNOACTIVE || command == SW_SHOWNOACTIVATE || child) ? SWP_NOACTIVATE : 0;
  // The calls below pass a null insertAfter, which means HWND_TOP: a top-level window is raised,
  // while a child keeps its place among its siblings.
  UINT z = child ? SWP_NOZORDER : 0;
  if (setStyle & WS_MAXIMIZE) {
    SIZE scr{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT r{0, 0, scr.cx, scr.cy};
    // A child fills its parent's client area. Its rectangle is relative to that area, so the
    // client rectangle starting at 0,0 can be used as it is.
    if (child) {
      HWND parent = GetParent(hwnd);
      GetClientRect(parent, &r);
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED | noActivate | z);
  } else if (setStyle & WS_MINIMIZE) {
    // Minimizing leaves the rectangle alone and changes only the style, so there is no change of
    // size to report it. WM_SIZE is therefore sent explicitly.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | noActivate | z);
    sendSize(hwnd, SIZE_MINIMIZED);
  } else {
    RECT before{};
    GetWindowRect(hwnd, &before);
    if (wasMin || wasMax) {
      // SWP_FRAMECHANGED has the client area recalculated even when the normal rectangle equals
      // the present one, as it can after a minimized state.
      SetWindowPos(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                   SWP_SHOWWINDOW | SWP_FRAMECHANGED | noActivate | z);
      // For the same reason the end of the minimized state is announced here, with the client size
      // the window has again.
      if (wasMin) sendSize(hwnd, SIZE_RESTORED);
    } else {
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | noActivate | z);
    }
  }
  return wasVisible ? TRUE : FALSE;
}

}  // namespace

// The result is the earlier visibility, and not success. Changes of the minimized or maximized
// state go through showState; a plain show or hide goes straight to SetWindowPos.
BOOL ShowWindow(HWND hwnd, int command) {
  if (tomelo::gui::IsRemoteWindow(hwnd))
    return tomelo::gui::CallRemoteWindow(hwnd, tomelo::gui::RemoteCall::ShowWindow, command);
  bool wasVisible, child;
  DWORD style;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w || w == core().desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    style = w->style;
  }
  switch (command) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      // The procedure hears of the hiding while the window is still visible.
      callWindowProcedure(hwnd, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      return showState(hwnd, WS_MINIMIZE, command);
    case SW_SHOWMAXIMIZED:
      return showState(hwnd, WS_MAXIMIZE, command);
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // Restoring a window that is in its normal state is the same as a plain show.
      if (style & (WS_MINIMIZE | WS_MAXIMIZE)) return showState(hwnd, 0, command);
      [[fallthrough]];
    default: {
      if (wasVisible) {
        // A visible top-level window is raised, and so activated, by these commands only.
        // SW_SHOWNA and SW_SHOWNOACTIVATE leave it where it is.
        if (command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT || command == SW_RESTORE)
          if (!child) SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return TRUE;
      }
      callWindowProcedure(hwnd, WM_SHOWWINDOW, TRUE, 0);
      UINT extra = (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || child) ? SWP_NOACTIVATE : 0;
      // SW_SHOWNOACTIVATE still brings a hidden top-level window to the front without activating
      // it, whereas SW_SHOWNA keeps its place in the z order too.
      if (command == SW_SHOWNA || child) extra |= SWP_NOZORDER;
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | extra);
      return FALSE;
    }
  }
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !placement) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = 0;
  // Minimized and maximized come before visibility, so a hidden minimized window reports
  // SW_SHOWMINIMIZED and not SW_HIDE.
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                       : (w->style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                                  : SW_HIDE;
  placement->ptMinPosition = {-1, -1};
  placement->ptMaxPosition = {-1, -1};
  // In the minimized or maximized state the current rectangle is not the normal one, so the
  // recorded rectangle is given.
  placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
  return TRUE;
}

namespace tomelo::gui {

// Moves a rectangle that lies wholly off the screen onto it, keeping its size, and returns whether
// it did. One visible pixel is enough to leave it alone. On a 1920 by 1080 screen
// {2000,100,2400,400} becomes {1520,100,1920,400}.
bool MoveRectOntoScreen(RECT& r) {
  const LONG cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  if (r.right > 0 && r.left < cx && r.bottom > 0 && r.top < cy) return false;
  const LONG width = r.right - r.left, height = r.bottom - r.top;
  // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
  // requires. A window wider than the screen starts at 0.
  const LONG left = std::clamp<LONG>(r.left, 0, std::max<LONG>(0, cx - width));
  const LONG top = std::clamp<LONG>(r.top, 0, std::max<LONG>(0, cy - height));
  r = RECT{left, top, left + width, top + height};
  return true;
}

}  // namespace tomelo::gui

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (!placement || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A placement saved on a larger or another screen must not put the window where nobody sees it.
  RECT r = placement->rcNormalPosition;
  // A child's rectangle is relative to its parent, so it cannot be compared with the screen.
  if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) tomelo::gui::MoveRectOntoScreen(r);
  bool minOrMax;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    minOrMax = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
    w->normalRect = r;
  }
  // A minimized or maximized window keeps its rectangle and takes the recorded one when restored.
  // Otherwise the window must be placed before ShowWindow, because leaving the normal state
  // records the current rectangle as the normal one.
  if (!minOrMax)
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

// The result tells whether the window was disabled before. WM_ENABLE is sent only on a real
// change, after the style bit has been changed.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable && wasDisabled) w->style &= ~WS_DISABLED;
  }
  if (enable && wasDisabled) {
    callWindowProcedure(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // The procedure gets to end a drag or a menu while the window is still enabled. It may also
    // destroy the window, hence the new lookup.
    callWindowProcedure(hwnd, WM_CANCELMODE, 0, 0);
    {
      auto lock = lockCore();
      if (Wnd* w = findWnd(hwnd)) w->style |= WS_DISABLED;
    }
    // A disabled window must not keep the keyboard, neither itself nor through a descendant.
    HWND focus = GetFocus();
    if (focus == hwnd || IsChild(hwnd, focus)) SetFocus(nullptr);
    if (GetCapture() == hwnd) ReleaseCapture();
    callWindowProcedure(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

HWND SetParent(HWND child, HWND newParent) {
  HWND old;
  bool visible, wasTop, nowTop;
  {
    auto lock = lockCore();
    auto& s = core();
    Wnd* w = findWnd(child);
    Wnd* p = newParent ? findWnd(newParent) : s.desktop;
    if (!w || !p || w == s.desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Walking up from the new parent and meeting the window means it would become its own
    // ancestor. The parent chain would then be a loop that walks like this one never leave. The
    // window as its own parent is caught on the first step.
    for (Wnd* a = p; a; a = a->parent)
      if (a == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    old = w->parent ? w->parent->handle : nullptr;
    visible = (w->style & WS_VISIBLE) != 0;
    wasTop = isTopLevel(w);
    nowTop = p == s.desktop;
  }
  // The window is hidden at its old place and shown again at the new one, so that the old parent
  // repaints what was covered and the new one draws it.
  if (visible) SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (wasTop && !nowTop) presentWindowDestroyed(child);
  {
    auto lock = lockCore();
    auto& s = core();
    // Hiding ran the window's procedure, which may have destroyed either window, so both are
    // looked up again.
    Wnd* w = findWnd(child);
    Wnd* p = newParent ? findWnd(newParent) : s.desktop;
    if (!w || !p) return nullptr;
    auto& c = w->parent->children;
    c.erase(std::remove(c.begin(), c.end(), w), c.end());
    w->parent = p;
    // The window arrives in front of its new siblings.
    p->children.insert(p->children.begin(), w);
    if (!nowTop) w->owner = nullptr;
  }
  if (nowTop && !wasTop) presentWindowCreated(child);
  if (visible) SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return old;
}

// ---- coordinates ----

namespace {

// The window's rectangle in screen coordinates (window) or in its own client coordinates (client).
BOOL windowRectangle(HWND hwnd, LPRECT rect, bool client) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The desktop's size comes from the screen metrics, for both kinds of rectangle.
  if (w == core().desktop) {
    lock.unlock();
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  const RECT& r = client ? w->client : w->rect;
  // The stored rectangles are relative to the parent, so only their size is used here. A client
  // area stored as {103,126,503,426} is returned as {0,0,400,300}.
  POINT o = client ? POINT{0, 0} : windowOriginOnScreen(w);
  *rect = RECT{o.x, o.y, o.x + r.right - r.left, o.y + r.bottom - r.top};
  return TRUE;
}

}  // namespace

BOOL GetClientRect(HWND hwnd, LPRECT rect) { return windowRectangle(hwnd, rect, true); }
BOOL GetWindowRect(HWND hwnd, LPRECT rect) { return windowRectangle(hwnd, rect, false); }

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The insets are widths for each side, so they are subtracted at the left and top and added at
  // the right and bottom. Insets of 3, 26, 3, 3 turn {0,0,400,300} into {-3,-26,403,303}.
  RECT in = nonClientInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !point) return FALSE;
  POINT o = clientOriginOnScreen(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !point) return FALSE;
  POINT o = clientOriginOnScreen(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  auto lock = lockCore();
  auto& s = core();
  Wnd* a = from ? findWnd(from) : s.desktop;
  Wnd* b = to ? findWnd(to) : s.desktop;
  if (!a || !b) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A null window stands for the screen. With client origins at (100,50) and (30,20) every point
  // moves by (70,30).
  POINT oa = clientOriginOnScreen(a), ob = clientOriginOnScreen(b);
  int dx = oa.x - ob.x, dy = oa.y - ob.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Windows with the same origin give 0, which is also the result of a failure. The cleared error
  // lets a caller tell them apart.
  SetLastError(0);
  return MAKELONG(static_cast<SHORT>(dx), static_cast<SHORT>(dy));
}

namespace tomelo::gui {

// Changes the z order alone, with no messages and no activation. The caller holds the core lock.
void raiseLocked(Wnd* w) { moveInZOrder(w, HWND_TOP); }

// Finds the frontmost top-level window at the point, then goes down child by child. The caller
// holds the core lock and must not use the pointer after releasing it.
Wnd* windowFromPointLocked(POINT screen) {
  Wnd* hit = nullptr;
  for (Wnd* t : core().desktop->children)
    if ((t->style & WS_VISIBLE) && t->created && !t->destroying && contains(t->rect, screen)) {
      hit = t;
      break;
    }
  if (!hit) return nullptr;
  // A hidden or disabled child is not hit: the point belongs to its parent.
  for (;;) {
    POINT o = clientOriginOnScreen(hit);
    POINT local{screen.x - o.x, screen.y - o.y};
    RECT client{0, 0, hit->client.right - hit->client.left, hit->client.bottom - hit->client.top};
    // A point on the frame belongs to the window itself, so its children are not tried.
    if (!contains(client, local)) break;
    Wnd* next = nullptr;
    for (Wnd* c : hit->children)
      if ((c->style & WS_VISIBLE) && c->created && !c->destroying && contains(c->rect, local)) {
        // The frontmost visible child ends the search even when it is disabled. The siblings
        // beneath it are not tried.
        next = (c->style & WS_DISABLED) ? nullptr : c;
        break;
      }
    if (!next) break;
    hit = next;
  }
  return hit;
}

}  // namespace tomelo::gui

HWND WindowFromPoint(POINT screen) {
  auto lock = lockCore();
  Wnd* w = windowFromPointLocked(screen);
  return w ? w->handle : nullptr;
}

// Looks at direct children only, with the point in the parent's client coordinates. A child
// skipped by the flags lets the sibling beneath it be found, and the parent is the answer when
// none fits.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  auto lock = lockCore();
  Wnd* p = findWnd(parent);
  if (!p) return nullptr;
  RECT client{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (p == core().desktop) {
    lock.unlock();
    client = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    lock.lock();
  }
  if (!contains(client, pt)) return nullptr;
  for (Wnd* c : p->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (contains(c->rect, pt)) return c->handle;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  HRGN old;
  bool top;
  int width, height;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    old = w->region;
    w->region = region;
    top = isTopLevel(w);
    // The size is copied under the lock, since the mask is made for it after the lock is gone.
    width = w->rect.right - w->rect.left;
    height = w->rect.bottom - w->rect.top;
    if (redraw && isVisibleLocked(w)) invalidateAllLocked(w, true);
  }
  // The window owns its region from now on.
  if (old && old != region && regionOps().destroy) regionOps().destroy(old);
  // Only a top-level window has its shape sent to the presenter. A null region goes there as a
  // null mask; a region that cannot be rasterized sends nothing.
  if (top) {
    std::vector<uint8_t> mask;
    if (region && regionOps().rasterize && regionOps().rasterize(region, width, height, mask))
      presenter().windowShape(hwnd, &mask, width, height);
    else if (!region)
      presenter().windowShape(hwnd, nullptr, width, height);
  }
  return 1;
}

namespace tomelo::gui {
namespace {

UINT placementMessage() {
  static const UINT message = RegisterWindowMessage("tomelo.WindowPlaced");
  return message;
}

void takePlacement(HWND hwnd, const RECT& r) {
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The first number goes into the upper 32 bits, the second into the lower. The step through
// uint32_t keeps a negative second number from spreading its sign upward: (5,-1) gives
// 0x00000005FFFFFFFF.
WPARAM packPair(LONG a, LONG b) { return (static_cast<WPARAM>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); }
LONG firstOf(WPARAM v) { return static_cast<LONG>(static_cast<uint32_t>(v >> 32)); }
LONG secondOf(WPARAM v) { return static_cast<LONG>(static_cast<uint32_t>(v)); }

}  // namespace

// The placement is carried out on the thread that owns the window. A call from another thread is
// posted there and comes back through dispatchPlacement.
void placeByWindowManager(HWND hwnd, const RECT& r) {
  DWORD owner = 0;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w || !isTopLevel(w)) return;
    owner = w->threadId;
  }
  if (owner == currentThreadId()) {
    takePlacement(hwnd, r);
    return;
  }
  // The caller's rectangle may be gone when the message arrives, so its four numbers travel by
  // value. {-10,20,630,500} is sent as (-10,20) and (640,480).
  PostMessage(hwnd, placementMessage(), packPair(r.left, r.top),
              static_cast<LPARAM>(packPair(r.right - r.left, r.bottom - r.top)));
}

// Returns true when the message was a placement and has been carried out, so it needs no further
// dispatch.
bool dispatchPlacement(const MSG& msg) {
  if (msg.message != placementMessage()) return false;
  const auto size = static_cast<WPARAM>(msg.lParam);
  const LONG x = firstOf(msg.wParam), y = secondOf(msg.wParam);
  takePlacement(msg.hwnd, RECT{x, y, x + firstOf(size), y + secondOf(size)});
  return true;
}

}  // namespace tomelo::gui
