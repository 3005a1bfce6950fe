// The loopback capture site read by a browser shown in a view: every resource asked for once, the pictures real
// ones, the script's change in the document; the counts and a restart on the same port.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/View/ViewInternals.h"
#include "Platform/Html/WebBrowser.h"
#include "tests/support/CaptureSite.h"
#include "tests/support/DocHostUIHandlerStub.h"
#include "tests/support/MessageLog.h"

namespace {

using tomelo::test::CaptureSite;

// Checks the loopback site first by itself, then through a browser. The first test decodes the
// site's pictures straight from the bodies it would serve. The second starts the site, loads its
// page in a browser, attaches that browser to a view window and compares the request counts with
// the site's list of paths. Host is the UI handler given to both browsers; the helpers below it
// read the loaded document and drain the message queue.
class Host : public tomelo::test::DocHostUIHandlerStub {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) ? this : nullptr;
    // No reference is added for the caller, because this object keeps no count.
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Fixed counts suit a host that is a local variable: Release must not delete it. It has to
  // outlive the browsers, so the test declares it before them.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// A missing element or a null text gives an empty string, so a wrong id fails the comparison
// instead of crashing.
std::string innerText(IHTMLElement* element) {
  CComBSTR text;
  if (element) element->get_innerText(&text);
  return text ? tomelo::com::toUtf8(text.m_str) : std::string();
}

CComPtr<IHTMLElement> byId(IWebBrowser2* browser, const char16_t* id) {
  CComPtr<IDispatch> d;
  browser->get_Document(&d);
  CComPtr<IHTMLElement> e;
  if (CComQIPtr<IHTMLDocument3> document = d) document->getElementById(CComBSTR(id), &e);
  return e;
}

void pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

TEST(CaptureSite, ItsPicturesAreRealDistinctPicturesOfTheirType) {
  // Empty at first, so the first picture's three colour bytes always differ from it.
  std::string previous;
  for (int i = 0; i < CaptureSite::kPictures; ++i) {
    const std::string path = CaptureSite::picturePath(i);
    const std::string& bytes = CaptureSite::body(path);
    ASSERT_FALSE(bytes.empty()) << path;
    // Even pictures are PNG and odd ones GIF, told by their first three bytes.
    EXPECT_EQ(bytes.substr(0, 3), i % 2 ? "GIF" : "\x89PN") << path;
    cairo_surface_t* picture = tomelo::html::view::decodePicture(bytes.data(), bytes.size());
    ASSERT_NE(picture, nullptr) << path;
    EXPECT_EQ(cairo_image_surface_get_width(picture), 24);
    EXPECT_EQ(cairo_image_surface_get_height(picture), 24);
    // A corner pixel carries the picture's colour, the diagonal is white.
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    // Four bytes a pixel: 23 * 4 is the last pixel of the top row. The fourth byte of a pixel is
    // left out.
    const std::string corner(reinterpret_cast<const char*>(data + 23 * 4), 3);
    const std::string diagonal(reinterpret_cast<const char*>(data + 10 * stride + 10 * 4), 3);
    EXPECT_EQ(diagonal, std::string(3, '\xFF')) << path;
    EXPECT_NE(corner, previous) << path << " looks like the picture before it";
    previous = corner;
    cairo_surface_destroy(picture);
  }
  EXPECT_EQ(CaptureSite::paths().size(), 24u);
}

TEST(CaptureSite, ABrowserInAViewAsksForEachResourceOnceAndShowsWhatTheScriptChanged) {
  CoInitializeEx(nullptr, 0);
  tomelo::gdi::setDeterministicText(true);
  CaptureSite site;
  ASSERT_TRUE(site.start());
  HWND top = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "top", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                            480, nullptr, nullptr, nullptr, nullptr);
  HWND view = tomelo::html::createHtmlView(top, 0, 0, 640, 480, 1);
  Host host;
  CComPtr<IWebBrowser2> browser;
  ASSERT_EQ(tomelo::html::CreateWebBrowser(&host, &browser), S_OK);
  ASSERT_EQ(browser->Navigate(CComBSTR(tomelo::com::toUtf16(site.url()).c_str()), nullptr, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(site.requests("/style.css"), 1);  // read with the page, before any view lays it out
  tomelo::html::setHtmlViewBrowser(view, browser);
  UpdateWindow(view);
  pump();

  // One request for each listed path, and a total equal to their number, together rule out
  // requests for anything else.
  for (const std::string& path : CaptureSite::paths()) EXPECT_EQ(site.requests(path), 1) << path;
  EXPECT_EQ(site.requests(), 24);
  EXPECT_EQ(site.picturesRequested(), CaptureSite::kPictures);
  EXPECT_EQ(innerText(byId(browser, u"status")), CaptureSite::kScriptText);
  CComBSTR title;
  CComPtr<IDispatch> d;
  browser->get_Document(&d);
  CComQIPtr<IHTMLDocument2>(d.p)->get_title(&title);
  EXPECT_EQ(tomelo::com::toUtf8(title.m_str), CaptureSite::kTitle);
  // The view lets go of the browser while its window still exists; destroying the top window then
  // takes the view with it.
  tomelo::html::setHtmlViewBrowser(view, nullptr);
  DestroyWindow(top);
  tomelo::gdi::setDeterministicText(false);

  // Unknown paths are answered 404 and counted; a stopped site starts again where it was.
  site.resetCounts();
  EXPECT_EQ(site.requests(), 0);
  // Kept from before the stop, to compare with the port after the restart.
  const int port = site.port();
  site.stop();
  EXPECT_FALSE(site.running());
  // A second stop must do no harm: the site still has to start again after it.
  site.stop();
  ASSERT_TRUE(site.start());
  EXPECT_EQ(site.port(), port);
  CComPtr<IWebBrowser2> again;
  ASSERT_EQ(tomelo::html::CreateWebBrowser(&host, &again), S_OK);
  again->Navigate(CComBSTR(tomelo::com::toUtf16(site.url("/missing.htm")).c_str()), nullptr, nullptr, nullptr,
                  nullptr);
  pump();
  EXPECT_EQ(site.requests("/missing.htm"), 1);
  // The counts were reset above, so the missing page is the one request since then.
  EXPECT_EQ(site.requests(), 1);
}

}  // namespace
