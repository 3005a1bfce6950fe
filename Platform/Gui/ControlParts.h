// Pieces the controls of the window core share: the in-place label edit and 32-bit bitmaps to draw into.
#pragma once
#include <functional>
#include <string>

#include "Platform/Gui/WinUser.h"

namespace tomelo::gui {

// The edit box over a label being renamed. Enter finishes it, Escape cancels it, and losing the
// focus finishes it; `finish(cancel)` then runs once, with the edit still there to read.
class LabelEdit {
 public:
  // A hidden edit over `rect` of `owner`, holding `text`; null when it could not be made.
  HWND create(HWND owner, const RECT& rect, const std::string& text, HFONT font, std::function<void(bool cancel)> finish);
  void show();  // all selected, shown, focused
  std::string text() const;
  // Destroys the edit; the focus goes back to `owner` when the edit had it.
  void destroy(HWND owner);
  HWND window() const { return edit_; }
  bool active() const { return edit_ != nullptr; }
  bool ending = false;  // the finish is running: the loss of focus it causes must not finish again

 private:
  static LRESULT CALLBACK proc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
  HWND edit_ = nullptr;
  WNDPROC previous_ = nullptr;
  std::function<void(bool)> finish_;
};

// A top-down 32-bit DIB section whose pixels are 0x00RRGGBB.
HBITMAP createDib32(int width, int height, void** bits);

}  // namespace tomelo::gui
