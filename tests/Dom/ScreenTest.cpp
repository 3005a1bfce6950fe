// A restored highlight and a sticker in a view window shown through the SDL2 presenter on a private Xvfb server,
// read back from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Platform/Com/ComText.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/WebBrowser.h"
#include "tests/Dom/DomSession.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace tldom::test {
namespace {

using tomelo::test::screenPixel;

// How many pixels of the screen's rectangle have exactly that colour.
int pixelsOf(Display* d, int left, int top, int width, int height, unsigned long color) {
  // Counts exact matches only, so pixels where a glyph's edge is blended with the background don't
  // count.
  int n = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      if (screenPixel(d, x, y) == color) ++n;
  return n;
}

// The sticker's own property object: the numbers and texts the manager reads.
class Note : public IAnnotationProperties {
 public:
  // No reference is added for the pointer handed out, in keeping with the constant counts below:
  // the object lives on the test's stack and isn't freed by a Release.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IAnnotationProperties) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Says which manager the annotation belongs to. The highlight's object below overrides it with
  // the other one.
  STDMETHODIMP GetManagerId(GUID* id) override { return *id = IID_IStickerManager, S_OK; }
  // A name it doesn't know gives S_FALSE and leaves the output alone, so a property that isn't
  // there differs from one that is empty, such as text.
  STDMETHODIMP GetString(BSTR name, BSTR* value) override {
    const std::string n = text(name);
    if (n == "url") return *value = SysAllocString(url), S_OK;
    if (n == "defaultText" || n == "text") return *value = SysAllocString(u""), S_OK;
    return S_FALSE;
  }
  STDMETHODIMP SetString(BSTR name, BSTR value) override {
    if (text(name) == "url") url = value;
    return S_OK;
  }
  // The box is 60 by 50 at 100, 20 on the page. The screen position checked at the end is worked
  // out from these numbers, so change both together.
  STDMETHODIMP GetLong(BSTR name, long* value) override {
    const std::string n = text(name);
    if (n == "x") return *value = 100, S_OK;
    if (n == "y") return *value = 20, S_OK;
    if (n == "width") return *value = 60, S_OK;
    if (n == "height") return *value = 50, S_OK;
    if (n == "color") return *value = 3, S_OK;
    if (n == "id") return *value = 1, S_OK;
    return S_FALSE;
  }
  STDMETHODIMP SetLong(BSTR, long) override { return S_OK; }
  STDMETHODIMP Remove() override { return S_OK; }
  // Set by the test to the address of the loaded page.
  CComBSTR url;
};

class HighlightOnScreen : public DomSession {};

TEST_F(HighlightOnScreen, TheHighlightAndTheStickerHaveTheirColours) {
  if (!tomelo::test::inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
  tomelo::test::PrivateXServer server;
  ASSERT_TRUE(server.start()) << "Xvfb would not start";
  // Both variables must be set before the presenter is made, because SDL reads them when it opens
  // its video driver. Set later, the window would go to another display or to none.
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto sdl = tomelo::gui::makeSdlPresenter();
  ASSERT_TRUE(sdl) << "SDL could not open " << server.display();
  tomelo::gui::setPresenter(std::move(sdl));
  tomelo::gdi::setDeterministicText(true);

  const std::string page = path("page.html");
  // Without margins the text starts at the page's corner, so offsets on the page can be added
  // straight to the window's position.
  std::ofstream(page) << "<html><body style='margin:0'><p style='margin:0'>plain then marked words here</p></body></html>";
  CComPtr<IWebBrowser2> browser;
  ASSERT_EQ(tomelo::html::CreateWebBrowser(nullptr, &browser), S_OK);
  ASSERT_EQ(browser->Navigate(CComBSTR(tomelo::com::toUtf16("file://" + page).c_str()), nullptr, nullptr, nullptr,
                              nullptr),
            S_OK);
  // The window stands at 40, 30 on the screen; every screen coordinate further down begins with
  // these two numbers.
  HWND top = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                            40, 30, 240, 120, nullptr, nullptr, nullptr, nullptr);
  HWND view = tomelo::html::createHtmlView(top, 0, 0, 240, 120, 1);
  tomelo::html::setHtmlViewBrowser(view, browser);

  CComPtr<IWebBrowserTreeRoot> root;
  ASSERT_EQ(CoCreateInstance(CLSID_TWebBrowserTreeRoot, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowserTreeRoot,
                             reinterpret_cast<void**>(&root)),
            S_OK);
  CComBSTR location;
  browser->get_LocationURL(&location);
  // The root is told of the loaded document before it is asked for the managers, which then put
  // their annotations on that document.
  ASSERT_EQ(root->DocumentComplete(browser, location), S_OK);
  CComPtr<IAnnotationManager> highlighter, stickers;
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Highlighter"), &highlighter), S_OK);
  ASSERT_EQ(root->CreateManagerForType(CComBSTR(u"Sticker"), &stickers), S_OK);

  // A green highlight restored from its position: "marked", the third word.
  Note note;
  note.url = location;
  // Inherits the url and the constant counts from Note, and replaces the owner and the numbers by
  // a position in the text.
  struct Mark : Note {
    STDMETHODIMP GetManagerId(GUID* id) override { return *id = IID_IHighlighterManager, S_OK; }
    STDMETHODIMP GetLong(BSTR name, long* value) override {
      const std::string n = text(name);
      // Counting from 0 in the first sentence, "plain" is word 0, "then" is 1 and "marked" is 2.
      // Starting at its character 0, a count of 6 covers the whole word.
      if (n == "sentence" || n == "character") return *value = 0, S_OK;
      if (n == "word") return *value = 2, S_OK;
      if (n == "count") return *value = 6, S_OK;
      if (n == "color") return *value = 2, S_OK;
      if (n == "id") return *value = 1, S_OK;
      return S_FALSE;
    }
  } mark;
  mark.url = location;
  ASSERT_EQ(CComQIPtr<IHighlighterManager>(highlighter.p)->RestoreHighlight(&mark, TRUE), S_OK);
  ASSERT_EQ(CComQIPtr<IStickerManager>(stickers.p)->CreateSticker(&note, TRUE), S_OK);

  CComPtr<IDispatch> d;
  browser->get_Document(&d);
  CComQIPtr<IHTMLDocument2> document(d.p);
  // The page has no FONT of its own, so the first one found is the element the highlight put
  // around its word.
  CComPtr<IHTMLElement> font = element(document, "FONT");
  ASSERT_TRUE(font);
  long left = 0, topOf = 0, width = 0, height = 0;
  font->get_offsetLeft(&left);
  font->get_offsetTop(&topOf);
  font->get_offsetWidth(&width);
  font->get_offsetHeight(&height);
  // A width of 0 would leave no pixels to look at below.
  ASSERT_GT(width, 0);

  // A connection of the test's own to the server, so the pixels read are those really on the
  // screen and not the window's own picture.
  Display* x = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(x);
  int green = 0, blue = 0;
  // Drawing reaches the server some time after the calls above, so the screen is read again until
  // both colours are there, at most 100 times with 30 ms between, or about three seconds of
  // waiting.
  for (int i = 0; i < 100 && (green == 0 || blue == 0); ++i) {
    tomelo::test::pumpMessages();
    green = pixelsOf(x, 40 + int(left), 30 + int(topOf), int(width), int(height), 0xABFEAB);
    // Inside the box, clear of its border and title strip: the sticker colour, at the page's opacity.
    const unsigned long inside = screenPixel(x, 40 + 100 + 10, 30 + 20 + 25);
    // The pixel holds red, green and blue from the high byte down, the same layout as the green
    // constant above.
    const int r = int(inside >> 16) & 0xFF, g = int(inside >> 8) & 0xFF, b = int(inside) & 0xFF;
    // Ranges and not one value, because the sticker's colour is mixed with the page behind it: red
    // 160 to 186, green 216 to 230 and blue from 248 up.
    blue = (r >= 0xA0 && r <= 0xBA && g >= 0xD8 && g <= 0xE6 && b >= 0xF8) ? 1 : 0;
    if (green == 0 || blue == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // The letters cover part of the background, so a third of the area is enough. A word box of 42
  // by 18, for example, has 756 pixels and needs more than 252 green ones.
  EXPECT_GT(green, int(width * height) / 3) << "the green behind the highlight";
  EXPECT_EQ(blue, 1) << std::hex << screenPixel(x, 40 + 110, 30 + 45);
  // On failure the message shows, in hexadecimal, the colour found at the same point, 150, 75.
  XCloseDisplay(x);
  DestroyWindow(top);
  // The null presenter takes the place of the SDL one while the server is still running; the
  // server was declared first and so is the last local to go.
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
  tomelo::gdi::setDeterministicText(false);
}

}  // namespace
}  // namespace tldom::test
