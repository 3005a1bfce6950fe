// COleControl: IOleObject, IOleInPlaceObject and IDispatch of a control, forwarding to its window object.
#include "Platform/MfcWin/AfxCtl.h"

#include <utility>

IMPLEMENT_DYNAMIC(COleControl, CWnd)

BEGIN_INTERFACE_MAP(COleControl, CWnd)
  INTERFACE_PART(COleControl, IID_IOleObject, OleObject)
  INTERFACE_PART(COleControl, IID_IOleInPlaceObject, OleInPlaceObject)
  INTERFACE_PART(COleControl, IID_IOleWindow, OleInPlaceObject)
  INTERFACE_PART(COleControl, IID_IDispatch, Dispatch)
END_INTERFACE_MAP()

COleControl::~COleControl() {
  releaseSite();
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this && ::IsWindow(m_hWnd)) DestroyWindow();
}

void COleControl::releaseSite() {
  if (IOleInPlaceSite* s = std::exchange(m_pInPlaceSite, nullptr)) s->Release();
  if (IOleClientSite* s = std::exchange(m_pClientSite, nullptr)) s->Release();
}

void COleControl::OnFinalRelease() {
  InPlaceDeactivate();
  releaseSite();
  delete this;
}

BOOL COleControl::CreateControlWindow(HWND parent, const CRect& position, LPCRECT) {
  if (m_hWnd) {
    ::SetParent(m_hWnd, parent);
    OnSetObjectRects(&position, nullptr);
    return TRUE;
  }
  LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
  return CreateEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position.left, position.top, position.Width(),
                  position.Height(), parent, nullptr);
}

BOOL COleControl::OnSetObjectRects(LPCRECT position, LPCRECT) {
  if (!m_hWnd || !position) return m_hWnd != nullptr;
  ::SetWindowPos(m_hWnd, nullptr, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

HRESULT COleControl::activateInPlace(IOleClientSite* site, HWND parent, LPCRECT position) {
  if (m_bInPlaceActive) return S_OK;
  if (!site) site = m_pClientSite;
  IOleInPlaceSite* inPlace = nullptr;
  if (!site || FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) || !inPlace)
    return E_NOINTERFACE;
  if (inPlace->CanInPlaceActivate() != S_OK) {
    inPlace->Release();
    return E_FAIL;
  }
  HWND window = nullptr;
  if (FAILED(inPlace->GetWindow(&window)) || !window) window = parent;
  CRect place = position ? CRect(*position) : CRect(0, 0, 0, 0);
  inPlace->OnInPlaceActivate();
  if (!window || !CreateControlWindow(window, place)) {
    inPlace->OnInPlaceDeactivate();
    inPlace->Release();
    return E_FAIL;
  }
  if (m_pInPlaceSite) m_pInPlaceSite->Release();
  m_pInPlaceSite = inPlace;
  m_bInPlaceActive = TRUE;
  return S_OK;
}

void COleControl::InPlaceDeactivate() {
  if (!m_bInPlaceActive) return;
  m_bInPlaceActive = FALSE;
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  if (IOleInPlaceSite* s = std::exchange(m_pInPlaceSite, nullptr)) {
    s->OnInPlaceDeactivate();
    s->Release();
  }
}

HRESULT COleControl::InvokeDispatch(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

LPDISPATCH COleControl::GetIDispatch(BOOL addRef) {
  if (addRef) ExternalAddRef();
  return &m_xDispatch;
}

// ---- IOleObject ----

STDMETHODIMP COleControl::XOleObject::QueryInterface(REFIID iid, void** ppv) {
  METHOD_PROLOGUE(COleControl, OleObject)
  return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP_(ULONG) COleControl::XOleObject::AddRef() {
  METHOD_PROLOGUE(COleControl, OleObject)
  return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControl::XOleObject::Release() {
  METHOD_PROLOGUE(COleControl, OleObject)
  return pThis->ExternalRelease();
}

STDMETHODIMP COleControl::XOleObject::SetClientSite(IOleClientSite* site) {
  METHOD_PROLOGUE(COleControl, OleObject)
  if (site) site->AddRef();
  if (pThis->m_pClientSite) pThis->m_pClientSite->Release();
  pThis->m_pClientSite = site;
  pThis->OnSetClientSite();
  return S_OK;
}

STDMETHODIMP COleControl::XOleObject::GetClientSite(IOleClientSite** site) {
  METHOD_PROLOGUE(COleControl, OleObject)
  if (!site) return E_POINTER;
  *site = pThis->m_pClientSite;
  if (*site) (*site)->AddRef();
  return S_OK;
}

STDMETHODIMP COleControl::XOleObject::Close(DWORD) {
  METHOD_PROLOGUE(COleControl, OleObject)
  pThis->InPlaceDeactivate();
  return S_OK;
}

STDMETHODIMP COleControl::XOleObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_FAIL;
}

STDMETHODIMP COleControl::XOleObject::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_FAIL;
}

STDMETHODIMP COleControl::XOleObject::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent,
                                             LPCRECT position) {
  METHOD_PROLOGUE(COleControl, OleObject)
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE: {
      HRESULT hr = pThis->activateInPlace(activeSite, parent, position);
      if (SUCCEEDED(hr) && verb != OLEIVERB_INPLACEACTIVATE && pThis->m_hWnd) ::ShowWindow(pThis->m_hWnd, SW_SHOW);
      return hr;
    }
    case OLEIVERB_HIDE:
      if (pThis->m_hWnd) ::ShowWindow(pThis->m_hWnd, SW_HIDE);
      return S_OK;
    default: return OLEOBJ_S_INVALIDVERB;
  }
}

STDMETHODIMP COleControl::XOleObject::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs) *verbs = nullptr;
  return OLEOBJ_E_NOVERBS;
}

STDMETHODIMP COleControl::XOleObject::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_NULL;
  return E_FAIL;
}

STDMETHODIMP COleControl::XOleObject::GetUserType(DWORD, LPOLESTR* userType) {
  if (userType) *userType = nullptr;
  return OLE_S_USEREG;
}

STDMETHODIMP COleControl::XOleObject::SetExtent(DWORD, SIZEL* size) {
  METHOD_PROLOGUE(COleControl, OleObject)
  if (!size) return E_POINTER;
  pThis->m_extent = CSize(size->cx, size->cy);
  return S_OK;
}

STDMETHODIMP COleControl::XOleObject::GetExtent(DWORD, SIZEL* size) {
  METHOD_PROLOGUE(COleControl, OleObject)
  if (!size) return E_POINTER;
  size->cx = pThis->m_extent.cx;
  size->cy = pThis->m_extent.cy;
  return S_OK;
}

STDMETHODIMP COleControl::XOleObject::Advise(IAdviseSink*, DWORD* connection) {
  if (connection) *connection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP COleControl::XOleObject::EnumAdvise(IEnumSTATDATA** advise) {
  if (advise) *advise = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP COleControl::XOleObject::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
            OLEMISC_RECOMPOSEONRESIZE;
  return S_OK;
}

// ---- IOleInPlaceObject ----

STDMETHODIMP COleControl::XOleInPlaceObject::QueryInterface(REFIID iid, void** ppv) {
  METHOD_PROLOGUE(COleControl, OleInPlaceObject)
  return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP_(ULONG) COleControl::XOleInPlaceObject::AddRef() {
  METHOD_PROLOGUE(COleControl, OleInPlaceObject)
  return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControl::XOleInPlaceObject::Release() {
  METHOD_PROLOGUE(COleControl, OleInPlaceObject)
  return pThis->ExternalRelease();
}

STDMETHODIMP COleControl::XOleInPlaceObject::GetWindow(HWND* window) {
  METHOD_PROLOGUE(COleControl, OleInPlaceObject)
  if (!window) return E_POINTER;
  *window = pThis->m_hWnd;
  return pThis->m_hWnd ? S_OK : E_FAIL;
}

STDMETHODIMP COleControl::XOleInPlaceObject::InPlaceDeactivate() {
  METHOD_PROLOGUE(COleControl, OleInPlaceObject)
  pThis->InPlaceDeactivate();
  return S_OK;
}

STDMETHODIMP COleControl::XOleInPlaceObject::SetObjectRects(LPCRECT position, LPCRECT clip) {
  METHOD_PROLOGUE(COleControl, OleInPlaceObject)
  return pThis->OnSetObjectRects(position, clip) ? S_OK : E_FAIL;
}

// ---- IDispatch ----

STDMETHODIMP COleControl::XDispatch::QueryInterface(REFIID iid, void** ppv) {
  METHOD_PROLOGUE(COleControl, Dispatch)
  return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP_(ULONG) COleControl::XDispatch::AddRef() {
  METHOD_PROLOGUE(COleControl, Dispatch)
  return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControl::XDispatch::Release() {
  METHOD_PROLOGUE(COleControl, Dispatch)
  return pThis->ExternalRelease();
}

STDMETHODIMP COleControl::XDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP COleControl::XDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP COleControl::XDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  METHOD_PROLOGUE(COleControl, Dispatch)
  if (const tomelo::com::DispatchNames* table = pThis->GetDispatchNames()) return table->getIDsOfNames(names, count, ids);
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP COleControl::XDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                            EXCEPINFO* excepInfo, UINT* argErr) {
  METHOD_PROLOGUE(COleControl, Dispatch)
  return pThis->InvokeDispatch(id, flags, params, result, excepInfo, argErr);
}
