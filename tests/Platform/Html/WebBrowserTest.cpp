// The headless browser: the event order of a frameset page, cancelled navigations, frame targets, history,
// and the page scripts each window runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/Script/PageScript.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Net/SecurityManager.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/support/StackDispatch.h"
#include "tests/support/DocHostUIHandlerStub.h"

namespace {

// A null BSTR is a valid empty string and gives "". The length comes from the BSTR itself, not
// from a terminator.
std::string text(BSTR b) { return b ? tomelo::com::toUtf8(std::u16string_view(b, SysStringLen(b))) : ""; }

// The part after the last slash, so that expectations don't depend on the temporary folder.
// Without a slash rfind returns npos, and npos + 1 wraps to 0, which gives the whole string back.
std::string leaf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

// The page a browser object is at, read through its own interface. An object that is no browser
// gives "?", which matches no page name.
std::string urlOf(IDispatch* d) {
  CComQIPtr<IWebBrowser2> b(d);
  if (!b) return "?";
  CComBSTR u;
  b->get_LocationURL(&u);
  return leaf(text(u));
}

// Records the events that matter, as "name page".
class Recorder : public tomelo::test::StackDispatch {
 public:
  // Turns each event into one line of text in the order of arrival, so a test compares a whole
  // sequence at once. Events without a case here are accepted and ignored, which lets the browser
  // raise others without changing the lists.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Automation passes arguments last first, so arg(i) counts from the end to give them in their
    // documented order: with seven arguments, arg(1) is rgvarg[5].
    auto arg = [&](UINT i) -> VARIANT& { return p->rgvarg[p->cArgs - 1 - i]; };
    // The address arrives as a reference to another VARIANT that holds the string, hence the step
    // through pvarVal.
    auto url = [&](UINT i) { return leaf(text(arg(i).pvarVal->bstrVal)); };
    switch (id) {
      case DISPID_BEFORENAVIGATE2: {
        std::string u = url(1);
        events.push_back("before " + u);
        // The answer goes back through the event's by-reference argument. The event is recorded
        // before this, so a cancelled navigation still leaves its "before" line.
        if (u == cancel) *arg(6).pboolVal = VARIANT_TRUE;
        if (!headers.empty() || arg(5).pvarVal->vt == VT_BSTR) headers = text(arg(5).pvarVal->bstrVal);
        break;
      }
      case DISPID_NAVIGATECOMPLETE2:
        // The event names the browser it is about, which for a frame is the frame's own. That
        // browser must already report the new address when the event arrives; otherwise the line
        // gets a suffix and the comparison fails.
        events.push_back("navigated " + url(1) + (urlOf(arg(0).pdispVal) == url(1) ? "" : " (wrong browser)"));
        break;
      case DISPID_DOCUMENTCOMPLETE:
        events.push_back("complete " + url(1));
        break;
      case DISPID_TITLECHANGE:
        events.push_back("title " + text(arg(0).bstrVal));
        break;
      case DISPID_NEWWINDOW2:
        events.push_back("new window");
        if (cancelNewWindow) *arg(1).pboolVal = VARIANT_TRUE;
        if (giveBrowser) {
          // The pointer is handed out through an out parameter, so the receiver gets a reference
          // of its own to release.
          giveBrowser->AddRef();
          *arg(0).ppdispVal = giveBrowser;
        }
        break;
      case DISPID_NAVIGATEERROR:
        events.push_back("error " + url(1));
        break;
      case DISPID_ONQUIT:
        events.push_back("quit");
        break;
      case DISPID_PROGRESSCHANGE:
        // Off unless a test asks for it, because these lines would otherwise appear between those
        // of the other tests' expected lists.
        if (progress) events.push_back("progress " + std::to_string(arg(0).lVal) + "/" + std::to_string(arg(1).lVal));
        break;
    }
    return S_OK;
  }
  std::vector<std::string> events;
  std::string cancel;
  std::string headers;
  bool cancelNewWindow = true;
  IWebBrowser2* giveBrowser = nullptr;  // handed back for a new window
  bool progress = false;                // records ProgressChange too
};

// A small site of real files, loaded through file addresses. top.html has two frames, left and
// main, and left.html holds a further one, so loading it covers two levels of nesting.
struct Site {
  std::string dir;
  Site() {
    const char* tmp = std::getenv("TMPDIR");
    // The folder is the same for each Site and is not emptied, so files one test writes can still
    // be there for the next. A test that needs a page to be missing has to use a name that no test
    // writes.
    dir = std::string(tmp ? tmp : "/tmp") + "/site";
    std::system(("mkdir -p " + dir).c_str());
    write("top.html",
          "<html><head><title>Top</title></head><frameset cols='50%,*'><frame name=left src=left.html>"
          "<frame name=main src=main.html></frameset></html>");
    write("left.html", "<html><body>left <iframe name=inner src=inner.html></iframe></body></html>");
    write("main.html", "<html><body>main</body></html>");
    write("inner.html", "<html><body>inner</body></html>");
    write("other.html", "<html><head><title>Other</title></head><body>other</body></html>");
  }
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before a test navigates to it. An existing file is replaced.
  void write(const char* name, const char* html) { std::ofstream(dir + "/" + name) << html; }
  std::string url(const char* name) const { return "file://" + dir + "/" + name; }
};

struct BrowserFixture : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, 0);
    ASSERT_EQ(tomelo::html::CreateWebBrowser(nullptr, &browser), S_OK);
    CComQIPtr<IConnectionPointContainer> container(browser.p);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
    // Subscribes the recorder to the browser's events. The cookie identifies this subscription and
    // is needed to end it in TearDown.
    ASSERT_EQ(point->Advise(&recorder, &cookie), S_OK);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, so the connection point may not have
    // been found.
    if (point) point->Unadvise(cookie);
  }
  // Navigates to a page of the site and returns what Navigate returns. The frame name is passed
  // only when a target is given; a null pointer instead means the browser itself.
  HRESULT go(const char* page, const char* target = nullptr) {
    CComVariant frame;
    if (target) frame = CComVariant(tomelo::com::toUtf16(target).c_str());
    CComBSTR url(tomelo::com::toUtf16(site.url(page)).c_str());
    return browser->Navigate(url, nullptr, target ? &frame : nullptr, nullptr, nullptr);
  }
  std::string location() {
    CComBSTR u;
    browser->get_LocationURL(&u);
    return leaf(text(u));
  }
  Site site;
  // Members are destroyed in reverse order, so the browser declared below is released before the
  // recorder it reports to.
  Recorder recorder;
  CComPtr<IWebBrowser2> browser;
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
};

}  // namespace

TEST_F(BrowserFixture, FramesetEventsPerFrameWithTheTopLast) {
  ASSERT_EQ(go("top.html"), S_OK);
  // The order is depth first: left.html completes only after the inner frame in it, main.html
  // starts after that, and the top page completes when both frames have. Only the top page reports
  // a title; the frames' pages leave no such line.
  std::vector<std::string> expected = {
      "before top.html",   "navigated top.html", "title Top",           "before left.html",
      "navigated left.html", "before inner.html", "navigated inner.html", "complete inner.html",
      "complete left.html", "before main.html",  "navigated main.html",  "complete main.html",
      "complete top.html"};
  EXPECT_EQ(recorder.events, expected);
  READYSTATE state;
  browser->get_ReadyState(&state);
  EXPECT_EQ(state, READYSTATE_COMPLETE);

  // A frame's browser has the containing document as its parent, and the document's window lists it.
  CComPtr<IDispatch> docD;
  browser->get_Document(&docD);
  CComQIPtr<IHTMLDocument2> doc(docD);
  ASSERT_TRUE(doc);
  CComPtr<IHTMLFramesCollection2> frames;
  doc->get_frames(&frames);
  long count = 0;
  frames->get_length(&count);
  EXPECT_EQ(count, 2);
  // The collection counts from 0, so 1 is the second frame of the frameset, the one named "main".
  CComVariant index(1L), item;
  ASSERT_EQ(frames->item(&index, &item), S_OK);
  CComQIPtr<IHTMLWindow2> mainWindow(item.pdispVal);
  ASSERT_TRUE(mainWindow);
  CComBSTR name;
  mainWindow->get_name(&name);
  EXPECT_EQ(text(name), "main");
  CComPtr<IHTMLWindow2> parentWindow, topWindow;
  mainWindow->get_parent(&parentWindow);
  CComPtr<IHTMLWindow2> docWindow;
  doc->get_parentWindow(&docWindow);
  // IsEqualObject compares the objects' IUnknown identities. Comparing the raw pointers could fail
  // for two interfaces of one object.
  EXPECT_TRUE(parentWindow.IsEqualObject(docWindow));
}

TEST_F(BrowserFixture, CancelTargetsAndHistory) {
  recorder.cancel = "other.html";
  ASSERT_EQ(go("main.html"), S_OK);
  // Cancelling is no error for the caller: Navigate still returns S_OK, and only the unchanged
  // address shows that nothing was loaded.
  ASSERT_EQ(go("other.html"), S_OK);
  EXPECT_EQ(location(), "main.html");  // cancelled: nothing changed
  recorder.cancel.clear();
  ASSERT_EQ(go("top.html"), S_OK);
  recorder.events.clear();
  // A link into the frame "main" reloads only that frame.
  ASSERT_EQ(go("other.html", "main"), S_OK);
  std::vector<std::string> expected = {"before other.html", "navigated other.html", "complete other.html"};
  EXPECT_EQ(recorder.events, expected);
  // The browser's own address stays that of the frameset, since only the page inside a frame was
  // replaced.
  EXPECT_EQ(location(), "top.html");
  // A name no frame bears asks for a new window; the sink refuses it.
  recorder.events.clear();
  ASSERT_EQ(go("other.html", "nowhere"), S_OK);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"new window"});

  // One step back leads from top.html to main.html, so neither the cancelled navigation, the one
  // into a frame nor the refused window left an entry. At either end of the history a further step
  // gives E_FAIL and moves nothing.
  ASSERT_EQ(browser->GoBack(), S_OK);
  EXPECT_EQ(location(), "main.html");
  EXPECT_EQ(browser->GoBack(), E_FAIL);
  ASSERT_EQ(browser->GoForward(), S_OK);
  EXPECT_EQ(location(), "top.html");
  EXPECT_EQ(browser->GoForward(), E_FAIL);
}

TEST_F(BrowserFixture, ProgressStartsAtZeroAndEndsWithThePagesSize) {
  recorder.progress = true;
  ASSERT_EQ(go("main.html"), S_OK);
  // The 30 is the size of main.html in bytes: 6 + 6 for the opening tags, 4 for the word and 7 + 7
  // for the closing tags. The page has no TITLE, so the title event comes with an empty text.
  std::vector<std::string> expected = {"before main.html", "progress 0/0", "progress 30/30", "navigated main.html",
                                       "title ", "complete main.html"};
  EXPECT_EQ(recorder.events, expected);
}

TEST_F(BrowserFixture, FailuresCommandsAndQuit) {
  ASSERT_EQ(go("main.html"), S_OK);
  recorder.events.clear();
  // A page that can't be read is no failure of the call either: Navigate returns S_OK and the
  // error arrives as an event after the "before" one.
  ASSERT_EQ(go("missing.html"), S_OK);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events[1], "error missing.html");
  EXPECT_EQ(location(), "main.html");  // nothing came: the old page stays

  CComVariant in(4L), out;
  // The zoom command takes the level in one variant and reports the level in force through the
  // other. Level 4 is accepted, while 9 is out of range and is refused as an argument.
  EXPECT_EQ(browser->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &in, &out), S_OK);
  EXPECT_EQ(out.lVal, 4);
  CComVariant bad(9L);
  EXPECT_EQ(browser->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &bad, nullptr), E_INVALIDARG);
  EXPECT_EQ(browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr), OLECMDERR_E_DISABLED);
  recorder.events.clear();
  // The quit event is raised within the call, so it is in the list as soon as Quit returns.
  browser->Quit();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"quit"});
}

namespace {

// window.external of the script tests: log(text) adds "script <text>" to a list of events; go(page) has the
// host navigate its browser there at once.
class LogObject : public tomelo::test::StackDispatch {
 public:
  explicit LogObject(std::vector<std::string>& events) : events_(events) {}
  // Scripts look a member up by name before they call it. The ids 1 and 2 given here are the ones
  // Invoke tells apart; another name is reported as unknown, and the script engine sees no such
  // member.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    std::u16string name(names[0]);
    *ids = name == u"log" ? 1 : name == u"go" ? 2 : DISPID_UNKNOWN;
    return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    if ((id != 1 && id != 2) || p->cArgs != 1) return DISP_E_MEMBERNOTFOUND;
    CComVariant v;
    // The argument is converted to text, so a script may log a number or a boolean as well: 7 is
    // logged as "7".
    if (FAILED(VariantChangeType(&v, &p->rgvarg[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    // The host's callback runs inside the script's call, so a navigation it starts begins while
    // the page's handler is still on the stack. Without a callback the call does nothing and
    // succeeds.
    if (id == 2 && go) go(text(v.bstrVal));
    if (id == 1) events_.push_back("script " + text(v.bstrVal));
    return S_OK;
  }
  std::function<void(const std::string&)> go;

 private:
  // A reference to the recorder's own list, not a copy, so script lines and browser events stand
  // in one sequence and their order can be checked.
  std::vector<std::string>& events_;
};

// The ambient properties of a host, as a control's site answers them: the download control, when set.
class Ambient : public tomelo::test::StackDispatch {
 public:
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* r, EXCEPINFO*, UINT*) override {
    // Other ambient properties are reported as absent, which leaves the browser to its own
    // defaults for them.
    if (id != DISPID_AMBIENT_DLCONTROL) return DISP_E_MEMBERNOTFOUND;
    r->vt = VT_I4;
    r->lVal = long(flags);
    return S_OK;
  }
  DWORD flags = 0;
};

// A host that answers window.external and turns the address "alias.html" into another page.
class Host : public tomelo::test::DocHostUIHandlerStub {
 public:
  explicit Host(std::string target) : target_(std::move(target)) {}
  // The address of a member declared further down may be taken here, because it is only stored and
  // not used before the host is built. Tests that need a scriptable object put their own in its
  // place.
  IDispatch* external = &recorder;
  Ambient* ambient = nullptr;  // answers IDispatch when set
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) ? this : nullptr;
    // The ambient properties are answered by a separate object, so asking this host for IDispatch
    // yields a different pointer. It is refused while no ambient is set.
    if (riid == IID_IDispatch && ambient) *ppv = ambient;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The host lives on the stack or as a member of a fixture, so the counts are fixed and Release
  // never deletes it. It has to outlive the browser that holds it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    // Counts how often the browser asks, so a test can tell whether it keeps the object for a page
    // or fetches it at each use.
    ++externalsMade;
    *out = external;
    return S_OK;
  }
  int externalsMade = 0;
  // S_FALSE with a null out pointer means the address stays as it is; S_OK means the replacement
  // in out is to be used. Each call is counted, whether or not it translates, so a test can tell
  // if the host was asked at all.
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR url, LPWSTR* out) override {
    ++translations;
    *out = nullptr;
    std::string u = tomelo::com::toUtf8(url);
    if (leaf(u) != "alias.html") return S_FALSE;
    std::u16string t = tomelo::com::toUtf16(target_);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((t.size() + 1) * sizeof(OLECHAR)));
    std::copy(t.begin(), t.end(), *out);
    (*out)[t.size()] = 0;
    return S_OK;
  }
  int translations = 0;
  Recorder recorder;

 private:
  std::string target_;
};

}  // namespace

// A host that tells the browser of itself, with texts the browser must free.
class InfoHost : public tomelo::test::DocHostUIHandlerStub {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    // The size the caller filled in is noted before the record is touched, 0 standing for a
    // missing record. The number of entries is also the number of times the host was asked.
    sizes.push_back(info ? info->cbSize : 0);
    if (!info) return E_POINTER;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    // Four characters: the three of the text and its terminator, which copy_n takes along from the
    // literal.
    info->pchHostCss = static_cast<OLECHAR*>(CoTaskMemAlloc(4 * sizeof(OLECHAR)));
    std::copy_n(u"a{}", 4, info->pchHostCss);
    return S_OK;
  }
  std::vector<ULONG> sizes;
};

TEST(Browser, AsksItsHostForTheHostsInformationOnceItIsKnown) {
  CoInitializeEx(nullptr, 0);
  InfoHost host;
  {
    CComPtr<IWebBrowser2> browser;
    ASSERT_EQ(tomelo::html::CreateWebBrowser(&host, &browser), S_OK);
    EXPECT_EQ(host.sizes, std::vector<ULONG>{sizeof(DOCHOSTUIINFO)}) << "asked once, with the record's size";
  }
  {
    // A browser without host, later embedded in a site that is one, asks the site.
    CComPtr<IWebBrowser2> browser;
    ASSERT_EQ(tomelo::html::CreateWebBrowser(nullptr, &browser), S_OK);
    // The host is passed as one of its interfaces and the browser queries it for what it needs, so
    // becoming known later counts as much as being given at creation. The second entry in sizes
    // shows that it was asked again.
    ASSERT_EQ(tomelo::html::SetBrowserSite(browser, static_cast<IDocHostUIHandler*>(&host)), S_OK);
    EXPECT_EQ(host.sizes.size(), 2u);
    ASSERT_EQ(tomelo::html::SetBrowserSite(browser, nullptr), S_OK);
    EXPECT_EQ(host.sizes.size(), 2u) << "no host, nothing asked";
  }
  // Both browsers were released at the end of their blocks, as COM objects must be before the
  // thread leaves COM.
  CoUninitialize();
}

TEST(Browser, HostTranslatesOnlyWhatTheUserStartsAndAnswersExternal) {
  CoInitializeEx(nullptr, 0);
  Site site;
  // The page that the host puts in place of "alias.html". No file of that name exists, so arriving
  // anywhere at all proves the translation.
  Host host(site.url("other.html"));
  CComPtr<IWebBrowser2> browser;
  ASSERT_EQ(tomelo::html::CreateWebBrowser(&host, &browser), S_OK);
  CComBSTR alias(tomelo::com::toUtf16(site.url("alias.html")).c_str());
  // Navigating as the user would asks the host for a translation first. The plain Navigate further
  // down does not, so the count stays at 1 and the missing page leaves the old address in place.
  ASSERT_EQ(tomelo::html::NavigateFromUser(browser, alias, nullptr), S_OK);
  EXPECT_EQ(host.translations, 1);
  CComBSTR location;
  browser->get_LocationURL(&location);
  EXPECT_EQ(leaf(text(location)), "other.html");
  // A navigation of the program's own is taken as it is (and here finds nothing).
  ASSERT_EQ(browser->Navigate(alias, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(host.translations, 1);
  // The string is freed and cleared before it is passed again, because the getter overwrites the
  // pointer without freeing what it held.
  location.Empty();
  browser->get_LocationURL(&location);
  EXPECT_EQ(leaf(text(location)), "other.html");

  CComPtr<IDispatch> docD;
  browser->get_Document(&docD);
  CComPtr<IHTMLWindow2> window;
  CComQIPtr<IHTMLDocument2>(docD)->get_parentWindow(&window);
  CComPtr<IDispatch> external;
  ASSERT_EQ(window->get_external(&external), S_OK);
  // window.external hands out the very object the host returned, here the recorder the host offers
  // by default, and not a wrapper around it.
  EXPECT_EQ(external.p, static_cast<IDispatch*>(&host.recorder));
}

namespace {

// A browser whose pages log through window.external into the same list as the browser's events.
struct ScriptFixture : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, 0);
    // The log object replaces the default external before the browser is created, so the first
    // page's scripts find it.
    host.external = &log;
    ASSERT_EQ(tomelo::html::CreateWebBrowser(&host, &browser), S_OK);
    CComQIPtr<IConnectionPointContainer> container(browser.p);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
    ASSERT_EQ(point->Advise(&host.recorder, &cookie), S_OK);
  }
  void TearDown() override { point->Unadvise(cookie); }
  HRESULT go(const char* page) {
    CComBSTR url(tomelo::com::toUtf16(site.url(page)).c_str());
    return browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
  }
  // The document is fetched anew on each call, because a navigation replaces it. window() and
  // byId() go through here and so refer to the page currently shown.
  CComPtr<IHTMLDocument2> document() {
    CComPtr<IDispatch> d;
    browser->get_Document(&d);
    return CComQIPtr<IHTMLDocument2>(d.p);
  }
  CComPtr<IHTMLWindow2> window() {
    CComPtr<IHTMLWindow2> w;
    document()->get_parentWindow(&w);
    return w;
  }
  std::vector<std::string>& events() { return host.recorder.events; }
  // Looks the element up in the current document only, not in its frames. The result is null if no
  // element has the id, so tests check it before use.
  CComPtr<IHTMLElement> byId(const char16_t* id) {
    CComQIPtr<IHTMLDocument3> d3(document().p);
    CComPtr<IHTMLElement> e;
    d3->getElementById(CComBSTR(id), &e);
    return e;
  }
  // A click of the view on element, through the page's window host; false when a handler cancelled it.
  bool click(IHTMLElement* element) {
    tomelo::html::EventInit e;
    e.type = u"click";
    tomelo::html::WindowHost* pageHost = tomelo::html::windowHostOf(document());
    EXPECT_NE(pageHost, nullptr);
    // Without a window host the click counts as not cancelled, and the expectation above has
    // already reported the failure.
    return !pageHost || pageHost->fireEvent(element, e);
  }

  Site site;
  // The host comes before the log, since log binds to the event list inside the host's recorder
  // when it is built.
  Host host{""};
  LogObject log{host.recorder.events};
  CComPtr<IWebBrowser2> browser;
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
};

}  // namespace

TEST_F(ScriptFixture, ScriptsRunInOrderWhileThePageLoadsAndOnloadComesBeforeDocumentComplete) {
  // The page mixes inline scripts, a script file, one in another language, a missing file, a load
  // handler, a click handler on the body and a frame, so that a single load shows how they are
  // ordered.
  site.write("scripts.html",
             "<html><head><title>S</title>"
             "<script>external.log('inline 1'); var shared = 'top';</script>"
             "<script src=lib.js></script>"
             "<script language=VBScript>MsgBox \"no\"</script>"
             "<script src=missing.js></script>"
             "<script type='text/javascript'>external.log('inline 2 ' + fromLib());</script>"
             "<script>window.onload = function () { external.log('onload ' + document.readyState); };</script>"
             "</head><body onclick=\"external.log('click ' + window.event.srcElement.id)\"><div id=d>x</div>"
             "<iframe name=f src=frame.html></iframe></body></html>");
  site.write("lib.js", "function fromLib() { return 'lib'; } external.log('lib');");
  site.write("frame.html",
             "<body onload=\"external.log('frame onload')\"><script>external.log('frame sees ' + typeof shared);"
             "var shared = 'frame';</script></body>");
  ASSERT_EQ(go("scripts.html"), S_OK);
  // lib.js has run before the next inline script calls its function. The VBScript block and the
  // missing file leave no line and stop nothing. The frame sees no "shared" although its parent
  // has set one. The window's load handler runs after the frame is complete and already finds the
  // document complete, but before the browser's own event for the page.
  std::vector<std::string> expected = {
      "before scripts.html", "navigated scripts.html", "title S",
      "script inline 1",     "script lib",             "script inline 2 lib",
      "before frame.html",   "navigated frame.html",   "script frame sees undefined",
      "script frame onload", "complete frame.html",    "script onload complete",
      "complete scripts.html"};
  EXPECT_EQ(events(), expected);

  // Handler attributes are bound: an event of the page runs them with window.event set.
  events().clear();
  CComPtr<IHTMLElement> div = byId(u"d");
  ASSERT_TRUE(div);
  // The click lands on the div and is handled on the body above it, so the handler is reached by
  // bubbling while srcElement still names the div. No handler cancels it, hence true.
  EXPECT_TRUE(click(div));
  EXPECT_EQ(events(), std::vector<std::string>{"script click d"});

  // execScript runs in the window's global, each frame has its own; other languages are refused.
  events().clear();
  CComVariant result;
  EXPECT_EQ(window()->execScript(CComBSTR(u"external.log(shared)"), CComBSTR(u"JScript"), &result), S_OK);
  // Index 0 is the first and only frame of the page.
  CComVariant frameIndex(0L), frame;
  ASSERT_EQ(window()->item(&frameIndex, &frame), S_OK);
  CComQIPtr<IHTMLWindow2> frameWindow(frame.pdispVal);
  ASSERT_TRUE(frameWindow);
  // A null language is accepted as the default one. Both windows have a variable of the same name,
  // so the two logged values show which global each script ran in.
  EXPECT_EQ(frameWindow->execScript(CComBSTR(u"external.log(shared)"), nullptr, &result), S_OK);
  EXPECT_EQ(events(), (std::vector<std::string>{"script top", "script frame"}));
  // The two pages, outer and frame, made one request each, although several scripts and handlers
  // used external in both.
  EXPECT_EQ(host.externalsMade, 2) << "one external object per page";
  EXPECT_EQ(window()->execScript(CComBSTR(u"MsgBox 1"), CComBSTR(u"VBScript"), &result), E_INVALIDARG);
}

TEST_F(ScriptFixture, APageSentElsewhereByItsScriptFinishesLoadingFirst) {
  // Setting location.href only asks for the navigation: the line after it still runs, and the new
  // page starts once the old one has completed. All of it happens within the one Navigate call.
  site.write("moves.html",
             "<body><script>external.log('moving'); location.href = 'main.html'; external.log('still here');"
             "</script></body>");
  ASSERT_EQ(go("moves.html"), S_OK);
  std::vector<std::string> expected = {"before moves.html", "navigated moves.html", "title ",
                                       "script moving",     "script still here",    "complete moves.html",
                                       "before main.html",  "navigated main.html",  "title ",
                                       "complete main.html"};
  EXPECT_EQ(events(), expected);
  CComBSTR location;
  browser->get_LocationURL(&location);
  EXPECT_EQ(leaf(text(location)), "main.html");

  // A page that sends itself to itself forever is stopped after a bounded number of loads.
  site.write("loop.html", "<body onload=\"location.reload()\">again</body>");
  events().clear();
  ASSERT_EQ(go("loop.html"), S_OK);
  long loads = std::count(events().begin(), events().end(), std::string("complete loop.html"));
  // The bounds are deliberately loose: more than one load shows that the page does reload, fewer
  // than 100 that it is stopped. The exact limit is not part of the check.
  EXPECT_GT(loads, 1);
  EXPECT_LT(loads, 100);
}

TEST_F(ScriptFixture, TimersRunFromTheThreadsMessageQueue) {
  // With the manual clock, time moves only through advanceClock, so the timers fall due at exact
  // moments and the test doesn't sleep.
  tomelo::gui::useManualClock(1000);
  // Timer ids count from 1 in the order of the calls: the first timeout is 1, the interval 2 and
  // the second timeout 3, so clearTimeout(3) removes the one of 50 milliseconds. The interval
  // stops itself after its second tick.
  site.write("timers.html",
             "<body><script>setTimeout(function () { external.log('later'); }, 100);"
             "var n = 0; var beat = setInterval(function () { external.log('tick ' + (++n));"
             " if (n == 2) clearInterval(beat); }, 30);"
             "setTimeout(\"external.log('cleared')\", 50); clearTimeout(3);</script></body>");
  ASSERT_EQ(go("timers.html"), S_OK);
  auto pump = [] {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  struct Step {
    DWORD advance;
    std::vector<std::string> logged;
  };
  // Added up from the page's load: nothing at 29, the first tick at 30, the second at 60, nothing
  // at 99 and the timeout at 100. The cleared timer would have shown in the step that reaches 60,
  // and a running interval in the last one.
  const Step steps[] = {{29, {}}, {1, {"script tick 1"}}, {30, {"script tick 2"}}, {39, {}}, {1, {"script later"}},
                        {500, {}}};
  for (const Step& step : steps) {
    events().clear();
    tomelo::gui::advanceClock(step.advance);
    pump();
    EXPECT_EQ(events(), step.logged) << "after " << step.advance;
  }
  // The clock is shared beyond this test, and one left in manual mode would stand still for those
  // that follow.
  tomelo::gui::useRealClock();
}

TEST_F(ScriptFixture, WindowOpenAsksTheHostForANewWindowAndNavigatesTheOneHandedBack) {
  site.write("opener.html",
             "<body><script>var w = window.open('other.html', 'popup', 'width=300');"
             "external.log(w ? w.document.title : 'none');</script></body>");
  // The recorder cancels new windows by default, so window.open returns null to the script, which
  // logs "none".
  ASSERT_EQ(go("opener.html"), S_OK);  // refused
  EXPECT_NE(std::find(events().begin(), events().end(), "new window"), events().end());
  EXPECT_NE(std::find(events().begin(), events().end(), "script none"), events().end());

  CComPtr<IWebBrowser2> popup;
  ASSERT_EQ(tomelo::html::CreateWebBrowser(nullptr, &popup), S_OK);
  host.recorder.cancelNewWindow = false;
  // Only the raw pointer is kept here; the recorder adds a reference when it hands the browser
  // out. It is reset at the end, because popup releases its browser when the test returns.
  host.recorder.giveBrowser = popup;
  events().clear();
  ASSERT_EQ(go("opener.html"), S_OK);
  // The script reads the title straight after window.open, so the popup's page must have been
  // loaded within that call. The popup has no recorder attached, so its own events are not in this
  // list.
  EXPECT_NE(std::find(events().begin(), events().end(), "script Other"), events().end());
  CComBSTR location;
  popup->get_LocationURL(&location);
  EXPECT_EQ(leaf(text(location)), "other.html");
  host.recorder.giveBrowser = nullptr;
}

TEST_F(BrowserFixture, MetaRefreshGoesOnInPlaceOfItsHistoryEntry) {
  site.write("refresh.html", "<head><meta http-equiv=Refresh content=\"0; URL='main.html'\"></head><body>moved</body>");
  ASSERT_EQ(go("other.html"), S_OK);
  recorder.events.clear();
  // A delay of 0 is followed within the same Navigate call, right after the refreshing page has
  // completed, so both pages' events are in the list.
  ASSERT_EQ(go("refresh.html"), S_OK);
  std::vector<std::string> expected = {"before refresh.html", "navigated refresh.html", "title ",
                                       "complete refresh.html", "before main.html", "navigated main.html",
                                       "title ", "complete main.html"};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(location(), "main.html");
  ASSERT_EQ(browser->GoBack(), S_OK);
  EXPECT_EQ(location(), "other.html") << "the refresh page left no entry to bounce back from";

  // A delayed refresh waits for the thread's message queue; leaving the page first cancels it.
  tomelo::gui::useManualClock(5000);
  // Without an address the page reloads itself, here after 2 seconds, and the reloaded page asks
  // for the same again.
  site.write("again.html", "<head><meta http-equiv=refresh content=2></head><body>again</body>");
  auto pump = [] {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  ASSERT_EQ(go("again.html"), S_OK);
  recorder.events.clear();
  // One millisecond short of the 2000, so nothing may happen; the next step completes the delay
  // and causes exactly one reload.
  tomelo::gui::advanceClock(1999);
  pump();
  EXPECT_TRUE(recorder.events.empty());
  tomelo::gui::advanceClock(1);
  pump();
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "complete again.html"), 1);
  ASSERT_EQ(go("main.html"), S_OK);
  recorder.events.clear();
  // Far beyond the 2 seconds the reloaded page had asked for. A refresh still pending from it
  // would now replace main.html and leave events.
  tomelo::gui::advanceClock(5000);
  pump();
  EXPECT_TRUE(recorder.events.empty());
  tomelo::gui::useRealClock();
}

TEST_F(ScriptFixture, AHostNavigatingFromInsideAPageScriptLetsThatScriptFinish) {
  // The navigation runs inside the page's own click handler, since the log object calls this while
  // the script is waiting for it.
  log.go = [this](const std::string& page) {
    CComBSTR url(tomelo::com::toUtf16(site.url(page.c_str())).c_str());
    browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
  };
  site.write("leaving.html",
             "<body><div id=d onclick=\"external.go('other.html'); this.setAttribute('after', 'went on in ' + this.id)\">x</div>"
             "<script>var kept = 'old page';</script></body>");
  ASSERT_EQ(go("leaving.html"), S_OK);
  // This reference keeps the old page's element reachable after the navigation has replaced its
  // document, so that the attribute can still be read below.
  CComPtr<IHTMLElement> div = byId(u"d");
  ASSERT_TRUE(div);
  events().clear();
  click(div);
  EXPECT_NE(std::find(events().begin(), events().end(), "complete other.html"), events().end());
  CComVariant after;
  // The handler sets this attribute after the call that navigates away, and needs "this" for the
  // value. Reading it back shows that the old script and its element were still intact.
  div->getAttribute(CComBSTR(u"after"), 0, &after);
  EXPECT_EQ(after.vt == VT_BSTR ? text(after.bstrVal) : "(none)", "went on in d") << "the old page's handler ran to its end";
  CComBSTR location;
  browser->get_LocationURL(&location);
  EXPECT_EQ(leaf(text(location)), "other.html");
  CComVariant result;
  EXPECT_EQ(window()->execScript(CComBSTR(u"external.log(typeof kept)"), nullptr, &result), S_OK);
  EXPECT_EQ(events().back(), "script undefined") << "the new page has a global of its own";
  log.go = nullptr;
}

TEST_F(ScriptFixture, ThePagesPicturesAreReadWithItAndTheirElementsHearOfThem) {
  // The content is only compared as bytes. It is no complete picture, so the load events here
  // depend on the file being read, not on its being drawn.
  site.write("pic.gif", "GIF89a-picture");
  site.write("late.gif", "GIF89a-late");
  site.write("pictures.html",
             "<body onload=\"external.log('window load')\">"
             "<img id=a src=pic.gif onload=\"external.log('load ' + this.id)\">"
             "<img id=b src='./pic.gif' onload=\"external.log('load ' + this.id)\">"
             "<img id=c src=none.gif onerror=\"external.log('error ' + this.id)\"></body>");
  ASSERT_EQ(go("pictures.html"), S_OK);
  // Two elements name one file in different spellings and each gets its own load event, while the
  // missing file gives an error event. All three come in document order and before the window's
  // load, which in turn precedes the completion of the page.
  std::vector<std::string> expected = {"before pictures.html", "navigated pictures.html", "title ",
                                       "script load a",        "script load b",           "script error c",
                                       "script window load",   "complete pictures.html"};
  EXPECT_EQ(events(), expected);

  // The view gets them from the page; a picture the page did not have is read when asked.
  events().clear();
  std::string shown;
  auto show = [&](const std::string& bytes) { shown = bytes; };
  EXPECT_EQ(tomelo::html::LoadPageImage(browser, site.url("pic.gif"), show), S_OK);
  EXPECT_EQ(shown, "GIF89a-picture");
  // A relative name is taken from the page's address. late.gif is not on the page, so it is read
  // on request, and no element hears of it.
  EXPECT_EQ(tomelo::html::LoadPageImage(browser, "late.gif", show), S_OK);
  EXPECT_EQ(shown, "GIF89a-late");
  EXPECT_EQ(tomelo::html::LoadPageImage(browser, "none.gif", show), INET_E_DOWNLOAD_FAILURE);
  EXPECT_TRUE(events().empty()) << "the page's elements heard of their pictures once";
}

// What the page's style sheets name is read with the page, before anything paints it: the sheets they import,
// the pictures and fonts of their rules, those of its STYLE elements; read once, from the sheet's own folder.
TEST_F(ScriptFixture, WhatThePagesStyleSheetsNameIsReadWithThePage) {
  std::system(("mkdir -p " + site.dir + "/css").c_str());
  // The two sheets import each other, so reading them has to stop at one already seen. The address
  // in the CSS comment, the data address and the fragment "#blur" name no file to fetch, and
  // back.gif is named twice.
  site.write("css/main.css",
             "@import url(\"more.css\");\n/* url(commented.gif) */\n"
             "body { background: #fff url(back.gif) repeat-x; }\n"
             "li { list-style-image: url('dot.gif') } .x { background-image: url(back.gif) }\n"
             "p { background: url(data:image/gif;base64,R0lGODlh) } svg { filter: url(#blur) }");
  site.write("css/more.css",
             "@import 'main.css';\n@font-face { font-family: Face; src: url(face.woff) format('woff') }");
  site.write("css/back.gif", "GIF89a-back");
  site.write("css/dot.gif", "GIF89a-dot");
  site.write("css/face.woff", "wOFF-face");
  site.write("inline.gif", "GIF89a-inline");
  // Names in a sheet are resolved against the sheet, so back.gif means css/back.gif, while
  // inline.gif in the STYLE element is resolved against the page. The rel value is written with a
  // capital to cover matching without regard to case.
  site.write("styled.html",
             "<html><head><link rel='Stylesheet' href='css/main.css'>"
             "<style>h1 { background: url(inline.gif) }</style></head><body><h1>styled</h1></body></html>");
  ASSERT_EQ(go("styled.html"), S_OK);
  // Gone from the disk: what the page has now is what it read while it loaded.
  for (const char* gone : {"css/main.css", "css/more.css", "css/back.gif", "css/dot.gif", "css/face.woff", "inline.gif"})
    std::remove((site.dir + "/" + gone).c_str());
  struct Case {
    const char* name;
    const char* bytes;
  };
  for (const Case& c : {Case{"css/back.gif", "GIF89a-back"}, Case{"css/dot.gif", "GIF89a-dot"},
                        Case{"css/face.woff", "wOFF-face"}, Case{"inline.gif", "GIF89a-inline"}}) {
    std::string shown;
    // The files are gone by now, so S_OK with the right bytes can come only from what was read
    // during the load.
    EXPECT_EQ(tomelo::html::LoadPageImage(browser, site.url(c.name), [&](const std::string& b) { shown = b; }), S_OK)
        << c.name;
    EXPECT_EQ(shown, c.bytes) << c.name;
  }
  std::string sheet;
  // A sheet reached only through an import is kept with the page under its own address as well,
  // with its text still naming the font.
  EXPECT_EQ(tomelo::html::LoadPageStyleSheet(browser, site.url("css/more.css"), &sheet), S_OK);
  EXPECT_NE(sheet.find("face.woff"), std::string::npos);
  EXPECT_EQ(tomelo::html::LoadPageImage(browser, site.url("css/commented.gif"), nullptr), INET_E_DOWNLOAD_FAILURE);
}

TEST_F(ScriptFixture, TheHostsAmbientDownloadControlDecidesOnPicturesAndScripts) {
  site.write("pic.gif", "GIF89a-picture");
  site.write("hidden.html",
             "<body><script>external.log('script ran')</script>"
             "<img src=pic.gif onload=\"external.log('picture')\"></body>");
  Ambient ambient;
  // The host now answers for its ambient properties with a local object, so the pointer is cleared
  // before that object goes out of scope.
  host.ambient = &ambient;
  struct Case {
    DWORD flags;
    std::vector<std::string> logged;
  };
  // With pictures allowed, both the script and the load handler log. Without that flag the script
  // alone does. With scripts forbidden the list is empty even though pictures are allowed, because
  // the picture's load handler is a script too.
  const Case cases[] = {
      {DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS, {"script script ran", "script picture"}},
      {0x40000F00, {"script script ran"}},  // silent, download only, no applets or controls: no pictures
      {DLCTL_DLIMAGES | DLCTL_NO_SCRIPTS, {}},
  };
  for (const Case& c : cases) {
    // The same browser is used for each case, so the new flags must be asked for again with each
    // navigation.
    ambient.flags = c.flags;
    events().clear();
    ASSERT_EQ(go("hidden.html"), S_OK);
    std::vector<std::string> logged;
    // Keeps only the lines that start with "script ", that is, those logged by the page, and drops
    // the browser's navigation events.
    for (const std::string& e : events())
      if (e.rfind("script ", 0) == 0) logged.push_back(e);
    EXPECT_EQ(logged, c.logged) << std::hex << c.flags;
  }
  host.ambient = nullptr;
}

TEST_F(ScriptFixture, ATitleAScriptChangesIsToldAgain) {
  site.write("titled.html",
             "<head><title>Old</title></head><body><div id=d onclick=\"document.title = 'New'\">x</div>"
             "<div id=same onclick=\"document.title = document.title\">y</div></body>");
  ASSERT_EQ(go("titled.html"), S_OK);
  events().clear();
  // The handler assigns the title its own value. The event depends on a change of the text, not on
  // the assignment.
  click(byId(u"same"));
  EXPECT_TRUE(events().empty()) << "an unchanged title is not told";
  click(byId(u"d"));
  EXPECT_EQ(events(), std::vector<std::string>{"title New"});
}

namespace {

// A host that shows a page's messages itself when asked to, and records which document asks for its
// external object.
class ShowingHost : public tomelo::test::DocHostUIHandlerStub, public IDocHostShowUI {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // The class has two interface bases with pointers of their own, so each answer needs the cast
    // to the interface asked for. IUnknown goes through one fixed base, which keeps the object's
    // identity the same.
    if (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) *ppv = static_cast<IDocHostUIHandler*>(this);
    else if (riid == IID_IDocHostShowUI) *ppv = static_cast<IDocHostShowUI*>(this);
    else if (riid == IID_IServiceProvider && manager) *ppv = static_cast<IServiceProvider*>(&services);
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The security manager the host gives as a service: pages named "blocked.html" run no script.
  struct Manager : IInternetSecurityManager {
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      *ppv = riid == IID_IUnknown || riid == IID_IInternetSecurityManager ? this : nullptr;
      return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetSecuritySite(IInternetSecurityMgrSite*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSecuritySite(IInternetSecurityMgrSite**) override { return E_NOTIMPL; }
    STDMETHODIMP MapUrlToZone(LPCWSTR, DWORD*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override { return E_NOTIMPL; }
    // Notes the page it is asked about and answers in two ways that have to agree: the policy
    // written into the buffer, and the return value, S_FALSE for a refusal and S_OK for
    // permission. Only the running of scripts is refused, and only for the one page.
    STDMETHODIMP ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy, DWORD, BYTE*, DWORD, DWORD, DWORD) override {
      const std::string page = leaf(tomelo::com::toUtf8(url));
      asked.push_back(page);
      const bool blocked = action == URLACTION_SCRIPT_RUN && page == "blocked.html";
      *reinterpret_cast<DWORD*>(policy) = blocked ? URLPOLICY_DISALLOW : URLPOLICY_ALLOW;
      return blocked ? S_FALSE : S_OK;
    }
    STDMETHODIMP QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetZoneMapping(DWORD, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetZoneMappings(DWORD, IEnumString**, DWORD) override { return E_NOTIMPL; }
    std::vector<std::string> asked;
  } securityManager;
  struct Services : IServiceProvider {
    explicit Services(Manager* m) : manager(m) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      *ppv = riid == IID_IUnknown || riid == IID_IServiceProvider ? this : nullptr;
      return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
      *ppv = nullptr;
      // The host offers a single service. The interface wanted from it is then left to the
      // manager's own QueryInterface.
      if (service != IID_IInternetSecurityManager) return E_NOINTERFACE;
      return manager->QueryInterface(riid, ppv);
    }
    Manager* manager;
  } services{&securityManager};
  // While this is false the host denies being a service provider, so the first part of the test
  // runs without a security manager from the host.
  bool manager = false;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The message is noted whatever the answer. S_OK tells the browser that the host has shown it;
  // with another answer, such as E_NOTIMPL, the browser shows its own box.
  STDMETHODIMP ShowMessage(HWND, LPOLESTR text, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT* result) override {
    shown.push_back(tomelo::com::toUtf8(text));
    if (result) *result = IDOK;
    return answer;
  }
  STDMETHODIMP ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override { return E_NOTIMPL; }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    // The caller's address is available while the browser is asking for the object, so it has to
    // be read here. Afterwards it is empty again, as the test checks.
    askers.push_back(leaf(tomelo::com::toUtf8(tomelo::html::ExternalCallerUrl())));
    *out = nullptr;
    return E_NOTIMPL;
  }
  std::vector<std::string> shown, askers;
  HRESULT answer = S_OK;
};

}  // namespace

TEST(Browser, TheHostShowsMessagesFramesAskForExternalAndItsSecurityManagerDecidesOnScripts) {
  CoInitializeEx(nullptr, 0);
  Site site;
  site.write("alert.html", "<html><body><script>alert('Hello')</script></body></html>");
  site.write("asks.html",
             "<html><body><script>var e = window.external;</script><iframe src=askframe.html></iframe></body></html>");
  site.write("askframe.html", "<html><body><script>var e = window.external;</script></body></html>");
  ShowingHost host;
  CComPtr<IWebBrowser2> browser;
  ASSERT_EQ(tomelo::html::CreateWebBrowser(&host, &browser), S_OK);
  auto go = [&](const char* page) {
    CComBSTR url(tomelo::com::toUtf16(site.url(page)).c_str());
    return browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
  };
  // The record of message boxes is shared by the whole process, so what earlier tests left in it
  // is dropped before counting.
  tomelo::headless::ClearRecorded();
  ASSERT_EQ(go("alert.html"), S_OK);
  EXPECT_EQ(host.shown, std::vector<std::string>{"Hello"});
  EXPECT_TRUE(tomelo::headless::Recorded().empty());  // the host showed it
  host.answer = E_NOTIMPL;
  ASSERT_EQ(go("alert.html"), S_OK);
  ASSERT_EQ(tomelo::headless::Recorded().size(), 1u);  // the browser's own box
  EXPECT_EQ(tomelo::headless::Recorded()[0].text, "Hello");
  browser->put_Silent(VARIANT_TRUE);
  ASSERT_EQ(go("alert.html"), S_OK);
  // The count of 2 comes from the two loads before: the host was asked both times, also when it
  // declined. The third load, in silent mode, added nothing to either list.
  EXPECT_EQ(host.shown.size(), 2u);  // silent: nobody is asked
  EXPECT_EQ(tomelo::headless::Recorded().size(), 1u);
  tomelo::headless::ClearRecorded();

  ASSERT_EQ(go("asks.html"), S_OK);
  // The outer page and the one in its frame are each named as the asker in turn, so a host can
  // tell which document wants its object.
  EXPECT_EQ(host.askers, (std::vector<std::string>{"asks.html", "askframe.html"}));
  EXPECT_TRUE(tomelo::html::ExternalCallerUrl().empty());

  // Scripts run where the host's security manager allows them.
  browser->put_Silent(VARIANT_FALSE);
  host.manager = true;
  host.answer = S_OK;
  host.shown.clear();
  site.write("blocked.html", "<html><body><script>alert('blocked ran')</script></body></html>");
  ASSERT_EQ(go("blocked.html"), S_OK);
  ASSERT_EQ(go("alert.html"), S_OK);
  // Only the allowed page's alert arrived. The list of questions below shows that the manager was
  // asked once for each page, the blocked one included.
  EXPECT_EQ(host.shown, std::vector<std::string>{"Hello"});
  EXPECT_EQ(host.securityManager.asked, (std::vector<std::string>{"blocked.html", "alert.html"}));
}
