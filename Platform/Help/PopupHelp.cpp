// Pop-up help: the help id of a control from its table, the topic's text from the help file's text file, and the pop-up that shows it.
#include <strings.h>

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Win32/HeadlessUi.h"

namespace tomelo::help {

namespace {

std::mutex& popupsLock() {
  static std::mutex lock;
  return lock;
}
std::vector<PopupCall>& popups() {
  static std::vector<PopupCall> recorded;
  return recorded;
}

constexpr char kPopupClass[] = "TomeloHelpPopup";
constexpr int kMargin = 6, kWidth = 280;

LRESULT CALLBACK popupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      InflateRect(&r, -kMargin, -kMargin);
      char text[4096] = "";
      GetWindowText(hwnd, text, sizeof text);
      SetBkMode(dc, TRANSPARENT);
      DrawText(dc, text, -1, &r, DT_LEFT | DT_WORDBREAK);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // The pop-up holds the mouse: the next click anywhere, a key, or another window taking the mouse closes it.
    // Losing the keyboard does not: the window manager hands the focus to the clicked window after it opens.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      if (GetCapture() == hwnd) ReleaseCapture();  // whose WM_CAPTURECHANGED closes it
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool registerPopupClass() {
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = popupProc;
    wc.lpszClassName = kPopupClass;
    wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    return RegisterClass(&wc) != 0;
  }();
  return registered;
}

DWORD helpIdOf(HWND control, const DWORD* table) {
  if (!control || !table) return 0;
  const DWORD id = static_cast<DWORD>(GetDlgCtrlID(control));
  for (const DWORD* pair = table; pair[0] || pair[1]; pair += 2)
    if (pair[0] == id && pair[1] != 0) return pair[1];
  return 0;
}

}  // namespace

std::vector<PopupCall> RecordedPopups() {
  std::lock_guard<std::mutex> guard(popupsLock());
  return popups();
}

void ClearRecordedPopups() {
  std::lock_guard<std::mutex> guard(popupsLock());
  popups().clear();
}

bool FindPopupTopic(const std::string& topics, DWORD id, std::string& text) {
  std::istringstream in(topics);
  std::string line;
  bool inTopic = false, found = false;
  std::string collected;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (strncasecmp(line.c_str(), ".topic", 6) == 0 && (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
      if (inTopic) break;
      char* end = nullptr;
      const unsigned long number = std::strtoul(line.c_str() + 6, &end, 0);
      inTopic = end != line.c_str() + 6 && number == id;
      found = found || inTopic;
      continue;
    }
    if (inTopic) collected += line + "\n";
  }
  while (!collected.empty() && (collected.back() == '\n' || collected.back() == ' ')) collected.pop_back();
  if (found) text = collected;
  return found;
}

HWND ShowPopupText(const std::string& text, POINT at) {
  if (!registerPopupClass()) return nullptr;
  HWND popup = CreateWindowEx(WS_EX_TOPMOST, kPopupClass, text.c_str(), WS_POPUP | WS_BORDER, at.x, at.y, kWidth, 40,
                              nullptr, nullptr, nullptr, nullptr);
  if (!popup) return nullptr;
  // As tall as the text needs at the pop-up's width.
  RECT r{0, 0, kWidth - 2 * kMargin, 0};
  HDC dc = GetDC(popup);
  DrawText(dc, text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
  ReleaseDC(popup, dc);
  SetWindowPos(popup, nullptr, 0, 0, kWidth, r.bottom + 2 * kMargin + 2, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(popup, SW_SHOW);
  SetFocus(popup);
  SetCapture(popup);
  return popup;
}

HWND ShowControlPopupHelp(HWND caller, LPCSTR file, const DWORD* table) {
  PopupCall call;
  call.caller = caller;
  call.helpId = helpIdOf(caller, table);
  if (call.helpId && file) {
    const HelpTopic topic = SplitTopic(file);
    ChmFile help(topic.file);
    std::string topics;
    if (help.isOpen() && help.read("/" + topic.page, topics) && !FindPopupTopic(topics, call.helpId, call.text))
      // A control without a text of its own is explained by the text of its window (its item number 0).
      FindPopupTopic(topics, call.helpId & 0xFFFF0000u, call.text);
  }
  {
    std::lock_guard<std::mutex> guard(popupsLock());
    popups().push_back(call);
  }
  if (call.text.empty() || tomelo::headless::IsHeadless()) return nullptr;
  RECT r{};
  GetWindowRect(caller, &r);
  return ShowPopupText(call.text, POINT{r.left, r.bottom + 2});
}

}  // namespace tomelo::help
