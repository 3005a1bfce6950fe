// The default handling of window messages: text, non-client geometry, size and move notices, activation, cursors, moving and sizing by the frame.
#include <algorithm>
#include <cstring>

#include "Platform/Gui/Controls.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/MenuTracking.h"
#include "Platform/Gui/ScrollBarTracking.h"

using namespace tomelo::gui;

namespace {

// Gives window messages their default outcome. DefWindowProc first offers a message to
// defWindowProcPaint and, if that leaves it unhandled, answers it from one switch. Mouse presses
// on the frame travel in steps: hitTest names the part under the pointer, WM_NCLBUTTONDOWN turns
// that part into a WM_SYSCOMMAND, and the command starts moveOrSize, a scroll bar or the menu bar.
// Window records are shared state read under lockCore, and the helpers here copy what they need
// and drop the lock before calling a window procedure. Children pass several messages to the
// parent that childParent finds, which is null for top-level windows and children of the desktop.
HWND childParent(HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !(w->style & WS_CHILD) || !w->parent || w->parent == core().desktop) return nullptr;
  return w->parent->handle;
}

// Tests run from the inside out: client area, scroll bars, caption, menu bar, then sizing edges,
// so a point takes the first part that claims it. Right and bottom edges are exclusive: a window
// from x 100 to 300 owns 100 through 299.
LRESULT hitTest(HWND hwnd, POINT screen) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) return HTNOWHERE;
  POINT wo = windowOriginOnScreen(w);
  RECT window{wo.x, wo.y, wo.x + w->rect.right - w->rect.left, wo.y + w->rect.bottom - w->rect.top};
  if (screen.x < window.left || screen.x >= window.right || screen.y < window.top || screen.y >= window.bottom)
    return HTNOWHERE;
  POINT co = clientOriginOnScreen(w);
  RECT client{co.x, co.y, co.x + w->client.right - w->client.left, co.y + w->client.bottom - w->client.top};
  if (screen.x >= client.left && screen.x < client.right && screen.y >= client.top && screen.y < client.bottom)
    return HTCLIENT;
  // The bar rectangles are relative to the window's corner, not the screen, so the point is
  // shifted before PtInRect.
  const POINT inWindow{screen.x - wo.x, screen.y - wo.y};
  const WindowBars bars = windowBarsLocked(w);
  if (PtInRect(&bars.vert, inWindow)) return HTVSCROLL;
  if (PtInRect(&bars.horz, inWindow)) return HTHSCROLL;
  // The corner where both bars meet sizes a window that has a sizing frame.
  if (PtInRect(&bars.corner, inWindow))
    return (w->style & WS_THICKFRAME) && !(w->style & WS_CHILD) ? HTSIZE : HTBORDER;
  // The top inset includes the caption, so the left inset serves as the thickness of the top
  // border. With a left inset of 4 and a top inset of 24, rows 0 to 3 belong to the border and
  // rows 4 to 23 to the caption.
  RECT in = nonClientInsets(w->style, w->exStyle);
  const bool across = screen.x >= window.left + in.left && screen.x < window.right - in.right;
  if ((w->style & WS_CAPTION) == WS_CAPTION && screen.y >= window.top + in.left && screen.y < window.top + in.top &&
      across)
    return HTCAPTION;
  // For a window that is not a child, id holds the menu handle. The bar fills the rows between the
  // top inset and the client area, the same strip that WM_NCCALCSIZE sets aside.
  if (!(w->style & WS_CHILD) && w->id && screen.y >= window.top + in.top && screen.y < client.top && across)
    return HTMENU;
  if ((w->style & WS_THICKFRAME) && !(w->style & WS_CHILD)) {
    bool left = screen.x < window.left + in.left, right = screen.x >= window.right - in.right;
    bool top = screen.y < window.top + in.left, bottom = screen.y >= window.bottom - in.bottom;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // What remains is a frame that cannot be dragged, for example that of a child window or of one
  // without WS_THICKFRAME.
  return HTBORDER;
}

// Turns a finished position change into WM_MOVE and WM_SIZE. Geometry and style are copied inside
// the inner block so that the lock is gone when the window procedure runs, since that code may
// move or even destroy the window.
void sendMoveAndSize(HWND hwnd, const WINDOWPOS& wp) {
  POINT origin{};
  SIZE size{};
  DWORD style = 0;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return;
    origin = {w->client.left, w->client.top};
    size = {w->client.right - w->client.left, w->client.bottom - w->client.top};
    style = w->style;
  }
  // The two flags suppress a notice when the client area kept its place or its size. WM_MOVE is
  // sent before WM_SIZE, both with the values copied above.
  if (!(wp.flags & SWP_NOCLIENTMOVE)) callWindowProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (!(wp.flags & SWP_NOCLIENTSIZE)) {
    WPARAM type = (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
    callWindowProcedure(hwnd, WM_SIZE, type, MAKELPARAM(size.cx, size.cy));
  }
}

// Limits a proposed size before it takes effect. Default limits are filled in first, then the
// window may change them through WM_GETMINMAXINFO. Minimized windows, plain frameless windows and
// changes without a new size are left alone.
void clampToTrackSize(HWND hwnd, WINDOWPOS* wp) {
  bool sizable;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return;
    sizable = isTopLevel(w) && (w->style & (WS_THICKFRAME | WS_CAPTION)) && !(w->style & WS_MINIMIZE);
  }
  if (!sizable || (wp->flags & SWP_NOSIZE)) return;
  MINMAXINFO mmi{};
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  mmi.ptMaxSize = {cx, cy};
  mmi.ptMaxTrackSize = {cx + 12, cy + 12};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  callWindowProcedure(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // std::clamp needs a lower bound no greater than the upper one, so the minimum wins when a
  // window answers with crossed limits: a minimum of 120 and a maximum of 80 give exactly 120.
  wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
  wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
}

// The system's move and size loop: the window follows the pointer until the button goes up;
// Escape puts it back where it was.
void moveOrSize(HWND hwnd, int edge, LPARAM lParam) {
  // Each step is computed from this starting rectangle and the total pointer distance, not from
  // the previous step, so changes made by WM_MOVING or WM_SIZING handlers do not add up.
  RECT start;
  GetWindowRect(hwnd, &start);
  POINT origin{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // A zero lParam carries no press position, so the drag is measured from where the pointer is
  // now.
  if (!lParam) GetCursorPos(&origin);
  HWND parent = childParent(hwnd);
  // The loop works in screen coordinates, but a child is positioned in its parent's client
  // coordinates, hence the mapping of both corners before SetWindowPos.
  auto place = [&](RECT r, UINT flags) {
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // Capture keeps mouse messages coming when the pointer leaves the window. It also serves as the
  // loop's sign of life: losing it ends the drag.
  SetCapture(hwnd);
  callWindowProcedure(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  for (;;) {
    MSG m;
    if (!GetMessage(&m, nullptr, 0, 0)) {
      // GetMessage returned zero, so WM_QUIT has been taken from the queue. It is posted again for
      // the outer message loop, which would otherwise never end.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Another window took the capture or it was released. The message just fetched is still
    // delivered, and the window stays where the last step put it.
    if (GetCapture() != hwnd) {
      DispatchMessage(&m);
      break;
    }
    if (m.message == WM_MOUSEMOVE) {
      int dx = m.pt.x - origin.x, dy = m.pt.y - origin.y;
      RECT r = start;
      // Edge zero means a move: the whole rectangle shifts and the size is kept. WM_MOVING gets a
      // pointer to the rectangle, so a handler can alter it before it is applied.
      if (!edge) {
        OffsetRect(&r, dx, dy);
        callWindowProcedure(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        place(r, SWP_NOSIZE);
        continue;
      }
      // Only the dragged sides follow the pointer, and a corner matches two of the tests. Dragging
      // the left edge from 100 by -20 gives 80 while the right side stays, so the window grows by
      // 20.
      if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r.left += dx;
      if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) r.right += dx;
      if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r.top += dy;
      if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT) r.bottom += dy;
      callWindowProcedure(hwnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
      place(r, 0);
      continue;
    }
    if (m.message == WM_LBUTTONUP) break;
    // Both keys end the drag. Return keeps the current place, while Escape reapplies the starting
    // position and size.
    if (m.message == WM_KEYDOWN && (m.wParam == VK_ESCAPE || m.wParam == VK_RETURN)) {
      if (m.wParam == VK_ESCAPE) place(start, 0);
      break;
    }
    // Other keys are swallowed during the drag, so typing does not reach the focused window.
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
    DispatchMessage(&m);
  }
  // The capture is released only if it is still ours, because the loop may have ended by losing it
  // to another window. WM_EXITSIZEMOVE follows in either case, to pair with WM_ENTERSIZEMOVE.
  if (GetCapture() == hwnd) ReleaseCapture();
  callWindowProcedure(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  LRESULT painted = defWindowProcPaint(hwnd, message, wParam, lParam, handled);
  if (handled) return painted;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // A name may be a small integer resource identifier packed into the pointer. Reading that as
      // text would touch an invalid address, so it is skipped.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        auto lock = lockCore();
        if (Wnd* w = findWnd(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    // Shrinks the window rectangle in lParam to the client rectangle, in place. A 200 by 100
    // window at 0,0 with insets of 4, 24, 4 and 4 and a menu bar of 20 becomes 4, 44, 196, 96
    // before scroll bars take their room.
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      RECT in;
      HMENU menu = nullptr;
      DWORD style;
      {
        auto lock = lockCore();
        Wnd* w = findWnd(hwnd);
        if (!w) return 0;
        style = w->style;
        in = nonClientInsets(w->style, w->exStyle);
        if (!(w->style & WS_CHILD)) menu = reinterpret_cast<HMENU>(w->id);
      }
      // The bar is measured without the core lock: laying it out draws text.
      const int bar = menu && IsMenu(menu) ? MenuBarHeight(menu, r->right - r->left - in.left - in.right) : 0;
      r->left += in.left;
      r->top += in.top;
      // A window smaller than its own frame gets an empty client area rather than one with
      // negative width or height. The menu bar is limited to the remaining height for the same
      // reason.
      r->right = std::max(r->left, r->right - in.right);
      r->bottom = std::max(r->top, r->bottom - in.bottom);
      r->top = std::min(r->bottom, r->top + bar);
      takeScrollBarRoom(style, *r);
      return 0;
    }
    case WM_NCHITTEST: return hitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCACTIVATE: return TRUE;
    case WM_WINDOWPOSCHANGING: clampToTrackSize(hwnd, reinterpret_cast<WINDOWPOS*>(lParam)); return 0;
    case WM_WINDOWPOSCHANGED:
      if (lParam) sendMoveAndSize(hwnd, *reinterpret_cast<const WINDOWPOS*>(lParam));
      return 0;
    case WM_SETTEXT: {
      auto lock = lockCore();
      Wnd* w = findWnd(hwnd);
      if (!w) return FALSE;
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      bool top = isTopLevel(w);
      // The text is stored by now, and the lock is dropped before presentWindowChanged is told
      // about the new title.
      lock.unlock();
      if (top) presentWindowChanged(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0) return 0;
      auto lock = lockCore();
      Wnd* w = findWnd(hwnd);
      if (!w) return 0;
      // wParam counts the terminating zero. With the text Hello and a capacity of 4, three
      // characters are copied and 3 is returned.
      size_t n = std::min<size_t>(wParam - 1, w->text.size());
      memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      auto lock = lockCore();
      Wnd* w = findWnd(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits carry a hit code or a sizing edge, not part of the command, so they are
      // masked off here; SC_SIZE reads its edge back from them.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE:
          if (!(styleOf(hwnd) & (WS_MAXIMIZE | WS_MINIMIZE))) moveOrSize(hwnd, 0, lParam);
          return 0;
        case SC_SIZE:
          if ((styleOf(hwnd) & WS_THICKFRAME) && !(styleOf(hwnd) & (WS_MAXIMIZE | WS_MINIMIZE)))
            moveOrSize(hwnd, static_cast<int>(wParam & 0xF), lParam);
          return 0;
        case SC_MOUSEMENU: TrackMenuBar(hwnd, true, lParam); return 0;
        case SC_VSCROLL:
        case SC_HSCROLL:
          TrackScrollBar(hwnd, (wParam & 0xFFF0) == SC_VSCROLL ? SB_VERT : SB_HORZ,
                         POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          return 0;
        case SC_KEYMENU: TrackMenuBar(hwnd, false, lParam); return 0;
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      // Going through WM_SYSCOMMAND lets a window intercept the action. The edge hit codes and
      // WMSZ values run in the same order, so subtraction converts them: HTTOP is 12, and 12 - 10
      // + 1 gives 3, WMSZ_TOP.
      if (wParam == HTMENU) SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, lParam);
      else if (wParam == HTCAPTION) SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      else if (wParam == HTVSCROLL) SendMessage(hwnd, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, lParam);
      else if (wParam == HTHSCROLL) SendMessage(hwnd, WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, lParam);
      else if (wParam == HTSIZE) SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, lParam);
      else if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)
        SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | (wParam - HTLEFT + WMSZ_LEFT), lParam);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // The second press of a fast pair arrives as a double click, so the menu and scroll bars
      // treat it like a single press. On the caption it toggles maximized and restored, if the
      // window has a maximize box.
      if (wParam == HTMENU) SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, lParam);
      else if (wParam == HTVSCROLL) SendMessage(hwnd, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, lParam);
      else if (wParam == HTHSCROLL) SendMessage(hwnd, WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, lParam);
      else if (wParam == HTCAPTION && (styleOf(hwnd) & WS_MAXIMIZEBOX))
        SendMessage(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window, wherever the focus is inside it.
      if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    // Alt pressed and released alone, or F10, enters the menu bar of the top-level window;
    // Alt with a character opens the item of that mnemonic.
    case WM_SYSKEYUP:
    case WM_KEYUP:
      // A non-negative key state means Shift is up, which leaves Shift+F10 out. takeMenuKey is
      // asked last, and only for a key that has passed these tests.
      if ((wParam == VK_MENU || (wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0)) && takeMenuKey(static_cast<UINT>(wParam)))
        SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_SYSCHAR:
      // Bit 29 of lParam is set while Alt is held. Space, Return, Escape and Tab are not treated
      // as mnemonics.
      if ((lParam & (1 << 29)) && wParam != ' ' && wParam != VK_RETURN && wParam != VK_ESCAPE && wParam != VK_TAB)
        SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_ACTIVATE:
      // A non-zero high word marks a minimized window, which does not take the focus on
      // activation.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      return 0;
    case WM_MOUSEACTIVATE: {
      // The parent decides first, and through its own default handling the question can climb
      // further. Any non-zero answer stops the activation from being decided here.
      if (HWND parent = childParent(hwnd)) {
        LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      // The parent may set the cursor first, and TRUE from it ends the matter. Otherwise the class
      // cursor serves the client area, and FALSE reports that the class has none.
      if (HWND parent = childParent(hwnd))
        if (SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      int hit = static_cast<SHORT>(LOWORD(lParam));
      if (hit == HTCLIENT) {
        HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtr(hwnd, GCLP_HCURSOR));
        if (c) {
          SetCursor(c);
          return TRUE;
        }
        return FALSE;
      }
      // Frame parts start from the arrow. Edges and corners that can be dragged replace it with
      // the matching double arrow, and the size corner shares the one of the bottom right.
      LPCSTR stock = IDC_ARROW;
      switch (hit) {
        case HTLEFT:
        case HTRIGHT: stock = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: stock = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTSIZE:
        case HTBOTTOMRIGHT: stock = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: stock = IDC_SIZENESW; break;
      }
      SetCursor(LoadCursor(nullptr, stock));
      return TRUE;
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
    case WM_HELP:
      // An unhandled wheel, context menu or help message climbs from child to parent until a
      // window handles it or there is no parent left.
      if (HWND parent = childParent(hwnd)) return SendMessage(parent, message, wParam, lParam);
      return 0;
    case WM_GETMINMAXINFO:
    case WM_SHOWWINDOW:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
      return 0;
  }
  return 0;
}
