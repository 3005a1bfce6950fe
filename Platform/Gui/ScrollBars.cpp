// Scroll bars: the bars of windows (state kept by the core), the scroll-bar control, scrolling of client areas, and drag detection.
#include <algorithm>
#include <map>
#include <mutex>
#include <strings.h>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/ScrollBarTracking.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Gui/UpDownDateTime.h"

namespace {

using tomelo::gui::WindowBars;

// Keeps the state of scroll bars, draws them, and turns presses and keys into WM_VSCROLL and
// WM_HSCROLL, for bars in a window's frame and for the scroll-bar control. State sits in a table
// by window under gMutex, which is released before windows are changed or messages sent. partsOf
// gives the geometry that drawing, hit testing and dragging share. BarTracker follows one press in
// a message loop of its own; nPos changes only when the window answers by setting it.
// ScrollWindowEx and DragDetect use none of this state.
SCROLLINFO query(UINT mask) { return SCROLLINFO{sizeof(SCROLLINFO), mask, 0, 0, 0, 0, 0}; }

// The parts of a bar, as a press finds them and as they are drawn pressed.
enum Part { kNoPart, kFirstArrow, kPageBefore, kThumb, kPageAfter, kLastArrow };

struct Bar {
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
  UINT arrows = ESB_ENABLE_BOTH;
  Part pressed = kNoPart;  // held down by a tracking loop
  bool dragging = false;   // the thumb follows nTrackPos rather than nPos
};

struct Bars {
  Bar bar[3];  // SB_HORZ, SB_VERT, SB_CTL
};

std::mutex gMutex;
// Call with gMutex held. References into the table last no longer than the lock, since
// ForgetScrollBars may erase the entry.
std::map<HWND, Bars>& table() {
  static auto* t = new std::map<HWND, Bars>;  // never destroyed, as the window core
  return *t;
}

// Returns a copy, so drawing and tracking work on a snapshot without the lock. A window without an
// entry reads as a default bar, with the range 0 to 0 and both arrows enabled, and gets no entry
// by being read.
Bar barState(HWND hwnd, int bar) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = table().find(hwnd);
  return it == table().end() ? Bar{} : it->second.bar[bar];
}

// A window gone meanwhile (its owner destroyed it during a scroll message) gets no new state.
template <typename Change>
void changeBar(HWND hwnd, int bar, Change change) {
  if (!IsWindow(hwnd)) return;
  std::lock_guard<std::mutex> lock(gMutex);
  // Runs under gMutex, which is not recursive: the change must not read bar state through the
  // other functions or send messages.
  change(table()[hwnd].bar[bar]);
}

// The last position is where the end of the page meets the end of the range: 0 to 100 with a page
// of 10 gives 91. A page of 0 or 1 leaves the whole range.
int maxPosition(const SCROLLINFO& i) {
  const int page = static_cast<int>(i.nPage);
  return std::max(i.nMin, i.nMax - std::max(page - 1, 0));
}

// std::clamp needs its lower bound not above the upper one, which holds because maxPosition never
// goes below nMin.
void clampPosition(SCROLLINFO& i) {
  i.nPos = std::clamp(i.nPos, i.nMin, maxPosition(i));
  i.nTrackPos = std::clamp(i.nTrackPos, i.nMin, maxPosition(i));
}

// Something to scroll: a range the page does not hold whole.
bool scrollable(const SCROLLINFO& i) {
  // For a range of 0 to 9 a page of 10 holds everything, since 10 <= 9 fails, while a page of 9
  // leaves one step to scroll.
  return i.nMax > i.nMin && (i.nPage == 0 || static_cast<int>(i.nPage) <= i.nMax - i.nMin);
}

bool validBar(HWND hwnd, int bar) {
  if (!IsWindow(hwnd) || bar < SB_HORZ || bar > SB_CTL) return false;
  // SB_CTL means that the window is itself the bar, so it is valid only for a window of the
  // scroll-bar class, whose name is compared without regard to case.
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
  // Most updates leave the bar as it was; stopping here spares the window a new frame calculation
  // each time.
  if (next == style) return;
  SetWindowLong(hwnd, GWL_STYLE, next);
  // The bar takes room from the client area or gives it back, so the frame has to be worked out
  // again; position, size, order and activation stay.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// All changes of range, page and position come through here. The order matters: the page is
// limited by the new range, and the position by both. With the range 0 to 100 and a page of 10, a
// position of 200 is stored and returned as 91. An invalid bar gives 0.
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
      // A reversed range shrinks to the single position nMin, so that nMax >= nMin holds for the
      // calculations below.
      i.nMax = std::max(in.nMin, in.nMax);
    }
    // The page is at most the number of positions, 101 for a range of 0 to 100.
    if (in.fMask & SIF_PAGE) i.nPage = std::min<UINT>(in.nPage, static_cast<UINT>(i.nMax - i.nMin + 1));
    if (in.fMask & SIF_POS) i.nPos = in.nPos;
    // Needed even when no position was given, as a smaller range or a larger page may leave the
    // old one outside.
    clampPosition(i);
    pos = i.nPos;
    if (in.fMask & (SIF_RANGE | SIF_PAGE)) {
      // A window's bar shows while there is something to scroll (always with SIF_DISABLENOSCROLL),
      // whether its style or ShowScrollBar showed it before.
      show = scrollable(i) || (in.fMask & SIF_DISABLENOSCROLL);
      changeShow = bar != SB_CTL;
    }
  }
  // Changing the style can bring the window back into these functions, so it waits until gMutex is
  // released.
  if (changeShow) styleBar(hwnd, bar, show);
  // The frame, bars included, is painted again with the window.
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return pos;
}

// ---- the parts of a bar, shared by the bars of windows and the control ----

struct Parts {
  RECT first{}, last{}, track{}, thumb{};  // thumb empty when the bar cannot scroll
  int arrow = 0;                           // length of an arrow along the bar
  int room = 0;                            // how far the thumb can travel
};

// A bar that is not active has gray arrows and no thumb, and ignores presses.
bool active(const Bar& b, bool enabled) { return enabled && scrollable(b.info) && b.arrows != ESB_DISABLE_BOTH; }

int positionOf(const Bar& b) { return b.dragging ? b.info.nTrackPos : b.info.nPos; }

// Arrows of the bar's thickness at both ends (shorter on a bar too short for two), the track
// between them, and a thumb as long as the page is of the range.
Parts partsOf(const RECT& area, bool vertical, const Bar& b, bool isActive) {
  Parts p;
  const int length = vertical ? area.bottom - area.top : area.right - area.left;
  const int across = vertical ? area.right - area.left : area.bottom - area.top;
  // Two arrows always fit: on a bar 16 thick and 20 long each is 10 long, and no track is left.
  const int t = std::max(0, std::min(across, length / 2));
  auto span = [&](int from, int to) {
    return vertical ? RECT{area.left, area.top + from, area.right, area.top + to}
                    : RECT{area.left + from, area.top, area.left + to, area.bottom};
  };
  p.arrow = t;
  p.first = span(0, t);
  p.last = span(length - t, length);
  p.track = span(t, length - t);
  const SCROLLINFO& i = b.info;
  const int track = length - 2 * t;
  const int range = i.nMax - i.nMin + 1;
  // The thumb stays empty and room stays 0, which partAt and positionAt take as nothing to grab.
  if (!isActive || track <= 0 || range <= 0) return p;
  // On a bar 200 long and 16 thick, with the range 0 to 99 and a page of 25, the track is 168 and
  // the thumb 168 * 25 / 100 = 42. It is never shorter than 8, and without a page it is as long as
  // an arrow. The product is formed in 64 bits, as a large range could overflow an int.
  const int thumb = std::max(8, i.nPage ? static_cast<int>(static_cast<long long>(track) * i.nPage / range) : t);
  // A track too short for the thumb shows none; the arrows go on working.
  if (thumb > track) return p;
  p.room = track - thumb;
  // At least 1, because it divides below.
  const int steps = std::max(1, maxPosition(i) - i.nMin);
  const int pos = std::clamp(positionOf(b), i.nMin, maxPosition(i));
  // Continuing that example, room is 126 and steps is 75, so position 30 puts the thumb at 16 +
  // 126 * 30 / 75 = 66.
  const int at = t + static_cast<int>(static_cast<long long>(p.room) * (pos - i.nMin) / steps);
  p.thumb = span(at, at + thumb);
  return p;
}

int along(POINT pt, bool vertical) { return vertical ? pt.y : pt.x; }
int startOf(const RECT& r, bool vertical) { return vertical ? r.top : r.left; }

Part partAt(const Parts& p, bool vertical, POINT pt) {
  if (PtInRect(&p.first, pt)) return kFirstArrow;
  if (PtInRect(&p.last, pt)) return kLastArrow;
  // Without a thumb there is no before and after, so a press on the track does nothing.
  if (IsRectEmpty(&p.thumb) || !PtInRect(&p.track, pt)) return kNoPart;
  if (PtInRect(&p.thumb, pt)) return kThumb;
  return along(pt, vertical) < startOf(p.thumb, vertical) ? kPageBefore : kPageAfter;
}

// The position that puts the thumb's leading edge at `thumbStart` (a coordinate along the bar).
int positionAt(const Parts& p, bool vertical, const SCROLLINFO& i, int thumbStart) {
  if (p.room <= 0) return i.nPos;
  const int steps = maxPosition(i) - i.nMin;
  const long long offset = thumbStart - startOf(p.track, vertical);
  // The reverse of the thumb's placement in partsOf, with half of room added to round to the
  // nearest position: room 126, 75 steps and an offset of 50 give (3750 + 63) / 126 = 30. A
  // pointer beyond the track is brought back by the clamp.
  const int pos = i.nMin + static_cast<int>((offset * steps + p.room / 2) / p.room);
  return std::clamp(pos, i.nMin, maxPosition(i));
}

enum Direction { kUp = DFCS_SCROLLUP, kDown = DFCS_SCROLLDOWN, kLeft = DFCS_SCROLLLEFT, kRight = DFCS_SCROLLRIGHT };

// A push button with a small triangle pointing along the bar, gray when the arrow does nothing.
void drawArrow(HDC dc, const RECT& r, Direction direction, bool enabled, bool pushed) {
  if (IsRectEmpty(&r)) return;
  RECT button = r;
  DrawFrameControl(dc, &button, DFC_SCROLL,
                   static_cast<UINT>(direction) | (pushed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
}

void drawBar(HDC dc, const RECT& area, bool vertical, const Bar& b, bool enabled) {
  const bool on = active(b, enabled);
  const Parts p = partsOf(area, vertical, b, on);
  // Covers the whole area first, so the track needs no drawing of its own and no old thumb stays
  // behind.
  FillRect(dc, &area, GetSysColorBrush(COLOR_SCROLLBAR));
  // Each arrow can be switched off by itself while the rest of the bar works.
  drawArrow(dc, p.first, vertical ? kUp : kLeft, on && !(b.arrows & ESB_DISABLE_LTUP), b.pressed == kFirstArrow);
  drawArrow(dc, p.last, vertical ? kDown : kRight, on && !(b.arrows & ESB_DISABLE_RTDN), b.pressed == kLastArrow);
  if (IsRectEmpty(&p.thumb)) return;
  RECT thumb = p.thumb;
  DrawFrameControl(dc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
}

// Draws a bar again at once: the control as a whole, a window's bars in its frame.
void redrawBar(HWND hwnd, int bar) {
  if (!IsWindow(hwnd)) return;
  if (bar == SB_CTL) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  // A window's bars lie outside its client area, so they are painted through a window DC, and at
  // once, because the tracking loop may be running.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  tomelo::gui::PaintScrollBars(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

// ---- tracking ----

constexpr UINT_PTR kRepeatTimer = 0xFFF0;  // the loop's own, on the bar's window while it runs
constexpr UINT kFirstRepeat = 250;         // ms before a held arrow or page starts repeating
constexpr UINT kRepeat = 50;

// One press on a bar, followed until the button goes up. `owner` holds the bar (a window's own
// bar or the control); the scroll messages go to `notify` with `lParam` (null for a window's bar).
class BarTracker {
 public:
  // The area and the pointer are both in screen coordinates, as MSG::pt is, so hit tests need no
  // conversion.
  BarTracker(HWND owner, int bar, const RECT& screenArea, bool vertical, bool enabled, HWND notify, LPARAM lParam)
      : owner_(owner), bar_(bar), area_(screenArea), vertical_(vertical), enabled_(enabled), notify_(notify),
        lParam_(lParam), message_(vertical ? WM_VSCROLL : WM_HSCROLL) {}

  void run(POINT press) {
    pointer_ = press;
    const Bar b = barState(owner_, bar_);
    const Parts p = partsOf(area_, vertical_, b, active(b, enabled_));
    part_ = active(b, enabled_) ? partAt(p, vertical_, press) : kNoPart;
    // A disabled arrow swallows the press: no capture, no message.
    if ((part_ == kFirstArrow && (b.arrows & ESB_DISABLE_LTUP)) || (part_ == kLastArrow && (b.arrows & ESB_DISABLE_RTDN)))
      part_ = kNoPart;
    if (part_ == kNoPart) return;
    // The distance is kept for the whole drag, so the thumb does not jump: grabbed 5 from its
    // edge, it stays 5 from the pointer.
    grab_ = along(press, vertical_) - startOf(p.thumb, vertical_);
    // Keeps mouse messages coming to the owner when the pointer leaves the bar, the release of the
    // button above all.
    SetCapture(owner_);
    // Set before the first message, so that a repaint during the window's handler already shows
    // the pressed part.
    changeBar(owner_, bar_, [&](Bar& s) {
      s.pressed = part_;
      s.dragging = part_ == kThumb;
      s.info.nTrackPos = s.info.nPos;
    });
    if (part_ == kThumb) {
      trackPos_ = b.info.nPos;
      send(SB_THUMBTRACK, trackPos_);
    } else {
      // The timer starts before the step, so that time the window spends on it counts.
      SetTimer(owner_, kRepeatTimer, kFirstRepeat, nullptr);
      step();
    }
    redraw();
    loop();
    // A scroll message may have destroyed the window by now; changeBar, send and redrawBar check
    // for that themselves.
    KillTimer(owner_, kRepeatTimer);
    // With dragging off, the thumb follows nPos again: it stays where it was dropped only if the
    // window sets that position, at the latest on SB_THUMBPOSITION.
    changeBar(owner_, bar_, [](Bar& s) {
      s.pressed = kNoPart;
      s.dragging = false;
    });
    // A handler may have given the capture to another window, which then keeps it.
    if (GetCapture() == owner_) ReleaseCapture();
    if (part_ == kThumb) send(SB_THUMBPOSITION, trackPos_);
    send(SB_ENDSCROLL, 0);
    redraw();
  }

 private:
  void loop() {
    for (;;) {
      if (!IsWindow(owner_)) return;
      MSG msg;
      if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A press made by a message (no button down) or a run nobody drives ends here.
        if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000) || tomelo::headless::IsHeadless()) return;
        // Sleeps until a message comes; while an arrow or a page is held, the repeat timer
        // provides one.
        WaitMessage();
        continue;
      }
      switch (msg.message) {
        // This loop took WM_QUIT from the queue, so it is posted again for the loop outside.
        case WM_QUIT: PostQuitMessage(static_cast<int>(msg.wParam)); return;
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP: return;
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
          pointer_ = msg.pt;
          if (part_ == kThumb) drag();
          continue;
        case WM_TIMER:
          if (msg.hwnd == owner_ && msg.wParam == kRepeatTimer) {
            // The same timer id replaces the running timer, so the long first delay gives way to
            // the short one after one tick.
            SetTimer(owner_, kRepeatTimer, kRepeat, nullptr);
            if (stillOver()) step();
            continue;
          }
          break;
      }
      // Other input waits for the press to end; everything else goes on as usual.
      if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
          (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK) ||
          (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
        continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  // Worked out anew for each use, because the window may have changed the range, page or position
  // in answer to the last message. b receives the state used.
  Parts parts(Bar& b) const {
    b = barState(owner_, bar_);
    return partsOf(area_, vertical_, b, active(b, enabled_));
  }

  // An arrow or a page repeats while the pointer stays on it, a page until the thumb reaches the pointer.
  bool stillOver() const {
    Bar b;
    const Parts p = parts(b);
    switch (part_) {
      case kFirstArrow: return PtInRect(&p.first, pointer_) != FALSE;
      case kLastArrow: return PtInRect(&p.last, pointer_) != FALSE;
      case kPageBefore:
      // Once the thumb has reached the pointer, partAt answers kThumb or the other page, and
      // paging stops instead of swinging back and forth.
      case kPageAfter: return PtInRect(&p.track, pointer_) && partAt(p, vertical_, pointer_) == part_;
      default: return false;
    }
  }

  void step() {
    switch (part_) {
      case kFirstArrow: send(SB_LINEUP, 0); break;
      case kLastArrow: send(SB_LINEDOWN, 0); break;
      case kPageBefore: send(SB_PAGEUP, 0); break;
      case kPageAfter: send(SB_PAGEDOWN, 0); break;
      default: break;
    }
  }

  void drag() {
    Bar b;
    const Parts p = parts(b);
    const int pos = positionAt(p, vertical_, b.info, along(pointer_, vertical_) - grab_);
    // Moves that leave the position as it was send nothing.
    if (pos == trackPos_) return;
    trackPos_ = pos;
    // Stored before the message goes out, so the handler can read the position through
    // SIF_TRACKPOS.
    changeBar(owner_, bar_, [&](Bar& s) { s.info.nTrackPos = pos; });
    redraw();
    send(SB_THUMBTRACK, pos);
  }

  void send(UINT code, int pos) {
    // The message has 16 bits for the position: 70000 arrives as 4464, and a window with a larger
    // range has to ask GetScrollInfo.
    if (IsWindow(notify_)) SendMessage(notify_, message_, MAKEWPARAM(code, static_cast<WORD>(pos)), lParam_);
  }

  void redraw() { redrawBar(owner_, bar_); }

  HWND owner_;
  int bar_;
  RECT area_;
  bool vertical_;
  bool enabled_;
  HWND notify_;
  LPARAM lParam_;
  UINT message_;
  Part part_ = kNoPart;
  POINT pointer_{};
  int grab_ = 0;  // from the thumb's leading edge to the pointer
  int trackPos_ = 0;
};

// ---- the control ----

bool verticalControl(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0; }

void notifyScroll(HWND hwnd, UINT code, int pos) {
  // The control's handle in lParam tells the parent which control scrolls; a window's own bar
  // sends 0 there.
  SendMessage(GetParent(hwnd), verticalControl(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
              reinterpret_cast<LPARAM>(hwnd));
}

void paintControl(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  drawBar(dc, r, verticalControl(hwnd), barState(hwnd, SB_CTL), IsWindowEnabled(hwnd) != FALSE);
  EndPaint(hwnd, &ps);
}

void trackControl(HWND hwnd, LPARAM lParam) {
  RECT r;
  GetClientRect(hwnd, &r);
  // The rectangle is converted as two points, its corners.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  POINT press{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(hwnd, &press);
  BarTracker(hwnd, SB_CTL, r, verticalControl(hwnd), IsWindowEnabled(hwnd) != FALSE, GetParent(hwnd),
             reinterpret_cast<LPARAM>(hwnd))
      .run(press);
}

LRESULT CALLBACK scrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // A new control scrolls from 0 to 100 until its owner sets another range.
      SCROLLINFO i{sizeof i, SIF_RANGE | SIF_POS, 0, 100, 0, 0, 0};
      apply(hwnd, SB_CTL, i, FALSE);
      return 0;
    }
    case SBM_SETPOS: {
      // Read before the change, since the message answers with the previous position.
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
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses comes as a double click and has
    // to scroll as well.
    case WM_LBUTTONDBLCLK: trackControl(hwnd, lParam); return 0;
    case WM_KEYDOWN: {
      // 0xFFFF marks a key that does not scroll.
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
        // Keys do not move the bar themselves: the parent is told and sets the new position. The
        // position is read again for SB_ENDSCROLL, as the parent may have changed it.
        notifyScroll(hwnd, code, GetScrollPos(hwnd, SB_CTL));
        notifyScroll(hwnd, SB_ENDSCROLL, GetScrollPos(hwnd, SB_CTL));
      }
      return 0;
    }
    case WM_GETDLGCODE: return 0x0001 /* DLGC_WANTARROWS */;
    case WM_PAINT: paintControl(hwnd); return 0;
    // drawBar fills the whole client area, so erasing it first would only flicker.
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

namespace tomelo::gui {

WindowBars windowBarsLocked(const Wnd* w) {
  WindowBars b;
  const bool vert = (w->style & WS_VSCROLL) != 0, horz = (w->style & WS_HSCROLL) != 0;
  if (!vert && !horz) return b;
  const RECT in = nonClientInsets(w->style, w->exStyle);
  const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  const RECT c{w->client.left - w->rect.left, w->client.top - w->rect.top, w->client.right - w->rect.left,
               w->client.bottom - w->rect.top};
  // The bars fill the room between the client area and the frame's insets. In a window 200 wide
  // with a right inset of 4 and a client area ending at 179, the vertical bar runs from 179 to
  // 196. The maximum keeps a tiny window from giving a negative width.
  const int right = std::max<int>(c.right, width - in.right), bottom = std::max<int>(c.bottom, height - in.bottom);
  if (vert) b.vert = RECT{c.right, c.top, right, c.bottom};
  if (horz) b.horz = RECT{c.left, c.bottom, c.right, bottom};
  if (vert && horz) b.corner = RECT{c.right, c.bottom, right, bottom};
  return b;
}

void takeScrollBarRoom(DWORD style, RECT& client) {
  // A client area narrower than the bar becomes empty and never turns inside out.
  if (style & WS_VSCROLL) client.right = std::max(client.left, client.right - GetSystemMetrics(SM_CXVSCROLL));
  if (style & WS_HSCROLL) client.bottom = std::max(client.top, client.bottom - GetSystemMetrics(SM_CYHSCROLL));
}

void PaintScrollBars(HWND hwnd, HDC dc) {
  WindowBars bars;
  bool enabled;
  {
    // The core lock covers just the geometry and the enabled flag; bar state and drawing come
    // after its release.
    auto lock = lockCore();
    Wnd* w = findLiveWnd(hwnd);
    if (!w) return;
    bars = windowBarsLocked(w);
    enabled = !(w->style & WS_DISABLED);
  }
  if (!IsRectEmpty(&bars.vert)) drawBar(dc, bars.vert, true, barState(hwnd, SB_VERT), enabled);
  if (!IsRectEmpty(&bars.horz)) drawBar(dc, bars.horz, false, barState(hwnd, SB_HORZ), enabled);
  if (!IsRectEmpty(&bars.corner)) FillRect(dc, &bars.corner, GetSysColorBrush(COLOR_3DFACE));
}

void ForgetScrollBars(HWND hwnd) {
  // A later window with the same handle would otherwise start with the old range and position.
  std::lock_guard<std::mutex> lock(gMutex);
  table().erase(hwnd);
}

void TrackScrollBar(HWND hwnd, int bar, POINT screen) {
  RECT area;
  bool enabled;
  {
    auto lock = lockCore();
    Wnd* w = findLiveWnd(hwnd);
    if (!w) return;
    const WindowBars bars = windowBarsLocked(w);
    area = bar == SB_VERT ? bars.vert : bars.horz;
    const POINT origin = windowOriginOnScreen(w);
    OffsetRect(&area, origin.x, origin.y);
    enabled = !(w->style & WS_DISABLED);
  }
  // Empty when the style does not show the bar, so there is nothing to press.
  if (IsRectEmpty(&area)) return;
  BarTracker(hwnd, bar, area, bar == SB_VERT, enabled, hwnd, 0).run(screen);
}

}  // namespace tomelo::gui

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  return apply(hwnd, bar, *info, redraw);
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !validBar(hwnd, bar)) return FALSE;
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = table().find(hwnd);
  const SCROLLINFO i = it == table().end() ? SCROLLINFO{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0} : it->second.bar[bar].info;
  // Writes only the fields the mask asks for; the others keep the caller's values. A window
  // without an entry gives zeros.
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
  // Checked here because apply answers an invalid bar with 0, which could also be a position.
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
    // Changes the style alone: a later SetScrollInfo with a range or page decides again whether
    // the bar shows.
    styleBar(hwnd, b, show != FALSE);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd) || bar > SB_BOTH) return FALSE;
  for (UINT b : {0u, 1u, 2u}) {
    // SB_BOTH stands for the two bars of the window and leaves the control's slot alone.
    if (bar != b && !(bar == SB_BOTH && b != SB_CTL)) continue;
    bool changed;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      UINT& now = table()[hwnd].bar[b].arrows;
      changed = now != arrows;
      now = arrows;
    }
    if (changed) redrawBar(hwnd, static_cast<int>(b));  // the gray look shows at once
  }
  return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Children move along only when the whole client area scrolls; with a given rectangle they stay
  // in place.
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
      // The child's place comes in screen coordinates and is set relative to the parent, so it is
      // converted before the shift. The order of the children stays, which the walk through them
      // relies on.
      ScreenToClient(hwnd, &p);
      SetWindowPos(child, nullptr, p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // The pixels are drawn again rather than moved: what shows is the same, and no stale copy can stay.
  RECT area;
  GetClientRect(hwnd, &area);
  if (scroll) IntersectRect(&area, &area, scroll);
  if (clip) IntersectRect(&area, &area, clip);
  // The whole area is reported as needing an update, not just the strip laid bare, since nothing
  // was moved.
  if (updateRect) *updateRect = area;
  if (update) SetRectRgn(update, area.left, area.top, area.right, area.bottom);
  if (flags & SW_INVALIDATE) InvalidateRect(hwnd, &area, (flags & SW_ERASE) ? TRUE : FALSE);
  return IsRectEmpty(&area) ? 1 /* NULLREGION */ : 2 /* SIMPLEREGION */;
}

BOOL DragDetect(HWND hwnd, POINT screen) {
  if (!IsWindow(hwnd)) return FALSE;
  const int cx = GetSystemMetrics(SM_CXDRAG), cy = GetSystemMetrics(SM_CYDRAG);
  // The extra 1 makes up for the excluded right and bottom edges: with a distance of 4 and a press
  // at 100, x from 96 to 104 is not yet a drag.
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
  // The capture goes back to its former holder if that still exists; if another window took it
  // meanwhile, it is left there.
  if (GetCapture() == hwnd) {
    if (previous && IsWindow(previous)) SetCapture(previous);
    else ReleaseCapture();
  }
  return dragged;
}

namespace tomelo::gui {
void registerScrollBarClass() {
  WNDCLASSA wc{};
  // The thumb and arrows depend on the bar's full size, so any change of size has to repaint all
  // of it.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = scrollBarProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "ScrollBar";
  RegisterClass(&wc);
}
}  // namespace tomelo::gui
