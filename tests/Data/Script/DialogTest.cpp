// The HTML dialog without a display: the window the features give, the page's title, and the page's way out.
#include <gtest/gtest.h>

#include <fstream>

#include "Data/Script/TScriptGlobals.h"
#include "Data/Script/TScriptHtmlDialog.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Html/WebBrowser.h"
#include "tests/Data/Script/ScriptSession.h"
#include "tests/support/TestHome.h"

namespace tlscript::test {
namespace {

// What the dialog looked like while it ran.
struct Shown {
  // Copied while the dialog is up, because the window is gone once a modal run returns. Both
  // rectangles are in screen coordinates, and ran stays false if the driver was never called.
  RECT window{};
  RECT browser{};
  LONG exStyle = 0;
  std::string caption;
  bool ran = false;
};

class DialogTest : public ScriptSession {
 protected:
  DialogTest() : dir_(tomelo::test::makeTempDir("dialog")) {}
  // The driver is shared by the whole process, so it is taken out here; otherwise it would also be
  // called for the dialogs of later tests.
  ~DialogTest() override { tomelo::gui::SetDialogDriver(nullptr); }

  std::string page(const char* name, const std::string& html) {
    // The stream is a temporary that closes at the end of this statement, so the page is fully
    // written before its address is used.
    std::ofstream(dir_ + "/" + name) << html;
    return "file://" + dir_ + "/" + name;
  }
  // Opens the dialog the way a script does, through showDialog of the globals object. The driver
  // runs inside the modal run and fills the snapshot, so it is complete when showDialog returns. A
  // modeless dialog never reaches the driver, and the snapshot then stays at its initial values.
  Shown show(const std::string& url, const char* features) {
    Shown shown;
    tomelo::gui::SetDialogDriver([&shown](HWND dialog) {
      shown.ran = true;
      GetWindowRect(dialog, &shown.window);
      GetWindowRect(GetDlgItem(dialog, kScriptDialogBrowserId), &shown.browser);
      shown.exStyle = GetWindowLong(dialog, GWL_EXSTYLE);
      char text[128] = {};
      GetWindowText(dialog, text, sizeof text);
      shown.caption = text;
    });
    CComPtr<IDispatch> globals;
    EXPECT_EQ(TScriptGlobals::Make(&globals), S_OK);
    BSTR u = bstr(url), f = bstr(features);
    VARIANT none;
    VariantInit(&none);
    EXPECT_EQ(CComQIPtr<IScriptGlobals>(globals)->showDialog(u, none, f), S_OK);
    SysFreeString(u), SysFreeString(f);
    return shown;
  }
  // Counts the dialogs noted in the headless record, which is where a default answer shows up. The
  // count is a running total, not one per dialog.
  static int dialogsAnswered() {
    int n = 0;
    for (const auto& r : tomelo::headless::Recorded()) n += r.kind == "Dialog";
    return n;
  }
  std::string dir_;
};

TEST_F(DialogTest, FeaturesPlaceAndSizeTheWindowAndItsBrowser) {
  const std::string url = page("plain.html", "<html><head><title>Plain page</title></head><body>x</body></html>");
  const int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
  const int frameX = GetSystemMetrics(SM_CXDLGFRAME), frameY = GetSystemMetrics(SM_CYDLGFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  struct Case {
    const char* features;
    int left, top, width, height;  // left -1: centred
    bool help;
  };
  // Without features the window is 400 by 300 and centred. With centring off and no position given
  // it goes to 100, 50.
  const Case cases[] = {
      {"", -1, -1, 400, 300, false},
      {"dialogWidth:500px;dialogHeight:550px;center:yes;", -1, -1, 500, 550, false},
      {"center:no;", 100, 50, 400, 300, false},
      {"center:no;dialogLeft:7;dialogTop:9;", 7, 9, 400, 300, false},
      {"help:yes;", -1, -1, 400, 300, true},
  };
  for (const Case& c : cases) {
    const Shown s = show(url, c.features);
    ASSERT_TRUE(s.ran) << c.features;
    EXPECT_EQ(s.window.right - s.window.left, c.width) << c.features;
    EXPECT_EQ(s.window.bottom - s.window.top, c.height) << c.features;
    // Centring halves what the window leaves free: 400 on a screen 1000 wide starts at 300. The
    // left value also decides for the top, so a row that gives one must give both. The tolerance
    // of 1 below allows for rounding the half.
    const int left = c.left >= 0 ? c.left : (screenX - c.width) / 2;
    const int top = c.left >= 0 ? c.top : (screenY - c.height) / 2;
    EXPECT_NEAR(s.window.left, left, 1) << c.features;
    EXPECT_NEAR(s.window.top, top, 1) << c.features;
    EXPECT_EQ((s.exStyle & WS_EX_CONTEXTHELP) != 0, c.help) << c.features;
    // The browser fills the inside of the frame. With frames of 3 and a caption of 20, a window of
    // 400 by 300 leaves 400 - 6 = 394 by 300 - 9 - 20 = 271.
    EXPECT_EQ(s.browser.right - s.browser.left, c.width - 2 * frameX) << c.features;
    EXPECT_EQ(s.browser.bottom - s.browser.top, c.height - 3 * frameY - caption) << c.features;
    EXPECT_EQ(s.caption, "Plain page") << "the title of the page: " << c.features;
  }
}

TEST_F(DialogTest, APageThatReachesForExternalEndsItsDialogWithOk) {
  // Merely reading window.external is enough to close the dialog; the script calls nothing on it.
  // No driver is installed in this test, so a dialog that stays open gets the headless default
  // answer, and the record tells the two endings apart.
  const std::string closing = page("close.html", "<html><body><script>var e = window.external;</script></body></html>");
  TScriptHtmlDialog dialog;
  CComBSTR url(tomelo::com::toUtf16(closing).c_str());
  dialog.SetUrl(url);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialogsAnswered(), 0) << "ended by the page, not by the default answer";

  const std::string staying = page("stay.html", "<html><body>stays</body></html>");
  TScriptHtmlDialog open;
  CComBSTR other(tomelo::com::toUtf16(staying).c_str());
  open.SetUrl(other);
  open.DoModal();
  EXPECT_EQ(dialogsAnswered(), 1) << "a page that does not close it waits for its answer";
}

TEST_F(DialogTest, TheBrowserQuittingEndsTheDialogWithOk) {
  const std::string url = page("quit.html", "<html><body>quits</body></html>");
  tomelo::gui::SetDialogDriver([](HWND window) {
    // The handle leads back to the C++ dialog, whose browser member is needed to reach the hosted
    // control. The assertions in here leave just the lambda, not the test.
    auto* dialog = dynamic_cast<TScriptHtmlDialog*>(CWnd::FromHandle(window));
    ASSERT_TRUE(dialog);
    CComQIPtr<IWebBrowser2> browser(dialog->m_browser.GetControlUnknown());
    ASSERT_TRUE(browser);
    // Stands in for the page or browser closing itself; the dialog has to take it as OK.
    browser->Quit();
  });
  TScriptHtmlDialog dialog;
  CComBSTR address(tomelo::com::toUtf16(url).c_str());
  dialog.SetUrl(address);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialogsAnswered(), 0);
}

TEST_F(DialogTest, AModelessDialogReturnsAtOnceAndStaysOpen) {
  const std::string url = page("modeless.html", "<html><head><title>Open</title></head><body></body></html>");
  // The features ask for no modal run, so showDialog returns while the window is still open.
  const Shown s = show(url, "modal:0;");
  EXPECT_FALSE(s.ran) << "no modal run";
  // "#32770" is the system's class name for dialogs. The search goes by class alone, so it relies
  // on no other dialog being open.
  HWND found = FindWindow("#32770", nullptr);
  ASSERT_TRUE(found);
  EXPECT_TRUE(IsWindowVisible(found));
  // No modal run will end this window, so the test destroys it itself.
  DestroyWindow(found);
}

}  // namespace
}  // namespace tlscript::test
