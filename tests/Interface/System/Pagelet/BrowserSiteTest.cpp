// The browser control site of pagelets: the container manager's choice, host information, key policy, URL translation, window.external, services and the security manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Script/ScriptLib.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Interface/System/Pagelet/TIEControlSite.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/ObjectWithSite.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/AfxCtl.h"
#include "Platform/Net/Protocol.h"

namespace tomelo::test {

// The browser window class of the web-browser pagelets, as the container manager knows it by name.
class TWebBrowser : public CWnd {
  DECLARE_DYNAMIC(TWebBrowser)
};
// The runtime class made here carries the string "TWebBrowser", which is what a lookup by class
// name compares. Renaming the class would therefore change which containers get a browser site.
IMPLEMENT_DYNAMIC(TWebBrowser, CWnd)

namespace {

// A null text gets a visible form, so expectations can compare it like any other string and no
// std::string is built from a null pointer.
std::string utf8(LPCWSTR text) { return text ? com::toUtf8(text) : std::string("<null>"); }

// A counted object of the fakes below.
template <class Self>
struct Counted {
  // A new object starts with the one reference of its creator, which makeFake gives back after the
  // interface has been asked for.
  ULONG refs = 1;
  ULONG add() { return ++refs; }
  ULONG release(Self* self) {
    // The count is copied before the delete, because refs is part of the object that goes.
    const ULONG left = --refs;
    if (!left) delete self;
    return left;
  }
};

// The script library's external object as the site sees it: its site and the mask it is given.
struct FakeExternal : IDispatch, IObjectWithSite, IWebBrowserExternalFlags, Counted<FakeExternal> {
  // The site creates these objects through the class factory and the test has no pointer to them,
  // so what they see is kept in statics. SetUp clears them, as they outlive each test.
  static inline std::vector<int> masks;
  static inline int sites = 0;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // Several bases derive from IUnknown, so a direct cast would be ambiguous. IUnknown is
    // answered through the IDispatch base each time, which keeps the object's COM identity one and
    // the same pointer.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowserExternal) *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IObjectWithSite) *ppv = static_cast<IObjectWithSite*>(this);
    else if (riid == IID_IWebBrowserExternalFlags) *ppv = static_cast<IWebBrowserExternalFlags*>(this);
    else return E_NOINTERFACE;
    add();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return add(); }
  STDMETHODIMP_(ULONG) Release() override { return release(this); }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSite(IUnknown* site) override {
    // Only a real site counts; a null, which takes the site away again, leaves the number as it
    // is.
    if (site) ++sites;
    return S_OK;
  }
  STDMETHODIMP GetSite(REFIID, void** site) override { return *site = nullptr, E_FAIL; }
  // Seven bits are set, so an object whose mask is never put keeps all seven services.
  STDMETHODIMP get_Mask(int* mask) override { return *mask = 0x7F, S_OK; }
  STDMETHODIMP put_Mask(int mask) override {
    masks.push_back(mask);
    return S_OK;
  }
};

// The network library's proxy as the site sees it: the page URL it is bound to.
struct FakeProxy : IProtocolPageBinding, Counted<FakeProxy> {
  // One entry for each SetPageUrl call in call order, so a proxy bound twice or not at all shows
  // up as a wrong length.
  static inline std::vector<std::string> bound;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IProtocolPageBinding) return E_NOINTERFACE;
    *ppv = static_cast<IProtocolPageBinding*>(this);
    add();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return add(); }
  STDMETHODIMP_(ULONG) Release() override { return release(this); }
  STDMETHODIMP SetPageUrl(LPCWSTR url) override {
    bound.push_back(utf8(url));
    return S_OK;
  }
};

// The system's security manager as the site sees it: the URLs it is asked about.
struct FakeSystemManager : IInternetSecurityManager, Counted<FakeSystemManager> {
  // The methods that judge a URL share this log and put their own word in front, so one comparison
  // checks the URLs, the methods and their order together.
  static inline std::vector<std::string> asked;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IInternetSecurityManager) return E_NOINTERFACE;
    *ppv = static_cast<IInternetSecurityManager*>(this);
    add();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return add(); }
  STDMETHODIMP_(ULONG) Release() override { return release(this); }
  STDMETHODIMP SetSecuritySite(IInternetSecurityMgrSite*) override { return S_OK; }
  STDMETHODIMP GetSecuritySite(IInternetSecurityMgrSite**) override { return S_OK; }
  // Zone 7 is none of the platform's predefined zones, which run from 0 to 4, so a 7 at the caller
  // can only have come from this object.
  STDMETHODIMP MapUrlToZone(LPCWSTR url, DWORD* zone, DWORD) override {
    asked.push_back("zone " + utf8(url));
    *zone = 7;
    return S_OK;
  }
  STDMETHODIMP GetSecurityId(LPCWSTR url, BYTE*, DWORD*, DWORD_PTR) override {
    asked.push_back("id " + utf8(url));
    return S_OK;
  }
  STDMETHODIMP ProcessUrlAction(LPCWSTR url, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD, DWORD) override {
    asked.push_back("action " + utf8(url));
    // S_FALSE differs from what the other methods return and shows that the site hands the
    // manager's result on unchanged.
    return S_FALSE;
  }
  STDMETHODIMP QueryCustomPolicy(LPCWSTR url, REFGUID, BYTE**, DWORD*, BYTE*, DWORD, DWORD) override {
    asked.push_back("policy " + utf8(url));
    return S_OK;
  }
  STDMETHODIMP SetZoneMapping(DWORD, LPCWSTR, DWORD) override { return S_OK; }
  STDMETHODIMP GetZoneMappings(DWORD, IEnumString**, DWORD) override { return S_OK; }
};

template <class Fake>
HRESULT makeFake(REFIID riid, void** ppv) {
  // The references run from 1 at creation to 2 after a successful query and back to 1, which then
  // belongs to the caller. If the interface is refused, the count goes from 1 to 0 and the object
  // deletes itself.
  auto* fake = new Fake;
  const HRESULT hr = fake->QueryInterface(riid, ppv);
  fake->Release();
  return hr;
}
// A class that cannot be created. It leaves the out pointer untouched and reports an error of its
// own, which the tests look for at the caller.
HRESULT refuse(REFIID, void**) { return E_OUTOFMEMORY; }

// The pagelet behind a browser: its edit-key policy and the navigations it is told of.
class FakePagelet : public CWnd {
  DECLARE_INTERFACE_MAP()
 public:
  // An interface part in the MFC manner: it lives inside the window object and leaves identity and
  // reference counting to the owner, so a caller can get from it to the window's other interfaces.
  class XEditSupport : public IPageletEditSupport {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return HRESULT(owner()->ExternalQueryInterface(&iid, ppv)); }
    STDMETHOD_(ULONG, AddRef)() override { return owner()->ExternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return owner()->ExternalRelease(); }
    // The value is written even when policyResult is a failure, so a test can tell whether the
    // site looks at the result before it uses the policy.
    STDMETHOD(get_EditKeyPolicy)(LONG* policy) override {
      *policy = owner()->policy;
      return owner()->policyResult;
    }
    STDMETHOD(GetSelectedText)(BSTR* text) override { return *text = nullptr, E_NOTIMPL; }
    STDMETHOD(EnableBookNavigation)() override {
      ++owner()->navigations;
      return S_OK;
    }
    // Gets from the part to the window around it by subtracting the part's offset in FakePagelet.
    // This holds only as long as the part is the member m_xEditSupport and is never created on its
    // own.
    FakePagelet* owner() {
      return reinterpret_cast<FakePagelet*>(reinterpret_cast<char*>(this) -
                                            tomelo::mfc::memberOffset(&FakePagelet::m_xEditSupport));
    }
  } m_xEditSupport;
  LONG policy = 0;
  HRESULT policyResult = S_OK;
  int navigations = 0;
};
BEGIN_INTERFACE_MAP(FakePagelet, CWnd)
  INTERFACE_PART(FakePagelet, IID_IPageletEditSupport, EditSupport)
END_INTERFACE_MAP()

// The application's main window: whether it takes the keys it sees.
class FakeMainWindow : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    // The key is noted before the answer, so seen tells that the window was asked even when it
    // leaves the key.
    seen.push_back(UINT(msg->wParam));
    return takes;
  }
  std::vector<UINT> seen;
  BOOL takes = FALSE;
};

// The test program stands for the pagelet library: its module has a control module as its application,
// whose resources hold the key tables the site reads.
COleControlModule libraryModule;

// The windows are nested as pagelet, browser and control, and the site is given only the control's
// handle; the pagelet is reached from there. The site and its container are made by hand, without
// a real control in them.
struct BrowserSite : ::testing::Test {
  void SetUp() override {
    CoInitialize(nullptr);
    // These logs are static and would otherwise still hold the entries of the test before.
    FakeExternal::masks.clear();
    FakeExternal::sites = 0;
    FakeProxy::bound.clear();
    FakeSystemManager::asked.clear();
    // The factories are registered before the site is made, so that what it creates through COM
    // comes from the fakes.
    registerClass(CLSID_TWebBrowserExternal, &external);
    registerClass(CLSID_TProxyProtocol, &proxy);
    registerClass(CLSID_InternetSecurityManager, &system);
    const DWORD popup = WS_POPUP | WS_VISIBLE;
    ASSERT_TRUE(pagelet.CreateEx(0, AfxRegisterWndClass(0), "pagelet", popup, 0, 0, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(browser.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, pagelet.m_hWnd,
                                 nullptr));
    ASSERT_TRUE(control.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, browser.m_hWnd,
                                 nullptr));
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", popup, 0, 0, 100, 100, nullptr, nullptr));
    // Key handling asks the application's main window, so the window has to be in place before a
    // test sends a key.
    app.m_pMainWnd = &main;
    container = new COleControlContainer(&browser);
    site = new TIEControlSite(container);
    // No control is created in this site, so its window handle is set directly. A test that puts
    // null here has a browser with no pagelet behind it.
    site->m_hWnd = control.m_hWnd;
    // The page is version 42 of its address. The translation of links and the binding of proxies
    // both take their expected texts from this.
    site->SetPageUrl(com::toUtf16(static_cast<LPCSTR>(TPelinorUrl("http://site/page.html", 42).extendedUrlString()))
                         .c_str());
  }
  void TearDown() override {
    // The site is built on the container and goes first.
    delete site;
    delete container;
    app.m_pMainWnd = nullptr;
    // The class registrations end while COM is still initialized and the factories, members of
    // this fixture, still exist.
    for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
    // The windows go from the innermost to the outermost, so no DestroyWindow meets a child that
    // its parent has already taken along.
    control.DestroyWindow();
    browser.DestroyWindow();
    pagelet.DestroyWindow();
    main.DestroyWindow();
    CoUninitialize();
  }
  // A class may be registered a second time, and the tests with the failing factory count on the
  // newer one answering. The cookies stay in the order of registration, so the latest can be
  // revoked first.
  void registerClass(REFCLSID clsid, IClassFactory* factory) {
    DWORD cookie = 0;
    CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    cookies.push_back(cookie);
  }
  // The pointer is lent: it is a member of the site, carries no reference and is not to be used
  // once the site is gone.
  IDocHostUIHandler* host() { return &site->m_xDocHostUIHandler; }

  // The factories are members and not locals of SetUp, because the registrations refer to them
  // until TearDown revokes them.
  com::BuiltinClassFactory external{&makeFake<FakeExternal>}, proxy{&makeFake<FakeProxy>},
      system{&makeFake<FakeSystemManager>}, failing{&refuse};
  std::vector<DWORD> cookies;
  CWinApp app{"Tomelo"};
  FakePagelet pagelet;
  TWebBrowser browser;
  CWnd control;
  FakeMainWindow main;
  COleControlContainer* container = nullptr;
  TIEControlSite* site = nullptr;
};

TEST_F(BrowserSite, OnlyTheFirstSiteOfABrowserWindowsContainerIsTheBrowserSite) {
  TPageletOccManager manager;
  CWnd plain;
  ASSERT_TRUE(plain.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  COleControlContainer* browserContainer = manager.CreateContainer(&browser);
  COleControlContainer* plainContainer = manager.CreateContainer(&plain);
  // A braced list is evaluated from left to right, so sites[0] is surely the first site asked of
  // the browser's container and sites[1] the second.
  COleControlSite* sites[] = {manager.CreateSite(browserContainer), manager.CreateSite(browserContainer),
                              manager.CreateSite(plainContainer)};
  EXPECT_NE(dynamic_cast<TIEControlSite*>(sites[0]), nullptr);
  EXPECT_EQ(dynamic_cast<TIEControlSite*>(sites[1]), nullptr);
  EXPECT_EQ(dynamic_cast<TIEControlSite*>(sites[2]), nullptr);
  // The test owns the sites and containers it got from the manager, and the sites go before the
  // containers they belong to.
  for (COleControlSite* s : sites) delete s;
  delete browserContainer;
  delete plainContainer;
  plain.DestroyWindow();
}

TEST_F(BrowserSite, KeysFollowThePageletsPolicyAndProhibitedOnesNeverReachTheBrowser) {
  // S_OK tells the browser that the key is used up, S_FALSE leaves the key to it. Policies 0 and 3
  // use an editing key up, policy 1 lets the main window choose, and policy 2 gives it to the
  // browser. F5 gets S_OK even under policy 2 and though the main window leaves it, but the main
  // window is asked first.
  struct Case {
    const char* what;
    UINT message;
    UINT key;
    LONG policy;
    BOOL mainTakes;
    HRESULT expected;
    bool mainSees;
  } cases[] = {
      {"a key going up", WM_KEYUP, VK_DELETE, 2, FALSE, S_FALSE, false},
      {"a character", WM_CHAR, 'a', 2, FALSE, S_FALSE, false},
      {"editing, policy 0", WM_KEYDOWN, VK_DELETE, 0, FALSE, S_OK, false},
      {"editing, policy 1, the main window takes it", WM_KEYDOWN, VK_DELETE, 1, TRUE, S_OK, true},
      {"editing, policy 1, the main window leaves it", WM_KEYDOWN, VK_DELETE, 1, FALSE, S_FALSE, true},
      {"editing, policy 2", WM_KEYDOWN, VK_DELETE, 2, FALSE, S_FALSE, false},
      {"editing, policy 3", WM_KEYDOWN, VK_DELETE, 3, FALSE, S_OK, false},
      {"prohibited, the main window leaves it", WM_KEYDOWN, VK_F5, 2, FALSE, S_OK, true},
      {"any other key", WM_KEYDOWN, 'Q', 0, FALSE, S_FALSE, false},
  };
  for (const Case& c : cases) {
    pagelet.policy = c.policy;
    main.takes = c.mainTakes;
    // The window is shared by the cases, so its list is emptied to make mainSees speak of this key
    // alone.
    main.seen.clear();
    MSG msg{control.m_hWnd, c.message, c.key, 0, 0, {}};
    EXPECT_EQ(host()->TranslateAccelerator(&msg, nullptr, 0), c.expected) << c.what;
    EXPECT_EQ(!main.seen.empty(), c.mainSees) << c.what;
  }
  // With policy 2 the key would go to the browser as S_FALSE. The expected S_OK thus shows that
  // the failed result outweighs the value.
  pagelet.policyResult = E_FAIL;
  pagelet.policy = 2;
  MSG edit{control.m_hWnd, WM_KEYDOWN, VK_DELETE, 0, 0, {}};
  EXPECT_EQ(host()->TranslateAccelerator(&edit, nullptr, 0), S_OK);  // a failed policy: nobody
  site->m_hWnd = nullptr;  // no pagelet behind the browser
  EXPECT_EQ(host()->TranslateAccelerator(&edit, nullptr, 0), S_OK);
  EXPECT_EQ(host()->GetDropTarget(nullptr, nullptr), S_FALSE);
  // With no pagelet to tell of the navigation the link is not translated, and E_NOTIMPL leaves the
  // browser with its own URL.
  LPWSTR out = nullptr;
  EXPECT_EQ(host()->TranslateUrl(0, const_cast<LPWSTR>(u"http://a/"), &out), E_NOTIMPL);
}

TEST_F(BrowserSite, HostInformationIsWrittenOnlyIntoARecordLargeEnough) {
  // The stated size of 8 covers no more than the size and the flags. The marks 0xDEAD and 7 must
  // survive, although the call still reports S_OK.
  DOCHOSTUIINFO small{8, 0xDEAD, 7, nullptr, nullptr};
  EXPECT_EQ(host()->GetHostInfo(&small), S_OK);
  EXPECT_EQ(small.dwFlags, 0xDEADu);
  EXPECT_EQ(small.dwDoubleClick, 7u);
  // The 7 is a mark as well: a zero afterwards shows that the double-click field was written and
  // not just left alone.
  DOCHOSTUIINFO full{sizeof(DOCHOSTUIINFO), 0, 7, nullptr, nullptr};
  EXPECT_EQ(host()->GetHostInfo(&full), S_OK);
  EXPECT_EQ(full.dwFlags, 0x204u);
  EXPECT_EQ(full.dwDoubleClick, 0u);
  EXPECT_EQ(host()->GetHostInfo(nullptr), E_POINTER);
  // For this method S_OK means that the host has dealt with the menu, so the browser shows none of
  // its own.
  EXPECT_EQ(host()->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(site->m_xDocHostShowUI.ShowMessage(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr), E_NOTIMPL);
}

TEST_F(BrowserSite, LinksFollowedInAPageBecomeInternalUrlsOfItsVersion) {
  // S_OK comes with a text to use instead of the link, E_NOTIMPL with none. The script link comes
  // back unchanged, the plain address is wrapped with the version of the page it was followed
  // from, and a link that is wrapped already keeps its own id. In the second case 17 is the page's
  // 42 written in base 35, 1 * 35 + 7.
  struct Case {
    const char* url;
    HRESULT expected;
    const char* translated;
  } cases[] = {
      {"javascript:alert(1)", S_OK, "javascript:alert(1)"},
      {"http://other.example/x.html", S_OK, "pelinor:(id=17)http://other.example/x.html"},
      {"pelinor:(id=5)http://other.example/x.html", E_NOTIMPL, nullptr},
  };
  for (const Case& c : cases) {
    // The pointer starts with a value that is not null, so the case without a translation also
    // proves that the site clears it.
    LPWSTR out = reinterpret_cast<LPWSTR>(1);
    const std::u16string url = com::toUtf16(c.url);
    EXPECT_EQ(host()->TranslateUrl(0, const_cast<LPWSTR>(url.c_str()), &out), c.expected) << c.url;
    EXPECT_EQ(utf8(out), c.translated ? c.translated : "<null>") << c.url;
    // The translated text belongs to the caller and comes from the COM task allocator. A null is
    // allowed here, so the untranslated case needs no branch.
    CoTaskMemFree(out);
  }
  // The pagelet is told of every one of the three links, including the one that is not translated.
  EXPECT_EQ(pagelet.navigations, 3);
  EXPECT_EQ(host()->TranslateUrl(0, nullptr, nullptr), E_POINTER);
}

TEST_F(BrowserSite, OnlyTheProgramsOwnPagesGetEveryServiceOfTheExternalObject) {
  struct Case {
    const char* pageUrl;
    std::vector<int> masks;  // what the object is given (nothing: it keeps all seven)
  } cases[] = {
      {"internal://language/10022", {}},
      {"pelinor:(id=3)internal://neutral/about.htm", {}},
      {"internal://web/http/example.com/", {1}},
      {"pelinor:(id=3)http://example.com/", {1}},
      {"file:///tmp/page.html", {1}},
  };
  for (const Case& c : cases) {
    // Only the masks start afresh for each page; the count of sites runs on, which is why five
    // pages give 5 below.
    FakeExternal::masks.clear();
    site->SetPageUrl(com::toUtf16(c.pageUrl).c_str());
    // The pointer lives for one round, so each page's object is released before the next is asked
    // for.
    CComPtr<IDispatch> external;
    ASSERT_EQ(host()->GetExternal(&external), S_OK) << c.pageUrl;
    EXPECT_TRUE(external) << c.pageUrl;
    EXPECT_EQ(FakeExternal::masks, c.masks) << c.pageUrl;
  }
  EXPECT_EQ(FakeExternal::sites, 5);  // each object is told the site
  registerClass(CLSID_TWebBrowserExternal, &failing);
  // A caller may release whatever it finds in the out pointer, so after a failure it must be null
  // and not the old value.
  IDispatch* none = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(host()->GetExternal(&none), E_OUTOFMEMORY);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(host()->GetExternal(nullptr), E_INVALIDARG);
}

TEST_F(BrowserSite, EachRequestGetsItsOwnProxyBoundToThePage) {
  // Both proxies are held until the end of the test, so the second cannot be given the address of
  // a released first one and the comparison below means something.
  CComPtr<IUnknown> first, second;
  IServiceProvider* services = &site->m_xServiceProvider;
  ASSERT_EQ(services->QueryService(IID_IInternetProtocol, IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(services->QueryService(IID_IInternetProtocol, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_NE(first.p, second.p);
  const std::string page = static_cast<LPCSTR>(TPelinorUrl("http://site/page.html", 42).extendedUrlString());
  // Two entries with the same page: each proxy is bound exactly once, and to the page the site was
  // given in SetUp.
  EXPECT_EQ(FakeProxy::bound, (std::vector<std::string>{page, page}));

  CComPtr<IUnknown> identity, manager;
  EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // Asked for IUnknown, the site answers with its controlling unknown, the identity its parts
  // share. Only the request for the manager's own interface gives the address of that part.
  EXPECT_EQ(identity.p, site->GetControllingUnknown());
  EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager,
                                   reinterpret_cast<void**>(&manager)),
            S_OK);
  EXPECT_EQ(manager.p, static_cast<IUnknown*>(&site->m_xSecurityManager));
  // An unknown service must clear the out pointer as well as refuse.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(services->QueryService(IID_IDocHostUIHandler, IID_IUnknown, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  CComPtr<IUnknown> pagelet;
  // Before a pagelet is set the request fails, so a page can tell that there is none. This local
  // hides the fixture's window of the same name.
  EXPECT_EQ(site->m_xPageletHostSite.get_Pagelet(&pagelet), E_FAIL);
  // Any COM object does for this, and here it is the site's own unknown. It is taken out again
  // below, before TearDown deletes the site.
  site->SetPagelet(identity);
  EXPECT_EQ(site->m_xPageletHostSite.get_Pagelet(&pagelet), S_OK);
  EXPECT_EQ(pagelet.p, identity.p);
  site->SetPagelet(nullptr);
}

TEST_F(BrowserSite, TheSecurityManagerJudgesThePlainFormOfEachUrl) {
  IInternetSecurityManager* security = &site->m_xSecurityManager;
  // A page kept as version 5 is stored under this wrapped address. Zones and ids must come out as
  // for the plain address inside it, so the system's manager may see only that.
  const std::u16string kept = u"pelinor:(id=5)http://host.example/page.html";
  DWORD zone = 0;
  EXPECT_EQ(security->MapUrlToZone(kept.c_str(), &zone, 0), S_OK);
  EXPECT_EQ(zone, 7u);
  BYTE id[64];
  DWORD size = sizeof id;
  // The result is not looked at, as the fake fills in no id; the call is here for the URL it
  // leaves in the log.
  security->GetSecurityId(kept.c_str(), id, &size, 0);
  EXPECT_EQ(security->ProcessUrlAction(kept.c_str(), 0, nullptr, 0, nullptr, 0, 0, 0), S_FALSE);
  EXPECT_EQ(FakeSystemManager::asked, (std::vector<std::string>{"zone http://host.example/page.html",
                                                                 "id http://host.example/page.html",
                                                                 "action http://host.example/page.html"}));
  // The fake would have returned S_OK, so this answer is the site's own: it does not pass the call
  // on.
  EXPECT_EQ(security->SetSecuritySite(nullptr), INET_E_DEFAULT_ACTION);

  // Without the system's manager the browser decides.
  registerClass(CLSID_InternetSecurityManager, &failing);
  // The fixture's site has already been answered by the fake manager, so a new site is made to
  // meet the failing factory.
  TIEControlSite alone(container);
  EXPECT_EQ(alone.m_xSecurityManager.MapUrlToZone(kept.c_str(), &zone, 0), INET_E_DEFAULT_ACTION);

  // The platform's own manager: zones by scheme, ids of scheme, host and port.
  CoRevokeClassObject(cookies.back());
  cookies.pop_back();
  CoRevokeClassObject(cookies.back());
  cookies.pop_back();
  TIEControlSite real(container);
  EXPECT_EQ(real.m_xSecurityManager.MapUrlToZone(kept.c_str(), &zone, 0), S_OK);
  EXPECT_EQ(zone, DWORD(URLZONE_INTERNET));
  EXPECT_EQ(real.m_xSecurityManager.MapUrlToZone(u"pelinor:(id=5)file:///tmp/a.html", &zone, 0), S_OK);
  EXPECT_EQ(zone, DWORD(URLZONE_LOCAL_MACHINE));
  // The size goes in as the room in the buffer and comes back as the length used, so it has to be
  // set again before each call.
  size = sizeof id;
  ASSERT_EQ(real.m_xSecurityManager.GetSecurityId(kept.c_str(), id, &size, 0), S_OK);
  // The id names port 80 although the URL has none. It is made from the length, as the bytes need
  // not end with a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(id), size), "http://host.example:80");
  // The id needs 22 bytes, so room for 3 must be refused and not filled with a cut-off id, which
  // could equal that of another host.
  size = 3;
  EXPECT_EQ(real.m_xSecurityManager.GetSecurityId(kept.c_str(), id, &size, 0), E_NOT_SUFFICIENT_BUFFER);
}

}  // namespace
}  // namespace tomelo::test
