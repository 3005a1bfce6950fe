// TIEControlSite and TPageletOccManager: the browser site's interfaces and their algorithms, and the manager that gives it to browser windows.
#include "Interface/System/Pagelet/TIEControlSite.h"

#include <algorithm>
#include <cstring>

#include "Data/Script/ScriptLib.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Interface/System/Pagelet/TPageletCtrl.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TTomeloKeyController.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/ObjectWithSite.h"
#include "Platform/Net/Protocol.h"

namespace {

// A window of the browser class of the web-browser pagelets (TWebBrowser, or a class derived from it).
bool isBrowserWindow(CWnd* wnd) {
  // Walks up the MFC runtime class chain and compares names, so this code needs no declaration of
  // the class. A derived class matches through its base; a null window does not match.
  if (!wnd) return false;
  for (CRuntimeClass* c = wnd->GetRuntimeClass(); c; c = c->m_pBaseClass)
    if (c->m_lpszClassName && std::strcmp(c->m_lpszClassName, "TWebBrowser") == 0) return true;
  return false;
}

// A wide text in CoTaskMemAlloc memory with its terminating zero.
LPWSTR taskText(const std::u16string& text) {
  // One unit more than the text is allocated for the terminating zero: "ab" takes 3 units, 6
  // bytes. The receiver frees the memory with CoTaskMemFree; null means that memory ran out.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return copy;
}

// The narrow strings of this code hold UTF-8, so this is a decoding and not a code page
// conversion.
std::u16string wide(const CString& text) { return tomelo::com::toUtf16(static_cast<LPCSTR>(text)); }

// The plain form of a URL in canonical form: what the system's security manager is asked about.
std::u16string simpleForm(LPCWSTR url) {
  // A null URL becomes an empty text, so the callers can pass c_str() on without a check of their
  // own.
  if (!url) return {};
  TUrl parsed(url);
  return wide(parsed.simpleUrlString(true));
}

// Every object-model service is given only to the program's own pages: a document of the scheme "internal"
// that is no Web page kept under it ("internal://web/").
bool servesAllServices(const std::u16string& documentUrl) {
  // An unknown document gets no full service.
  if (documentUrl.empty()) return false;
  TUrl url(reinterpret_cast<LPCWSTR>(documentUrl.c_str()));
  if (url.getScheme() != "internal") return false;
  const CString simple = url.simpleUrlString(false);
  return std::strncmp(static_cast<LPCSTR>(simple), "internal://web/", 15) != 0;
}

// The application's main window sees the key in the application's module state; TRUE when it used it.
BOOL mainWindowTranslates(MSG* msg) {
  // AfxGetMainWnd looks in the current module state, which is the library's when the browser calls
  // in. The switch makes the application's window visible and is undone on return.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CWnd* main = AfxGetMainWnd();
  return main && main->m_hWnd ? main->PreTranslateMessage(msg) : FALSE;
}

}  // namespace

// ---- TPageletOccManager ----

COleControlContainer* TPageletOccManager::CreateContainer(CWnd* wnd) {
  // Only the container is passed to CreateSite later, so the window it belongs to is remembered
  // here until then.
  COleControlContainer* container = COccManager::CreateContainer(wnd);
  if (container) m_containers[container] = wnd;
  return container;
}

// The entry is used up by the first site asked for in a container, whichever kind of window it
// has. A second control in the same browser window finds no entry and gets the base class's site.
COleControlSite* TPageletOccManager::CreateSite(COleControlContainer* container) {
  auto found = m_containers.find(container);
  if (found != m_containers.end()) {
    CWnd* wnd = found->second;
    m_containers.erase(found);
    if (isBrowserWindow(wnd)) return new TIEControlSite(container);
  }
  return COccManager::CreateSite(container);
}

// ---- TIEControlSite ----

BEGIN_INTERFACE_MAP(TIEControlSite, TOleControlSite)
  INTERFACE_PART(TIEControlSite, IID_IInternetSecurityManager, SecurityManager)
  INTERFACE_PART(TIEControlSite, IID_IDocHostUIHandler, DocHostUIHandler)
  INTERFACE_PART(TIEControlSite, IID_IDocHostShowUI, DocHostShowUI)
  INTERFACE_PART(TIEControlSite, IID_IServiceProvider, ServiceProvider)
  INTERFACE_PART(TIEControlSite, IID_IPageletHostSite, PageletHostSite)
END_INTERFACE_MAP()

TIEControlSite::TIEControlSite(COleControlContainer* container) : TOleControlSite(container) {}

// Each member is set to null before its old value is freed, so a call that comes back during
// Release finds nothing to use. SysFreeString accepts null.
TIEControlSite::~TIEControlSite() {
  SysFreeString(std::exchange(m_pageUrl, nullptr));
  if (IUnknown* pagelet = std::exchange(m_pPagelet, nullptr)) pagelet->Release();
}

// The new reference is taken before the old one is dropped; setting the same pagelet again
// therefore cannot destroy it in between. Null just clears the member.
void TIEControlSite::SetPagelet(IUnknown* pagelet) {
  if (pagelet) pagelet->AddRef();
  if (IUnknown* old = std::exchange(m_pPagelet, pagelet)) old->Release();
}

// Hands out a counted reference, which the caller must release, or null when no pagelet has been
// set.
void TIEControlSite::GetPagelet(IUnknown** pagelet) {
  if (!pagelet) return;
  *pagelet = m_pPagelet;
  if (m_pPagelet) m_pPagelet->AddRef();
}

// Keeps its own copy, and null clears it. The old text is freed before the new one is copied, so
// url must not point into m_pageUrl.
void TIEControlSite::SetPageUrl(LPCWSTR url) {
  SysFreeString(std::exchange(m_pageUrl, nullptr));
  if (url) m_pageUrl = SysAllocString(url);
}

// Climbs from the control's window to the browser window and from there to the pagelet. Only a
// window in MFC's permanent map is returned, never a temporary wrapper, so the result can be cast
// to its real class. That map belongs to the module state, which the callers set through SITE_PART
// first.
CWnd* TIEControlSite::findPagelet() {
  HWND browser = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  HWND pagelet = browser ? ::GetParent(browser) : nullptr;
  return pagelet ? CWnd::FromHandlePermanent(pagelet) : nullptr;
}

// Opens each method that the browser calls: pThis is the site around the embedded part, found from
// the part's offset, and the library's module state is current until the method returns. Without
// that state, MFC lookups such as findPagelet would search another module's maps.
#define SITE_PART(localClass)                  \
  METHOD_PROLOGUE(TIEControlSite, localClass) \
  AFX_MANAGE_STATE(AfxGetStaticModuleState());

// The embedded parts have no count of their own. All of them delegate to the site, so a reference
// to a part keeps the whole site alive, and QueryInterface on a part reaches the site's other
// interfaces.
#define SITE_PART_UNKNOWN(localClass)                                                  \
  STDMETHODIMP TIEControlSite::X##localClass::QueryInterface(REFIID iid, void** ppv) { \
    SITE_PART(localClass)                                                             \
    return pThis->QueryInterface(iid, ppv);                                           \
  }                                                                                   \
  STDMETHODIMP_(ULONG) TIEControlSite::X##localClass::AddRef() {                      \
    SITE_PART(localClass)                                                             \
    return pThis->AddRef();                                                           \
  }                                                                                   \
  STDMETHODIMP_(ULONG) TIEControlSite::X##localClass::Release() {                     \
    SITE_PART(localClass)                                                             \
    return pThis->Release();                                                          \
  }

// ---- IDocHostUIHandler ----

SITE_PART_UNKNOWN(DocHostUIHandler)

STDMETHODIMP TIEControlSite::XDocHostUIHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_OK; }

// The size check covers the three 4-byte fields cbSize, dwFlags and dwDoubleClick, 12 bytes in
// all. Later fields stay as they are, and a smaller structure is not written to, though the answer
// is still S_OK.
STDMETHODIMP TIEControlSite::XDocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  if (info->cbSize >= 12) {
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_ACTIVATE_CLIENTHIT_ONLY;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  }
  return S_OK;
}

// The site takes no part in the browser's own menus, tool bars and activation, so this call and
// the ones after it are declined.
STDMETHODIMP TIEControlSite::XDocHostUIHandler::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                                       IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
  return E_NOTIMPL;
}
STDMETHODIMP TIEControlSite::XDocHostUIHandler::HideUI() { return E_NOTIMPL; }
STDMETHODIMP TIEControlSite::XDocHostUIHandler::UpdateUI() { return E_NOTIMPL; }
STDMETHODIMP TIEControlSite::XDocHostUIHandler::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP TIEControlSite::XDocHostUIHandler::OnDocWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP TIEControlSite::XDocHostUIHandler::OnFrameWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP TIEControlSite::XDocHostUIHandler::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP TIEControlSite::XDocHostUIHandler::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  // The output is cleared even though the call is declined, so the browser never reads a stray
  // pointer.
  if (key) *key = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP TIEControlSite::XDocHostUIHandler::FilterDataObject(IDataObject*, IDataObject** replacement) {
  if (replacement) *replacement = nullptr;
  return E_NOTIMPL;
}

// S_OK: the browser must not handle the key; S_FALSE: it does.
STDMETHODIMP TIEControlSite::XDocHostUIHandler::TranslateAccelerator(MSG* msg, const GUID*, DWORD) {
  // The order of the tests matters: find comes first, then the edition keys, then the prohibited
  // ones, and what is left goes to the browser. Messages other than WM_KEYDOWN are left to the
  // browser at once.
  SITE_PART(DocHostUIHandler)
  if (!msg || msg->message != WM_KEYDOWN) return S_FALSE;
  // Ctrl+F finds in the page: the pagelet's search pane, as its tool bar's find button opens it.
  if (msg->wParam == 'F' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
    // Alt must be up, because AltGr arrives as Ctrl+Alt and would otherwise open the pane. When
    // the pagelet offers no search, the key falls through to the tests below.
    CWnd* pagelet = pThis->findPagelet();
    CComPtr<IPageletSearch> search;
    if (pagelet &&
        pagelet->ExternalQueryInterface(&IID_IPageletSearch, reinterpret_cast<void**>(&search)) == S_OK && search) {
      search->ShowSearchPane();
      return S_OK;
    }
  }
  // An edition key reaches the browser only if the pagelet allows it. No pagelet, no edit support
  // or a failing policy query all end in S_OK, which swallows the key.
  if (TTomeloKeyController::IsEditionKey(msg)) {
    CWnd* pagelet = pThis->findPagelet();
    CComPtr<IPageletEditSupport> edit;
    if (!pagelet || pagelet->ExternalQueryInterface(&IID_IPageletEditSupport, reinterpret_cast<void**>(&edit)) != S_OK ||
        !edit)
      return S_OK;
    LONG policy = 0;
    if (FAILED(edit->get_EditKeyPolicy(&policy))) return S_OK;
    // With policy 1 the main window is tried first and the browser gets what it did not use; with
    // 2 the browser gets the key directly; any other value, 0 included, swallows it.
    switch (policy) {
      case 1: return mainWindowTranslates(msg) ? S_OK : S_FALSE;
      case 2: return S_FALSE;
      default: return S_OK;
    }
  }
  if (TTomeloKeyController::IsProhibitedAccel(msg)) {
    // The result is ignored on purpose of the rule below: whether or not the main window used the
    // key, the browser must not see it.
    mainWindowTranslates(msg);
    return S_OK;
  }
  return S_FALSE;
}

STDMETHODIMP TIEControlSite::XDocHostUIHandler::GetDropTarget(IDropTarget* target, IDropTarget** replacement) {
  SITE_PART(DocHostUIHandler)
  auto* pagelet = dynamic_cast<TPageletCtrl*>(pThis->findPagelet());
  // The cast also gives null when there is no pagelet window. S_FALSE leaves the browser with its
  // own drop target, and *replacement is not written.
  if (!pagelet) return S_FALSE;
  return pagelet->GetDropTarget(target, replacement);
}

// Builds the object that scripts see as window.external, a new one for each call. It is given its
// site and its restrictions first and handed out last, so a script never holds it half prepared.
STDMETHODIMP TIEControlSite::XDocHostUIHandler::GetExternal(IDispatch** external) {
  SITE_PART(DocHostUIHandler)
  if (!external) return E_INVALIDARG;
  *external = nullptr;
  CComPtr<IWebBrowserExternal> object;
  HRESULT hr = CoCreateInstance(CLSID_TWebBrowserExternal, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowserExternal,
                                reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  if (!object) return E_NOINTERFACE;
  CComPtr<IOleClientSite> client;
  // The client site is the object's way back to this host. An object without IObjectWithSite is
  // used without it.
  if (SUCCEEDED(pThis->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&client))) && client)
    if (CComQIPtr<IObjectWithSite> withSite(object); withSite) withSite->SetSite(client);
  // The asking document is the browser's (a frame's own URL); the page URL when the browser names none.
  std::u16string asking = tomelo::html::ExternalCallerUrl();
  // SysStringLen gives the length stored with the BSTR, so the text is taken whole without a
  // search for its end.
  if (asking.empty() && pThis->m_pageUrl) asking.assign(pThis->m_pageUrl, SysStringLen(pThis->m_pageUrl));
  // The mask is set for a document that is not one of the program's own pages, and also when
  // neither source named a document, since an empty URL is not accepted.
  if (!servesAllServices(asking))
    if (CComQIPtr<IWebBrowserExternalFlags> flags(object); flags) flags->put_Mask(1);
  // This reference belongs to the browser; the local pointer drops its own on return.
  return object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(external));
}

// Rewrites a link before the browser follows it. S_OK comes with a new URL in *out, which the
// browser frees; E_NOTIMPL leaves the link as it was.
STDMETHODIMP TIEControlSite::XDocHostUIHandler::TranslateUrl(DWORD, LPWSTR url, LPWSTR* out) {
  SITE_PART(DocHostUIHandler)
  if (!out) return E_POINTER;
  *out = nullptr;
  CWnd* pagelet = pThis->findPagelet();
  CComPtr<IPageletEditSupport> edit;
  if (!pagelet || pagelet->ExternalQueryInterface(&IID_IPageletEditSupport, reinterpret_cast<void**>(&edit)) != S_OK ||
      !edit)
    return E_NOTIMPL;
  // Happens on each call that finds edit support, even if the URL is then missing or left
  // unchanged.
  edit->EnableBookNavigation();
  if (!url) return E_NOTIMPL;
  TUrl given(static_cast<LPCWSTR>(url));
  std::u16string result;
  const std::string text = tomelo::com::toUtf8(url);
  // Find returns a position, so "javascript" gives 4 and "vbscript" gives 2, and both count as
  // script. This test comes before the next one, which would otherwise wrap a script as an
  // external link.
  if (given.getScheme().Find("script") >= 0) {
    result = wide(given.simpleUrlString(true));
  } else if (!TPelinorUrlInfo::isInternal(text.c_str())) {
    // The id is taken from the current page, so that the new URL stays tied to it. It remains 0
    // when no page URL is set or when the page's extended information is of another type.
    LONG id = 0;
    if (pThis->m_pageUrl) {
      TUrl page(static_cast<LPCWSTR>(pThis->m_pageUrl));
      if (auto* info = dynamic_cast<TPelinorUrlInfo*>(page.getExtendedInfo())) id = info->getId();
    }
    // An outside link is wrapped into an internal URL that carries the page's id, and the extended
    // form is what the browser receives.
    TPelinorUrl internal(CString(text.c_str()), DWORD(id));
    result = wide(internal.extendedUrlString(true));
  } else {
    // A link that is already internal needs no wrapping.
    return E_NOTIMPL;
  }
  *out = taskText(result);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- IDocHostShowUI: the browser shows its own message boxes and help ----

SITE_PART_UNKNOWN(DocHostShowUI)

// ---- IServiceProvider ----

SITE_PART_UNKNOWN(ServiceProvider)

STDMETHODIMP TIEControlSite::XServiceProvider::QueryService(REFGUID service, REFIID riid, void** ppv) {
  // Offers two services, the security manager and the protocol. For anything else the answer is
  // E_NOINTERFACE, with *ppv already null.
  SITE_PART(ServiceProvider)
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (service == IID_IInternetSecurityManager) {
    // Only the manager's own interface is answered by the embedded part; another interface asked
    // for under this service is looked up on the site.
    if (riid != IID_IInternetSecurityManager) return pThis->QueryInterface(riid, ppv);
    *ppv = static_cast<IInternetSecurityManager*>(&pThis->m_xSecurityManager);
    // The part shares the site's count, so the reference handed out is counted on the site.
    pThis->AddRef();
    return S_OK;
  }
  if (service == IID_IInternetProtocol) {
    CComPtr<IUnknown> proxy;
    // A new proxy is made for each request and is not kept here: the only reference that survives
    // the return is the one in *ppv.
    const HRESULT made = CoCreateInstance(CLSID_TProxyProtocol, nullptr,
                                          CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_HANDLER,
                                          IID_IUnknown, reinterpret_cast<void**>(&proxy));
    if (FAILED(made)) return made;
    if (!proxy) return E_NOINTERFACE;
    const HRESULT hr = proxy->QueryInterface(riid, ppv);
    // The proxy learns which page it loads for before the caller gets it back. The URL is null if
    // no page has been set, and a proxy without this interface is used without it.
    if (CComQIPtr<IProtocolPageBinding> binding(proxy); binding) binding->SetPageUrl(pThis->m_pageUrl);
    return hr;
  }
  return E_NOINTERFACE;
}

// ---- IPageletHostSite ----

SITE_PART_UNKNOWN(PageletHostSite)

STDMETHODIMP TIEControlSite::XPageletHostSite::get_Pagelet(IUnknown** pagelet) {
  // GetPagelet has already counted the reference that goes out. A site without a pagelet answers
  // E_FAIL and null.
  SITE_PART(PageletHostSite)
  if (!pagelet) return E_POINTER;
  pThis->GetPagelet(pagelet);
  return *pagelet ? S_OK : E_FAIL;
}

// ---- TPageletSecurityManager ----

TIEControlSite::TPageletSecurityManager::TPageletSecurityManager() {
  // The system's manager is made together with the site. If that fails the pointer stays null and
  // the forwarding methods answer INET_E_DEFAULT_ACTION, which leaves the decision to the
  // browser's default handling.
  if (FAILED(CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetSecurityManager,
                              reinterpret_cast<void**>(&m_pSystem))))
    m_pSystem = nullptr;
}

TIEControlSite::TPageletSecurityManager::~TPageletSecurityManager() {
  if (IInternetSecurityManager* system = std::exchange(m_pSystem, nullptr)) system->Release();
}

STDMETHODIMP TIEControlSite::TPageletSecurityManager::QueryInterface(REFIID iid, void** ppv) {
  // Written out by hand because SITE_PART_UNKNOWN expects a class named with an X in front.
  // METHOD_PROLOGUE needs only the member name m_xSecurityManager to find the site.
  METHOD_PROLOGUE(TIEControlSite, SecurityManager)
  return pThis->QueryInterface(iid, ppv);
}
STDMETHODIMP_(ULONG) TIEControlSite::TPageletSecurityManager::AddRef() {
  METHOD_PROLOGUE(TIEControlSite, SecurityManager)
  return pThis->AddRef();
}
STDMETHODIMP_(ULONG) TIEControlSite::TPageletSecurityManager::Release() {
  METHOD_PROLOGUE(TIEControlSite, SecurityManager)
  return pThis->Release();
}

STDMETHODIMP TIEControlSite::TPageletSecurityManager::GetSecuritySite(IInternetSecurityMgrSite** site) {
  // No security site is ever kept, as SetSecuritySite declines it, so there is none to return.
  if (site) *site = nullptr;
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP TIEControlSite::TPageletSecurityManager::MapUrlToZone(LPCWSTR url, DWORD* zone, DWORD flags) {
  if (!m_pSystem) return INET_E_DEFAULT_ACTION;
  // The system's manager is asked about the plain form and not about the URL as the browser gave
  // it. The other forwarding methods do the same, so that zone, identity and policy are all judged
  // by one form of the URL.
  const std::u16string plain = simpleForm(url);
  return m_pSystem->MapUrlToZone(plain.c_str(), zone, flags);
}

STDMETHODIMP TIEControlSite::TPageletSecurityManager::GetSecurityId(LPCWSTR url, BYTE* id, DWORD* size,
                                                                    DWORD_PTR reserved) {
  if (!m_pSystem) return INET_E_DEFAULT_ACTION;
  const std::u16string plain = simpleForm(url);
  // The buffer and its size go straight through, so size is both the room available and the length
  // written, as the system's manager defines it.
  return m_pSystem->GetSecurityId(plain.c_str(), id, size, reserved);
}

STDMETHODIMP TIEControlSite::TPageletSecurityManager::ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy,
                                                                       DWORD policySize, BYTE* context,
                                                                       DWORD contextSize, DWORD flags, DWORD reserved) {
  if (!m_pSystem) return INET_E_DEFAULT_ACTION;
  const std::u16string plain = simpleForm(url);
  // Only the URL is replaced. The policy bytes are written by the system's manager, and its result
  // code is returned unchanged.
  return m_pSystem->ProcessUrlAction(plain.c_str(), action, policy, policySize, context, contextSize, flags, reserved);
}

STDMETHODIMP TIEControlSite::TPageletSecurityManager::QueryCustomPolicy(LPCWSTR url, REFGUID key, BYTE** policy,
                                                                        DWORD* policySize, BYTE* context,
                                                                        DWORD contextSize, DWORD reserved) {
  if (!m_pSystem) return INET_E_DEFAULT_ACTION;
  const std::u16string plain = simpleForm(url);
  // A policy buffer that comes back goes to the caller untouched; nothing here keeps or frees it.
  return m_pSystem->QueryCustomPolicy(plain.c_str(), key, policy, policySize, context, contextSize, reserved);
}

STDMETHODIMP TIEControlSite::TPageletSecurityManager::GetZoneMappings(DWORD, IEnumString** patterns, DWORD) {
  // The caller gets null and not an undefined pointer, since this site has no zone patterns to
  // list.
  if (patterns) *patterns = nullptr;
  return INET_E_DEFAULT_ACTION;
}
