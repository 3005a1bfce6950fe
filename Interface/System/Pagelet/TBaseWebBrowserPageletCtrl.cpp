// TBaseWebBrowserPageletCtrl: construction, the browser window, Load and Reload, the page listener, the private messages, the editing-key policy and the edit-support and drop-target parts.
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"

#include <sys/stat.h>

#include "Data/Models/TContentModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TAnnotationModel.h"
#include "Dom/TLDom.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TDomContinueCallback.h"
#include "Interface/System/Pagelet/PageletLib.h"
#include "Interface/System/Pagelet/TIEControlSite.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"

// Hosts a browser control inside the pagelet window and drives it from the page model. Load turns
// the model's content into an address, creates the browser window on first need, resets the
// navigation state and only then navigates; Reload wraps Load with a kind that the address choice
// reads. Changes to the model reach the pagelet through a listener that posts private messages,
// and pointers carried by such a message belong to it until its handler gives them back. The
// interface parts share the pagelet's identity and answer from the same browser window, which is
// null before creation and after OnDestroy, so its users test it first.
IMPLEMENT_DYNAMIC(TBaseWebBrowserPageletCtrl, TPageletCtrl)

BEGIN_MESSAGE_MAP(TBaseWebBrowserPageletCtrl, TPageletCtrl)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_WBPAGELET_RELOAD, OnReloadMessage)
  ON_MESSAGE(WM_WBPAGELET_CONTENTSET, OnContentSet)
  ON_MESSAGE(WM_WBPAGELET_ANNOTATIONADDED, OnAnnotationAdded)
  ON_MESSAGE(WM_WBPAGELET_VISIBILITY, OnVisibilityChanged)
  ON_MESSAGE(WM_PAGELET_NEEDDESTROY, OnDestroyRequest)
  ON_MESSAGE(WM_WBPAGELET_NAVIGATE, OnNavigateMessage)
  ON_MESSAGE(WM_WBPAGELET_NAVIGATEBROWSER, OnNavigateBrowser)
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(TBaseWebBrowserPageletCtrl, TPageletCtrl)
  INTERFACE_PART(TBaseWebBrowserPageletCtrl, IID_IDropTarget, DropTarget)
  INTERFACE_PART(TBaseWebBrowserPageletCtrl, IID_IPageletEditSupport, PageletEditSupport)
  INTERFACE_PART(TBaseWebBrowserPageletCtrl, IID_IPageletSticker, PageletSticker)
  INTERFACE_PART(TBaseWebBrowserPageletCtrl, IID_IPageletHighlighter, PageletHighlighter)
END_INTERFACE_MAP()

namespace tomelo::pagelet {

// The conversion takes the BSTR's stored length, but the CString is built from a C string, so the
// result ends at the first embedded NUL. A null BSTR, which COM treats as an empty string, gives
// an empty text.
CString textOf(BSTR text) {
  return text ? CString(tomelo::com::toUtf8(std::u16string_view(text, SysStringLen(text))).c_str()) : CString();
}

// Unwraps by calling itself: a by-reference VARIANT that points to a by-reference BSTR takes two
// steps, and a null inner pointer ends at the first test. Types other than strings are not
// converted, so a VT_I4 of 5 gives an empty text, not "5".
CString textOf(const VARIANT* value) {
  if (!value) return CString();
  if (value->vt == (VT_BYREF | VT_VARIANT)) return textOf(value->pvarVal);
  if (value->vt == VT_BSTR) return textOf(value->bstrVal);
  if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal) return textOf(*value->pbstrVal);
  return CString();
}

CComBSTR bstrOf(const CString& text) { return CComBSTR(tomelo::com::toUtf16(static_cast<LPCSTR>(text)).c_str()); }

}  // namespace tomelo::pagelet

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

namespace {
constexpr const char kNetworkProperties[] = "Network Properties";
}  // namespace

// A missing model, a missing property set and an unreadable "Flags" all count as no flag. With
// flags 6, mask 2 gives true (6 & 2 is 2) and mask 1 gives false. For a mask of several bits, one
// match is enough.
bool hasNetworkFlag(TObjectModel* model, LONG mask) {
  if (!model) return false;
  TModelPtr<TPropertyObjectModel> network;
  network.Attach(model->getProperty(kNetworkProperties));
  LONG flags = 0;
  return network && network->getLong("Flags", flags) && (flags & mask) != 0;
}

// The bit-fields have no initializers in the class, so each must be set here. The navigation flags
// are signed two-bit fields, which hold -2 to 1, so 1 is the largest value they can store.
TBaseWebBrowserPageletCtrl::TBaseWebBrowserPageletCtrl()
    : m_ownNavigation(1), m_bookNavigation(0), m_completing(0), m_stretched(0), m_browserCreated(0), m_reloading(0),
      m_bitmapRenavigated(0), m_topDocumentComplete(0) {
  SetLoaded(0);
}

// The page model may still hold the listener when the pagelet goes away. With its owner cleared, a
// late propertyChange returns at once instead of reaching a deleted pagelet.
TBaseWebBrowserPageletCtrl::~TBaseWebBrowserPageletCtrl() {
  delete std::exchange(m_xDropTarget.m_pDragImages, nullptr);
  if (m_pageListener) {
    m_pageListener->m_owner = nullptr;
    m_pageListener->invalidate();
  }
}

// ---- the browser window ----

void TBaseWebBrowserPageletCtrl::createBrowser() {
  const CRect logical = GetPageletLogicalRect();
  const CRect device = LPtoDP(logical);
  auto* browser = new TWebBrowser;
  browser->setLogicalPoint(logical.TopLeft());
  browser->setLogicalSize(logical.Size());
  browser->setLogicalSpace(logical.Width(), logical.Height());
  // Position, size and listener are given before Create, so the view already has them while its
  // control is being made.
  browser->setListener(this);
  // A view whose control failed has destroyed (and deleted) itself.
  if (!browser->Create(nullptr, "web_browser_control", WS_CHILD | WS_VISIBLE, device, this, 0)) return;
  // Stored only after Create succeeded. On failure both the pointer and m_browserCreated stay
  // unset, which lets Load report E_FAIL and a later call try again.
  m_browserWnd = browser;
  if (auto* site = dynamic_cast<TIEControlSite*>(m_browserWnd->getControlSite()))
    site->SetPagelet(GetControllingUnknown());
  m_browserWnd->setRegisterAsDropTarget(true);
  insertChildAt(m_browserWnd, childCount());
  SetResizable(m_browserWnd->m_hWnd);
  showView(m_browserWnd->m_hWnd);
  m_browserCreated = 1;
}

int TBaseWebBrowserPageletCtrl::OnCreate(LPCREATESTRUCT cs) { return TPageletCtrl::OnCreate(cs); }

// The teardown runs from the users of the browser down to the base class. The stretch is cancelled
// first, and the listener is removed while the page model it is registered with is still at hand.
// The browser pointer is dropped without a delete, and handlers that run later find it null.
void TBaseWebBrowserPageletCtrl::OnDestroy() {
  if (m_stretchPump) m_stretchPump->cancel();
  m_browserDropTarget.Release();
  if (m_pageModel) removeListeners();
  if (m_browserWnd) {
    m_browserWnd->stop();
    m_browserWnd = nullptr;
  }
  m_internetStatus.Release();
  m_treeRoot.Release();
  TPageletCtrl::OnDestroy();
}

// ---- loading ----

HRESULT TBaseWebBrowserPageletCtrl::Load() {
  // Mode 0 shows no page, so this is S_FALSE and not an error; addListeners skips that mode too.
  if (m_mode == 0) return S_FALSE;
  CString url = "about:pelinor";
  if (!m_hWnd) return E_FAIL;
  // GetNavigationUrl is virtual. Any result but S_OK ends the load before the browser or the state
  // is touched, so the page shown so far stays as it is.
  const HRESULT found = GetNavigationUrl(&url);
  if (found != S_OK) return found;
  if (url.IsEmpty()) url = "pelinor:internal://language/10021";
  TUrl u(url);
  // The window is made once and reused by later loads. OnNewBackWnd may already have made it.
  if (!m_browserCreated) {
    createBrowser();
    if (!m_browserWnd) return E_FAIL;
    m_browserWnd->setRegisterAsBrowser(true);
  }
  OnBeforeLoad();
  const long flags = GetNavigateFlags();
  // All state of the previous page is reset before navigate is called, since events of the new
  // navigation may arrive from then on and must not meet old values. This also undoes
  // enableBookNavigation, which therefore has to be called again after each load.
  SetLoaded(0);
  m_topBrowser.Release();
  m_ownNavigation = 1;
  m_bookNavigation = 0;
  m_topDocumentComplete = 0;
  m_newWindowCount = 0;
  TExtendedUrlInfo* info = u.getExtendedInfo();
  // An address without extended info is rebuilt as a TPelinorUrl and its info read again; the
  // pointer from before would still be null.
  if (!info) {
    u = TPelinorUrl(u.extendedUrlString(true), 0);
    info = u.getExtendedInfo();
  }
  // The option must be set before the address is read below, because m_rootUrl and m_currentUrl
  // are made from the changed info.
  if (auto* internal = dynamic_cast<TPelinorUrlInfo*>(info)) internal->setOption("root");
  m_rootUrl = u.extendedUrlString(true);
  m_currentUrl = m_rootUrl;

  CString post, headers;
  TModelPtr<TContentModel> content;
  // The model is used without a test here: GetNavigationUrl has returned S_FALSE for a null one.
  // An override that returns S_OK must keep that promise.
  content.Attach(m_pageModel->getContent());
  TModelPtr<TPropertyObjectModel> network;
  if (content) network.Attach(content->getProperty(kNetworkProperties));
  // The stored request is sent again, so a page that came from a POST is asked for with the same
  // body and headers. Without the property set both stay empty and go to the browser as null.
  if (network) {
    network->getString("Post-Data", post);
    network->getString("Headers", headers);
  }
  m_browserWnd->navigate(m_rootUrl, flags, nullptr, headers.IsEmpty() ? nullptr : static_cast<LPCSTR>(headers),
                         post.IsEmpty() ? nullptr : static_cast<LPCSTR>(post), 0);
  return S_OK;
}

// A scheme containing "script", such as "javascript", gives the simple form of the address. A
// reload of kind 3 builds a new TPelinorUrl from the simple form, which leaves the old extended
// part behind. Other loads keep the extended address as stored. m_reloading is tested as well
// because m_reloadKind keeps its value after the reload, and a plain Load must not act on it.
HRESULT TBaseWebBrowserPageletCtrl::GetNavigationUrl(CString* out) {
  if (!m_pageModel || !out) return S_FALSE;
  TModelPtr<TContentModel> content;
  content.Attach(m_pageModel->getContent());
  if (!content) return S_FALSE;
  TUrl u(content->getUrl());
  if (u.getScheme(false).Find("script") >= 0) {
    *out = u.simpleUrlString(true);
  } else if (m_reloading == 1 && m_reloadKind == 3) {
    TPelinorUrl fresh(u.simpleUrlString(true), 0);
    *out = fresh.extendedUrlString(true);
  } else {
    *out = u.extendedUrlString(true);
  }
  return S_OK;
}

// Loads stay out of the browser's history. Without bit 1 in "Flags" they are also kept from being
// written to its cache: the result is then 10 (2 | 8) instead of 2. The flag is read from the page
// model itself, while Load takes the request from the content's property set.
long TBaseWebBrowserPageletCtrl::GetNavigateFlags() {
  return hasNetworkFlag(m_pageModel, 1) ? navNoHistory : navNoHistory | navNoWriteToCache;
}

// The kind and m_reloading must be set before Load, as GetNavigationUrl reads them there. A
// running navigation and a running stretch are ended first so that they do not work on into the
// new page. m_reloading covers just the call of Load and is back at 0 when this method returns,
// whatever Load's result.
void TBaseWebBrowserPageletCtrl::Reload(long kind) {
  m_bitmapRenavigated = 0;
  m_reloadKind = kind;
  m_reloading = 1;
  initPagelet();
  if (m_browserWnd) m_browserWnd->stop();
  if (m_stretchPump) m_stretchPump->cancel();
  Load();
  m_reloading = 0;
}

// Only modes 4 and 2 have a preference, so the others never stretch. GetInt returns 0 on success:
// in mode 4 a "Book" value of 1 gives TRUE, while 0 or a missing value gives FALSE.
BOOL TBaseWebBrowserPageletCtrl::isStretchWanted() {
  if (!isPageStretchable(m_pageModel)) return FALSE;
  const char* name = m_mode == 4 ? "Book" : m_mode == 2 ? "BookStand" : nullptr;
  if (!name) return FALSE;
  int wanted = 0;
  return TPreferences("Stretcher").GetInt(name, wanted) == 0 && wanted != 0;
}

// Only "file" addresses are checked on disk; for other schemes having content is enough, and no
// connection is tried. The stat call tests existence alone, so a folder passes as well.
BOOL TBaseWebBrowserPageletCtrl::isContentAvailable() {
  if (!m_pageModel) return FALSE;
  TModelPtr<TContentModel> content;
  content.Attach(m_pageModel->getContent());
  if (!content) return FALSE;
  TUrl u(content->getUrl());
  if (u.getScheme(false) != "file") return TRUE;
  struct stat status;
  return ::stat(static_cast<LPCSTR>(u.getFile()), &status) == 0;
}

// ---- pagelet operations ----

HRESULT TBaseWebBrowserPageletCtrl::Stop() {
  // Reports the result and counts the top document as complete without calling the browser window.
  // The next Load clears that mark.
  ReportResult(1);
  m_topDocumentComplete = 1;
  return S_OK;
}

// Only silences the browser; Show takes that back. Before the browser exists both do nothing and
// still succeed.
HRESULT TBaseWebBrowserPageletCtrl::Hide() {
  if (m_browserWnd) m_browserWnd->setSilent(true);
  return S_OK;
}

HRESULT TBaseWebBrowserPageletCtrl::Show() {
  if (m_browserWnd) m_browserWnd->setSilent(false);
  return S_OK;
}

HRESULT TBaseWebBrowserPageletCtrl::PrintPage(long command) {
  return m_browserWnd && m_browserWnd->print(command) ? S_OK : E_FAIL;
}

HRESULT TBaseWebBrowserPageletCtrl::OnNewPageModel() {
  if (m_pageModel) addListeners();
  return S_OK;
}

// The background may be set before the first Load, so the browser is made here when needed. Load
// then sees m_browserCreated and does not make a second one.
HRESULT TBaseWebBrowserPageletCtrl::OnNewBackWnd(HWND background) {
  if (!m_browserCreated) {
    createBrowser();
    if (m_browserWnd) m_browserWnd->setRegisterAsBrowser(true);
  }
  if (m_browserWnd) m_browserWnd->put_BackgroundWnd(background);
  return S_OK;
}

HRESULT TBaseWebBrowserPageletCtrl::GetDropTarget(IDropTarget* given, IDropTarget** out) {
  if (!out) return E_INVALIDARG;
  // The browser's own target is kept so that drags the pagelet does not take can be passed on to
  // it. The caller gets the pagelet's part instead, with a reference that it must release.
  m_browserDropTarget = given;
  *out = &m_xDropTarget;
  (*out)->AddRef();
  return S_OK;
}

// The mode itself is not compared, only whether its stretch setting differs from the present
// state. A page not stretched that enters mode 4 with "Book" at 1 compares 0 with 1 and reloads;
// if both are 0, nothing happens.
void TBaseWebBrowserPageletCtrl::OnModeChange(long) {
  if (m_stretched == (isStretchWanted() ? 1 : 0)) return;
  // A running stretch is only cancelled here and the reload is posted, so it starts from the
  // message queue and not in the middle of the stretch.
  if (m_stretchPump) {
    m_stretchPump->cancel();
    PostMessage(WM_WBPAGELET_RELOAD, 0, 0);
  } else {
    Reload(0);
  }
}

// The control in the page answers first, so that its keyboard mnemonics are the ones in force; the
// base class answers when there is no browser or the control fails.
void TBaseWebBrowserPageletCtrl::OnGetControlInfo(LPCONTROLINFO info) {
  if (m_browserWnd && m_browserWnd->getBrowser()) {
    CComQIPtr<IOleControl> control(m_browserWnd->getBrowser());
    if (control && SUCCEEDED(control->GetControlInfo(info))) return;
  }
  TPageletCtrl::OnGetControlInfo(info);
}

// ---- listeners ----

// A listener still registered from an earlier page is made deaf rather than left pointing here.
void TBaseWebBrowserPageletCtrl::addListeners() {
  if (!m_pageModel || m_mode == 0 || m_mode == 24) return;
  if (TBrowserPageListener* old = std::exchange(m_pageListener, nullptr)) {
    old->m_owner = nullptr;
    old->invalidate();
  }
  // One listener serves both the page model and its default properties, so removeListeners has to
  // take it off both.
  m_pageListener = new TBrowserPageListener(this);
  m_pageModel->addPropertyChangeListener(m_pageListener);
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(true));
  if (defaults) defaults->addPropertyChangeListener(m_pageListener);
}

// Must run while m_pageModel is still the page that addListeners registered with. The owner is
// cleared first, so an event fired during the removal is ignored, and invalidate comes last
// because both removals still need the pointer.
void TBaseWebBrowserPageletCtrl::removeListeners() {
  if (!m_pageListener || !m_pageModel) return;
  m_pageListener->m_owner = nullptr;
  m_pageModel->removePropertyChangeListener(m_pageListener);
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(false));
  if (defaults) defaults->removePropertyChangeListener(m_pageListener);
  std::exchange(m_pageListener, nullptr)->invalidate();
}

void TBrowserPageListener::propertyChange(TPropertyChangeEvent* event) {
  TBaseWebBrowserPageletCtrl* owner = m_owner;
  if (!owner || !event || !event->getPropertyName() || !owner->m_hWnd) return;
  const CString name = event->getPropertyName();
  // The message carries 1 only when no document completion is under way. Content set during
  // completion, as when the page is bound to the address the browser arrived at, comes with 0 and
  // must not reload the page that has just loaded.
  if (name == TPageModel::T_SET_CONTENT_PROPERTY)
    owner->PostMessage(WM_WBPAGELET_CONTENTSET, owner->m_completing == 0 ? 1 : 0, 0);
  if (name == TPageModel::T_ADD_ANNOTATION_PROPERTY) {
    if (auto* annotation = static_cast<TObjectModel*>(event->getNewValue())) {
      // The message holds its own reference, because the event may be gone before the handler
      // runs. OnAnnotationAdded releases it; if posting fails, no handler will, so it is released
      // here.
      annotation->addRef();
      if (!owner->PostMessage(WM_WBPAGELET_ANNOTATIONADDED, reinterpret_cast<WPARAM>(annotation), 0))
        annotation->release();
    }
  } else if (name == TPropertyObjectModel::T_PUT_FIELD_PROPERTY && event->getNewString() &&
             CString(event->getNewString()) == "Annotation_Visibility") {
    // The name travels as a BSTR that OnVisibilityChanged frees, or this code when the post fails.
    BSTR field = SysAllocString(u"Annotation_Visibility");
    if (!owner->PostMessage(WM_WBPAGELET_VISIBILITY, reinterpret_cast<WPARAM>(field), 0)) SysFreeString(field);
  }
}

// ---- private messages ----

LRESULT TBaseWebBrowserPageletCtrl::OnReloadMessage(WPARAM kind, LPARAM) {
  Reload(long(kind));
  return 0;
}

LRESULT TBaseWebBrowserPageletCtrl::OnContentSet(WPARAM reload, LPARAM) {
  if (reload) Reload(0);
  return 0;
}

// Takes over the reference that came with the message and gives it back whether or not the
// annotation could be restored. Without a tree root nothing is drawn and the result is 1.
LRESULT TBaseWebBrowserPageletCtrl::OnAnnotationAdded(WPARAM model, LPARAM) {
  auto* annotation = reinterpret_cast<TObjectModel*>(model);
  if (!annotation) return 1;
  LRESULT result = 1;
  if (m_treeRoot) result = restoreAnnotation(m_treeRoot, dynamic_cast<TAnnotationModel*>(annotation), TRUE);
  annotation->release();
  return result;
}

// The message brings only the field's name, and the value is read now, so after several quick
// changes each message applies the latest one. A missing page or property set counts as not
// visible and hides the annotations.
LRESULT TBaseWebBrowserPageletCtrl::OnVisibilityChanged(WPARAM name, LPARAM) {
  BSTR field = reinterpret_cast<BSTR>(name);
  bool visible = false;
  if (m_pageModel && field) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(m_pageModel->getDefaultProperty(true));
    if (defaults) defaults->getBool(textOf(field), visible);
  }
  SysFreeString(field);
  if (visible) showAnnotations(TRUE);
  else hideAnnotations(TRUE);
  return 0;
}

// In the deferred case a nonzero result means only that the request was queued: the window still
// exists when this returns, and OnDestroyRequest carries on from there.
BOOL TBaseWebBrowserPageletCtrl::DestroyWindow() {
  if (m_pumping > 0 && m_hWnd) return PostMessage(WM_PAGELET_NEEDDESTROY, 0, 0);
  return TPageletCtrl::DestroyWindow();
}

LRESULT TBaseWebBrowserPageletCtrl::OnDestroyRequest(WPARAM wParam, LPARAM lParam) {
  // Dropped before the window goes, so an annotation message handled after this finds no tree to
  // draw into.
  m_treeRoot.Release();
  return OnNeedDestroy(wParam, lParam);
}

// The address belongs to the message and is freed even when there is no browser window to
// navigate.
LRESULT TBaseWebBrowserPageletCtrl::OnNavigateMessage(WPARAM url, LPARAM) {
  BSTR address = reinterpret_cast<BSTR>(url);
  if (!address) return 1;
  if (m_browserWnd) m_browserWnd->navigate(textOf(address), GetNavigateFlags(), nullptr, nullptr, nullptr, 0);
  SysFreeString(address);
  return 0;
}

LRESULT TBaseWebBrowserPageletCtrl::OnNavigateBrowser(WPARAM browser, LPARAM url) {
  return tomelo::pagelet::navigateDeferred(browser, url);
}

LRESULT tomelo::pagelet::navigateDeferred(WPARAM browser, LPARAM url) {
  auto* dispatch = reinterpret_cast<IDispatch*>(browser);
  BSTR address = reinterpret_cast<BSTR>(url);
  // Either half may be missing, so whatever did arrive is given back here; SysFreeString accepts
  // null.
  if (!dispatch || !address) {
    if (dispatch) dispatch->Release();
    SysFreeString(address);
    return E_INVALIDARG;
  }
  // The query takes a reference of its own, so the posted one can be released at once and the
  // browser still lives through Navigate.
  CComQIPtr<IWebBrowser2> target(dispatch);
  dispatch->Release();
  if (!target) {
    SysFreeString(address);
    return E_INVALIDARG;
  }
  target->Navigate(address, nullptr, nullptr, nullptr, nullptr);
  SysFreeString(address);
  return S_OK;
}

void TBaseWebBrowserPageletCtrl::postNavigation(IWebBrowser2* browser, const CString& url) {
  tomelo::pagelet::postNavigation(this, browser, url);
}

void tomelo::pagelet::postNavigation(CWnd* to, IWebBrowser2* browser, const CString& url) {
  if (!browser || !to || !to->m_hWnd) return;
  // The reference keeps the browser alive until the message is handled. It is posted as an
  // IDispatch pointer because navigateDeferred reads the parameter back as that type; the two
  // casts must stay in step.
  browser->AddRef();
  BSTR address = SysAllocString(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str());
  if (!to->PostMessage(WM_WBPAGELET_NAVIGATEBROWSER, reinterpret_cast<WPARAM>(static_cast<IDispatch*>(browser)),
                   reinterpret_cast<LPARAM>(address))) {
    browser->Release();
    SysFreeString(address);
  }
}

// ---- editing keys ----

namespace {

// Rates the focused element for the editing keys: 2 when it takes keys itself, 3 for an embedded
// object that is ready, 1 for everything else, including no active element. A TEXTAREA gives 2, a
// link gives 1.
long elementRule(IHTMLDocument2* document) {
  CComPtr<IHTMLElement> active;
  if (FAILED(document->get_activeElement(&active)) || !active) return 1;
  CComBSTR tag;
  active->get_tagName(&tag);
  const CString name = textOf(tag.m_str);
  VARIANT_BOOL textEdit = VARIANT_FALSE;
  // BODY also reports itself as able to hold a text range, so without the exception every ordinary
  // page would count as an input field.
  if (SUCCEEDED(active->get_isTextEdit(&textEdit)) && textEdit && name != "BODY") return 2;
  // Named outright because a SELECT, or an INPUT such as a check box, need not report text editing
  // and still uses the keys.
  if (name == "SELECT" || name == "INPUT") return 2;
  if (CComQIPtr<IHTMLInputButtonElement>(active.p)) return 2;
  if (CComQIPtr<IHTMLObjectElement> object{active.p}) {
    long state = 0;
    // States 3 and 4 are interactive and complete; an object still loading falls through to 1.
    if (SUCCEEDED(object->get_readyState(&state)) && (state == 3 || state == 4)) return 3;
  }
  return 1;
}

// Searches depth first and stops at the first answer other than 1, beginning with the document's
// own active element. With a link active in the first frame and an INPUT in the second, the frames
// give 1 and then 2, and 2 is the result.
long documentRule(IHTMLDocument2* document) {
  CComPtr<IHTMLFramesCollection2> frames;
  long count = 0;
  if (FAILED(document->get_frames(&frames)) || !frames || FAILED(frames->get_length(&count)) || count < 1)
    return elementRule(document);
  if (const long p = elementRule(document); p != 1) return p;
  for (long k = 0; k < count; ++k) {
    CComVariant index(int(k), VT_I4), item;
    // A frame that cannot be read, for instance one whose document the browser denies access to,
    // is skipped and the search goes on.
    if (FAILED(frames->item(&index, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) continue;
    CComQIPtr<IHTMLWindow2> window(item.pdispVal);
    CComPtr<IHTMLDocument2> inner;
    if (!window || FAILED(window->get_document(&inner)) || !inner) continue;
    // COM identity is compared through IUnknown. A frame entry that leads back to this same
    // document would otherwise recurse without end.
    if (CComPtr<IUnknown>(document).IsEqualObject(inner)) continue;
    if (const long p = documentRule(inner); p != 1) return p;
  }
  return 1;
}

}  // namespace

// Returns 0 when there is no loaded document to judge, which keeps that case apart from the
// ratings 1 to 3.
long TBaseWebBrowserPageletCtrl::GetEditKeyPolicy() {
  if (IsLoadedState() == 0 || !m_browserWnd) return 0;
  CComPtr<IDispatch> dispatch;
  if (FAILED(m_browserWnd->getDocument(&dispatch)) || !dispatch) return 0;
  CComQIPtr<IHTMLDocument2> document(dispatch);
  return document ? documentRule(document) : 0;
}

// ---- interface parts ----

#define WB_PART_UNKNOWN(localClass)                                                                   \
  STDMETHODIMP TBaseWebBrowserPageletCtrl::X##localClass::QueryInterface(REFIID iid, void** ppv) {  \
    METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, localClass)                                     \
    return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));                                      \
  }                                                                                                \
  STDMETHODIMP_(ULONG) TBaseWebBrowserPageletCtrl::X##localClass::AddRef() {                       \
    METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, localClass)                                     \
    return pThis->ExternalAddRef();                                                                \
  }                                                                                                \
  STDMETHODIMP_(ULONG) TBaseWebBrowserPageletCtrl::X##localClass::Release() {                      \
    METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, localClass)                                     \
    return pThis->ExternalRelease();                                                               \
  }

// The parts have no reference count of their own: each forwards to the pagelet, so a client
// holding just one part keeps the whole pagelet alive.
WB_PART_UNKNOWN(DropTarget)
WB_PART_UNKNOWN(PageletEditSupport)
WB_PART_UNKNOWN(PageletSticker)
WB_PART_UNKNOWN(PageletHighlighter)

STDMETHODIMP TBaseWebBrowserPageletCtrl::XPageletEditSupport::get_EditKeyPolicy(LONG* policy) {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, PageletEditSupport)
  if (!policy) return E_INVALIDARG;
  // S_FALSE leaves the caller's value unwritten, unlike the policy 0 of a page not yet loaded.
  if (!pThis->m_browserWnd) return S_FALSE;
  *policy = LONG(pThis->GetEditKeyPolicy());
  return S_OK;
}

// Reads the selection of the top document only and does not descend into frames. A selected
// control, such as an image, yields a range that is not a text range and so gives E_FAIL. On
// success the caller owns the BSTR and must free it.
STDMETHODIMP TBaseWebBrowserPageletCtrl::XPageletEditSupport::GetSelectedText(BSTR* text) {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, PageletEditSupport)
  if (!text || !pThis->m_browserWnd) return E_FAIL;
  CComPtr<IDispatch> dispatch;
  if (FAILED(pThis->m_browserWnd->getDocument(&dispatch)) || !dispatch) return E_FAIL;
  CComQIPtr<IHTMLDocument2> document(dispatch);
  CComPtr<IHTMLSelectionObject> selection;
  if (!document || FAILED(document->get_selection(&selection)) || !selection) return E_FAIL;
  CComPtr<IDispatch> made;
  if (FAILED(selection->createRange(&made)) || !made) return E_FAIL;
  CComQIPtr<IHTMLTxtRange> range(made);
  if (!range || FAILED(range->get_text(text))) return E_FAIL;
  return S_OK;
}

STDMETHODIMP TBaseWebBrowserPageletCtrl::XPageletEditSupport::EnableBookNavigation() {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, PageletEditSupport)
  return pThis->enableBookNavigation();
}

// The two flags are switched together, the reverse of what Load sets, and hold until the next
// Load.
HRESULT TBaseWebBrowserPageletCtrl::enableBookNavigation() {
  m_ownNavigation = 0;
  m_bookNavigation = 1;
  return S_OK;
}
