// Pieces the controls of the window core share: the in-place label edit and 32-bit bitmaps to draw into.
#pragma once
#include <functional>
#include <map>
#include <mutex>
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

// Windows a control subclasses for its own ends (a buddy's arrow keys, a tool's mouse messages): the procedure each
// had before and the control it works for now. An entry goes with its window at WM_NCDESTROY; the subclass stays in
// the window's chain, passing through, once its control has let it go.
class SubclassTable {
 public:
  struct Entry {
    WNDPROC previous = nullptr;
    HWND control = nullptr;
  };
  explicit SubclassTable(WNDPROC proc) : proc_(proc) {}
  // The window's entry as one of its messages arrives: dropped at WM_NCDESTROY.
  Entry lookup(HWND window, UINT message);
  // Subclasses the window the first time; after that it only works for `control` now.
  void attach(HWND window, HWND control);
  // The window (every window, when null) working for `control` no longer does.
  void release(HWND control, HWND window = nullptr);
  // The message on to the window's previous procedure, else the default one.
  static LRESULT pass(const Entry& entry, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  WNDPROC proc_;
  std::mutex lock_;
  std::map<HWND, Entry> entries_;
};

// The state of a control kept in its first extra bytes: made at WM_NCCREATE, deleted at WM_NCDESTROY; null for the
// messages outside that span.
template <class T>
T* controlState(HWND hwnd, UINT message) {
  T* s = reinterpret_cast<T*>(GetWindowLongPtr(hwnd, 0));
  if (!s && message == WM_NCCREATE) {
    s = new T;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
  } else if (s && message == WM_NCDESTROY) {
    SetWindowLongPtr(hwnd, 0, 0);
    delete s;
    s = nullptr;
  }
  return s;
}

// A top-down 32-bit DIB section whose pixels are 0x00RRGGBB.
HBITMAP createDib32(int width, int height, void** bits);

}  // namespace tomelo::gui
