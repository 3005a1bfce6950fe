// The branding viewer hosted in a window: the module's page loads, the picture is laid out, banners rotate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Branding/BrandingLib.h"
#include "Platform/Com/AtlHost.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/WinUser.h"
#include "tests/Branding/BrandingSession.h"
#include "tests/Branding/RecordingExternal.h"
#include "tests/support/MessageLog.h"

CComModule _Module;

namespace {

class HostedViewer : public tomelo::test::BrandingSession {
 protected:
  HostedViewer() {
    top_ = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 150,
                          nullptr, nullptr, nullptr, nullptr);
  }
  ~HostedViewer() override {
    if (CComQIPtr<IAxWinHostWindow> host{host_}) host->AttachControl(nullptr, nullptr);
    host_.Release();
    viewer.Release();
    if (top_) DestroyWindow(top_);
  }

  // The viewer made in the top window, after prepare has set it up (before its window exists, as a page's
  // script would through its properties).
  void host() {
    ASSERT_EQ(AtlAxCreateControl(u"Branding.TBrandingViewer", top_, nullptr, &host_), S_OK);
    CComQIPtr<IAxWinHostWindow> host(host_);
    ASSERT_EQ(host->QueryControl(IID_ITBrandingViewer, reinterpret_cast<void**>(&viewer)), S_OK);
    CComQIPtr<IOleWindow> window(viewer);
    ASSERT_EQ(window->GetWindow(&window_), S_OK);
    pump();
  }
  static void pump() {
    MSG msg;
    for (int round = 0; round < 20; ++round)
      for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
  }
  long imageHeight() {
    long height = 0;
    viewer->get_ImageHeight(&height);
    return height;
  }
  std::string imageSource() {
    CComBSTR text;
    viewer->get_ImageSource(&text);
    return tomelo::com::toUtf8(text.m_str ? text.m_str : u"");
  }

  HWND top_ = nullptr;
  HWND window_ = nullptr;
  CComPtr<IUnknown> host_;
  CComPtr<ITBrandingViewer> viewer;
};

TEST_F(HostedViewer, ThePageShowsTheLogoAndHandsItsOwnSizeToTheViewer) {
  host();
  ASSERT_TRUE(window_);
  EXPECT_EQ(imageHeight(), 80) << "the logo's own height, read by the automatic fit";
  long width = 0;
  viewer->get_ImageWidth(&width);
  EXPECT_EQ(width, -1) << "automatic mode stays on";
  EXPECT_TRUE(IsWindowVisible(window_)) << "shown again once the picture was laid out";

  // Another picture reloads the page; the next change of size lays it out with its own height.
  viewer->put_ImageSource(CComBSTR(u"res://%s/NEWMEDIUM"));
  pump();
  MoveWindow(window_, 0, 0, 280, 140, TRUE);
  pump();
  EXPECT_EQ(imageHeight(), 60);
}

// A fitted picture fills the window with its margins and nothing more: no window the page is shown in may
// need a scroll bar, whatever the window's shape (the book views give it long strips and small squares).
TEST_F(HostedViewer, TheFittedPictureNeedsNoScrollBarsInAnyShape) {
  host();
  struct Case {
    const char* picture;
    int width, height;
  } const cases[] = {{"LOGO", 300, 150}, {"LOGO", 60, 60}, {"LOGO", 40, 200}, {"NEWMEDIUM", 200, 20},
                     {"NEWMEDIUM", 190, 14}, {"LOGOSMALL", 17, 9}};
  for (const Case& c : cases) {
    viewer->put_ImageSource(CComBSTR(tomelo::com::toUtf16(std::string("res://%s/") + c.picture).c_str()));
    pump();
    MoveWindow(window_, 0, 0, c.width, c.height, TRUE);
    pump();
    std::vector<HWND> windows{window_};
    for (size_t i = 0; i < windows.size(); ++i)
      for (HWND child = GetWindow(windows[i], GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        windows.push_back(child);
    for (HWND w : windows)
      for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        GetScrollInfo(w, bar, &info);
        const bool shown = info.nMax > info.nMin && int(info.nPage) <= info.nMax - info.nMin;
        EXPECT_FALSE(shown) << c.picture << " in " << c.width << "x" << c.height << ": " << (bar == SB_VERT ? "vertical" : "horizontal")
                            << " range " << info.nMax - info.nMin + 1 << " for " << info.nPage;
      }
  }
}

TEST_F(HostedViewer, FixedModeLeavesTheSizesAlone) {
  host();
  viewer->put_ImageWidth(10);
  viewer->put_ImageHeight(20);
  MoveWindow(window_, 0, 0, 200, 100, TRUE);
  pump();
  long width = 0;
  viewer->get_ImageWidth(&width);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(imageHeight(), 20);
}

TEST_F(HostedViewer, TheRotationTimerAdvancesThroughTheBanners) {
  host();
  for (const char16_t* name : {u"res://%s/ALBUM", u"res://%s/BESTSELLER", u"res://%s/NEWMEDIUMSMALL"})
    viewer->AddBanner(CComBSTR(name), CComBSTR(u"http://partner.example/"), CComBSTR(u""));
  viewer->put_BannerDelay(3600);
  viewer->put_Bannering(1);
  pump();
  const std::string first = imageSource();
  const std::string names[] = {"ALBUM", "BESTSELLER", "NEWMEDIUMSMALL"};
  int index = 0;
  while (index < 3 && first.find("/" + names[index]) == std::string::npos) ++index;
  ASSERT_LT(index, 3) << first;
  for (int step = 1; step <= 3; ++step) {
    SendMessage(window_, WM_TIMER, 1789, 0);
    pump();
    EXPECT_NE(imageSource().find("/" + names[(index + step) % 3]), std::string::npos) << step;
  }
  viewer->ResetBanners();
  SendMessage(window_, WM_TIMER, 1789, 0);
  pump();
  EXPECT_NE(imageSource().find("/LOGO"), std::string::npos) << "no banners left";
}

}  // namespace

namespace {

// A click on the picture, where the view shows it.
void clickPicture(HWND viewer) {
  HWND view = GetWindow(viewer, GW_CHILD);
  ASSERT_TRUE(view);
  const LPARAM centre = MAKELPARAM(150, 75);
  SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, centre);
  SendMessage(view, WM_LBUTTONUP, 0, centre);
}

TEST_F(HostedViewer, AnInternalRedirectOpensTheSurfBooksPageInsteadOfABrowser) {
  tomelo::test::RecordingExternal external("p7");
  host();
  viewer->put_Redirect(CComBSTR(u"internal:surf?id=7"));
  viewer->put_PageID(CComBSTR(u"p7"));
  viewer->put_ClickSource(CComBSTR(u"Shelf"));
  viewer->put_BookAuthorUser(CComBSTR(u"ann"));
  clickPicture(window_);
  pump();
  const std::vector<std::string> expected = {
      "add(internal:surf?id=7?Lang=ENU&Source=Shelf&BookAuthorUser=ann,-2)", "SetId(p7)", "goTo([object])",
      "book=[object]"};
  EXPECT_EQ(tomelo::test::RecordingExternal::calls(), expected);

  // Any other redirect goes to the desktop's browser (none starts without a display), not to the surf book.
  const char* display = getenv("DISPLAY");
  const std::string shown = display ? display : "";
  unsetenv("DISPLAY");
  tomelo::test::RecordingExternal::calls().clear();
  viewer->put_Redirect(CComBSTR(u"http://partner.example/"));
  clickPicture(window_);
  pump();
  EXPECT_TRUE(tomelo::test::RecordingExternal::calls().empty());
  if (display) setenv("DISPLAY", shown.c_str(), 1);
}

}  // namespace
