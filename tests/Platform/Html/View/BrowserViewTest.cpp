// A browser object shown in a view window: its pages followed, links through the host, the host's menus and keys, printing.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/Markup.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/ViewLink.h"
#include "Platform/Html/View/ViewDrop.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Ole/DragDrop.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/ShellFolders.h"
#include "tests/support/MessageLog.h"
#include "tests/support/DocHostUIHandlerStub.h"

namespace {

// Keeps the tests independent of the temporary folder by comparing the last part of an address,
// with its query if it has one. Text without a slash comes back whole, because npos + 1 is 0.
std::string leaf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

// A host that records what the view asks of it and answers as the test says.
class Host : public tomelo::test::DocHostUIHandlerStub {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The host is a member of the fixture and outlives the browser's use of it, so counts are
  // constants and Release never deletes.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Records the menu's id and the tag of the element under the mouse, or "-" when the object is no
  // element. The answer is the test's: S_OK says the host has shown a menu, S_FALSE leaves the
  // click to the view.
  STDMETHODIMP ShowContextMenu(DWORD id, POINT*, IUnknown*, IDispatch* object) override {
    CComQIPtr<IHTMLElement> e(object);
    CComBSTR tag;
    if (e) e->get_tagName(&tag);
    menus.push_back(std::to_string(id) + " " + (tag ? tomelo::com::toUtf8(tag.m_str) : std::string("-")));
    return menuAnswer;
  }
  STDMETHODIMP TranslateAccelerator(MSG* msg, const GUID*, DWORD) override {
    keys.push_back(msg->message);
    // S_OK tells the view that the host has used the key, S_FALSE that the view may act on it.
    // Only the key down of takenKey is used up.
    return msg->message == WM_KEYDOWN && msg->wParam == takenKey ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetExternal(IDispatch** external) override { return *external = nullptr, E_NOTIMPL; }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR url, LPWSTR* out) override {
    *out = nullptr;
    // S_FALSE with no replacement lets the navigation go on unchanged, so this list is just a
    // record of the links the user followed.
    translated.push_back(leaf(tomelo::com::toUtf8(url)));
    return S_FALSE;
  }

  // Keeps the view's own target for the test to look at and gives back dropAnswer instead when one
  // is set. The extra reference belongs to the caller.
  STDMETHODIMP GetDropTarget(IDropTarget* given, IDropTarget** replacement) override {
    offered = given;
    *replacement = dropAnswer;
    if (!dropAnswer) return S_FALSE;
    dropAnswer->AddRef();
    return S_OK;
  }

  std::vector<std::string> translated;
  CComPtr<IDropTarget> offered;  // the view's own target, as last offered
  // Not counted here: a test that sets it keeps the target alive itself.
  IDropTarget* dropAnswer = nullptr;
  std::vector<std::string> menus;
  std::vector<UINT> keys;
  HRESULT menuAnswer = S_OK;
  WPARAM takenKey = 0;
};

struct BrowserInView : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, 0);
    // Applies beyond this window, so TearDown switches it off again for the tests that follow.
    tomelo::gdi::setDeterministicText(true);
    // TMPDIR has to be set in the environment. The folder may be left from an earlier test, so the
    // result of mkdir is not looked at and the files are simply written again.
    dir = std::string(std::getenv("TMPDIR")) + "/pages";
    mkdir(dir.c_str(), 0700);
    // The places matter to the clicks of the tests: the link lies at (5,5), the picture covers
    // (10,50), and the tall DIV makes the page longer than the 100 pixel view so that it can
    // scroll.
    write("a.html",
          "<html><head><title>First: A/B</title></head><body style='margin:0'>"
          "<a id=go href='b.html'>to b</a><div style='height:20px'></div><img id=pic style='width:30px;height:30px'>"
          "<div style='height:1000px'></div></body></html>");
    write("b.html", "<html><head><title>Second</title></head><body>b</body></html>");
    top = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                         nullptr, nullptr, nullptr, nullptr);
    view = tomelo::html::createHtmlView(top, 0, 0, 200, 100, 1);
    ASSERT_EQ(tomelo::html::CreateWebBrowser(&host, &browser), S_OK);
    // The browser has loaded a.html but no view shows it yet. Tests attach the view themselves,
    // which lets them check the state before that too.
    ASSERT_EQ(go("a.html"), S_OK);
  }
  // Navigates without attaching a view. Returns the browser's own result, so tests can assert on
  // it.
  HRESULT go(const std::string& page) {
    CComBSTR url(tomelo::com::toUtf16("file://" + dir + "/" + page).c_str());
    return browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
  }
  // The browser goes to a page of the site, and the view shows it.
  void showPage(const std::string& page) {
    ASSERT_EQ(go(page), S_OK);
    tomelo::html::setHtmlViewBrowser(view, browser);
  }
  void TearDown() override {
    DestroyWindow(top);
    // The recorded drop target came from the view, so it is let go here right after the window,
    // not when the fixture's members are destroyed.
    host.offered.Release();
    tomelo::gdi::setDeterministicText(false);
  }
  void write(const char* name, const char* html) { std::ofstream(dir + "/" + name) << html; }
  // The pointer is not counted: the browser holds the document, and a navigation can replace it.
  // Tests therefore ask again after the browser has moved.
  tomelo::html::Document* document() {
    CComPtr<IDispatch> d;
    browser->get_Document(&d);
    return d ? tomelo::html::documentOf(d) : nullptr;
  }
  std::string location() {
    CComBSTR u;
    browser->get_LocationURL(&u);
    return leaf(tomelo::com::toUtf8(u.m_str));
  }
  // Coordinates are the view's client pixels. Both messages are handled before this returns, but a
  // navigation they start still waits for pump().
  void click(UINT down, UINT up, int x, int y) {
    SendMessage(view, down, 0, MAKELPARAM(x, y));
    SendMessage(view, up, 0, MAKELPARAM(x, y));
  }
  // Empties the message queue. Work that is posted rather than done at once, such as following a
  // clicked link, happens in here.
  static void pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  std::string dir;
  Host host;
  CComPtr<IWebBrowser2> browser;
  HWND top = nullptr;
  HWND view = nullptr;
};

std::string printedFolder() {
  std::string folder;
  tomelo::win32::SpecialFolderPath(CSIDL_PERSONAL, &folder);
  return folder;
}

// An empty file does not count, so a print that created its file but wrote nothing is noticed.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

TEST_F(BrowserInView, ViewFollowsTheBrowserAndLinksGoThroughTheHost) {
  tomelo::html::setHtmlViewBrowser(view, browser);
  tomelo::html::Document* first = document();
  ASSERT_TRUE(first);
  // A document has a layout provider while a view shows it and none otherwise, which makes this
  // the test for being on the screen.
  EXPECT_NE(tomelo::html::layoutProvider(*first), nullptr) << "the browser's page is shown";
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, 5, 5);
  // Following the link is put off to the message queue, so the page is not replaced while its own
  // click is still being handled.
  EXPECT_EQ(location(), "a.html") << "the browser moves once the click is over";
  pump();
  EXPECT_EQ(location(), "b.html");
  EXPECT_EQ(host.translated, std::vector<std::string>{"b.html"}) << "a followed link is the user's navigation";
  tomelo::html::Document* second = document();
  ASSERT_TRUE(second);
  EXPECT_NE(tomelo::html::layoutProvider(*second), nullptr) << "the view moved with the browser";

  // Detaching must take the layout away from the page that was shown, and pages loaded later must
  // not get one.
  tomelo::html::setHtmlViewBrowser(view, nullptr);
  EXPECT_EQ(tomelo::html::layoutProvider(*second), nullptr);
  go("a.html");
  EXPECT_EQ(tomelo::html::layoutProvider(*document()), nullptr) << "a view that let go follows no more";
}

TEST_F(BrowserInView, HostSeesRightClicksAndKeysFirst) {
  tomelo::test::MessageLog log;
  // The log keeps only context menu messages, so any entry in it means that the right click was
  // passed on beyond the view.
  log.only({WM_CONTEXTMENU});
  tomelo::html::setHtmlViewBrowser(view, browser);
  struct Case {
    int x, y;
    HRESULT answer;
    const char* menu;
    bool parentAsked;
  } cases[] = {
      {5, 5, S_OK, "5 A", false},          // on the link
      {10, 50, S_OK, "1 IMG", false},      // on the picture
      {150, 60, S_FALSE, "0 BODY", true},  // declined: the window's own handling
  };
  for (const Case& c : cases) {
    host.menus.clear();
    log.clear();
    host.menuAnswer = c.answer;
    click(WM_RBUTTONDOWN, WM_RBUTTONUP, c.x, c.y);
    EXPECT_EQ(host.menus, std::vector<std::string>{c.menu}) << c.menu;
    EXPECT_EQ(!log.messages().empty(), c.parentAsked) << c.menu;
  }

  tomelo::html::HtmlLayout* page = tomelo::html::htmlViewLayout(view);
  // The host takes Page Down. The blank sent after it would scroll the page by itself, but it
  // counts as the character of the taken key and is dropped with it. Down is not taken and scrolls
  // 20 pixels.
  host.takenKey = VK_NEXT;
  SendMessage(view, WM_KEYDOWN, VK_NEXT, 0);
  SendMessage(view, WM_CHAR, ' ', 0);
  EXPECT_EQ(page->scrollTop(), 0) << "the host took the key";
  SendMessage(view, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(page->scrollTop(), 20);
  EXPECT_EQ(host.keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN})) << "the character of a taken key is not offered";
}

TEST_F(BrowserInView, PrintCommandPrintsTheShownPage) {
  // The browser has a page but no view yet, so the print command must be reported as disabled and
  // also refuse to run.
  OLECMDF status = OLECMDF(0);
  ASSERT_EQ(browser->QueryStatusWB(OLECMDID_PRINT, &status), S_OK);
  EXPECT_FALSE(status & OLECMDF_ENABLED) << "nothing shown, nothing to print";
  EXPECT_EQ(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr), OLECMDERR_E_DISABLED);

  tomelo::html::setHtmlViewBrowser(view, browser);
  ASSERT_EQ(browser->QueryStatusWB(OLECMDID_PRINT, &status), S_OK);
  EXPECT_TRUE(status & OLECMDF_ENABLED);
  std::string folder = printedFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr), S_OK);
  // The title is "First: A/B": the colon and the slash each become an underscore, which gives
  // "First_ A_B".
  EXPECT_TRUE(exists(folder + "/First_ A_B.pdf")) << "named after the title, without the characters files may not have";
  EXPECT_EQ(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr), S_OK);
  EXPECT_TRUE(exists(folder + "/First_ A_B (2).pdf")) << "an earlier print is kept";
  // The driver plays the user and presses Cancel as soon as the dialog is there. It is removed
  // below so that the next prompt goes through without anybody to answer it.
  tomelo::gui::SetDialogDriver([](HWND dialog) { ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr), OLECMDERR_E_CANCELED)
      << "the print dialog cancelled";
  EXPECT_FALSE(exists(folder + "/First_ A_B (3).pdf"));
  tomelo::gui::SetDialogDriver(nullptr);
  EXPECT_EQ(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr), S_OK)
      << "a run without a user prints to the file the dialog proposes";
  EXPECT_TRUE(exists(folder + "/First_ A_B (3).pdf"));
  RECT client;
  GetClientRect(view, &client);
  // Printing lays the page out for paper, and this makes sure that the width on the screen is the
  // client area's again.
  EXPECT_EQ(tomelo::html::htmlViewLayout(view)->viewportWidth(), client.right) << "the view keeps its size";
}

TEST_F(BrowserInView, ClicksReachThePageScriptsWhichMayKeepALinkFromActing) {
  // The handler leaves what it saw in an attribute of the body, where the C++ side can read it,
  // and returns false to keep the link from being followed.
  write("c.html",
        "<body style='margin:0'><a id=go href='b.html' onclick=\"document.body.setAttribute('seen', event.type + ' ' +"
        " event.srcElement.id + ' ' + event.clientX + ',' + event.clientY); return false\">to b</a></body>");
  showPage("c.html");
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, 5, 6);
  pump();
  EXPECT_EQ(location(), "c.html") << "the handler cancelled the link";
  ASSERT_TRUE(document() && document()->body());
  EXPECT_EQ(document()->body()->attributeOr("seen"), "click go 5,6");
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

namespace {

// Keys as the window core delivers them: a key down, then its character when it has one.
void type(HWND view, const std::vector<UINT>& keys) {
  for (UINT k : keys) {
    // Codes from 0x20 up go out as WM_CHAR alone, and the editing keys as WM_KEYDOWN. VK_PRIOR to
    // VK_DOWN are 0x21 to 0x28 and VK_DELETE is 0x2E, so the characters with those codes, such as
    // '!' and '.', cannot be typed with this helper.
    if (k >= 0x20 && k != VK_DELETE && !(k >= VK_PRIOR && k <= VK_DOWN)) {
      SendMessage(view, WM_CHAR, k, 0);
    } else {
      SendMessage(view, WM_KEYDOWN, k, 0);
      // Backspace and Return have a character as well, which follows the key down as it would from
      // a keyboard.
      if (k == VK_BACK || k == VK_RETURN) SendMessage(view, WM_CHAR, k == VK_BACK ? '\b' : '\r', 0);
    }
  }
}

}  // namespace

TEST_F(BrowserInView, TypingGoesIntoTheFocusedFieldOfTheDocument) {
  tomelo::html::Ref<tomelo::html::Document> doc = tomelo::html::Document::parse(
      "<body style='margin:0'><input id=t value='ab' style='display:block'>"
      "<input id=p type=password maxlength=3 style='display:block'>"
      "<textarea id=a style='display:block'>old</textarea>"
      "<input id=c type=checkbox><input id=r1 type=radio name=g checked><input id=r2 type=radio name=g>"
      "<div style='height:500px'></div></body>");
  tomelo::html::setHtmlViewDocument(view, doc.get());
  // Boxes are in page coordinates, which is why clickOn takes off the scroll position before it
  // clicks.
  auto box = [&](const char* id) {
    tomelo::html::LayoutBox b;
    tomelo::html::layoutProvider(*doc)->boxOf(*doc->elementById(id), b);
    return b;
  };
  auto clickOn = [&](const char* id) {
    tomelo::html::LayoutBox b = box(id);
    int top = tomelo::html::htmlViewLayout(view)->scrollTop();
    click(WM_LBUTTONDOWN, WM_LBUTTONUP, b.left + b.width - 4, b.top - top + b.height / 2);  // right of any text
  };
  auto value = [&](const char* id) { return doc->elementById(id)->attributeOr("value"); };

  clickOn("t");
  // The steps build on each other and on the caret that clickOn left behind "ab". After "abc", two
  // steps left and the e-acute stand behind the a; Backspace takes that letter away again, Delete
  // then removes the b, and Home, Delete, End and Z turn "ac" into "cZ".
  struct Step {
    std::vector<UINT> keys;
    const char* value;
  } steps[] = {
      {{'c'}, "abc"},
      {{VK_LEFT, VK_LEFT, 0xE9}, "a\xC3\xA9" "bc"},  // the caret moves by characters
      {{VK_BACK}, "abc"},
      {{VK_DELETE}, "ac"},
      {{VK_HOME, VK_DELETE, VK_END, 'Z'}, "cZ"},
      {{' '}, "cZ "},  // a space is typed, not a page down
  };
  for (const Step& s : steps) {
    type(view, s.keys);
    EXPECT_EQ(value("t"), s.value);
  }
  EXPECT_EQ(tomelo::html::htmlViewLayout(view)->scrollTop(), 0) << "keys of the field do not scroll";

  clickOn("p");
  // Four keys are typed into a field with room for three, and the fourth is dropped.
  type(view, {'1', '2', '3', '4'});
  EXPECT_EQ(value("p"), "123") << "no more than maxlength characters";
  EXPECT_EQ(value("t"), "cZ ") << "the other field kept its value";

  clickOn("a");
  type(view, {'x', VK_RETURN, 'y'});
  // A text area keeps its text in a child node, not in a value attribute. Return arrives as '\r'
  // and is stored as '\n', in the same single node as the old text.
  tomelo::html::Element* area = doc->elementById("a");
  ASSERT_EQ(area->childNodes().size(), 1u);
  EXPECT_EQ(area->childNodes()[0]->data(), "oldx\ny");

  clickOn("c");
  EXPECT_TRUE(doc->elementById("c")->hasAttribute("checked")) << "the state is the document's";
  // Both radio buttons are named g, so checking r2 has to take the attribute away from r1.
  clickOn("r2");
  EXPECT_TRUE(doc->elementById("r2")->hasAttribute("checked"));
  EXPECT_FALSE(doc->elementById("r1")->hasAttribute("checked")) << "one of a group at a time";
  type(view, {'q'});
  EXPECT_EQ(value("t"), "cZ ") << "nothing has the focus after a click elsewhere";
  tomelo::html::setHtmlViewDocument(view, nullptr);
}

TEST_F(BrowserInView, PageScriptsHearTheViewsEvents) {
  // The handlers add words to the data attribute of the log element, so a single string shows the
  // order of events. The keypress handler returns before logging when the code is 120, the letter
  // x.
  write("events.html",
        "<html><body style='margin:0'><div id=log data=''></div>"
        "<script>function L(s) { var l = document.getElementById('log'); l.setAttribute('data', "
        "l.getAttribute('data') + s + ' '); }</script>"
        "<input id=f style='display:block' onfocus=\"L('focus')\" onchange=\"L('change')\" onblur=\"L('blur')\""
        " onkeypress=\"if (event.keyCode == 120) return false; L('press')\">"
        "<div id=d style='height:40px' onmouseover=\"L('over')\" onmousedown=\"L('down ' + event.button)\""
        " onclick=\"L('click')\">x</div></body></html>");
  showPage("events.html");
  tomelo::html::Document* doc = document();
  ASSERT_TRUE(doc);
  auto box = [&](const char* id) {
    tomelo::html::LayoutBox b;
    tomelo::html::layoutProvider(*doc)->boxOf(*doc->elementById(id), b);
    return b;
  };
  tomelo::html::LayoutBox f = box("f"), d = box("d");
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, f.left + 3, f.top + 3);
  SendMessage(view, WM_CHAR, 'a', 0);
  SendMessage(view, WM_CHAR, 'x', 0);
  EXPECT_EQ(doc->elementById("f")->attributeOr("value"), "a") << "a cancelled key press types nothing";
  // The move comes before the click because onmouseover is expected from the movement, ahead of
  // the button.
  SendMessage(view, WM_MOUSEMOVE, 0, MAKELPARAM(d.left + 3, d.top + 3));
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, d.left + 3, d.top + 3);
  // Pressing the button outside the field comes first as "down 1"; the field then loses the focus,
  // with change before blur because its value was edited. The click follows when the button is
  // released. The cancelled x left no "press".
  EXPECT_EQ(doc->elementById("log")->attributeOr("data"), "focus press over down 1 change blur click ");
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, f.left + 3, f.top + 3);
  SendMessage(view, WM_CHAR, 'b', 0);
  // Moving the keyboard focus to the parent window has to do to the field what a click elsewhere
  // does: change for the "b" just typed, then blur.
  SetFocus(top);
  EXPECT_EQ(doc->elementById("log")->attributeOr("data"),
            "focus press over down 1 change blur click focus press change blur ")
      << "the view losing the keys is the field losing them";
}

TEST_F(BrowserInView, ThePicturesOfABrowsersPageAreReadThroughTheBrowser) {
  // The IMG gives no size, so 7 by 5 can only come from the picture file once it has been read.
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 7, 5);
  ASSERT_EQ(cairo_surface_write_to_png(picture, (dir + "/pic.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(picture);
  write("d.html", "<body style='margin:0'><img id=p src=pic.png></body>");
  showPage("d.html");
  // The sizes are asked for after painting and after the queue has been emptied, as the picture's
  // bytes are delivered through the queue.
  UpdateWindow(view);
  pump();
  CComPtr<IDispatch> d;
  browser->get_Document(&d);
  CComPtr<IHTMLElement> p;
  CComQIPtr<IHTMLDocument3>(d.p)->getElementById(CComBSTR(u"p"), &p);
  ASSERT_TRUE(p);
  long width = 0, height = 0;
  p->get_offsetWidth(&width);
  p->get_offsetHeight(&height);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(height, 5);
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

// A picture opened by its address is shown as a page of its own, titled by its file name.
TEST_F(BrowserInView, APictureOpenedByItsAddressIsShownAsAPicture) {
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 9, 6);
  ASSERT_EQ(cairo_surface_write_to_png(picture, (dir + "/shown.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(picture);
  showPage("shown.png");
  UpdateWindow(view);
  pump();
  tomelo::html::Document* doc = document();
  ASSERT_TRUE(doc);
  CComPtr<IDispatch> d;
  browser->get_Document(&d);
  CComBSTR title;
  CComQIPtr<IHTMLDocument2>(d)->get_title(&title);
  EXPECT_EQ(tomelo::com::toUtf8(title.m_str), "shown.png");
  tomelo::html::Element* img = nullptr;
  // The page around the picture is made by the browser and has no id to ask for, so its elements
  // are searched by tag.
  for (tomelo::html::Node* n : doc->allElements())
    if (n->isElement() && static_cast<tomelo::html::Element*>(n)->is("IMG")) img = static_cast<tomelo::html::Element*>(n);
  ASSERT_TRUE(img) << "no picture on the page";
  tomelo::html::LayoutBox box;
  ASSERT_TRUE(tomelo::html::layoutProvider(*doc)->boxOf(*img, box));
  EXPECT_EQ(box.width, 9);
  EXPECT_EQ(box.height, 6);
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

// Linked sheets, the sheets they import and what they name are read with the page and kept with it: the page
// shows their rules, and reads the same once the files are gone.
TEST_F(BrowserInView, LinkedAndImportedSheetsAreAppliedAndWhatTheyNameIsKept) {
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  ASSERT_EQ(cairo_surface_write_to_png(picture, (dir + "/bg.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(picture);
  mkdir((dir + "/css").c_str(), 0700);
  // Addresses in a sheet are relative to the sheet and not to the page: t.css is looked for in the
  // css folder, and its ../bg.png leads back to the folder of the page.
  write("css/s.css", "@import url(\"t.css\");\nbody { color: #123456; margin: 3px }");
  write("css/t.css", "p { background: #00ff00 url(../bg.png) repeat-x; text-align: right }");
  write("sheets.html",
        "<html><head><link rel='StyleSheet' type='text/css' href='css/s.css'></head>"
        "<body><p id=p>x</p><h2 align=center id=h>t</h2>"
        "<table border=0 bgcolor=#ff0000 id=t><tr><td>c</td></tr></table></body></html>");
  showPage("sheets.html");
  UpdateWindow(view);
  pump();
  // The files go away before anything is checked, so each value below has to come from what was
  // kept with the page.
  for (const char* gone : {"/css/s.css", "/css/t.css", "/bg.png"}) std::remove((dir + gone).c_str());
  // The first element of a tag, as the page computed its style.
  auto style = [&](const std::string& tag) {
    for (const auto& s : tomelo::html::htmlViewLayout(view)->computedStyles())
      if (s.tag == tag) return s;
    // A tag that is not on the page gives a default style, so the expectations fail with a value
    // instead of stopping the test.
    return tomelo::html::HtmlLayout::ComputedStyle{};
  };
  tomelo::html::HtmlLayout::ComputedStyle p = style("p");
  // Colours have an opaque alpha in the top byte, so #123456 is read as 0xFF123456.
  EXPECT_EQ(p.color, 0xFF123456u) << "inherited from the linked sheet's body rule";
  EXPECT_EQ(p.background, 0xFF00FF00u) << "from the imported sheet";
  EXPECT_EQ(p.textAlign, "right");
  EXPECT_EQ(style("h2").textAlign, "center") << "a heading's align attribute";
  EXPECT_EQ(style("table").background, 0xFFFF0000u) << "a table's bgcolor attribute";
  std::string kept;
  // bg.png is no longer on disk, so success here means that its bytes were kept. A PNG file has
  // the letters PNG from its second byte on.
  EXPECT_EQ(tomelo::html::LoadPageImage(browser, "file://" + dir + "/bg.png",
                                        [&](const std::string& bytes) { kept = bytes; }),
            S_OK);
  EXPECT_EQ(kept.substr(1, 3), "PNG") << "the sheet's background was read with the page";
  // The page laid out again (a change of its document) still has its sheets.
  tomelo::html::htmlViewLayout(view)->documentChanged();
  // A changed document has its styles worked out anew, and the linked rules must still be there
  // although their files are gone.
  EXPECT_EQ(style("p").color, 0xFF123456u);
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

// Dragging over the text selects it in the document, where the selection object reads it; a find's
// select() is what the page then shows.
TEST_F(BrowserInView, DraggingSelectsTheTextTheSelectionObjectReads) {
  tomelo::html::Ref<tomelo::html::Document> doc = tomelo::html::Document::parse(
      "<body style='margin:0'><div id=a>hello <b id=w>world</b> again</div><input id=f value=x></body>");
  tomelo::html::setHtmlViewDocument(view, doc.get());
  CComPtr<IHTMLDocument2> document;
  ASSERT_EQ(tomelo::html::getDocumentObject(*doc, &document), S_OK);
  // Reads the selection the way a program would, from the document through its selection object to
  // a text range. A missing text counts as empty.
  auto selected = [&] {
    CComPtr<IHTMLSelectionObject> selection;
    document->get_selection(&selection);
    CComPtr<IDispatch> d;
    selection->createRange(&d);
    CComBSTR text;
    CComQIPtr<IHTMLTxtRange>(d)->get_text(&text);
    return text ? tomelo::com::toUtf8(text.m_str) : std::string();
  };
  tomelo::html::LayoutBox w;
  tomelo::html::layoutProvider(*doc)->boxOf(*doc->elementById("w"), w);
  int y = w.top + 2;
  // The press sets the fixed end of the selection at the line's start. Moves with the button held
  // then carry the other end, which goes to the letter boundary nearest the mouse: behind the d
  // first, and back before the w afterwards.
  SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, y));
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(w.left + w.width - 1, y));
  EXPECT_EQ(selected(), "hello world");
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(w.left + 1, y));
  SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(w.left + 1, y));
  EXPECT_EQ(selected(), "hello ");
  SendMessage(view, WM_MOUSEMOVE, 0, MAKELPARAM(190, y));
  EXPECT_EQ(selected(), "hello ") << "moving without the button selects nothing";
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, 190, y);
  EXPECT_EQ(selected(), "") << "a click lets the selection go";
  // A double click selects the word under it, also at the word's last letter.
  for (int x : {w.left + 2, w.left + w.width - 2}) {
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    SendMessage(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(selected(), "world") << x;
  }
  tomelo::html::setHtmlViewDocument(view, nullptr);
}

// A frameset page: each frame shows its window's document in a view of its own over its cell, an IFRAME
// inside its border; a link in a frame opens in that frame.
TEST_F(BrowserInView, FramesShowTheirDocumentsAndTheirLinksStayInThem) {
  // The view is 200 pixels wide: 50% gives the left frame 100, and the star gives the main one the
  // rest.
  write("top.html", "<html><frameset cols='50%,*'><frame name=left src=left.html><frame name=main src=main.html>"
                    "</frameset></html>");
  write("left.html", "<html><body style='margin:0'><a href='b.html'>to b</a></body></html>");
  // The IFRAME starts 10 pixels down and has a 2 pixel border, so its view is expected at 2,12
  // inside the main frame, with the size its style names.
  write("main.html", "<html><body style='margin:0'><div style='height:10px'></div>"
                     "<iframe src=inner.html style='width:50px;height:30px'></iframe></body></html>");
  write("inner.html", "<html><body>inner</body></html>");
  showPage("top.html");
  // Gives a window's place within another window as "left,top widthxheight", which makes one
  // string to compare.
  auto rectOf = [](HWND child, HWND in) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&r), 2);
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
  };
  // The frames' views are children of the view in the order of the FRAME tags, and an IFRAME's
  // view is a child of its own frame's view.
  HWND left = GetWindow(view, GW_CHILD);
  ASSERT_TRUE(left);
  HWND main = GetWindow(left, GW_HWNDNEXT);
  ASSERT_TRUE(main);
  EXPECT_EQ(rectOf(left, view), "0,0 100x100");
  EXPECT_EQ(rectOf(main, view), "100,0 100x100");
  HWND inner = GetWindow(main, GW_CHILD);
  ASSERT_TRUE(inner);
  EXPECT_EQ(rectOf(inner, main), "2,12 50x30") << "inside the IFRAME's border";
  // Gives null for a browser that no window shows, which the end of the test uses to see that
  // frames let go as well.
  auto windowOf = [](IUnknown* b) {
    HWND w = nullptr;
    CComQIPtr<IOleWindow> ole(b);
    return ole && ole->GetWindow(&w) == S_OK ? w : nullptr;
  };
  EXPECT_EQ(windowOf(browser), view) << "each browser answers the window that shows its page";
  CComPtr<IWebBrowser2> leftBrowser, mainBrowser, innerBrowser;
  ASSERT_EQ(tomelo::html::GetFrameBrowser(browser, 0, &leftBrowser), S_OK);
  ASSERT_EQ(tomelo::html::GetFrameBrowser(browser, 1, &mainBrowser), S_OK);
  ASSERT_EQ(tomelo::html::GetFrameBrowser(mainBrowser, 0, &innerBrowser), S_OK);
  CComPtr<IWebBrowser2> none;
  EXPECT_EQ(tomelo::html::GetFrameBrowser(browser, 2, &none), E_INVALIDARG);
  EXPECT_EQ(windowOf(leftBrowser), left);
  EXPECT_EQ(windowOf(mainBrowser), main);
  EXPECT_EQ(windowOf(innerBrowser), inner);
  tomelo::html::HtmlLayout* innerPage = tomelo::html::htmlViewLayout(inner);
  ASSERT_TRUE(innerPage);
  EXPECT_EQ(innerPage->title(), "") << "shown: " << innerPage->dumpBoxes();
  EXPECT_NE(innerPage->dumpBoxes().find("BODY"), std::string::npos) << "the IFRAME's document is shown";

  // Sent to the frame's own view, since click() would go to the outer one.
  SendMessage(left, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  SendMessage(left, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(location(), "top.html") << "the frame moved, not the page";
  EXPECT_EQ(host.translated, std::vector<std::string>{"b.html"});
  // The child is looked up again instead of reusing left, so the test does not depend on the
  // navigation keeping the same window.
  HWND leftNow = GetWindow(view, GW_CHILD);
  ASSERT_TRUE(leftNow);
  EXPECT_EQ(tomelo::html::htmlViewLayout(leftNow)->title(), "Second") << "the left frame shows b.html";
  tomelo::html::setHtmlViewBrowser(view, nullptr);
  EXPECT_EQ(GetWindow(view, GW_CHILD), nullptr) << "no page, no frames";
  EXPECT_EQ(windowOf(browser), nullptr);
  EXPECT_EQ(windowOf(mainBrowser), nullptr);
}

// The output of a command.
std::string outputOf(const std::string& command) {
  std::string text;
  if (FILE* out = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    ::pclose(out);
  }
  return text;
}

// A printed page draws each frame's document in the frame's box, frames inside frames too, with the pictures
// of each, though the page prints before their reads were dispatched; the frame views keep their places and
// sizes on the screen.
TEST_F(BrowserInView, PrintingDrawsTheDocumentsOfFramesInTheirBoxes) {
  // The two pictures have sizes that nothing else on the page has, so they can be recognised later
  // in the list of the PDF's pictures.
  for (auto [name, width, height] : {std::tuple{"outer.png", 13, 7}, {"deep.png", 17, 11}}) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    ASSERT_EQ(cairo_surface_write_to_png(picture, (dir + "/" + name).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(picture);
  }
  write("framed.html", "<html><head><title>Framed page</title></head><body>Outer words <img src=outer.png>"
                       "<div><iframe src=middle.html style='width:400px;height:200px'></iframe></div>After frame</body></html>");
  write("middle.html", "<html><body>Middle words<div><iframe src=deep.html style='width:300px;height:60px'></iframe>"
                       "</div></body></html>");
  write("deep.html", "<html><body>Innermost words <img src=deep.png></body></html>");
  showPage("framed.html");
  // The queue is deliberately not emptied before printing. The picture reads are still waiting,
  // and the print has to get the pictures itself.
  HWND middle = GetWindow(view, GW_CHILD);
  ASSERT_TRUE(middle);
  HWND deep = GetWindow(middle, GW_CHILD);
  ASSERT_TRUE(deep);
  RECT before, beforeDeep;
  GetWindowRect(middle, &before);
  GetWindowRect(deep, &beforeDeep);
  const std::string file = printedFolder() + "/Framed page.pdf";
  // A print keeps earlier files and picks a numbered name beside them, so one left over would be
  // read here in place of the new print.
  std::remove(file.c_str());
  ASSERT_EQ(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr), S_OK);
  // The name has a blank and needs the quotes. This and the picture list below rely on the
  // pdftotext and pdfimages tools being installed.
  const std::string text = outputOf("pdftotext -layout '" + file + "' -");
  const size_t outer = text.find("Outer words"), inside = text.find("Middle words"), innermost = text.find("Innermost words"),
               after = text.find("After frame");
  ASSERT_NE(outer, std::string::npos) << text;
  ASSERT_NE(inside, std::string::npos) << "the frame's document is printed: " << text;
  ASSERT_NE(innermost, std::string::npos) << "and the frame's frame: " << text;
  // The text tool follows the layout of the page, so the order of the words shows that each
  // document lies inside its frame's box.
  EXPECT_LT(outer, inside);
  EXPECT_LT(inside, innermost);
  EXPECT_LT(innermost, after) << "the frames lie in their boxes, above what follows them";
  const std::string pictures = outputOf("pdfimages -list '" + file + "'");
  // The list has width and height in neighbouring columns, so " 13 +7 " finds the outer picture
  // and " 17 +11 " the innermost.
  EXPECT_TRUE(std::regex_search(pictures, std::regex(" 13 +7 ")) && std::regex_search(pictures, std::regex(" 17 +11 ")))
      << "the page's picture and the frame's: " << pictures;
  RECT now, nowDeep;
  GetWindowRect(middle, &now);
  GetWindowRect(deep, &nowDeep);
  EXPECT_TRUE(EqualRect(&before, &now) && EqualRect(&beforeDeep, &nowDeep)) << "the frame views keep their places";
  EXPECT_EQ(tomelo::html::htmlViewLayout(deep)->viewportWidth(), nowDeep.right - nowDeep.left) << "and their sizes";
  std::remove(file.c_str());
}

// A one-line SELECT drops its options down under it; the one chosen is the document's.
TEST_F(BrowserInView, SelectsDropTheirOptionsDownAndTheChoiceIsTheDocuments) {
  tomelo::html::Ref<tomelo::html::Document> doc = tomelo::html::Document::parse(
      "<body style='margin:0'><select id=s style='display:block'><option selected>one</option>"
      "<optgroup label=g><option>two</option><option disabled>three</option></optgroup><option>four</option>"
      "</select><select id=off disabled style='display:block'><option>x</option></select></body>");
  tomelo::html::setHtmlViewDocument(view, doc.get());
  std::vector<std::string> shown;
  // What the chooser picks: the position of an option counted from 1, or 0 when the list is closed
  // without a choice.
  UINT answer = 0;
  // Called in place of showing the menu. It writes down the items with "*" for a checked one and
  // "-" for a greyed one, then answers for the user.
  tomelo::gui::SetMenuChooser([&](HMENU menu, HWND) {
    std::string items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[32] = {};
      GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      items += std::string(text) + ((GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) ? "*" : "") +
               ((GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_GRAYED) ? "-" : "") + " ";
    }
    shown.push_back(items);
    return answer;
  });
  auto clickOn = [&](const char* id) {
    tomelo::html::LayoutBox b;
    tomelo::html::layoutProvider(*doc)->boxOf(*doc->elementById(id), b);
    click(WM_LBUTTONDOWN, WM_LBUTTONUP, b.left + 3, b.top + b.height / 2);
  };
  // Joins the texts of all selected options, so an old choice that was not cleared would show up
  // as "onefour".
  auto chosen = [&] {
    std::string out;
    for (tomelo::html::Node* n : doc->allElements())
      if (auto* e = n->asElement(); e && e->is("OPTION") && e->hasAttribute("selected")) out += tomelo::html::innerText(*e);
    return out;
  };
  answer = 4;
  clickOn("s");
  // The group's label is not among the items, so "four" is the fourth and is chosen by answer 4.
  EXPECT_EQ(shown, std::vector<std::string>{"one* two three- four "});
  EXPECT_EQ(chosen(), "four");
  answer = 0;
  clickOn("s");
  EXPECT_EQ(chosen(), "four") << "nothing chosen, nothing changes";
  shown.clear();
  clickOn("off");
  EXPECT_TRUE(shown.empty()) << "a disabled list does not drop down";
  // The chooser refers to locals of this test and must be gone before they are.
  tomelo::gui::SetMenuChooser(nullptr);
  tomelo::html::setHtmlViewDocument(view, nullptr);
}

// The document's command target runs the browser's commands: a text-size step smaller shows in the view.
TEST_F(BrowserInView, ZoomOfTheDocumentsCommandTargetShowsInTheView) {
  tomelo::html::setHtmlViewBrowser(view, browser);
  CComPtr<IDispatch> d;
  browser->get_Document(&d);
  CComQIPtr<IOleCommandTarget> target(d.p);
  ASSERT_TRUE(target);
  OLECMD command{OLECMDID_ZOOM, 0};
  ASSERT_EQ(target->QueryStatus(nullptr, 1, &command, nullptr), S_OK);
  EXPECT_TRUE(command.cmdf & OLECMDF_ENABLED);
  CComVariant level;
  // Without an input value the zoom command just reports the current step. With one, as below, it
  // sets it.
  ASSERT_EQ(target->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &level), S_OK);
  EXPECT_EQ(level.lVal, 2);
  tomelo::html::HtmlLayout* page = tomelo::html::htmlViewLayout(view);
  long before = 0;
  CComPtr<IHTMLElement> link;
  CComQIPtr<IHTMLDocument3>(d.p)->getElementById(CComBSTR(u"go"), &link);
  ASSERT_TRUE(link);
  link->get_offsetWidth(&before);
  CComVariant smaller(1L);
  ASSERT_EQ(target->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &smaller, nullptr), S_OK);
  EXPECT_EQ(page->zoom(), 1);
  long after = 0;
  link->get_offsetWidth(&after);
  EXPECT_LT(after, before) << "the link's text is smaller";
  // Some group the target does not know. The command number alone must not be enough to run the
  // command.
  GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(target->Exec(&other, OLECMDID_ZOOM, 0, nullptr, nullptr), OLECMDERR_E_UNKNOWNGROUP);

  ASSERT_EQ(go("b.html"), S_OK);
  // The same layout object is asked after the navigation, since the text size belongs to the
  // browser and not to the page that was left.
  EXPECT_EQ(page->zoom(), 1) << "the browser's text size stays for the next page";
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

// The mouse leaving the view leaves the element it was over, for the page's scripts too.
TEST_F(BrowserInView, TheMouseLeavingTheViewLeavesTheElement) {
  write("hover.html", "<html><body style='margin:0'><div id=d style='height:50px' "
                      "onmouseover=\"this.setAttribute('seen', this.getAttribute('seen') + 'over ')\" "
                      "onmouseout=\"this.setAttribute('seen', this.getAttribute('seen') + 'out ')\" seen=''>x</div>"
                      "</body></html>");
  showPage("hover.html");
  // Lies at x 300, outside the 200 pixel wide top window, so the mouse has another window to move
  // onto.
  HWND elsewhere = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "elsewhere", WS_POPUP | WS_VISIBLE, 300, 0,
                                  50, 50, nullptr, nullptr, nullptr, nullptr);
  // These are screen positions. The top window sits at 0,0, so (10,10) is over the DIV and
  // (310,10) over the other window.
  tomelo::gui::injectMouseMove({10, 10});
  pump();
  tomelo::gui::injectMouseMove({310, 10});
  pump();
  EXPECT_EQ(document()->elementById("d")->attributeOr("seen"), "over out ");
  DestroyWindow(elsewhere);
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

// A script's focus() gives the field the keys the user types; the field hears focus once, and blur when a
// click goes elsewhere.
TEST_F(BrowserInView, FocusFromScriptMovesTheTyping) {
  write("focus.html",
        "<html><body style='margin:0'><div id=d style='height:30px' onclick=\"document.getElementById('ed').focus()\">"
        "x</div><textarea id=ed seen='' onfocus=\"this.setAttribute('seen', this.getAttribute('seen') + 'focus ')\""
        " onblur=\"this.setAttribute('seen', this.getAttribute('seen') + 'blur ')\"></textarea></body></html>");
  showPage("focus.html");
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, 5, 5);
  // The focus is set while the click on the DIV is being handled. The rest of the click must not
  // take it away again, or this letter would be lost.
  SendMessage(view, WM_CHAR, 'k', 0);
  tomelo::html::Element* ed = document()->elementById("ed");
  // The area starts empty, and typing has to create its text node.
  ASSERT_EQ(ed->childNodes().size(), 1u);
  EXPECT_EQ(ed->childNodes()[0]->data(), "k");
  click(WM_LBUTTONDOWN, WM_LBUTTONUP, 150, 90);
  EXPECT_EQ(ed->attributeOr("seen"), "focus blur ");
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

// A click in a text field puts the caret at the character boundary nearest to it.
TEST_F(BrowserInView, ClickPlacesTheCaretInTheField) {
  tomelo::html::Ref<tomelo::html::Document> doc =
      tomelo::html::Document::parse("<body style='margin:0'><input id=t value='abcdef' style='display:block'></body>");
  tomelo::html::setHtmlViewDocument(view, doc.get());
  tomelo::html::HtmlLayout* page = tomelo::html::htmlViewLayout(view);
  tomelo::html::NodeKey key = page->nodeById("t");
  int text = page->contentLeft(key) + 2;
  // The cases run on one field, so each value has the underscores of the cases before it. That is
  // why the second place is measured with "_abc": one pixel behind that text, the nearest boundary
  // is the one after the c.
  struct Case {
    int x;
    const char* after;  // the value after typing "_" there
  } cases[] = {
      {text + 1, "_abcdef"},
      {text + page->textWidthIn(key, "_abc") + 1, "_abc_def"},
      {140, "_abc_def_"},  // past the text: its end
  };
  for (const Case& c : cases) {
    click(WM_LBUTTONDOWN, WM_LBUTTONUP, c.x, 10);
    SendMessage(view, WM_CHAR, '_', 0);
    EXPECT_EQ(doc->elementById("t")->attributeOr("value"), c.after) << c.x;
  }
  tomelo::html::setHtmlViewDocument(view, nullptr);
}

// A submit button sends its form where the form says (GET: in the query), as the user's navigation; a
// submit handler that returns false keeps the page; Enter in a field sends the form too.
TEST_F(BrowserInView, SubmitButtonsSendTheirForms) {
  // The first form has a query in its action and a handler that says no when q is "no". The second
  // is a POST form with a single field and no button.
  write("form.html",
        "<html><body style='margin:0'><form action='b.html?old=1' onsubmit=\"return document.all.q.value != 'no'\">"
        "<input id=q name=q value='x y' style='display:block'><input id=go type=submit name=go value=Send>"
        "</form><form method=post action=b.html><input id=p name=p value=1 style='display:block'></form></body></html>");
  showPage("form.html");
  tomelo::html::Document* doc = document();
  // Takes doc by reference, so it still finds the right boxes after doc is set to the newly loaded
  // page. The point is near the right edge, clear of the field's text.
  auto centre = [&](const char* id) {
    tomelo::html::LayoutBox b;
    tomelo::html::layoutProvider(*doc)->boxOf(*doc->elementById(id), b);
    return MAKELPARAM(b.left + b.width - 4, b.top + b.height / 2);
  };
  LPARAM go = centre("go");
  doc->elementById("q")->setAttribute("value", "no");
  SendMessage(view, WM_LBUTTONDOWN, 0, go);
  SendMessage(view, WM_LBUTTONUP, 0, go);
  pump();
  EXPECT_EQ(location(), "form.html") << "the handler kept the form";
  doc->elementById("q")->setAttribute("value", "x y");
  SendMessage(view, WM_LBUTTONDOWN, 0, go);
  SendMessage(view, WM_LBUTTONUP, 0, go);
  pump();
  // The old=1 of the action is gone, the blank in the value is sent as a plus, and the button that
  // was pressed adds its own name and value.
  EXPECT_EQ(location(), "b.html?q=x+y&go=Send") << "the fields replace the action's query";
  EXPECT_EQ(host.translated.back(), "b.html?q=x+y&go=Send");

  // What BeforeNavigate2 carries of the POST: the body's bytes and the headers.
  struct Sink : tomelo::com::WithoutTypeInfo<IDispatch> {
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      *ppv = (riid == IID_IUnknown || riid == IID_IDispatch) ? this : nullptr;
      return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
      if (id != DISPID_BEFORENAVIGATE2) return S_OK;
      // Arguments of an Invoke call are stored in reverse, so parameter n is at cArgs - 1 - n.
      // BeforeNavigate2 has the post data as parameter 4 and the headers as 5, counted from 0,
      // both as references to a VARIANT.
      VARIANT* post = p->rgvarg[p->cArgs - 1 - 4].pvarVal;
      VARIANT* headers = p->rgvarg[p->cArgs - 1 - 5].pvarVal;
      // Cleared at each navigation, so one without post data does not leave the bytes of an
      // earlier one behind.
      body.clear();
      if (post->vt == (VT_ARRAY | VT_UI1)) {
        void* data = nullptr;
        SafeArrayAccessData(post->parray, &data);
        // The upper bound is the last index, so the length is one more. Starting at -1 makes the
        // length zero if the bound cannot be read.
        LONG hi = -1;
        SafeArrayGetUBound(post->parray, 1, &hi);
        body.assign(static_cast<const char*>(data), size_t(hi + 1));
        SafeArrayUnaccessData(post->parray);
      }
      header = headers->vt == VT_BSTR && headers->bstrVal ? tomelo::com::toUtf8(headers->bstrVal) : "";
      return S_OK;
    }
    std::string body, header;
  } sink;
  CComQIPtr<IConnectionPointContainer> container(browser.p);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
  DWORD cookie = 0;
  // The sink is a local object that ignores reference counts, so it has to be disconnected before
  // the test returns.
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  showPage("form.html");
  doc = document();
  LPARAM p = centre("p");
  SendMessage(view, WM_LBUTTONDOWN, 0, p);
  SendMessage(view, WM_LBUTTONUP, 0, p);
  // Return in the field sends the form although it has no submit button.
  SendMessage(view, WM_CHAR, '\r', 0);
  pump();
  EXPECT_EQ(location(), "b.html") << "POST sends the fields in the body";
  EXPECT_EQ(sink.body, "p=1");
  EXPECT_EQ(sink.header, "Content-Type: application/x-www-form-urlencoded\r\n");
  point->Unadvise(cookie);
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

namespace {

// One format in a global block, as a drag's source offers it.
class OneFormat : public IDataObject {
 public:
  // Copies the bytes as they are. A format that needs a terminating zero has to have it among
  // them.
  OneFormat(CLIPFORMAT format, std::string bytes) : format_(format), bytes_(std::move(bytes)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDataObject) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    // Each call makes a new block. With no pUnkForRelease the receiver owns it and frees it with
    // the medium.
    medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    memcpy(GlobalLock(medium->hGlobal), bytes_.data(), bytes_.size());
    GlobalUnlock(medium->hGlobal);
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* format) override {
    // tymed is a set of flags, so a caller that also accepts other media is still served.
    return format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  CLIPFORMAT format_;
  std::string bytes_;
};

// The view registers the target its browser's host gives back for the view's own, else the view's own, which
// copies dropped text into the field under the point and refuses the rest; RegisterAsDropTarget off revokes it.
TEST_F(BrowserInView, TheViewTakesDropsThroughItsHostsTargetElseItsOwn) {
  write("drop.html",
        "<body style='margin:0'><input id=t value='ab' style='display:block;width:150px'>"
        "<input id=full maxlength=2 value='ab' style='display:block'><p id=w style='margin:0'>words</p>"
        "<textarea id=a rows=1 style='display:block'>x</textarea></body>");
  CComPtr<IDropTarget> hosts;
  // Made for the top window, so it cannot be mistaken for the view's own target in the comparisons
  // below.
  ASSERT_EQ(tomelo::html::CreateHtmlViewDropTarget(top, &hosts), S_OK);  // any other target will do
  host.dropAnswer = hosts;
  showPage("drop.html");
  EXPECT_EQ(tomelo::ole::dropTargetOf(view, nullptr), hosts.p);
  EXPECT_TRUE(host.offered);
  EXPECT_EQ(browser->put_RegisterAsDropTarget(VARIANT_FALSE), S_OK);
  EXPECT_EQ(tomelo::ole::dropTargetOf(view, nullptr), nullptr);
  // Changed while the view is not registered. Registering again asks the host anew, and this time
  // the view's own target is left in place.
  host.dropAnswer = nullptr;
  EXPECT_EQ(browser->put_RegisterAsDropTarget(VARIANT_TRUE), S_OK);
  IDropTarget* own = tomelo::ole::dropTargetOf(view, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, hosts.p);

  tomelo::html::Document* doc = document();
  ASSERT_NE(doc, nullptr);
  // Drop targets are given screen positions, so the point is converted from the view's client
  // area.
  auto pointOn = [&](const char* id) {
    tomelo::html::LayoutBox b;
    tomelo::html::layoutProvider(*doc)->boxOf(*doc->elementById(id), b);
    POINT at{b.left + b.width - 4, b.top + b.height / 2};  // right of any text
    ClientToScreen(view, &at);
    return POINTL{at.x, at.y};
  };
  auto shown = [&] {
    const tomelo::html::Element* area = doc->elementById("a");
    return doc->elementById("t")->attributeOr("value") + "|" +
           (area->childNodes().empty() ? std::string() : area->childNodes()[0]->data());
  };
  const CLIPFORMAT url = CLIPFORMAT(RegisterClipboardFormat("UniformResourceLocator"));
  // The cases share the page, so each expected text includes the drops before it. The effect is
  // what entering and moving report; dropEffect is the same unless given, as for the full field,
  // which promises a copy and then has no room for it.
  struct Case {
    const char* what;
    CLIPFORMAT format;
    // The length is given because the bytes may contain a zero. Of "c\r\nd\0tail" the part up to
    // the zero counts, and a one-line field drops the break, so "ab" becomes "abcd". The wide text
    // has no zero at the end, so there the block's size is the limit.
    std::string bytes;
    const char* on;
    DWORD effect;
    const char* after;
    DWORD dropEffect = effect;
  } cases[] = {
      {"text onto the words", CF_TEXT, std::string("c", 2), "w", DROPEFFECT_NONE, "ab|x"},
      {"an address alone onto a field", url, std::string("http://a.b/", 12), "t", DROPEFFECT_NONE, "ab|x"},
      {"text onto a one-line field, read to its end", CF_TEXT, std::string("c\r\nd\0tail", 9), "t", DROPEFFECT_COPY,
       "abcd|x"},
      {"wide text onto the text area", CF_UNICODETEXT,
       std::string(reinterpret_cast<const char*>(u"1\r\n\u00e9"), 4 * sizeof(char16_t)), "a", DROPEFFECT_COPY,
       "abcd|x1\n\xC3\xA9"},
      {"text onto a full field takes nothing", CF_TEXT, std::string("z", 2), "full", DROPEFFECT_COPY, "abcd|x1\n\xC3\xA9",
       DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    OneFormat data(c.format, c.bytes);
    // On the way in this names the effects the source allows, and on the way out the one the
    // target picked. Each call gets a copy of its own for that reason.
    DWORD entered = DROPEFFECT_COPY | DROPEFFECT_MOVE, over = entered, dropped = entered;
    const POINTL at = pointOn(c.on);
    EXPECT_EQ(own->DragEnter(&data, 0, at, &entered), S_OK) << c.what;
    own->DragOver(0, at, &over);
    own->Drop(&data, 0, at, &dropped);
    EXPECT_EQ(entered, c.effect) << c.what;
    EXPECT_EQ(over, c.effect) << c.what;
    EXPECT_EQ(dropped, c.dropEffect) << c.what;
    EXPECT_EQ(shown(), c.after) << c.what;
  }
  EXPECT_EQ(doc->elementById("full")->attributeOr("value"), "ab");
  tomelo::html::setHtmlViewBrowser(view, nullptr);
  EXPECT_EQ(tomelo::ole::dropTargetOf(view, nullptr), nullptr) << "the view lets go of its browser's target";
}


// The window under the point tells which page a drop is for: a frame's field takes text dropped on it.
TEST_F(BrowserInView, TextDroppedOnAFramesFieldGoesIntoThatFrame) {
  write("framed.html", "<html><frameset cols='50%,*'><frame src=words.html><frame src=form.html></frameset></html>");
  write("words.html", "<html><body>words</body></html>");
  write("form.html", "<html><body style='margin:0'><input id=f value='ab' style='display:block'></body></html>");
  showPage("framed.html");
  IDropTarget* own = tomelo::ole::dropTargetOf(view, nullptr);
  ASSERT_NE(own, nullptr);
  // The second child of the view is the second frame's view, the one with the form.
  HWND formView = GetWindow(GetWindow(view, GW_CHILD), GW_HWNDNEXT);
  ASSERT_TRUE(formView);
  CComPtr<IWebBrowser2> formBrowser;
  ASSERT_EQ(tomelo::html::GetFrameBrowser(browser, 1, &formBrowser), S_OK);
  CComPtr<IDispatch> d;
  formBrowser->get_Document(&d);
  tomelo::html::Document* form = d ? tomelo::html::documentOf(d) : nullptr;
  ASSERT_NE(form, nullptr);
  tomelo::html::LayoutBox b;
  ASSERT_TRUE(tomelo::html::layoutProvider(*form)->boxOf(*form->elementById("f"), b));
  POINT at{b.left + 30, b.top + b.height / 2};  // past "ab", inside the frame's half of the page
  // The box is in the coordinates of the frame's page, so the frame's view converts it. The drop
  // itself goes to the outer view's target, which has to find the frame from the screen position.
  ClientToScreen(formView, &at);
  OneFormat data(CF_TEXT, std::string("cd", 3));
  DWORD effect = DROPEFFECT_COPY;
  own->DragEnter(&data, 0, POINTL{at.x, at.y}, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  // The first call wrote its answer into effect, so the allowed effect is set again before the
  // drop.
  effect = DROPEFFECT_COPY;
  own->Drop(&data, 0, POINTL{at.x, at.y}, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(form->elementById("f")->attributeOr("value"), "abcd");
  tomelo::html::setHtmlViewBrowser(view, nullptr);
}

}  // namespace
