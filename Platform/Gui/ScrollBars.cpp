// Scroll bars: the bars of windows (state kept by the core), the scroll-bar control, scrolling of client areas, and drag detection.
#include <algorithm>
#include <map>
#include <mutex>
#include <strings.h>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Win32/HeadlessUi.h"

namespace {

SCROLLINFO query(UINT mask) { return SCROLLINFO{sizeof(SCROLLINFO), mask, 0, 0, 0, 0, 0}; }

struct Bar {
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
  bool shown = false;
  UINT arrows = ESB_ENABLE_BOTH;
};

struct Bars {
  Bar bar[3];  // SB_HORZ, SB_VERT, SB_CTL
};

std::mutex gMutex;
std::map<HWND, Bars>& table() {
  static std::map<HWND, Bars> t;
  return t;
}

int maxPosition(const SCROLLINFO& i) {
  const int page = static_cast<int>(i.nPage);
  return std::max(i.nMin, i.nMax - std::max(page - 1, 0));
}

void clampPosition(SCROLLINFO& i) {
  i.nPos = std::clamp(i.nPos, i.nMin, maxPosition(i));
  i.nTrackPos = std::clamp(i.nTrackPos, i.nMin, maxPosition(i));
}

bool validBar(HWND hwnd, int bar) {
  if (!IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return false;
  if (bar == SB_CTL) {
    char name[32];
    GetClassName(hwnd, name, sizeof name);
    return strcasecmp(name, "ScrollBar") == 0;
  }
  return true;
}

void styleBar(HWND hwnd, int bar, bool show) {
  if (bar == SB_CTL) return;
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  const LONG flag = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  const LONG next = show ? (style | flag) : (style & ~flag);
  if (next == style) return;
  SetWindowLong(hwnd, GWL_STYLE, next);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

int apply(HWND hwnd, int bar, const SCROLLINFO& in, BOOL redraw) {
  if (!validBar(hwnd, bar)) return 0;
  bool show = false;
  bool changeShow = false;
  int pos;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    Bar& b = table()[hwnd].bar[bar];
    SCROLLINFO& i = b.info;
    if (in.fMask & SIF_RANGE) {
      i.nMin = in.nMin;
      i.nMax = std::max(in.nMin, in.nMax);
    }
    if (in.fMask & SIF_PAGE) i.nPage = std::min<UINT>(in.nPage, static_cast<UINT>(i.nMax - i.nMin + 1));
    if (in.fMask & SIF_POS) i.nPos = in.nPos;
    clampPosition(i);
    pos = i.nPos;
    if (in.fMask & (SIF_RANGE | SIF_PAGE)) {
      // A window's bar shows while there is something to scroll (always with SIF_DISABLENOSCROLL).
      const bool needed = i.nMax > i.nMin && (i.nPage == 0 || static_cast<int>(i.nPage) <= i.nMax - i.nMin);
      show = needed || (in.fMask & SIF_DISABLENOSCROLL);
      changeShow = bar != SB_CTL && show != b.shown;
      b.shown = show;
    }
  }
  if (changeShow) styleBar(hwnd, bar, show);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return pos;
}

// ---- the control ----

int thickness(HWND hwnd) {
  return (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) ? GetSystemMetrics(SM_CXVSCROLL) : GetSystemMetrics(SM_CYHSCROLL);
}

void notifyScroll(HWND hwnd, UINT code, int pos) {
  const bool vertical = (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0;
  SendMessage(GetParent(hwnd), vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
              reinterpret_cast<LPARAM>(hwnd));
}

void paintControl(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  SCROLLINFO i = query(SIF_ALL);
  GetScrollInfo(hwnd, SB_CTL, &i);
  const bool vertical = (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0;
  const int t = thickness(hwnd);
  const int length = vertical ? r.bottom : r.right;
  RECT first = vertical ? RECT{0, 0, r.right, t} : RECT{0, 0, t, r.bottom};
  RECT last = vertical ? RECT{0, r.bottom - t, r.right, r.bottom} : RECT{r.right - t, 0, r.right, r.bottom};
  DrawFrameControl(dc, &first, DFC_BUTTON, DFCS_BUTTONPUSH);
  DrawFrameControl(dc, &last, DFC_BUTTON, DFCS_BUTTONPUSH);
  const int track = length - 2 * t;
  const int span = i.nMax - i.nMin + 1;
  if (track > 0 && span > 0 && IsWindowEnabled(hwnd)) {
    const int thumb = std::max(8, i.nPage ? static_cast<int>(static_cast<long long>(track) * i.nPage / span) : t);
    const int room = std::max(0, track - thumb);
    const int range = std::max(1, maxPosition(i) - i.nMin);
    const int at = t + static_cast<int>(static_cast<long long>(room) * (i.nPos - i.nMin) / range);
    RECT th = vertical ? RECT{0, at, r.right, at + thumb} : RECT{at, 0, at + thumb, r.bottom};
    DrawFrameControl(dc, &th, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK scrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      SCROLLINFO i{sizeof i, SIF_RANGE | SIF_POS, 0, 100, 0, 0, 0};
      apply(hwnd, SB_CTL, i, FALSE);
      return 0;
    }
    case SBM_SETPOS: {
      const int old = GetScrollPos(hwnd, SB_CTL);
      SCROLLINFO i{sizeof i, SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      apply(hwnd, SB_CTL, i, static_cast<BOOL>(lParam));
      return old;
    }
    case SBM_GETPOS: return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      SCROLLINFO i{sizeof i, SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      apply(hwnd, SB_CTL, i, message == SBM_SETRANGEREDRAW);
      return GetScrollPos(hwnd, SB_CTL);
    }
    case SBM_GETRANGE: {
      SCROLLINFO i = query(SIF_RANGE);
      GetScrollInfo(hwnd, SB_CTL, &i);
      if (wParam) *reinterpret_cast<LPINT>(wParam) = i.nMin;
      if (lParam) *reinterpret_cast<LPINT>(lParam) = i.nMax;
      return 0;
    }
    case SBM_SETSCROLLINFO: return apply(hwnd, SB_CTL, *reinterpret_cast<LPCSCROLLINFO>(lParam), static_cast<BOOL>(wParam));
    case SBM_GETSCROLLINFO: return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    case SBM_ENABLE_ARROWS: return EnableScrollBar(hwnd, SB_CTL, static_cast<UINT>(wParam));
    case WM_LBUTTONDOWN: {
      SCROLLINFO i = query(SIF_ALL);
      GetScrollInfo(hwnd, SB_CTL, &i);
      RECT r;
      GetClientRect(hwnd, &r);
      const bool vertical = (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0;
      const int at = vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      const int length = vertical ? r.bottom : r.right;
      const int t = thickness(hwnd);
      UINT code = at < t ? SB_LINEUP : at >= length - t ? SB_LINEDOWN : (at < length / 2 ? SB_PAGEUP : SB_PAGEDOWN);
      notifyScroll(hwnd, code, i.nPos);
      notifyScroll(hwnd, SB_ENDSCROLL, i.nPos);
      return 0;
    }
    case WM_KEYDOWN: {
      UINT code = 0xFFFF;
      switch (wParam) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
      }
      if (code != 0xFFFF) {
        notifyScroll(hwnd, code, GetScrollPos(hwnd, SB_CTL));
        notifyScroll(hwnd, SB_ENDSCROLL, GetScrollPos(hwnd, SB_CTL));
      }
      return 0;
    }
    case WM_GETDLGCODE: return 0x0001 /* DLGC_WANTARROWS */;
    case WM_PAINT: paintControl(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(gMutex);
      table().erase(hwnd);
      break;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  return apply(hwnd, bar, *info, redraw);
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !validBar(hwnd, bar)) return FALSE;
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = table().find(hwnd);
  const SCROLLINFO i = it == table().end() ? SCROLLINFO{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0} : it->second.bar[bar].info;
  if (info->fMask & SIF_RANGE) {
    info->nMin = i.nMin;
    info->nMax = i.nMax;
  }
  if (info->fMask & SIF_PAGE) info->nPage = i.nPage;
  if (info->fMask & SIF_POS) info->nPos = i.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = i.nTrackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  const int old = GetScrollPos(hwnd, bar);
  SCROLLINFO i{sizeof i, SIF_POS, 0, 0, 0, pos, 0};
  apply(hwnd, bar, i, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO i = query(SIF_POS);
  return GetScrollInfo(hwnd, bar, &i) ? i.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!validBar(hwnd, bar)) return FALSE;
  SCROLLINFO i{sizeof i, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  apply(hwnd, bar, i, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO i = query(SIF_RANGE);
  if (!GetScrollInfo(hwnd, bar, &i)) return FALSE;
  if (minPos) *minPos = i.nMin;
  if (maxPos) *maxPos = i.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  if (!IsWindow(hwnd) || bar < SB_HORZ || bar > SB_BOTH) return FALSE;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && bar != b) continue;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      table()[hwnd].bar[b].shown = show != FALSE;
    }
    styleBar(hwnd, b, show != FALSE);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd) || bar > SB_BOTH) return FALSE;
  std::lock_guard<std::mutex> lock(gMutex);
  for (UINT b : {0u, 1u, 2u})
    if (bar == b || (bar == SB_BOTH && b != SB_CTL)) table()[hwnd].bar[b].arrows = arrows;
  return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != 0;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  if (!IsWindow(hwnd)) return 0;
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(child, &r);
      POINT p{r.left, r.top};
      ScreenToClient(hwnd, &p);
      SetWindowPos(child, nullptr, p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // The pixels are drawn again rather than moved: what shows is the same, and no stale copy can stay.
  RECT area;
  GetClientRect(hwnd, &area);
  if (scroll) IntersectRect(&area, &area, scroll);
  if (clip) IntersectRect(&area, &area, clip);
  if (updateRect) *updateRect = area;
  if (update) SetRectRgn(update, area.left, area.top, area.right, area.bottom);
  if (flags & SW_INVALIDATE) InvalidateRect(hwnd, &area, (flags & SW_ERASE) ? TRUE : FALSE);
  return IsRectEmpty(&area) ? 1 /* NULLREGION */ : 2 /* SIMPLEREGION */;
}

BOOL DragDetect(HWND hwnd, POINT screen) {
  if (!IsWindow(hwnd)) return FALSE;
  const int cx = GetSystemMetrics(SM_CXDRAG), cy = GetSystemMetrics(SM_CYDRAG);
  RECT zone{screen.x - cx, screen.y - cy, screen.x + cx + 1, screen.y + cy + 1};
  HWND previous = SetCapture(hwnd);
  BOOL dragged = FALSE;
  for (;;) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) ||
        PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      if (msg.message == WM_LBUTTONUP) break;
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
      if (msg.message == WM_MOUSEMOVE && !PtInRect(&zone, msg.pt)) {
        dragged = TRUE;
        break;
      }
      continue;
    }
    // Nothing queued: a press made by a message (no button down) or a run nobody drives ends here.
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000) || tomelo::headless::IsHeadless()) break;
    WaitMessage();
  }
  if (GetCapture() == hwnd) {
    if (previous && IsWindow(previous)) SetCapture(previous);
    else ReleaseCapture();
  }
  return dragged;
}

namespace tomelo::gui {
void registerScrollBarClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = scrollBarProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "ScrollBar";
  RegisterClass(&wc);
}
}  // namespace tomelo::gui
