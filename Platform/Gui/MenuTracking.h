// The window core's side of menus: the menu bar in a window's non-client area, and popups tracked from it.
#pragma once
#include <functional>

#include "Platform/Gui/Menu.h"

namespace tomelo::gui {

// While a menu is tracked for an owner, MenuSelect and MenuChar speak to that owner.
class MenuTracking {
 public:
  explicit MenuTracking(HWND owner);
  ~MenuTracking();
  MenuTracking(const MenuTracking&) = delete;
  MenuTracking& operator=(const MenuTracking&) = delete;

 private:
  HWND previous_;
};

// WM_INITMENUPOPUP for a popup about to open, then WM_MEASUREITEM for its owner-drawn items.
void InitMenuPopup(HWND owner, HMENU popup, int position);

// How a popup hanging from a menu bar ended, so that the bar knows where to go next.
struct PopupEnd {
  enum Reason { Chosen, Cancelled, Left, Right, OtherBarItem, Closed };
  Reason reason = Closed;
  UINT command = 0;
  int barItem = -1;
};

// The bar a popup hangs from: the item under a screen point (-1 for none) and the item now open.
struct BarLink {
  std::function<int(POINT)> itemAt;
  int open = -1;
};

// Tracks a popup at a screen point until it ends; `bar` is null for a popup of its own.
// `selectFirst` highlights the first item, as a popup opened from the keyboard does.
PopupEnd TrackPopup(HMENU menu, HWND owner, POINT screen, const BarLink* bar, bool selectFirst);

// The height of a menu bar laid out in a given width: one SM_CYMENU per row of items.
int MenuBarHeight(HMENU menu, int width);
// Paints the bar of a window with a menu into its window DC (no-op without one).
void PaintMenuBar(HWND hwnd, HDC windowDc);
// The menu loop of the bar: SC_MOUSEMENU with the screen point of the press, or SC_KEYMENU
// with the character typed with Alt (0 for Alt or F10 alone).
void TrackMenuBar(HWND hwnd, bool byMouse, LPARAM lParam);

}  // namespace tomelo::gui
