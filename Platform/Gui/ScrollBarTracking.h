// The window core's side of scroll bars: where a window's own bars lie in its frame, how they are painted, and their tracking by the mouse.
#pragma once
#include "Platform/Gui/WinUser.h"

namespace tomelo::gui {

struct Wnd;

// The bars of a window in window coordinates, between the client area and the frame's inner edge
// (inside a client edge); an empty rectangle for a bar the style does not show.
struct WindowBars {
  RECT vert{};
  RECT horz{};
  RECT corner{};  // where both bars meet
};
// With the core lock held.
WindowBars windowBarsLocked(const Wnd* w);

// Takes the room of the bars a style shows from a client rectangle: the vertical bar on the right,
// the horizontal one at the bottom.
void takeScrollBarRoom(DWORD style, RECT& client);

// Paints the bars of a window into its window DC (no-op without any).
void PaintScrollBars(HWND hwnd, HDC windowDc);

// Drops the bar state of a window that goes.
void ForgetScrollBars(HWND hwnd);

// Tracks a press at a screen point on a window's bar (SB_VERT or SB_HORZ) until the button goes up,
// sending WM_VSCROLL or WM_HSCROLL to the window.
void TrackScrollBar(HWND hwnd, int bar, POINT screen);

}  // namespace tomelo::gui
