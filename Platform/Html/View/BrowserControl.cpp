// The browser object as an embeddable control: its class object, the embedding by a client site and the view window it activates in place.
#include "Platform/Html/View/BrowserControl.h"

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/WebBrowser.h"

namespace tomelo::html {
namespace {

// The embedding interfaces of one browser object; their IUnknown is the browser's, which owns this part.
class BrowserControl final : public BrowserPart,
                             public IOleObject,
                             public IOleInPlaceObject,
                             public IOleInPlaceActiveObject,
                             public IProvideClassInfo2,
                             public IOleControl {
 public:
  // The pointer is not counted: the browser owns this part, and a reference back would keep both
  // alive for good.
  explicit BrowserControl(IWebBrowser2* browser) : browser_(browser) {}
  ~BrowserControl() override {
    // The view holds the browser, so by now it is gone; only a window whose destruction failed is left.
    if (view_ && IsWindow(view_)) DestroyWindow(view_);
  }

  // Each cast matters, since every base has its own vtable and a bare this would hand out the
  // wrong one through void*. IProvideClassInfo2 derives from IProvideClassInfo, so one pointer
  // serves both.
  void* find(REFIID riid) override {
    if (riid == IID_IOleObject) return static_cast<IOleObject*>(this);
    if (riid == IID_IOleInPlaceObject) return static_cast<IOleInPlaceObject*>(this);
    if (riid == IID_IOleInPlaceActiveObject) return static_cast<IOleInPlaceActiveObject*>(this);
    if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2) return static_cast<IProvideClassInfo2*>(this);
    if (riid == IID_IOleControl) return static_cast<IOleControl*>(this);
    return nullptr;
  }

  // All interfaces share the browser's identity and count, so a client may query from any of them
  // to any other, and a reference to this part keeps the whole browser alive.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return browser_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return browser_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return browser_->Release(); }

  // ---- IOleControl ----
  // A page has no mnemonics of its own.
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
  }
  STDMETHODIMP OnMnemonic(LPMSG) override { return E_NOTIMPL; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
  STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

  // ---- IOleObject ----
  // The site becomes the browser's host; its silent ambient sets the browser's silent mode.
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    // The reference is held until another site, or null, is set.
    site_ = site;
    HRESULT hr = SetBrowserSite(browser_, site);
    // A null site, or one without IDispatch, leaves ambients empty and the silent mode as it was.
    // So does an answer that is not a VT_BOOL. None of this changes the result, which is
    // SetBrowserSite's.
    CComQIPtr<IDispatch> ambients(site);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant silent;
    if (ambients && SUCCEEDED(ambients->Invoke(DISPID_AMBIENT_SILENT, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                               &none, &silent, nullptr, nullptr)) &&
        silent.vt == VT_BOOL)
      browser_->put_Silent(silent.boolVal);
    return hr;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_;
    // The caller gets its own reference to release. Without a site the answer is S_OK and null.
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP Close(DWORD) override {
    // Taking the view down can release the last other reference to the browser, and with it this
    // object, so one is held until the call returns.
    CComPtr<IWebBrowser2> keep(browser_);
    browser_->Stop();
    return InPlaceDeactivate();
  }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override {
    if (data) *data = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* active, LONG, HWND, LPCRECT position) override {
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_INPLACEACTIVATE:
      case OLEIVERB_UIACTIVATE:
        // The site given with the verb wins over the stored one. Both operands must be raw
        // pointers, hence the .p.
        return activate(active ? active : site_.p, position, verb == OLEIVERB_UIACTIVATE);
      case OLEIVERB_HIDE:
        // The window is only hidden and view_ stays set, so a later show verb takes the short path
        // in activate.
        if (view_) ShowWindow(view_, SW_HIDE);
        return S_OK;
      case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
      default:
        // Positive numbers are verbs an object defines for itself, and there are none. The
        // remaining negative ones are standard verbs that are not supported.
        return verb > 0 ? OLEOBJ_E_INVALIDVERB : E_NOTIMPL;
    }
  }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override {
    if (verbs) *verbs = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_WebBrowser;
    return S_OK;
  }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR* userType) override {
    if (userType) *userType = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override {
    if (advise) *advise = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = 0;
    return S_OK;
  }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // ---- IOleWindow ----
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = view_;
    // Before activation and after deactivation the window is null and the call fails.
    return view_ ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // ---- IOleInPlaceObject ----
  STDMETHODIMP InPlaceDeactivate() override {
    // Makes a second call harmless, as when Close follows a deactivation.
    if (!view_) return S_OK;
    CComPtr<IWebBrowser2> keep(browser_);  // the view's reference may be the last but the caller's
    HWND view = view_;
    // Cleared before the window goes, because DestroyWindow sends messages synchronously and a
    // call coming back in here must find the control already inactive.
    view_ = nullptr;
    if (IsWindow(view)) DestroyWindow(view);  // it may have gone with its parent
    // Moved to a local so that the member is empty before the site is called. As keep was declared
    // first it is released last, after the site.
    CComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_);
    if (site) site->OnInPlaceDeactivate();
    return S_OK;
  }
  STDMETHODIMP UIDeactivate() override { return S_OK; }
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
    if (!position) return E_POINTER;
    if (!view_) return OLE_E_NOT_INPLACEACTIVE;
    // The rectangle holds edges while MoveWindow wants a size: left 10 and right 210 make a width
    // of 200. The clipping rectangle is not used.
    MoveWindow(view_, position->left, position->top, position->right - position->left,
               position->bottom - position->top, TRUE);
    return S_OK;
  }
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

  // ---- IOleInPlaceActiveObject ----
  // Keys for the page: the host decides first; what it declines goes on to the view without asking it again.
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override {
    if (!msg) return E_INVALIDARG;
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return S_FALSE;
    // Only keys aimed at the view or a window inside it are offered to the host; the rest are left
    // to the caller.
    if (!view_ || (msg->hwnd != view_ && !IsChild(view_, msg->hwnd))) return S_FALSE;
    CComPtr<IDocHostUIHandler> host;
    if (GetBrowserHost(browser_, &host) != S_OK) return S_FALSE;
    if (host->TranslateAccelerator(msg, nullptr, 0) == S_OK) return S_OK;
    declineHtmlViewKey(*msg);
    // S_FALSE tells the caller that the key was not used, so it goes on to translate and dispatch
    // the message.
    return S_FALSE;
  }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

  // ---- IProvideClassInfo2: the events are the browser's (no type information) ----
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    // The event interface is the only identifier on offer; other kinds are refused.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = DIID_DWebBrowserEvents2;
    return S_OK;
  }

 private:
  // The view goes into the site's window at the site's place (or the place the verb gives).
  HRESULT activate(IOleClientSite* client, LPCRECT position, bool uiActivate) {
    // With a view already there, the site is not asked again and the position is ignored;
    // SetObjectRects is the way to move it.
    if (view_) {
      ShowWindow(view_, SW_SHOW);
      if (uiActivate) SetFocus(view_);
      return S_OK;
    }
    CComQIPtr<IOleInPlaceSite> site(client);
    if (!site) return E_UNEXPECTED;
    // A refusal is S_FALSE, which is a success code, so SUCCEEDED would let it through.
    if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
    HWND parent = nullptr;
    if (FAILED(site->GetWindow(&parent)) || !parent) return E_FAIL;
    RECT place{}, clip{};
    OLEINPLACEFRAMEINFO info{sizeof(OLEINPLACEFRAMEINFO), FALSE, nullptr, nullptr, 0};
    CComPtr<IOleInPlaceFrame> frame;
    CComPtr<IOleInPlaceUIWindow> document;
    site->GetWindowContext(&frame, &document, &place, &clip, &info);
    if (position) place = *position;
    // The site is told before the window exists, so a failed creation has to be balanced by
    // OnInPlaceDeactivate.
    site->OnInPlaceActivate();
    HWND view = createHtmlView(parent, place.left, place.top, place.right - place.left, place.bottom - place.top, 0);
    if (!view) {
      site->OnInPlaceDeactivate();
      return E_OUTOFMEMORY;
    }
    // Both members are set before the browser is connected to the view, so calls back into the
    // control during that step see it as active.
    view_ = view;
    inPlaceSite_ = site;
    setHtmlViewBrowser(view, browser_);
    if (uiActivate) {
      site->OnUIActivate();
      SetFocus(view);
    }
    return S_OK;
  }

  IWebBrowser2* browser_;  // owns this part
  CComPtr<IOleClientSite> site_;
  CComPtr<IOleInPlaceSite> inPlaceSite_;
  HWND view_ = nullptr;
};

// The comma expression gives the constant a value while its initializer does the registration as
// the library loads.
[[maybe_unused]] const bool registered = (RegisterBrowserControlClass(), true);

}  // namespace

HRESULT CreateBrowserControl(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CComPtr<IWebBrowser2> browser;
  HRESULT hr = CreateWebBrowser(nullptr, &browser);
  if (FAILED(hr)) return hr;
  // Ownership of the part passes to the browser here, so nothing needs to be deleted on the later
  // paths.
  hr = AttachBrowserPart(browser, std::make_unique<BrowserControl>(browser.p));
  if (FAILED(hr)) return hr;
  // The caller's reference comes from this query. If riid is not supported, the local pointer
  // holds the last one and the object goes away on return.
  return browser->QueryInterface(riid, ppv);
}

void RegisterBrowserControlClass() {
  // Both statics are set up once, however often the function is called, so the class is registered
  // a single time. The factory must outlive the registration, hence static.
  static com::BuiltinClassFactory theClass(&CreateBrowserControl);
  static const DWORD cookie = [] {
    DWORD c = 0;
    CoRegisterClassObject(CLSID_WebBrowser, &theClass, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c);
    return c;
  }();
  (void)cookie;
}

}  // namespace tomelo::html
