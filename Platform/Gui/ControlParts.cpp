// The in-place label edit of the tree and list views, and the 32-bit bitmaps the controls draw into.
#include "Platform/Gui/ControlParts.h"

#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/Gdi.h"

namespace tomelo::gui {

namespace {
// Backs the edit box laid over a label, the subclasses controls put on other windows, and the
// bitmaps controls paint into. Both subclassing parts swap a window's procedure and pass on what
// they do not handle, but LabelEdit finds its state through a property on the edit, SubclassTable
// through a map under a mutex. A label edit runs from create to show, then to the finish callback
// that proc calls, and ends with destroy.
constexpr char kLabelEditProp[] = "tomelo.labeledit";
}

HWND LabelEdit::create(HWND owner, const RECT& rect, const std::string& text, HFONT font, std::function<void(bool)> finish) {
  edit_ = CreateWindowEx(0, "Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
  if (!edit_) return nullptr;
  if (font) SendMessage(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  finish_ = std::move(finish);
  // The property and finish_ are in place before the procedure is swapped, so proc finds both from
  // its first message. The property holds a bare pointer: this object must stay where it is while
  // the edit exists.
  SetProp(edit_, kLabelEditProp, this);
  previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtr(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
  return edit_;
}

void LabelEdit::show() {
  SendMessage(edit_, EM_SETSEL, 0, -1);
  ShowWindow(edit_, SW_SHOW);
  SetFocus(edit_);
}

std::string LabelEdit::text() const {
  const int n = GetWindowTextLength(edit_);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowText(edit_, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

void LabelEdit::destroy(HWND owner) {
  HWND edit = edit_;
  if (!edit) return;
  const bool hadFocus = GetFocus() == edit;
  // The earlier value is put back, not false, so destroy can run inside a finish that had set
  // ending itself.
  const bool wasEnding = ending;
  ending = true;
  RemoveProp(edit, kLabelEditProp);
  edit_ = nullptr;
  DestroyWindow(edit);
  ending = wasEnding;
  if (hadFocus && IsWindow(owner)) SetFocus(owner);
}

LRESULT CALLBACK LabelEdit::proc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<LabelEdit*>(GetProp(edit, kLabelEditProp));
  if (!self) return DefWindowProc(edit, message, wParam, lParam);
  const WNDPROC previous = self->previous_;
  switch (message) {
    // Without DLGC_WANTALLKEYS a dialog would take Enter and Escape for its own buttons.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProc(previous, edit, message, wParam, lParam);
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // ending is not set here: a callback that makes the edit lose the focus before destroy
        // must set it, or WM_KILLFOCUS calls finish_ again.
        if (!self->ending) self->finish_(wParam == VK_ESCAPE);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == '\r' || wParam == 0x1B) return 0;
      break;
    case WM_KILLFOCUS:
      if (!self->ending) {
        // The edit handles the loss first, since finish_ may destroy it.
        CallWindowProc(previous, edit, message, wParam, lParam);
        self->finish_(false);
        return 0;
      }
      break;
  }
  return CallWindowProc(previous, edit, message, wParam, lParam);
}

HBITMAP createDib32(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* ignored = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits ? bits : &ignored, nullptr, 0);
}

SubclassTable::Entry SubclassTable::lookup(HWND window, UINT message) {
  std::lock_guard<std::mutex> guard(lock_);
  Entry entry;
  auto it = entries_.find(window);
  if (it != entries_.end()) entry = it->second;
  // The copy returned still holds the previous procedure, so WM_NCDESTROY itself can be passed on.
  if (message == WM_NCDESTROY) entries_.erase(window);
  return entry;
}

void SubclassTable::attach(HWND window, HWND control) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(window);
  // Subclassing twice would record proc_ as its own previous procedure, and pass would call it
  // without end.
  if (it != entries_.end()) {
    it->second.control = control;
    return;
  }
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(window, GWLP_WNDPROC));
  entries_[window] = Entry{previous, control};
  SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc_));
}

void SubclassTable::release(HWND control, HWND window) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only control is cleared; previous is still needed to pass messages on.
  for (auto& [subclassed, entry] : entries_)
    if (entry.control == control && (!window || subclassed == window)) entry.control = nullptr;
}

LRESULT SubclassTable::pass(const Entry& entry, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return entry.previous ? CallWindowProc(entry.previous, window, message, wParam, lParam)
                        : DefWindowProc(window, message, wParam, lParam);
}

}  // namespace tomelo::gui
