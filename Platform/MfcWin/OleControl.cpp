// COleControl: the interface parts of a control (object, in-place, keyboard, persistence, events, class information, pages, dispatch), forwarding to its window object.
#include "Platform/MfcWin/AfxCtl.h"

#include <algorithm>
#include <utility>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

// Implements the COM face of a control as nested interface parts that share the control's
// reference count and state. A container usually hands over its site, loads or initialises the
// properties, and then activates the control through DoVerb, which creates the window inside the
// parent that the in-place site names. Property traffic runs through DoPropExchange with a
// CPropExchange in loading, saving or resetting mode, so one routine serves all three. Events go
// the other way, from FireEvent to the sinks collected by Advise. Site and sink pointers are held
// counted and are given back on deactivation, on final release or in the destructor.
IMPLEMENT_DYNAMIC(COleControl, CWnd)

BEGIN_INTERFACE_MAP(COleControl, CWnd)
  INTERFACE_PART(COleControl, IID_IOleObject, OleObject)
  INTERFACE_PART(COleControl, IID_IOleInPlaceObject, OleInPlaceObject)
  INTERFACE_PART(COleControl, IID_IOleWindow, OleInPlaceObject)
  INTERFACE_PART(COleControl, IID_IOleInPlaceActiveObject, OleInPlaceActiveObject)
  INTERFACE_PART(COleControl, IID_IOleControl, OleControl)
  INTERFACE_PART(COleControl, IID_IPersistStreamInit, PersistStreamInit)
  INTERFACE_PART(COleControl, IID_IPersist, PersistStreamInit)
  INTERFACE_PART(COleControl, IID_IConnectionPointContainer, ConnPtContainer)
  INTERFACE_PART(COleControl, IID_IProvideClassInfo2, ProvideClassInfo)
  INTERFACE_PART(COleControl, IID_IProvideClassInfo, ProvideClassInfo)
  INTERFACE_PART(COleControl, IID_ISpecifyPropertyPages, SpecifyPropertyPages)
  INTERFACE_PART(COleControl, IID_IDispatch, Dispatch)
END_INTERFACE_MAP()

// The parts answer in the module state of the library whose factory made the control.
#define CONTROL_PART(localClass)            \
  METHOD_PROLOGUE(COleControl, localClass) \
  AFX_MANAGE_STATE(pThis->m_pModuleState);

// IUnknown of a part: the control's own.
#define CONTROL_PART_UNKNOWN(localClass)                                                   \
  STDMETHODIMP COleControl::X##localClass::QueryInterface(REFIID iid, void** ppv) {         \
    METHOD_PROLOGUE(COleControl, localClass)                                               \
    return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));                              \
  }                                                                                        \
  STDMETHODIMP_(ULONG) COleControl::X##localClass::AddRef() {                              \
    METHOD_PROLOGUE(COleControl, localClass)                                               \
    return pThis->ExternalAddRef();                                                        \
  }                                                                                        \
  STDMETHODIMP_(ULONG) COleControl::X##localClass::Release() {                             \
    METHOD_PROLOGUE(COleControl, localClass)                                               \
    return pThis->ExternalRelease();                                                       \
  }

COleControl::~COleControl() {
  // Sinks go first, while the rest of the control is still whole.
  releaseEventSinks();
  // Balances the increment made by the class factory's CreateInstance; DllCanUnloadNow reads this
  // count.
  if (m_bCountedByModule && m_pModuleState) --m_pModuleState->m_nObjectCount;
  releaseSite();
  // The window is destroyed only while the permanent map still ties the handle to this object, so
  // a handle that now belongs to another wrapper is left alone.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this && ::IsWindow(m_hWnd)) DestroyWindow();
}

// Each member is cleared before its Release, so a call that comes back during Release finds null
// and not a pointer on its way out. Calling this twice is harmless: OnFinalRelease does so, and
// the destructor follows with a second call.
void COleControl::releaseSite() {
  if (IOleInPlaceSite* s = std::exchange(m_pInPlaceSite, nullptr)) s->Release();
  if (IOleClientSite* s = std::exchange(m_pClientSite, nullptr)) s->Release();
}

// The list is emptied before the first Release, so a sink that calls Unadvise from its own
// teardown finds no entry and cannot be released twice.
void COleControl::releaseEventSinks() {
  for (auto& [cookie, sink] : std::exchange(m_eventSinks, {})) sink->Release();
}

// Only the pointers are kept, so both IIDs must outlive the control. A null events pointer means
// the control has no event source: FindConnectionPoint, Advise and GetGUID all refuse then.
void COleControl::InitializeIIDs(const IID* primary, const IID* events) {
  m_piidPrimary = primary;
  m_piidEvents = events;
}

HRESULT COleControl::GetClassID(LPCLSID clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsidControl;
  // The id is written even when it is null; the return value tells the caller whether it is
  // usable. The class factory fills in m_clsidControl right after creation.
  return m_clsidControl == CLSID_NULL ? E_FAIL : S_OK;
}

DWORD COleControl::GetMiscStatus() {
  return OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
         OLEMISC_RECOMPOSEONRESIZE;
}

// Every property takes its default.
void COleControl::OnResetState() {
  // In resetting mode ExchangeBytes hands back the default and never looks at stored values, so
  // DoPropExchange needs no separate code for defaults.
  CPropExchange reset(CPropExchange::resetting);
  DoPropExchange(&reset);
  // Comes after the exchange, so that defaults just taken do not count as a change to be saved.
  SetModifiedFlag(FALSE);
  if (m_hWnd) Invalidate(TRUE);
}

// The version that was read is not returned here; it stays in px, which records it as its own
// version for DoPropExchange to consult.
void COleControl::ExchangeVersion(CPropExchange* px, DWORD versionDefault, BOOL convert) {
  DWORD version = versionDefault;
  if (px) px->ExchangeVersion(version, versionDefault, convert);
}

// The base control has no accelerators. GetControlInfo has already checked the pointer, so a
// direct caller must pass a valid one.
void COleControl::OnGetControlInfo(LPCONTROLINFO info) {
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
}

// Asks the site for a property through its IDispatch and converts the answer to vt. The caller
// must pass a pointer to the type that the switch below writes for that vt, since value is
// untyped: BOOL for VT_BOOL, CString for VT_BSTR. On FALSE the caller should rely on its own
// default.
BOOL COleControl::GetAmbientProperty(DISPID dispid, VARTYPE vt, void* value) {
  if (!m_pClientSite || !value) return FALSE;
  CComQIPtr<IDispatch> ambient(m_pClientSite);
  if (!ambient) return FALSE;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  CComVariant answer;
  if (FAILED(ambient->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr))) return FALSE;
  // VariantCopy clears its destination first, so the caller's VARIANT must have been initialised.
  if (vt == VT_VARIANT) return SUCCEEDED(VariantCopy(static_cast<VARIANT*>(value), &answer));
  CComVariant converted;
  // The site may answer in another type than the one asked for: a VT_I2 of 5 requested as VT_I4
  // arrives as the LONG 5. An answer that cannot be converted counts as no answer.
  if (FAILED(VariantChangeType(&converted, &answer, 0, vt))) return FALSE;
  switch (vt) {
    // VARIANT_TRUE is -1, so the comparison turns it into the ordinary BOOL value 1.
    case VT_BOOL: *static_cast<BOOL*>(value) = converted.boolVal != VARIANT_FALSE; return TRUE;
    case VT_I2: *static_cast<short*>(value) = converted.iVal; return TRUE;
    case VT_I4: *static_cast<LONG*>(value) = converted.lVal; return TRUE;
    case VT_UI4: *static_cast<DWORD*>(value) = converted.ulVal; return TRUE;
    // SysStringLen gives 0 for a null BSTR, which therefore becomes an empty string.
    case VT_BSTR:
      *static_cast<CString*>(value) =
          tomelo::com::toUtf8(std::u16string_view(converted.bstrVal, SysStringLen(converted.bstrVal))).c_str();
      return TRUE;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      // The converted variant drops its own reference when it goes out of scope, so the caller
      // gets a counted one and must release it. A null pointer is passed on as success.
      IUnknown* held = converted.punkVal;
      if (held) held->AddRef();
      *static_cast<IUnknown**>(value) = held;
      return TRUE;
    }
    default: return FALSE;
  }
}

// Calls each connected sink in the order of its Advise. Results are ignored, so one failing sink
// does not stop the others.
void COleControl::FireEvent(DISPID dispid, DISPPARAMS* params) {
  // Events fired while frozen are dropped, not queued for the matching unfreeze.
  if (m_nFreezeEvents > 0) return;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // A sink may unadvise while it hears the event: the snapshot keeps each one alive.
  std::vector<CComPtr<IUnknown>> sinks;
  // Advise and Unadvise change m_eventSinks, which would invalidate a loop running over it
  // directly. A sink removed during the loop still receives this one event.
  for (auto& entry : m_eventSinks) sinks.emplace_back(entry.second);
  for (auto& sink : sinks) {
    CComQIPtr<IDispatch> target(sink);
    // Advise also accepts sinks by their event interface, so IDispatch is asked for again here and
    // a sink without it is skipped. A null params is replaced by an empty argument list.
    if (target) target->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, params ? params : &none, nullptr, nullptr, nullptr);
  }
}

// The container is asked to show its own property frame. TRUE comes back even without a control
// site, so DoVerb reports S_OK in that case too.
BOOL COleControl::OnProperties(LPMSG, HWND, LPCRECT) {
  CComQIPtr<IOleControlSite> site(m_pClientSite);
  if (site) site->ShowPropertyFrame();
  return TRUE;
}

STDMETHODIMP COleControl::Refresh() {
  if (!m_hWnd) return S_OK;
  Invalidate(TRUE);
  // Paints at once instead of waiting for the next paint message. Without a window there is
  // nothing to draw, and the call still succeeds.
  UpdateWindow();
  return S_OK;
}

// Runs when the last reference is gone. Deactivation comes first because it still needs the
// in-place site and the window, and a derived class is still complete at this point, which it no
// longer is in the base destructor. Nothing may touch the object after the delete.
void COleControl::OnFinalRelease() {
  InPlaceDeactivate();
  releaseSite();
  delete this;
}

BOOL COleControl::CreateControlWindow(HWND parent, const CRect& position, LPCRECT) {
  // A control that already has a window keeps it, along with its state, and is only moved to the
  // new parent and place.
  if (m_hWnd) {
    ::SetParent(m_hWnd, parent);
    OnSetObjectRects(&position, nullptr);
    return TRUE;
  }
  // CS_DBLCLKS is needed for the window to receive double-click messages.
  LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
  return CreateEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position.left, position.top, position.Width(),
                  position.Height(), parent, nullptr);
}

BOOL COleControl::OnSetObjectRects(LPCRECT position, LPCRECT) {
  // Without a window the answer is FALSE, which SetObjectRects turns into E_FAIL. With a window
  // and no rectangle nothing moves and the answer is TRUE.
  if (!m_hWnd || !position) return m_hWnd != nullptr;
  ::SetWindowPos(m_hWnd, nullptr, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The rectangle holds edges while SetWindowPos wants a size: left 10, top 20, right 110, bottom
  // 70 gives a window of 100 by 50 at (10, 20).
  return TRUE;
}

// Runs the in-place handshake: find the site, ask permission, choose the parent window, announce
// activation, create the window. The reference gained from QueryInterface is released on each
// later failure and passes to m_pInPlaceSite on success.
HRESULT COleControl::activateInPlace(IOleClientSite* site, HWND parent, LPCRECT position) {
  // A second activation is a success without effect, so DoVerb can show a hidden control again by
  // the same path.
  if (m_bInPlaceActive) return S_OK;
  if (!site) site = m_pClientSite;
  IOleInPlaceSite* inPlace = nullptr;
  if (!site || FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) || !inPlace)
    return E_NOINTERFACE;
  // A site refuses with S_FALSE, which SUCCEEDED would accept, hence the comparison with S_OK
  // itself.
  if (inPlace->CanInPlaceActivate() != S_OK) {
    inPlace->Release();
    return E_FAIL;
  }
  HWND window = nullptr;
  // The site's window is preferred; the parent passed to DoVerb serves only when the site gives
  // none.
  if (FAILED(inPlace->GetWindow(&window)) || !window) window = parent;
  CRect place = position ? CRect(*position) : CRect(0, 0, 0, 0);
  inPlace->OnInPlaceActivate();
  if (!window || !CreateControlWindow(window, place)) {
    // The site has already been told of the activation, so a failed window creation must be
    // matched by the closing call.
    inPlace->OnInPlaceDeactivate();
    inPlace->Release();
    return E_FAIL;
  }
  // Drops a site left from before, so that overwriting the member loses no reference.
  if (m_pInPlaceSite) m_pInPlaceSite->Release();
  m_pInPlaceSite = inPlace;
  m_bInPlaceActive = TRUE;
  return S_OK;
}

void COleControl::InPlaceDeactivate() {
  if (!m_bInPlaceActive) return;
  // Cleared before anything else, so that a nested call made while the window is destroyed or the
  // site is notified returns at once.
  m_bInPlaceActive = FALSE;
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  // The site hears of the deactivation only after the window is gone, and is detached from the
  // member before it is called.
  if (IOleInPlaceSite* s = std::exchange(m_pInPlaceSite, nullptr)) {
    s->OnInPlaceDeactivate();
    s->Release();
  }
}

// The base control has no members; a control with properties or methods overrides this, and
// XDispatch::Invoke arrives here.
HRESULT COleControl::InvokeDispatch(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

// With addRef FALSE the pointer is borrowed and valid only as long as the control lives. With TRUE
// the caller owes one Release, which counts on the control itself.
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
  // The new site was counted before the old one is released, so setting the same site again cannot
  // drop its last reference.
  if (pThis->m_pClientSite) pThis->m_pClientSite->Release();
  pThis->m_pClientSite = site;
  // Called after the member is set, so an override can already read ambient properties. It also
  // runs when the site is removed, with m_pClientSite null.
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

// The save option is ignored: closing deactivates the control and saves nothing.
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

STDMETHODIMP COleControl::XOleObject::DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG, HWND parent,
                                             LPCRECT position) {
  METHOD_PROLOGUE(COleControl, OleObject)
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE: {
      HRESULT hr = pThis->activateInPlace(activeSite, parent, position);
      // Only OLEIVERB_INPLACEACTIVATE leaves visibility as it is. The other three show the window,
      // which matters after OLEIVERB_HIDE, since hiding keeps the control active and
      // activateInPlace then returns early.
      if (SUCCEEDED(hr) && verb != OLEIVERB_INPLACEACTIVATE && pThis->m_hWnd) ::ShowWindow(pThis->m_hWnd, SW_SHOW);
      return hr;
    }
    case OLEIVERB_HIDE:
      if (pThis->m_hWnd) ::ShowWindow(pThis->m_hWnd, SW_HIDE);
      return S_OK;
    case OLEIVERB_PROPERTIES: {
      // Switches to the control's module only for this verb; the braces around the case give the
      // state guard its scope.
      AFX_MANAGE_STATE(pThis->m_pModuleState);
      return pThis->OnProperties(msg, parent, position) ? S_OK : E_FAIL;
    }
    default: return OLEOBJ_S_INVALIDVERB;
  }
}

STDMETHODIMP COleControl::XOleObject::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs) *verbs = nullptr;
  return OLEOBJ_E_NOVERBS;
}

STDMETHODIMP COleControl::XOleObject::GetUserClassID(CLSID* clsid) {
  METHOD_PROLOGUE(COleControl, OleObject)
  return pThis->GetClassID(clsid);
}

// The type name from the control's string, in its module's resources; the registry's without one.
STDMETHODIMP COleControl::XOleObject::GetUserType(DWORD, LPOLESTR* userType) {
  // The module state must be switched before LoadString, or the string would be looked up in the
  // resources of whichever module is current.
  CONTROL_PART(OleObject)
  if (!userType) return E_POINTER;
  *userType = nullptr;
  CString name;
  const UINT id = pThis->GetUserTypeNameID();
  if (!id || !name.LoadString(id) || name.IsEmpty()) return OLE_S_USEREG;
  const std::u16string wide = tomelo::com::toUtf16(static_cast<LPCSTR>(name));
  // COM's allocator is used because the caller frees the string. One unit is added for the
  // terminator: a name of 4 units takes 5.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::copy(wide.begin(), wide.end(), copy);
  copy[wide.size()] = 0;
  *userType = copy;
  return S_OK;
}

STDMETHODIMP COleControl::XOleObject::SetExtent(DWORD, SIZEL* size) {
  METHOD_PROLOGUE(COleControl, OleObject)
  if (!size) return E_POINTER;
  // Only the stored extent changes. The window is moved by SetObjectRects, and the drawing aspect
  // is ignored, so there is one extent for all aspects.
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
  CONTROL_PART(OleObject)
  if (!status) return E_POINTER;
  *status = pThis->GetMiscStatus();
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
  // Before activation the handle is null and the call fails, though the out pointer has been
  // written.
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
  // A count of 0 tells callers not to ask for type information, which matches GetTypeInfo below.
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

// ---- IOleInPlaceActiveObject ----

CONTROL_PART_UNKNOWN(OleInPlaceActiveObject)

STDMETHODIMP COleControl::XOleInPlaceActiveObject::GetWindow(HWND* window) {
  METHOD_PROLOGUE(COleControl, OleInPlaceActiveObject)
  if (!window) return E_POINTER;
  *window = pThis->m_hWnd;
  return pThis->m_hWnd ? S_OK : E_FAIL;
}

STDMETHODIMP COleControl::XOleInPlaceActiveObject::TranslateAccelerator(LPMSG msg) {
  CONTROL_PART(OleInPlaceActiveObject)
  if (!msg) return E_INVALIDARG;
  // The control gets the key first, and S_OK tells the caller it is used up. Otherwise the
  // container's control site may take it, and with no such site S_FALSE lets normal handling go
  // on.
  if (pThis->PreTranslateMessage(msg)) return S_OK;
  CComQIPtr<IOleControlSite> site(pThis->m_pClientSite);
  if (!site) return S_FALSE;
  // GetKeyState sets the high bit of a short while a key is down, so a negative value means
  // pressed. Each key adds its own bit: Shift with Ctrl gives 1 | 2 = 3.
  DWORD modifiers = 0;
  if (::GetKeyState(VK_SHIFT) < 0) modifiers |= 1;
  if (::GetKeyState(VK_CONTROL) < 0) modifiers |= 2;
  if (::GetKeyState(VK_MENU) < 0) modifiers |= 4;
  return site->TranslateAccelerator(msg, modifiers);
}

// ---- IOleControl ----

CONTROL_PART_UNKNOWN(OleControl)

STDMETHODIMP COleControl::XOleControl::GetControlInfo(CONTROLINFO* info) {
  CONTROL_PART(OleControl)
  if (!info) return E_POINTER;
  pThis->OnGetControlInfo(info);
  return S_OK;
}

STDMETHODIMP COleControl::XOleControl::OnMnemonic(LPMSG msg) {
  CONTROL_PART(OleControl)
  pThis->OnMnemonic(msg);
  return S_OK;
}

STDMETHODIMP COleControl::XOleControl::OnAmbientPropertyChange(DISPID dispid) {
  CONTROL_PART(OleControl)
  pThis->OnAmbientPropertyChange(dispid);
  return S_OK;
}

STDMETHODIMP COleControl::XOleControl::FreezeEvents(BOOL freeze) {
  METHOD_PROLOGUE(COleControl, OleControl)
  pThis->m_nFreezeEvents = std::max(0, pThis->m_nFreezeEvents + (freeze ? 1 : -1));
  return S_OK;
}

// ---- IPersistStreamInit ----

CONTROL_PART_UNKNOWN(PersistStreamInit)

STDMETHODIMP COleControl::XPersistStreamInit::GetClassID(CLSID* clsid) {
  METHOD_PROLOGUE(COleControl, PersistStreamInit)
  return pThis->GetClassID(clsid);
}

STDMETHODIMP COleControl::XPersistStreamInit::IsDirty() {
  // S_FALSE is a success code, so a caller must compare with S_OK and not use SUCCEEDED.
  METHOD_PROLOGUE(COleControl, PersistStreamInit)
  return pThis->m_bModified ? S_OK : S_FALSE;
}

// A stream that does not hold properties leaves the control as InitNew makes it.
STDMETHODIMP COleControl::XPersistStreamInit::Load(IStream* stream) {
  CONTROL_PART(PersistStreamInit)
  if (!stream) return E_POINTER;
  CPropExchange load(CPropExchange::loading);
  // The stream is parsed completely before any property is touched, so a broken stream cannot
  // leave the control half loaded.
  if (!load.read(stream)) {
    pThis->OnResetState();
    return E_FAIL;
  }
  // Values missing from the stream, or stored under another type, come out as their defaults, so
  // streams that lack newer properties still load.
  pThis->DoPropExchange(&load);
  pThis->SetModifiedFlag(FALSE);
  if (pThis->m_hWnd) pThis->Invalidate(TRUE);
  return S_OK;
}

STDMETHODIMP COleControl::XPersistStreamInit::Save(IStream* stream, BOOL clearDirty) {
  CONTROL_PART(PersistStreamInit)
  if (!stream) return E_POINTER;
  CPropExchange save(CPropExchange::saving);
  // DoPropExchange fills the map in memory; the stream is touched only by the write that follows.
  pThis->DoPropExchange(&save);
  const HRESULT hr = save.write(stream);
  // The dirty mark survives a failed write, and also a save for which the caller asked to keep it,
  // such as one that makes a copy.
  if (SUCCEEDED(hr) && clearDirty) pThis->SetModifiedFlag(FALSE);
  return hr;
}

STDMETHODIMP COleControl::XPersistStreamInit::GetSizeMax(ULARGE_INTEGER* size) {
  CONTROL_PART(PersistStreamInit)
  if (!size) return E_POINTER;
  // Collects the values as Save does but writes nothing, so the answer is the exact size for the
  // present values and can be outdated once a property changes.
  CPropExchange save(CPropExchange::saving);
  pThis->DoPropExchange(&save);
  size->QuadPart = save.size();
  return S_OK;
}

STDMETHODIMP COleControl::XPersistStreamInit::InitNew() {
  CONTROL_PART(PersistStreamInit)
  pThis->OnResetState();
  return S_OK;
}

// ---- the event connection point ----

CONTROL_PART_UNKNOWN(ConnPtContainer)

STDMETHODIMP COleControl::XConnPtContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::XConnPtContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  METHOD_PROLOGUE(COleControl, ConnPtContainer)
  if (!point) return E_POINTER;
  *point = nullptr;
  // The control has at most one connection point, the one for its event interface.
  if (!pThis->m_piidEvents || riid != *pThis->m_piidEvents) return CONNECT_E_NOCONNECTION;
  *point = &pThis->m_xEventConnPt;
  // The returned part is embedded in the control, so its reference is counted on the control.
  pThis->ExternalAddRef();
  return S_OK;
}

// This part has no row in the interface map above; clients reach it through FindConnectionPoint.
CONTROL_PART_UNKNOWN(EventConnPt)

STDMETHODIMP COleControl::XEventConnPt::GetConnectionInterface(IID* iid) {
  METHOD_PROLOGUE(COleControl, EventConnPt)
  if (!iid) return E_POINTER;
  *iid = pThis->m_piidEvents ? *pThis->m_piidEvents : IID_NULL;
  return pThis->m_piidEvents ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP COleControl::XEventConnPt::GetConnectionPointContainer(IConnectionPointContainer** container) {
  METHOD_PROLOGUE(COleControl, EventConnPt)
  if (!container) return E_POINTER;
  *container = &pThis->m_xConnPtContainer;
  pThis->ExternalAddRef();
  return S_OK;
}

// A sink must answer the event interface or IDispatch; it is held counted until Unadvise.
STDMETHODIMP COleControl::XEventConnPt::Advise(IUnknown* sink, DWORD* cookie) {
  CONTROL_PART(EventConnPt)
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink || !pThis->m_piidEvents) return E_INVALIDARG;
  IUnknown* held = nullptr;
  // The event interface is tried first and IDispatch second. Whichever query succeeds supplies the
  // counted reference that goes into the list.
  if (FAILED(sink->QueryInterface(*pThis->m_piidEvents, reinterpret_cast<void**>(&held))) || !held)
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&held))) || !held)
      return CONNECT_E_CANNOTCONNECT;
  *cookie = pThis->m_dwNextCookie++;
  pThis->m_eventSinks.emplace_back(*cookie, held);
  // Called once the sink is listed, so an override can already fire events to it.
  pThis->OnEventAdvise(TRUE);
  return S_OK;
}

STDMETHODIMP COleControl::XEventConnPt::Unadvise(DWORD cookie) {
  CONTROL_PART(EventConnPt)
  auto& sinks = pThis->m_eventSinks;
  auto it = std::find_if(sinks.begin(), sinks.end(), [cookie](const auto& e) { return e.first == cookie; });
  if (it == sinks.end()) return CONNECT_E_NOCONNECTION;
  // The pointer is copied out because erase invalidates the iterator. Removing the entry before
  // Release keeps the list consistent if the sink calls back into the control.
  IUnknown* sink = it->second;
  sinks.erase(it);
  sink->Release();
  pThis->OnEventAdvise(FALSE);
  return S_OK;
}

STDMETHODIMP COleControl::XEventConnPt::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

// ---- IProvideClassInfo2 ----

CONTROL_PART_UNKNOWN(ProvideClassInfo)

// The members are the dispatch tables compiled into the control: there is no type information to give.
STDMETHODIMP COleControl::XProvideClassInfo::GetClassInfo(ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP COleControl::XProvideClassInfo::GetGUID(DWORD kind, GUID* guid) {
  METHOD_PROLOGUE(COleControl, ProvideClassInfo)
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  // Only the default source interface can be asked for. The id was set to GUID_NULL above, so a
  // refused request never leaves an old value behind.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  if (!pThis->m_piidEvents) return E_NOTIMPL;
  *guid = *pThis->m_piidEvents;
  return S_OK;
}

// ---- ISpecifyPropertyPages ----

CONTROL_PART_UNKNOWN(SpecifyPropertyPages)

STDMETHODIMP COleControl::XSpecifyPropertyPages::GetPages(CAUUID* pages) {
  METHOD_PROLOGUE(COleControl, SpecifyPropertyPages)
  if (!pages) return E_POINTER;
  // The empty answer is set up first and cElems is raised only after the copy, so a failed
  // allocation leaves a consistent empty list.
  pages->cElems = 0;
  pages->pElems = nullptr;
  ULONG count = 0;
  const CLSID* ids = pThis->GetPropPageIDs(count);
  // A control without property pages is no error: the caller gets S_OK with zero elements.
  if (!ids || count == 0) return S_OK;
  // The array passes to the caller, who frees it with CoTaskMemFree.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * count));
  if (!pages->pElems) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < count; ++i) pages->pElems[i] = ids[i];
  pages->cElems = count;
  return S_OK;
}
