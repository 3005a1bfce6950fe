// The browser hosted as a control of a window: the manager's sites, the site's host handler and ambients, activation, placement and closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Platform/Win32/Registry.h"
#include "tests/support/DocHostUIHandlerStub.h"

namespace {

// One log for the site and the window, so that the tests can check the order of calls across both.
// Tests clear it right before the step they examine.
std::vector<std::string> calls;

// Text without a slash comes back whole, because npos + 1 wraps to 0.
std::string leaf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

// A site that is also the browser's host, as the program's sites are.
class DocSite : public COleControlSite, public tomelo::test::DocHostUIHandlerStub {
 public:
  explicit DocSite(COleControlContainer* container) : COleControlSite(container) {}
  // Leaves a trace in the log, which is how the tests see that a site was really deleted.
  ~DocSite() override { calls.push_back("~site"); }

  // The base site does not know the host handler, so that interface is answered here and
  // everything else goes to the base. The cast selects the right base subobject, and the reference
  // is added for the caller as COM requires.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IDocHostUIHandler) {
      *ppv = static_cast<IDocHostUIHandler*>(this);
      AddRef();
      return S_OK;
    }
    return COleControlSite::QueryInterface(riid, ppv);
  }
  // Both bases bring in AddRef and Release; sending them to the site gives the object one
  // reference count whichever interface is held.
  STDMETHODIMP_(ULONG) AddRef() override { return COleControlSite::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return COleControlSite::Release(); }

  // The base runs first, as an argument, and the name is logged when it has returned. Calls nested
  // inside it would therefore appear earlier in the log.
  STDMETHODIMP CanInPlaceActivate() override { return record("CanInPlaceActivate", COleControlSite::CanInPlaceActivate()); }
  STDMETHODIMP GetWindow(HWND* w) override { return record("GetWindow", COleControlSite::GetWindow(w)); }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** f, IOleInPlaceUIWindow** d, LPRECT p, LPRECT c,
                                LPOLEINPLACEFRAMEINFO i) override {
    return record("GetWindowContext", COleControlSite::GetWindowContext(f, d, p, c, i));
  }
  STDMETHODIMP OnInPlaceActivate() override { return record("OnInPlaceActivate", COleControlSite::OnInPlaceActivate()); }
  STDMETHODIMP OnInPlaceDeactivate() override {
    return record("OnInPlaceDeactivate", COleControlSite::OnInPlaceDeactivate());
  }

  // S_OK says the host used the key and S_FALSE leaves it to the browser. With takenKey at 0 every
  // real key is declined, but each one offered is still noted.
  STDMETHODIMP TranslateAccelerator(MSG* msg, const GUID*, DWORD) override {
    keys.push_back(msg->wParam);
    return msg->wParam == takenKey ? S_OK : S_FALSE;
  }
  using COleControlSite::TranslateAccelerator;
  // The log shows that the page asked for window.external; the answer is that there is no such
  // object.
  STDMETHODIMP GetExternal(IDispatch** external) override {
    calls.push_back("GetExternal");
    return *external = nullptr, E_NOTIMPL;
  }
  // S_FALSE with a null result leaves the address as it is, so navigation goes on with the
  // original one.
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR url, LPWSTR* out) override {
    calls.push_back("TranslateUrl " + leaf(tomelo::com::toUtf8(url)));
    *out = nullptr;
    return S_FALSE;
  }

  std::vector<WPARAM> keys;
  WPARAM takenKey = 0;

 private:
  // Passes the result through unchanged, so logging does not alter what the control sees.
  HRESULT record(const char* name, HRESULT hr) {
    calls.push_back(name);
    return hr;
  }
};

// Replaces the site factory so that each control gets a DocSite, and counts what passes through
// the manager.
class TestOccManager : public COccManager {
 public:
  COleControlSite* CreateSite(COleControlContainer* container) override {
    ++sitesMade;
    return new DocSite(container);
  }
  // Must pass the event on: the base is what carries it to the window's event-sink map.
  BOOL OnEvent(CCmdTarget* target, UINT id, AFX_EVENT* event, AFX_CMDHANDLERINFO* info) override {
    ++events;
    return COccManager::OnEvent(target, id, event, info);
  }
  int sitesMade = 0;
  int events = 0;
};

// The window holding the browser: it keeps the control over its client area and answers one ambient.
class HostWnd : public CWnd {
 public:
  // WM_SIZE also arrives while the host is being created, before the browser has a window.
  void OnSize(UINT, int cx, int cy) {
    if (browser.m_hWnd) browser.MoveWindow(0, 0, cx, cy);
  }
  // TRUE means the window supplied the value; other properties fall through to the base class.
  // Only the download-control request is logged, so the silent one never appears in the expected
  // call lists.
  BOOL OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) override {
    if (dispid == DISPID_AMBIENT_SILENT) {
      value->vt = VT_BOOL;
      value->boolVal = VARIANT_TRUE;
      return TRUE;
    }
    if (dispid != DISPID_AMBIENT_DLCONTROL) return CWnd::OnAmbientProperty(site, dispid, value);
    calls.push_back("ambient download control");
    value->vt = VT_I4;
    value->lVal = DLCTL_SILENT;
    return TRUE;
  }
  void OnTitleChange(LPCSTR title) { calls.push_back(std::string("title ") + title); }
  // Querying the sender for IWebBrowser2 shows that the event carries the browser itself; any
  // other object would be logged as "? ".
  void OnDocumentComplete(IDispatch* from, VARIANT* url) {
    CComQIPtr<IWebBrowser2> shown(from);
    calls.push_back(std::string("complete ") + (shown ? "browser " : "? ") +
                    leaf(url->vt == VT_BSTR ? tomelo::com::toUtf8(url->bstrVal) : std::string()));
  }
  // The flag is written through the pointer back to the browser, which reads it after the handler
  // returns. Only blocked.html is refused.
  void OnBeforeNavigate2(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL* cancel) {
    std::string page = leaf(tomelo::com::toUtf8(url->bstrVal));
    calls.push_back("before " + page);
    *cancel = page == "blocked.html";
  }
  CWnd browser;
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()
};
// The event entries below are bound to the control ID AFX_IDW_PANE_FIRST, so a control created
// with another ID does not reach these handlers. Each VTS list must match its handler's parameters
// in type and order, because the arguments are unpacked by it.
BEGIN_MESSAGE_MAP(HostWnd, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()
BEGIN_EVENTSINK_MAP(HostWnd, CWnd)
ON_EVENT(HostWnd, AFX_IDW_PANE_FIRST, DISPID_TITLECHANGE, OnTitleChange, VTS_BSTR)
ON_EVENT(HostWnd, AFX_IDW_PANE_FIRST, DISPID_DOCUMENTCOMPLETE, OnDocumentComplete, VTS_DISPATCH VTS_PVARIANT)
ON_EVENT(HostWnd, AFX_IDW_PANE_FIRST, DISPID_BEFORENAVIGATE2, OnBeforeNavigate2,
         VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
END_EVENTSINK_MAP()

struct BrowserControl : ::testing::Test {
  // The manager has to be enabled before a control is created, since the window's container is
  // made through it. Deterministic text keeps the measured box sizes the same from run to run.
  void SetUp() override {
    CoInitializeEx(nullptr, 0);
    tomelo::gdi::setDeterministicText(true);
    calls.clear();
    dir = std::string(std::getenv("TMPDIR"));
    // The temporary stream closes at the end of this statement, so the page is completely on disk
    // before a test opens it.
    std::ofstream(dir + "/page.html") << "<html><head><title>Shown</title></head><body style='margin:0'>"
                                         "<p id=p style='margin:0;width:120px'>Hello control</p></body></html>";
    AfxEnableControlContainer(&manager);
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  }
  // The window goes first, while the manager its container uses is still there. The module's
  // pointer is then cleared because the manager dies with this fixture.
  void TearDown() override {
    host.DestroyWindow();
    AfxGetModuleState()->m_pOccManager = nullptr;
  }
  BOOL create() {
    return host.browser.CreateControl(CLSID_WebBrowser, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host,
                                      AFX_IDW_PANE_FIRST);
  }
  // The cast holds because TestOccManager makes nothing but DocSite objects; without a control the
  // result is null.
  DocSite* site() { return static_cast<DocSite*>(host.browser.m_pCtrlSite); }
  CComQIPtr<IWebBrowser2> browser() { return CComQIPtr<IWebBrowser2>(host.browser.GetControlUnknown()); }
  CComBSTR url(const char* name) { return CComBSTR(tomelo::com::toUtf16("file://" + dir + "/" + name).c_str()); }
  // The view's screen rectangle is converted to the host's client coordinates as two points, its
  // top left and bottom right corners, so tests can compare it with the rectangle given to the
  // control.
  CRect viewRect() {
    CRect r;
    ::GetWindowRect(host.browser.m_hWnd, &r);
    ::MapWindowPoints(nullptr, host.m_hWnd, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
  }

  // Declared before the host so that it is destroyed after it: the host's container still refers
  // to the manager.
  TestOccManager manager;
  HostWnd host;
  std::string dir;
};

}  // namespace

TEST_F(BrowserControl, IsActivatedInPlaceAsTheChildWithItsIdAndShowsItsPages) {
  ASSERT_TRUE(create());
  EXPECT_EQ(manager.sitesMade, 1) << "the module's manager made the site";
  // The site is asked whether activation is allowed, then for its window and its placement, and is
  // told last that the control is active.
  EXPECT_EQ(calls, (std::vector<std::string>{"CanInPlaceActivate", "GetWindow", "GetWindowContext", "OnInPlaceActivate"}));
  EXPECT_EQ(host.GetDlgItem(AFX_IDW_PANE_FIRST), &host.browser);
  EXPECT_EQ(::GetParent(host.browser.m_hWnd), host.m_hWnd);
  EXPECT_TRUE(host.browser.GetStyle() & WS_VISIBLE);
  EXPECT_EQ(viewRect(), CRect(0, 0, 300, 200));
  ASSERT_TRUE(browser());
  CComQIPtr<IOleObject> object(host.browser.GetControlUnknown());
  CComPtr<IOleClientSite> given;
  ASSERT_TRUE(object && SUCCEEDED(object->GetClientSite(&given)));
  // An object with several bases has several addresses, so the site is converted to the same
  // interface before comparing.
  EXPECT_EQ(given.p, static_cast<IOleClientSite*>(site()));
  VARIANT_BOOL silent = VARIANT_FALSE;
  browser()->get_Silent(&silent);
  EXPECT_EQ(silent, VARIANT_TRUE) << "the window's silent ambient";
  struct Ambient {
    DISPID id;
    VARTYPE vt;
    bool on;
  } standard[] = {{DISPID_AMBIENT_USERMODE, VT_BOOL, true}, {DISPID_AMBIENT_UIDEAD, VT_BOOL, false}};
  CComQIPtr<IDispatch> ambients(given);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  for (const Ambient& a : standard) {
    CComVariant value;
    // Asks the site through IDispatch as a control would, so the answers come by the same path the
    // browser uses.
    ASSERT_EQ(ambients->Invoke(a.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK) << a.id;
    EXPECT_EQ(value.vt, a.vt);
    EXPECT_EQ(value.boolVal != VARIANT_FALSE, a.on) << a.id;
  }
  CComVariant unknown;
  // A property that neither the window nor the site knows is an error and not an empty value.
  EXPECT_EQ(ambients->Invoke(-9999, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &unknown, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  calls.clear();
  ASSERT_EQ(browser()->Navigate(url("page.html"), nullptr, nullptr, nullptr, nullptr), S_OK);
  // The log is complete as soon as Navigate returns, so the test needs no message loop between the
  // two.
  EXPECT_EQ(calls, (std::vector<std::string>{"before page.html", "ambient download control", "title Shown",
                                             "complete browser page.html"}))
      << "the window answers the site's ambients and hears the control's events through its event-sink map";
  tomelo::html::HtmlLayout* page = tomelo::html::htmlViewLayout(host.browser.m_hWnd);
  ASSERT_TRUE(page) << "the control's window is the browser's view";
  EXPECT_EQ(page->title(), "Shown");
  // The paragraph's width of 120 comes from its style; the body, without margins, fills the 300 by
  // 200 client area.
  EXPECT_EQ(page->dumpBoxes(),
            "  BODY offset=0,0 size=300x200 client=300x200 scroll=300x200\n"
            "    P#p offset=0,0 size=120x19 client=120x19 scroll=120x19 parent=BODY\n");
}

TEST_F(BrowserControl, TheSitesHandlerIsTheBrowsersHost) {
  ASSERT_TRUE(create());
  std::ofstream(dir + "/script.html") << "<body><script>var e = window.external;</script></body>";
  calls.clear();
  ASSERT_EQ(tomelo::html::NavigateFromUser(browser(), url("script.html"), nullptr), S_OK);
  // The title is empty because the page has none. GetExternal comes before completion since the
  // script runs while the page loads.
  EXPECT_EQ(calls, (std::vector<std::string>{"TranslateUrl script.html", "before script.html", "ambient download control", "title ",
                                             "GetExternal", "complete browser script.html"}))
      << "a user's navigation asks the site first; the page's window.external is the site's";
  CComPtr<IDocHostUIHandler> hostOfBrowser;
  ASSERT_EQ(tomelo::html::GetBrowserHost(browser(), &hostOfBrowser), S_OK);
  EXPECT_EQ(hostOfBrowser.p, static_cast<IDocHostUIHandler*>(site()));
}

TEST_F(BrowserControl, AnEventHandlerCancelsThroughItsFlag) {
  ASSERT_TRUE(create());
  // Loads a page that is allowed first, so that the cancelled navigation has a location to stay
  // at.
  ASSERT_EQ(browser()->Navigate(url("page.html"), nullptr, nullptr, nullptr, nullptr), S_OK);
  calls.clear();
  manager.events = 0;
  // Takes the manager away from the module while the control exists. The event must still arrive,
  // since the container keeps the manager it was made with.
  AfxGetModuleState()->m_pOccManager = nullptr;
  browser()->Navigate(url("blocked.html"), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"before blocked.html"});
  EXPECT_EQ(manager.events, 1) << "events go through the manager the container was made by";
  CComBSTR location;
  browser()->get_LocationURL(&location);
  EXPECT_EQ(leaf(tomelo::com::toUtf8(location.m_str)), "page.html") << "the handler's cancel reached the browser";
}

TEST_F(BrowserControl, ResizingTheParentMovesTheControlThroughItsSite) {
  ASSERT_TRUE(create());
  ASSERT_EQ(browser()->Navigate(url("page.html"), nullptr, nullptr, nullptr, nullptr), S_OK);
  host.MoveWindow(0, 0, 420, 260);
  CRect client;
  // The outer size of 420 by 260 includes the frame, so the expected rectangle is read from the
  // window instead of being written out.
  host.GetClientRect(&client);
  EXPECT_EQ(viewRect(), client) << "WM_SIZE moved the control";
  EXPECT_EQ(CRect(site()->m_rect), client) << "the site knows where the control is";
  EXPECT_EQ(tomelo::html::htmlViewLayout(host.browser.m_hWnd)->viewportWidth(), client.Width());

  host.browser.SetWindowPos(nullptr, 10, 20, 100, 50, SWP_NOZORDER);
  // SetWindowPos takes a place and a size, while CRect holds corners: 10 + 100 = 110 and 20 + 50 =
  // 70. The next call ignores its zero place because of SWP_NOMOVE, giving 10 + 80 = 90 and 20 +
  // 40 = 60.
  EXPECT_EQ(viewRect(), CRect(10, 20, 110, 70));
  host.browser.SetWindowPos(nullptr, 0, 0, 80, 40, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(viewRect(), CRect(10, 20, 90, 60)) << "a size alone keeps the place";
}

TEST_F(BrowserControl, KeysAreOfferedToTheHostOnceBeforeTheyAreDispatched) {
  ASSERT_TRUE(create());
  ASSERT_EQ(browser()->Navigate(url("page.html"), nullptr, nullptr, nullptr, nullptr), S_OK);
  // The test fills the site's active object itself, then offers keys through that pointer as a
  // message loop would.
  ASSERT_EQ(host.browser.GetControlUnknown()->QueryInterface(IID_IOleInPlaceActiveObject,
                                                             reinterpret_cast<void**>(&site()->m_pActiveObject)),
            S_OK);
  IOleInPlaceActiveObject* active = site()->m_pActiveObject;
  HWND view = host.browser.m_hWnd;
  site()->takenKey = VK_F5;
  MSG taken{view, WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_EQ(active->TranslateAccelerator(&taken), S_OK);
  MSG declined{view, WM_KEYDOWN, VK_DOWN, 0, 0, {}};
  // S_FALSE tells the caller to dispatch the message, which the next line does by hand.
  EXPECT_EQ(active->TranslateAccelerator(&declined), S_FALSE);
  SendMessage(view, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(site()->keys, (std::vector<WPARAM>{VK_F5, VK_DOWN})) << "the declined key is not offered again";
  MSG elsewhere{host.m_hWnd, WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_EQ(active->TranslateAccelerator(&elsewhere), S_FALSE) << "keys of other windows are not the page's";
}

TEST_F(BrowserControl, DestroyingTheControlClosesItAndDeletesTheSite) {
  ASSERT_TRUE(create());
  // This extra reference keeps the browser alive beyond its control, so its state after closing
  // can be examined.
  CComQIPtr<IWebBrowser2> kept = browser();
  // Saved now because m_hWnd is null once the control is destroyed.
  HWND view = host.browser.m_hWnd;
  calls.clear();
  EXPECT_TRUE(host.browser.DestroyWindow());
  EXPECT_EQ(calls, (std::vector<std::string>{"OnInPlaceDeactivate", "~site"}));
  EXPECT_FALSE(::IsWindow(view));
  EXPECT_EQ(host.browser.m_hWnd, nullptr);
  EXPECT_EQ(host.browser.m_pCtrlSite, nullptr);
  EXPECT_EQ(host.GetDlgItem(AFX_IDW_PANE_FIRST), nullptr);
  CComPtr<IDocHostUIHandler> left;
  EXPECT_EQ(tomelo::html::GetBrowserHost(kept, &left), S_FALSE) << "the browser let go of the site";
  // With the site deleted, a browser that still held it would call into freed memory here; the
  // unchanged log shows that neither site nor window is reached.
  kept->Navigate(url("page.html"), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnInPlaceDeactivate", "~site"})) << "nor does the window hear its events";
  // COM has no call that reads a reference count, so one is added and the value returned by
  // Release is used: 1 is the reference in kept.
  kept.p->AddRef();
  EXPECT_EQ(kept.p->Release(), 1u) << "nothing but the test holds the browser any more";

  ASSERT_TRUE(create()) << "the window can hold a new control";
  calls.clear();
  host.DestroyWindow();
  EXPECT_EQ(calls, (std::vector<std::string>{"OnInPlaceDeactivate", "~site"})) << "the parent's controls go with it";
}

TEST_F(BrowserControl, ClassesByProgIdComeFromTheRegistry) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "Test.BrowserControl\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  const std::string clsid = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
  // A null name writes the key's default value, where the class ID of a ProgID is looked up. The
  // length includes the terminator, as REG_SZ requires.
  RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()), DWORD(clsid.size() + 1));
  RegCloseKey(key);
  // The lookup fails before the manager is asked for a site, so a wrong name leaves nothing to
  // undo.
  EXPECT_FALSE(host.browser.CreateControl("Test.NoSuchControl", "", WS_CHILD, CRect(0, 0, 10, 10), &host, 1));
  EXPECT_EQ(manager.sitesMade, 0) << "no class, no site";
  ASSERT_TRUE(host.browser.CreateControl("Test.BrowserControl", "", WS_CHILD, CRect(0, 0, 10, 10), &host, 1));
  EXPECT_TRUE(browser());
  EXPECT_FALSE(host.browser.GetStyle() & WS_VISIBLE) << "created without WS_VISIBLE";
}

TEST_F(BrowserControl, RefusedWithoutAContainerOrAClass) {
  AfxGetModuleState()->m_pOccManager = nullptr;
  EXPECT_FALSE(create()) << "the module enabled no control container";
  AfxEnableControlContainer(&manager);
  const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Here the class ID is well formed but nobody provides it, so the failure comes after the site
  // was made. The site must then be removed from the container and deleted.
  EXPECT_FALSE(host.browser.CreateControl(unknown, "", WS_CHILD, CRect(0, 0, 10, 10), &host, 1));
  EXPECT_EQ(host.browser.m_hWnd, nullptr);
  EXPECT_EQ(host.m_pCtrlCont->m_sites.size(), 0u) << "the failed site is gone";
  // Only the destructor is logged: the attempt failed before any activation call reached the site.
  EXPECT_EQ(calls, std::vector<std::string>{"~site"});
}
