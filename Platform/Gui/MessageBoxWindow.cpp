// The message box drawn on a display: a dialog made in memory with the text and the buttons of its style.
#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Win32/HeadlessUi.h"

namespace {

struct Buttons {
  std::vector<std::pair<int, const char*>> list;
  int escape;  // the answer of Escape and of closing the box, 0 when the box has no way out but a button
};

Buttons buttonsOf(UINT style) {
  switch (style & 0x0F) {
    case MB_OKCANCEL: return {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {{{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}, 0};
    case MB_YESNOCANCEL: return {{{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_YESNO: return {{{IDYES, "&Yes"}, {IDNO, "&No"}}, 0};
    case MB_RETRYCANCEL: return {{{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    default: return {{{IDOK, "OK"}}, IDOK};
  }
}

struct BoxState {
  int escape;
};

INT_PTR CALLBACK boxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtr(dialog, DWLP_USER, lParam);
    return TRUE;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != 0) return FALSE;
  const int id = LOWORD(wParam);
  const auto* s = reinterpret_cast<const BoxState*>(GetWindowLongPtr(dialog, DWLP_USER));
  if (id == IDCANCEL && !GetDlgItem(dialog, IDCANCEL)) {
    // Escape or the close box: only a box with a way out answers it.
    if (s && s->escape) EndDialog(dialog, s->escape);
    return TRUE;
  }
  if (GetDlgItem(dialog, id)) EndDialog(dialog, id);
  return TRUE;
}

}  // namespace

namespace tomelo::gui {

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  RegisterBasicControls();
  const std::string body = text ? text : "";
  const Buttons buttons = buttonsOf(style);
  // The size in dialog units from the longest line and the number of lines (about 4 units a character).
  int lines = 1, longest = 0, current = 0;
  for (char c : body) {
    if (c == '\n') {
      ++lines;
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  const int buttonRow = static_cast<int>(buttons.list.size()) * 54;
  const int width = std::clamp(longest * 4 + 20, std::max(120, buttonRow + 14), 320);
  const int textHeight = std::min(lines, 20) * 9 + 4;
  const int height = textHeight + 40;
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, RECT{0, 0, width, height},
                          caption ? caption : "Error");
  b.add("Static", body.c_str(), 0xFFFF, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, RECT{10, 10, width - 10, 10 + textHeight});
  const int defaultIndex = std::min(static_cast<int>((style & 0x0F00) >> 8), static_cast<int>(buttons.list.size()) - 1);
  int x = (width - buttonRow) / 2 + 2;
  for (size_t i = 0; i < buttons.list.size(); ++i) {
    const DWORD kind = static_cast<int>(i) == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    b.add("Button", buttons.list[i].second, static_cast<WORD>(buttons.list[i].first),
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind | (i == 0 ? WS_GROUP : 0), RECT{x, height - 22, x + 50, height - 8});
    x += 54;
  }
  BoxState state{buttons.escape};
  const INT_PTR answer = DialogBoxIndirectParam(nullptr, b.data(), owner, boxProc, reinterpret_cast<LPARAM>(&state));
  // A box ended some other way (it could not be made, or was closed from outside) answers its default.
  for (const auto& [id, label] : buttons.list)
    if (id == answer) return id;
  return tomelo::headless::DefaultAnswer(style);
}

}  // namespace tomelo::gui

namespace {
// Message boxes on a display are drawn by the window layer once it is loaded.
const bool gShowerInstalled = [] {
  tomelo::headless::SetMessageBoxShower(&tomelo::gui::ShowMessageBox);
  return true;
}();
}  // namespace
