// The progress dialog on a private Xvfb server through SDL2: the bar's colour over its left half at position 50
// of 100, and the first clip's folder where the animation plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Platform/MfcWin/AfxWin.h"
#include "ProgressPane/ProgressPaneIds.h"
#include "ProgressPane/ProgressPaneLib.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

// Checks the dialog on a real X server instead of through window state. The test hosts the
// control, puts its range, position and animation, finds the dialog among other threads' windows,
// and then reads single pixels over a separate Xlib connection. Its own thread takes no messages
// meanwhile, so whatever appears was drawn by the dialog's thread. Without a usable server the
// test is skipped.
constexpr unsigned long kFolder = 0x2060C0;  // the clips' folder, left in every frame

// A COLORREF keeps red in its lowest byte, while the pixels compared here have it highest:
// 0xC06020 becomes 0x2060C0.
unsigned long rgbOf(COLORREF c) { return (unsigned long)(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// Passes exactly one argument, named for a property put as automation requires. Failures are not
// reported here; they show as wrong pixels.
void invoke(IDispatch* control, DISPID id, WORD flags, VARIANT* argument) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{argument, nullptr, 1, 0};
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  CComVariant result;
  control->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, nullptr);
}

TEST(ProgressPaneScreenshot, TheDialogShowsTheBarAndTheClipOfItsOwnThread) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  CoInitialize(nullptr);
  const std::string path = tomelo::test::testsDir() + "/ProgressPane.so";
  ASSERT_EQ(tomelo::com::registerServerModule(path, true), S_OK);
  COccManager* previous = AfxGetModuleState()->m_pOccManager;
  AfxEnableControlContainer();
  CWnd frame, pane;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 600, 400, 50, 50, nullptr, nullptr));
  ASSERT_TRUE(pane.CreateControl(CLSID_ProgressPaneCtrl, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 1));
  CComQIPtr<IDispatch> control(pane.GetControlUnknown());
  ASSERT_TRUE(control);
  // The upper bound is put before the position, because a position is clamped to the range in
  // force at that moment.
  CComVariant upper(short(100)), position(short(50)), animation(1L);
  invoke(control, dispidUpper, DISPATCH_PROPERTYPUT, &upper);
  invoke(control, dispidPosition, DISPATCH_PROPERTYPUT, &position);
  invoke(control, dispidChangeAnimation, DISPATCH_METHOD, &animation);
  HWND dialog = nullptr;
  for (HWND w = FindWindowEx(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowEx(nullptr, w, "#32770", nullptr))
    if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) dialog = w;
  ASSERT_TRUE(dialog);
  RECT bar, clip;
  GetWindowRect(GetDlgItem(dialog, IDC_PROGRESS_BAR), &bar);
  GetWindowRect(GetDlgItem(dialog, IDC_ANIMATION), &clip);
  // Samples at a quarter and three quarters of the width. At 50 of 100 the fill ends halfway, so
  // on a bar from 100 to 300 the point at 150 is filled and the one at 250 is not.
  const int barY = (bar.top + bar.bottom) / 2, barLeft = bar.left + (bar.right - bar.left) / 4;
  const int barRight = bar.left + 3 * (bar.right - bar.left) / 4;
  const unsigned long highlight = rgbOf(GetSysColor(COLOR_HIGHLIGHT));

  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  unsigned long left = 0, right = 0, folder = 0;
  // This thread keeps its messages waiting: the dialog's thread shows and draws on its own.
  for (int i = 0; i < 200; ++i) {
    left = tomelo::test::screenPixel(display, barLeft, barY);
    right = tomelo::test::screenPixel(display, barRight, barY);
    folder = tomelo::test::screenPixel(display, clip.left + 10, clip.top + 20);
    // Up to 200 rounds of 20 ms, about four seconds, cover the dialog's delay. Leaving needs bar
    // and clip in the same round, and the right pixel comes from that round too.
    if (left == highlight && folder == kFolder) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(left, highlight) << std::hex << left;
  EXPECT_NE(right, highlight) << std::hex << right;
  EXPECT_EQ(folder, kFolder) << std::hex << folder;
  XCloseDisplay(display);
  control.Release();
  pane.DestroyWindow();
  frame.DestroyWindow();
  AfxGetModuleState()->m_pOccManager = previous;
  tomelo::com::registerServerModule(path, false);
  CoUninitialize();
}

}  // namespace
