// AtlAxCreateControl: a window made the host of a control, by class or by address (the browser navigated
// there), with the host's external dispatch for the page's window.external and its context menu switch.
//
// The control holds its host as its client site and the host holds the control: AttachControl(nullptr,
// nullptr) closes the control and breaks that circle, and a window that hosts one calls it when it goes.
// Header only: a module that hosts links the browser component (PlatformHtmlView) and the window core.
#pragma once

#include <string>

#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Com/Storage.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/WebBrowser.h"

// Hosts one control in a window: creates it from a class or starts a browser for an address,
// becomes its client site, activates it in place and answers the callbacks that follow.
// AtlAxCreateControl makes the host and calls CreateControl, which goes through CreateControlEx to
// AttachControl, where a control enters or leaves. The callbacks read the window, the external
// dispatch and the menu switch kept in the host, so the window is stored before the control is
// activated.
TOMELO_INTERFACE_IID(IAxWinHostWindow, "B6EA2050-048A-11D1-82B9-00C04FB9942E");
struct IAxWinHostWindow : IUnknown {
  STDMETHOD(CreateControl)(LPCOLESTR name, HWND window, IStream* stream) PURE;
  STDMETHOD(CreateControlEx)(LPCOLESTR name, HWND window, IStream* stream, IUnknown** control, REFIID advise,
                             IUnknown* sink) PURE;
  STDMETHOD(AttachControl)(IUnknown* control, HWND window) PURE;
  STDMETHOD(QueryControl)(REFIID riid, void** ppv) PURE;
  STDMETHOD(SetExternalDispatch)(IDispatch* external) PURE;
  STDMETHOD(SetExternalUIHandler)(IUnknown* handler) PURE;
};

// The host's ambient switches (the one the program uses).
TOMELO_INTERFACE_IID(IAxWinAmbientDispatch, "B6EA2051-048A-11D1-82B9-00C04FB9942E");
struct IAxWinAmbientDispatch : IUnknown {
  STDMETHOD(put_AllowContextMenu)(VARIANT_BOOL allow) PURE;
  STDMETHOD(get_AllowContextMenu)(VARIANT_BOOL* allow) PURE;
};

class CAxHostWindow : public CComObjectRootEx<CComSingleThreadModel>,
                      public IOleClientSite,
                      public IOleInPlaceSite,
                      public IDocHostUIHandler,
                      public IAxWinHostWindow,
                      public IAxWinAmbientDispatch {
 public:
  BEGIN_COM_MAP(CAxHostWindow)
    COM_INTERFACE_ENTRY(IOleClientSite)
    COM_INTERFACE_ENTRY(IOleInPlaceSite)
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceSite)
    COM_INTERFACE_ENTRY(IDocHostUIHandler)
    COM_INTERFACE_ENTRY(IAxWinHostWindow)
    COM_INTERFACE_ENTRY(IAxWinAmbientDispatch)
  END_COM_MAP()

  // ---- IAxWinHostWindow ----
  // name: a class (a CLSID in braces or a ProgID) or else an address, which a browser is navigated to.
  STDMETHODIMP CreateControl(LPCOLESTR name, HWND window, IStream* stream) override {
    CComPtr<IUnknown> made;
    return CreateControlEx(name, window, stream, &made, IID_NULL, nullptr);
  }
  STDMETHODIMP CreateControlEx(LPCOLESTR name, HWND window, IStream*, IUnknown** control, REFIID,
                               IUnknown*) override {
    if (!name || !window) return E_INVALIDARG;
    // A name in braces that does not parse is still tried as a ProgID. When both fail, clsid is
    // ignored and the name is taken as the address to open, as about:blank would be.
    CLSID clsid{};
    const bool isClass = (name[0] == u'{' && SUCCEEDED(CLSIDFromString(name, &clsid))) ||
                         SUCCEEDED(CLSIDFromProgID(name, &clsid));
    CComPtr<IUnknown> made;
    HRESULT hr = CoCreateInstance(isClass ? clsid : CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&made));
    if (FAILED(hr)) return hr;
    // Attaching comes before Navigate, so the browser already has this host as its site when it
    // starts to load the page.
    hr = AttachControl(made, window);
    if (FAILED(hr)) return hr;
    if (!isClass) {
      CComQIPtr<IWebBrowser2> browser(made);
      if (!browser) return E_NOINTERFACE;
      browser->Navigate(CComBSTR(name), nullptr, nullptr, nullptr, nullptr);
    }
    if (control) *control = made.Detach();
    return S_OK;
  }
  // Embeds the control in the window's client area; a null control closes the present one.
  STDMETHODIMP AttachControl(IUnknown* control, HWND window) override {
    // The present control goes first, even when the new one turns out to have no IOleObject, so a
    // failed call leaves the host empty.
    releaseControl();
    if (!control) return S_OK;
    CComQIPtr<IOleObject> object(control);
    if (!object) return E_NOINTERFACE;
    // Set before the calls below, because a control being activated asks its site for GetWindow
    // and GetWindowContext, and both read m_hWnd.
    m_hWnd = window;
    m_spObject = object;
    RECT place{};
    GetClientRect(window, &place);
    HRESULT hr = object->SetClientSite(this);
    // Activation needs the site set on the line above, since the control finds its parent window
    // through it. A failure of either step is undone by releaseControl, so no half-attached
    // control remains.
    if (SUCCEEDED(hr)) hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, window, &place);
    if (FAILED(hr)) releaseControl();
    return hr;
  }
  STDMETHODIMP QueryControl(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return m_spObject ? m_spObject->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP SetExternalDispatch(IDispatch* external) override {
    // Replaces the earlier object, and null takes it away. The host holds a reference until then,
    // so an object that in turn holds this host forms a second circle, which AttachControl does
    // not break.
    m_spExternal = external;
    return S_OK;
  }
  STDMETHODIMP SetExternalUIHandler(IUnknown*) override { return E_NOTIMPL; }

  // ---- IAxWinAmbientDispatch ----
  STDMETHODIMP put_AllowContextMenu(VARIANT_BOOL allow) override {
    m_allowContextMenu = allow != VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP get_AllowContextMenu(VARIANT_BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = m_allowContextMenu ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // ---- IOleClientSite ----
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // ---- IOleWindow, IOleInPlaceSite ----
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = m_hWnd;
    return m_hWnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
    if (frame) *frame = nullptr;
    if (document) *document = nullptr;
    // Position and clip are both the client area at this moment, so the control fills the window.
    // Null frame and document say that there is no frame window to share menus or borders with.
    RECT place{};
    if (m_hWnd) GetClientRect(m_hWnd, &place);
    if (position) *position = place;
    if (clip) *clip = place;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // ---- IDocHostUIHandler ----
  // S_OK: the host showed the menu, which is how a host that allows none keeps the browser's away.
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return m_allowContextMenu ? S_FALSE : S_OK;
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    // No sunken border and no scroll bars: a page larger than the window is cut off at its edge.
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    // S_FALSE says the host put up no interface of its own, so the browser may show its own.
    return S_FALSE;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(MSG*, const GUID*, DWORD) override { return S_FALSE; }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** replacement) override {
    if (replacement) *replacement = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    if (!external) return E_POINTER;
    *external = m_spExternal;
    // Without an external object the browser gets S_FALSE and null. Otherwise the reference added
    // below belongs to the caller, who releases it.
    if (!*external) return S_FALSE;
    (*external)->AddRef();
    return S_OK;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** replacement) override {
    if (replacement) *replacement = nullptr;
    return S_FALSE;
  }

 private:
  void releaseControl() {
    // The member is emptied before Close, which can call back into the host: a nested
    // AttachControl then finds nothing to close twice. The local pointer keeps the object alive
    // through both calls.
    if (CComPtr<IOleObject> object = std::move(m_spObject)) {
      object->Close(OLECLOSE_NOSAVE);
      // This makes the control drop its reference to the host, so the caller needs one of its own
      // for the host to survive the return.
      object->SetClientSite(nullptr);
    }
  }

  HWND m_hWnd = nullptr;
  CComPtr<IOleObject> m_spObject;
  CComPtr<IDispatch> m_spExternal;
  bool m_allowContextMenu = true;
};

// Makes window the host of the control name names (see CreateControlEx); container receives the host.
inline HRESULT AtlAxCreateControl(LPCOLESTR name, HWND window, IStream* stream, IUnknown** container) {
  if (container) *container = nullptr;
  CComObject<CAxHostWindow>* host = nullptr;
  HRESULT hr = CComObject<CAxHostWindow>::CreateInstance(&host);
  if (FAILED(hr)) return hr;
  // Taken before CreateControl passes the host out as a site; otherwise a control that releases
  // its site after a failure could destroy the host in mid-call.
  CComPtr<IAxWinHostWindow> keep(host);
  hr = host->CreateControl(name, window, stream);
  if (FAILED(hr)) {
    // A control may still be attached after a failure, and it and the host would keep each other
    // alive. Closing it lets the release by keep be the last.
    host->AttachControl(nullptr, nullptr);
    return hr;
  }
  // The caller takes over the reference in keep. With a null container keep releases it, and the
  // host lives on through the control's client site reference.
  if (container) *container = keep.Detach();
  return S_OK;
}
