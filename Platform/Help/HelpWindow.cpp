// The help windows: top-level windows of the program's browser, one per window type, showing help pages.
#include <map>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/WebBrowser.h"

namespace tomelo::help {

namespace {

constexpr const char* kHelpWindowClass = "TomeloHelpWindow";
constexpr UINT kViewId = 1;

// One open help window. The entry holds a reference to the browser, which is released when the
// frame gets WM_DESTROY.
struct HelpWindow {
  HWND frame = nullptr;
  IWebBrowser2* browser = nullptr;
};

// The open windows by window type. An entry is removed while its frame is being destroyed, so
// references into the map must not be used after that.
std::map<std::string, HelpWindow>& windows() {
  static std::map<std::string, HelpWindow> open;
  return open;
}

// The view's own procedure, under the one that closes the help window with Escape.
WNDPROC gViewProc = nullptr;

// Escape closes the help window, wherever its keyboard is: the frame or the page it shows.
LRESULT CALLBACK viewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    ::PostMessage(::GetParent(hwnd), WM_CLOSE, 0, 0);
    return 0;
  }
  return ::CallWindowProc(gViewProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK helpProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam != VK_ESCAPE) break;
      ::PostMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SIZE:
      ::MoveWindow(::GetDlgItem(hwnd, int(kViewId)), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_DESTROY:
      // The map is keyed by type, so the frame has to be searched for. The view lets go of the
      // browser before the reference is released, and the loop stops after the removal because the
      // iterator is no longer valid.
      for (auto it = windows().begin(); it != windows().end(); ++it)
        if (it->second.frame == hwnd) {
          if (HWND view = ::GetDlgItem(hwnd, int(kViewId))) html::setHtmlViewBrowser(view, nullptr);
          if (it->second.browser) it->second.browser->Release();
          windows().erase(it);
          break;
        }
      return 0;
    default: break;
  }
  return ::DefWindowProc(hwnd, message, wParam, lParam);
}

bool registerClass() {
  static const bool done = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = &helpProc;
    wc.lpszClassName = kHelpWindowClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return ::RegisterClass(&wc) != 0;
  }();
  return done;
}

}  // namespace

HWND ShowHelpWindow(const std::string& url, const std::string& windowType) {
  if (!registerClass()) return nullptr;
  // An unknown type gets an empty entry here, and its null frame marks it as new. A known type
  // keeps its window, which just navigates to the new page.
  HelpWindow& w = windows()[windowType];
  if (!w.frame) {
    w.frame = ::CreateWindowEx(0, kHelpWindowClass, "Help", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 720, 540,
                               nullptr, nullptr, nullptr, nullptr);
    if (!w.frame || FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                                            reinterpret_cast<void**>(&w.browser)))) {
      // Destroying the frame already removes the entry through WM_DESTROY. The removal by key
      // serves the case where no frame was made, and otherwise finds nothing.
      if (w.frame) ::DestroyWindow(w.frame);
      windows().erase(windowType);
      return nullptr;
    }
    RECT client{};
    ::GetClientRect(w.frame, &client);
    HWND view = html::createHtmlView(w.frame, 0, 0, client.right, client.bottom, kViewId);
    html::setHtmlViewBrowser(view, w.browser);
    const auto previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&viewProc)));
    // Kept from the first view and used for all later ones, so every view must start with the same
    // procedure.
    if (!gViewProc) gViewProc = previous;
  }
  BSTR address = SysAllocString(com::toUtf16(url).c_str());
  w.browser->Navigate(address, nullptr, nullptr, nullptr, nullptr);
  SysFreeString(address);
  ::ShowWindow(w.frame, SW_SHOW);
  ::SetForegroundWindow(w.frame);
  return w.frame;
}

void CloseHelpWindows() {
  // DestroyWindow removes the entry through helpProc, so each round starts again at the beginning.
  // An entry without a living frame gets no such message and is removed here, or the loop would
  // not end.
  while (!windows().empty()) {
    HWND frame = windows().begin()->second.frame;
    if (!frame || !::IsWindow(frame)) {
      windows().erase(windows().begin());
      continue;
    }
    ::DestroyWindow(frame);
  }
}

}  // namespace tomelo::help
