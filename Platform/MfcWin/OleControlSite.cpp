// Control containers of the class library: the manager, a window's container, the sites and CWnd's control members.
#include <algorithm>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/MfcWin/AfxOcc.h"

// ---- the manager ----

COleControlContainer* COccManager::CreateContainer(CWnd* wnd) { return new COleControlContainer(wnd); }

COleControlSite* COccManager::CreateSite(COleControlContainer* container) { return new COleControlSite(container); }

// The handler information is ignored. The result says whether a handler in the target's sink maps
// took the event.
BOOL COccManager::OnEvent(CCmdTarget* target, UINT idCtrl, AFX_EVENT* event, AFX_CMDHANDLERINFO*) {
  return AfxDispatchEvent(target, idCtrl, event);
}

// Walks the target's sink map and then its base maps, so an entry in a nearer map is tried before
// one in a base. An entry must match both the control id and the event's dispid, and a thunk that
// returns false lets the search go on. A null thunk ends each entry list.
BOOL AfxDispatchEvent(CCmdTarget* target, UINT idCtrl, AFX_EVENT* event) {
  if (!target || !event) return FALSE;
  for (const AFX_EVENTSINKMAP* map = target->GetEventSinkMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_EVENTSINKMAP_ENTRY* e = map->lpEntries; e && e->thunk; ++e)
      if (e->nCtlID == idCtrl && e->dispid == event->m_dispid && e->thunk(target, event)) return TRUE;
  return FALSE;
}

// Null selects the function's own static manager, which stays alive for the rest of the process. A
// manager passed in is kept as a bare pointer, so it must outlive its use through the module
// state.
void AfxEnableControlContainer(COccManager* manager) {
  static COccManager standard;
  AfxGetModuleState()->m_pOccManager = manager ? manager : &standard;
}

// ---- the container ----

COleControlContainer::~COleControlContainer() {
  // Each site takes itself out of the list as it goes.
  while (!m_sites.empty()) m_sites.back()->DestroyControl();
}

// Makes a site through the manager and lets the site create the control. On success the site stays
// in m_sites until DestroyControl. On failure no site is left behind and the out pointer stays
// null.
BOOL COleControlContainer::CreateControl(CWnd* wndCtrl, REFCLSID clsid, LPCSTR windowName, DWORD style,
                                         const RECT& rect, UINT id, COleControlSite** site) {
  if (site) *site = nullptr;
  COccManager* manager = AfxGetModuleState()->m_pOccManager;
  COleControlSite* made = manager ? manager->CreateSite(this) : nullptr;
  if (!made) return FALSE;
  // Listed before the control exists, because the failure path and the normal end share
  // DestroyControl, which takes the site out of this list.
  m_sites.push_back(made);
  if (FAILED(made->CreateControl(wndCtrl, clsid, windowName, style, rect, id))) {
    // This also deletes the site, so the pointer must not be touched afterwards.
    made->DestroyControl();
    return FALSE;
  }
  if (site) *site = made;
  return TRUE;
}

// TRUE means the value was filled in. FALSE leaves it untouched, and the site's Invoke then
// reports the member as not found. The value must not be null; Invoke tests it before the call
// gets here.
BOOL COleControlContainer::GetAmbientProp(COleControlSite*, DISPID dispid, VARIANT* value) {
  auto flag = [value](bool on) {
    value->vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the C++ bool can't be stored as it is.
    value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return TRUE;
  };
  switch (dispid) {
    // User mode tells the control that it runs in a finished program and not in a form designer.
    case DISPID_AMBIENT_USERMODE:
      return flag(true);
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_MESSAGEREFLECT:
      return flag(false);
    default:
      return FALSE;
  }
}

// Searches in order of creation, so of two sites with the same id the older one is found.
COleControlSite* COleControlContainer::FindItem(UINT id) const {
  for (COleControlSite* site : m_sites)
    if (site->m_nID == id) return site;
  return nullptr;
}

// Only unlinks the site; deleting it is left to DestroyControl. A site that isn't listed changes
// nothing.
void COleControlContainer::removeSite(COleControlSite* site) {
  m_sites.erase(std::remove(m_sites.begin(), m_sites.end(), site), m_sites.end());
}

// ---- the site ----

COleControlSite::~COleControlSite() { releaseControl(); }

// Runs the start of a control in a fixed order: object, client site, default state, events,
// activation, window. A failure returns with the members partly filled, and the container's
// DestroyControl then releases whatever was obtained. The window name isn't used.
HRESULT COleControlSite::CreateControl(CWnd* wndCtrl, REFCLSID clsid, LPCSTR, DWORD style, const RECT& rect, UINT id) {
  if (!m_pCtrlCont || !m_pCtrlCont->m_pWnd || !::IsWindow(m_pCtrlCont->m_pWnd->m_hWnd)) return E_UNEXPECTED;
  // Stored before the object is made, since the control calls back during activation:
  // GetWindowContext reports m_rect, and an event fired that early is dispatched by m_nID.
  m_clsid = clsid;
  m_nID = id;
  m_dwStyle = style;
  m_rect = rect;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&m_pObject));
  if (FAILED(hr)) return hr;
  // The site comes before InitNew and activation, so the control can already ask it for ambient
  // properties in both.
  hr = m_pObject->SetClientSite(this);
  // A control made here is new: its properties take their defaults.
  if (SUCCEEDED(hr))
    if (CComQIPtr<IPersistStreamInit> persist(m_pObject); persist) persist->InitNew();
  // Connected before activation so that events fired while the control activates are received. A
  // control without a usable event source isn't an error.
  if (SUCCEEDED(hr)) connectEvents();
  if (SUCCEEDED(hr))
    hr = m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, m_pCtrlCont->m_pWnd->m_hWnd, &m_rect);
  if (SUCCEEDED(hr))
    hr = m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_pInPlaceObject));
  if (SUCCEEDED(hr)) hr = m_pInPlaceObject->GetWindow(&m_hWnd);
  // A control that activates without a window of its own is refused, because showing, moving and
  // wrapping it all work on m_hWnd.
  if (SUCCEEDED(hr) && !m_hWnd) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  ::SetWindowLongPtr(m_hWnd, GWLP_ID, LONG_PTR(id));
  ::ShowWindow(m_hWnd, (style & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
  if (wndCtrl) {
    // A control of the class library answers its window's messages itself: the wrapper then only names
    // the window (it enters no handle map), as a wrapper of another module's control would.
    if (!wndCtrl->SubclassWindow(m_hWnd)) wndCtrl->m_hWnd = m_hWnd;
    // Wrapper and site now point at each other; releaseControl cuts both links.
    m_pWndCtrl = wndCtrl;
    wndCtrl->m_pCtrlSite = this;
  }
  return S_OK;
}

// The control's default source of events, when it names one, is advised with the site's sink.
void COleControlSite::connectEvents() {
  CComQIPtr<IProvideClassInfo2> info(m_pObject);
  CComQIPtr<IConnectionPointContainer> points(m_pObject);
  // The sink must know this interface id before Advise, because the connection point may ask the
  // sink for exactly that interface.
  if (!info || !points || FAILED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &m_iidEvents))) return;
  CComPtr<IConnectionPoint> point;
  if (FAILED(points->FindConnectionPoint(m_iidEvents, &point)) || !point) return;
  if (FAILED(point->Advise(&m_xEventSink, &m_dwEventSink))) return;
  // The reference moves into the member only after Advise succeeded, so a non-null m_pEventPoint
  // means there is a connection to undo.
  m_pEventPoint = point.Detach();
}

// Undoes CreateControl from any stage, in the order events, wrapper, in-place interfaces, object.
// Each member is cleared as it is released, so the second run, from the destructor after
// DestroyControl, finds nothing to do.
void COleControlSite::releaseControl() {
  // The member is emptied before the calls out, so a nested call can't release the connection
  // twice.
  if (IConnectionPoint* point = std::exchange(m_pEventPoint, nullptr)) {
    point->Unadvise(m_dwEventSink);
    point->Release();
  }
  if (m_pWndCtrl) {
    m_pWndCtrl->m_pCtrlSite = nullptr;
    // A wrapper that merely names the window must forget the handle here. One found in the
    // permanent map is really attached and keeps it.
    if (CWnd::FromHandlePermanent(m_pWndCtrl->m_hWnd) != m_pWndCtrl) m_pWndCtrl->m_hWnd = nullptr;
    m_pWndCtrl = nullptr;
  }
  if (m_pActiveObject) std::exchange(m_pActiveObject, nullptr)->Release();
  if (m_pInPlaceObject) std::exchange(m_pInPlaceObject, nullptr)->Release();
  if (IOleObject* object = std::exchange(m_pObject, nullptr)) {
    // Closed while the client site is still set, so the control can report its deactivation to the
    // site. Nothing is saved.
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object->Release();
  }
  m_hWnd = nullptr;
}

// Ends the site's life: the pointer is invalid once this returns. Unlinking comes before the
// delete so that the container's list holds no dead site.
BOOL COleControlSite::DestroyControl() {
  releaseControl();
  if (m_pCtrlCont) m_pCtrlCont->removeSite(this);
  delete this;
  return TRUE;
}

// Works from the stored rectangle, so a pure move keeps the size and a pure resize keeps the
// corner. With m_rect at (10,10)-(110,60), a move to 30,20 with SWP_NOSIZE offsets by 20,10 and
// gives (30,20)-(130,70).
BOOL COleControlSite::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!m_hWnd) return FALSE;
  CRect place = m_rect;
  if (!(flags & SWP_NOMOVE)) place.OffsetRect(x - place.left, y - place.top);
  if (!(flags & SWP_NOSIZE)) {
    place.right = place.left + cx;
    place.bottom = place.top + cy;
  }
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
    m_rect = place;
    // An in-place object is told its new rectangle and places its own window. The clip rectangle
    // is the same one, so it cuts nothing off.
    if (m_pInPlaceObject) m_pInPlaceObject->SetObjectRects(&m_rect, &m_rect);
    else ::MoveWindow(m_hWnd, place.left, place.top, place.Width(), place.Height(), !(flags & SWP_NOREDRAW));
  }
  const UINT rest = flags & ~(SWP_NOMOVE | SWP_NOSIZE);
  // Showing, hiding, frame changes and stacking order still need the system call. A plain move or
  // resize with SWP_NOZORDER skips it.
  if ((rest & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) || !(rest & SWP_NOZORDER)) {
    // A null handle equals HWND_TOP, so without SWP_NOZORDER and without a window given, the
    // control goes to the top.
    HWND after = insertAfter ? insertAfter->m_hWnd : nullptr;
    return ::SetWindowPos(m_hWnd, after, 0, 0, 0, 0, rest | SWP_NOMOVE | SWP_NOSIZE);
  }
  return TRUE;
}

// A derived site's interface map answers before the site's own interfaces, so its parts replace them;
// IUnknown stays the site's own, the one identity of the site.
STDMETHODIMP COleControlSite::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown)
    if (LPUNKNOWN part = GetInterface(&riid)) {
      // GetInterface returns the part without a reference of its own, so the caller's is added
      // here.
      part->AddRef();
      *ppv = part;
      return S_OK;
    }
  // The site has several interface bases with separate tables, hence the explicit cast for each
  // id. IOleWindow is answered by IOleInPlaceSite, which derives from it.
  if (riid == IID_IUnknown || riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite*>(this);
  else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow) *ppv = static_cast<IOleInPlaceSite*>(this);
  else if (riid == IID_IOleControlSite) *ppv = static_cast<IOleControlSite*>(this);
  else if (riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(this);
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP COleControlSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

// The control gets no way to walk its siblings through the site.
STDMETHODIMP COleControlSite::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

// Gives the window the control sits in, not the control's own. It fails when the container has no
// window.
STDMETHODIMP COleControlSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = m_pCtrlCont && m_pCtrlCont->m_pWnd ? m_pCtrlCont->m_pWnd->m_hWnd : nullptr;
  return *window ? S_OK : E_FAIL;
}

STDMETHODIMP COleControlSite::OnInPlaceActivate() {
  m_bInPlaceActive = TRUE;
  return S_OK;
}

STDMETHODIMP COleControlSite::OnInPlaceDeactivate() {
  m_bInPlaceActive = FALSE;
  return S_OK;
}

// No frame or document window of ours takes part in the control's user interface.
STDMETHODIMP COleControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  if (!frame || !document || !position || !clip) return E_POINTER;
  *frame = nullptr;
  *document = nullptr;
  *position = m_rect;
  *clip = m_rect;
  if (info) {
    info->fMDIApp = FALSE;
    // The container's window itself serves as the frame, whether or not it is a top-level window.
    info->hwndFrame = m_pCtrlCont && m_pCtrlCont->m_pWnd ? m_pCtrlCont->m_pWnd->m_hWnd : nullptr;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

// The control's wish is granted unchanged: the rectangle is stored and handed back through
// SetObjectRects, which makes it take effect.
STDMETHODIMP COleControlSite::OnPosRectChange(LPCRECT position) {
  if (!position) return E_POINTER;
  m_rect = *position;
  if (m_pInPlaceObject) m_pInPlaceObject->SetObjectRects(&m_rect, &m_rect);
  return S_OK;
}

STDMETHODIMP COleControlSite::GetExtendedControl(IDispatch** control) {
  if (control) *control = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

STDMETHODIMP COleControlSite::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

// Answers the control's reads of ambient properties. The request goes to the container window's
// OnAmbientProperty, whose base version asks the container's GetAmbientProp. Property writes and
// method calls are turned away.
STDMETHODIMP COleControlSite::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) {
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  if (!result) return E_POINTER;
  // Leaves an empty variant when the property turns out to be unknown.
  VariantInit(result);
  CWnd* wnd = m_pCtrlCont ? m_pCtrlCont->m_pWnd : nullptr;
  if (!wnd || !wnd->OnAmbientProperty(this, dispid, result)) return DISP_E_MEMBERNOTFOUND;
  return S_OK;
}

// The event interface found by connectEvents is accepted too; as a dispatch interface it uses the
// IDispatch table.
STDMETHODIMP COleControlSite::XEventSink::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IDispatch && riid != m_site->m_iidEvents) return E_NOINTERFACE;
  *ppv = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP COleControlSite::XEventSink::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

STDMETHODIMP COleControlSite::XEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

// Carries an event from the control to the container's window. The site's id tells the handlers
// which control fired, and the handler's m_hResult goes back to the control. Without a window the
// event is dropped with success.
STDMETHODIMP COleControlSite::XEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                                 EXCEPINFO* excepInfo, UINT* argError) {
  COleControlContainer* container = m_site->m_pCtrlCont;
  CWnd* wnd = container ? container->m_pWnd : nullptr;
  if (!wnd) return S_OK;
  AFX_EVENT event(AFX_EVENT::event, dispid, params, excepInfo, argError);
  if (COccManager* manager = container->m_pOccManager) manager->OnEvent(wnd, m_site->m_nID, &event, nullptr);
  else AfxDispatchEvent(wnd, m_site->m_nID, &event);
  return event.m_hResult;
}

// ---- CWnd's control members ----

BOOL CWnd::CreateControl(REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                         CFile* persist, BOOL, BSTR licenseKey) {
  // Restoring from a file and licensed creation aren't supported, so such a request fails before
  // anything is made.
  if (persist || licenseKey) return FALSE;
  if (!parent || !::IsWindow(parent->m_hWnd) || m_hWnd) return FALSE;
  COccManager* manager = AfxGetModuleState()->m_pOccManager;
  if (!manager) return FALSE;
  // The parent gets its container with its first control, and later controls share it.
  if (!parent->m_pCtrlCont) parent->m_pCtrlCont = manager->CreateContainer(parent);
  if (!parent->m_pCtrlCont) return FALSE;
  return parent->m_pCtrlCont->CreateControl(this, clsid, windowName, style, rect, id);
}

BOOL CWnd::CreateControl(LPCSTR progId, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                         CFile* persist, BOOL storage, BSTR licenseKey) {
  if (!progId) return FALSE;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(tomelo::com::toUtf16(progId).c_str(), &clsid))) return FALSE;
  return CreateControl(clsid, windowName, style, rect, parent, id, persist, storage, licenseKey);
}

// Borrowed: no reference is added, so a caller that keeps the pointer must add its own.
IUnknown* CWnd::GetControlUnknown() { return m_pCtrlSite ? m_pCtrlSite->m_pObject : nullptr; }

// Here this is the window that holds the controls, not the wrapper of the control that asks.
BOOL CWnd::OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) {
  return m_pCtrlCont ? m_pCtrlCont->GetAmbientProp(site, dispid, value) : FALSE;
}
