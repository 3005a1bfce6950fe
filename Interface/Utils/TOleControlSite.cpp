// TOleControlSite: the three site interfaces as parts of the site's interface map, with their hooks.
#include "Interface/Utils/TOleControlSite.h"

#include "Platform/Mfc/ModuleState.h"

// Gives a control three interface pointers into one site object, each a nested part embedded in
// the site. A call lands in the part, METHOD_PROLOGUE steps back from the part's address to the
// enclosing site as pThis, and the call goes on in one of two ways. A plain pThis-> call reaches a
// virtual hook that a derived site can change; a call qualified with COleControlSite:: goes
// straight to the class library. The parts hold no data or count of their own: identity and
// lifetime belong to the site. IID_IOleWindow shares the in-place part because IOleInPlaceSite
// derives from IOleWindow.
BEGIN_INTERFACE_MAP(TOleControlSite, COleControlSite)
  INTERFACE_PART(TOleControlSite, IID_IOleClientSite, OleClientSite)
  INTERFACE_PART(TOleControlSite, IID_IOleInPlaceSite, OleInPlaceSite)
  INTERFACE_PART(TOleControlSite, IID_IOleWindow, OleInPlaceSite)
  INTERFACE_PART(TOleControlSite, IID_IOleControlSite, OleControlSite)
END_INTERFACE_MAP()

TOleControlSite::TOleControlSite(COleControlContainer* container) : COleControlSite(container) {}

TOleControlSite::~TOleControlSite() = default;

// ---- the hooks ----

STDMETHODIMP TOleControlSite::SaveObject() { return E_NOTIMPL; }

STDMETHODIMP TOleControlSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  // COM callers expect a failing call to leave null in its out pointer, so it is cleared before
  // E_NOTIMPL; a null argument is tolerated.
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

// The base call must stay qualified: unqualified it would enter this same override again without
// end. The same holds for ShowObject and OnShowWindow below.
STDMETHODIMP TOleControlSite::GetContainer(IOleContainer** container) { return COleControlSite::GetContainer(container); }

STDMETHODIMP TOleControlSite::ShowObject() { return COleControlSite::ShowObject(); }

STDMETHODIMP TOleControlSite::OnShowWindow(BOOL show) { return COleControlSite::OnShowWindow(show); }

// A control's request for another size is declined here and does not reach the class library.
STDMETHODIMP TOleControlSite::RequestNewObjectLayout() { return E_NOTIMPL; }

STDMETHODIMP TOleControlSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP TOleControlSite::ShowPropertyFrame() { return E_NOTIMPL; }

// Success would tell the control that the site had used up the key. The refusal leaves the key to
// the control, and a derived site that wants such keys overrides this hook.
STDMETHODIMP TOleControlSite::TranslateAccelerator(LPMSG, DWORD) { return E_NOTIMPL; }

// Neither a lock nor an unlock is recorded, so there is no count here to keep in balance.
STDMETHODIMP TOleControlSite::LockInPlaceActive(BOOL) { return E_NOTIMPL; }

STDMETHODIMP TOleControlSite::GetExtendedControl(IDispatch** control) {
  // Cleared for the same reason as in GetMoniker: no stale pointer goes back with the failure.
  if (control) *control = nullptr;
  return E_NOTIMPL;
}

// Unlike the hooks that answer E_NOTIMPL, this one reports success: the change of focus is
// acknowledged, and nothing is done with it.
STDMETHODIMP TOleControlSite::OnFocus(BOOL) { return S_OK; }

// ---- IOleClientSite ----

STDMETHODIMP TOleControlSite::XOleClientSite::QueryInterface(REFIID iid, void** ppv) {
  // The site is asked, not the part, so a control that holds only this pointer can reach the other
  // interfaces through the interface map. The prologue subtracts the offset of m_xOleClientSite,
  // so the member's name must stay m_x followed by the name given here.
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->QueryInterface(iid, ppv);
}
STDMETHODIMP_(ULONG) TOleControlSite::XOleClientSite::AddRef() {
  // The count is the site's: a reference taken through one part keeps the whole site, and with it
  // the other parts.
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->AddRef();
}
STDMETHODIMP_(ULONG) TOleControlSite::XOleClientSite::Release() {
  // The part is a member of the site and lives only as long as it does, so nothing may use the
  // part after the last reference is given up.
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->Release();
}
STDMETHODIMP TOleControlSite::XOleClientSite::SaveObject() {
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->SaveObject();
}
STDMETHODIMP TOleControlSite::XOleClientSite::GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) {
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->GetMoniker(assign, which, moniker);
}
STDMETHODIMP TOleControlSite::XOleClientSite::GetContainer(IOleContainer** container) {
  // Reached through the virtual hook, so a derived site can name another container; as it stands
  // the hook passes the question to the class library.
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->GetContainer(container);
}
STDMETHODIMP TOleControlSite::XOleClientSite::ShowObject() {
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->ShowObject();
}
STDMETHODIMP TOleControlSite::XOleClientSite::OnShowWindow(BOOL show) {
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->OnShowWindow(show);
}
STDMETHODIMP TOleControlSite::XOleClientSite::RequestNewObjectLayout() {
  METHOD_PROLOGUE(TOleControlSite, OleClientSite)
  return pThis->RequestNewObjectLayout();
}

// ---- IOleInPlaceSite: the class library's methods but for its help hook ----

// The in-place and control parts count and answer in the module state of the library that made the site.
#define TOMELO_SITE_PART(localClass)         \
  METHOD_PROLOGUE(TOleControlSite, localClass) \
  AFX_MANAGE_STATE(AfxGetStaticModuleState());

STDMETHODIMP TOleControlSite::XOleInPlaceSite::QueryInterface(REFIID iid, void** ppv) {
  // The macro's module state lasts to the end of this function, so it covers the call below; its
  // guard puts the former state back on return.
  TOMELO_SITE_PART(OleInPlaceSite)
  return pThis->QueryInterface(iid, ppv);
}
STDMETHODIMP_(ULONG) TOleControlSite::XOleInPlaceSite::AddRef() {
  TOMELO_SITE_PART(OleInPlaceSite)
  return pThis->AddRef();
}
STDMETHODIMP_(ULONG) TOleControlSite::XOleInPlaceSite::Release() {
  TOMELO_SITE_PART(OleInPlaceSite)
  return pThis->Release();
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::GetWindow(HWND* window) {
  // The qualified name bypasses virtual dispatch: overriding GetWindow in a derived site would not
  // change what a control gets here. To open this or a like method to derived sites, drop the
  // qualification and add a hook.
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::GetWindow(window);
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::ContextSensitiveHelp(BOOL enterMode) {
  // With the hook as it stands, entering and leaving help mode both answer E_NOTIMPL.
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->ContextSensitiveHelp(enterMode);
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::CanInPlaceActivate() {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::CanInPlaceActivate();
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::OnInPlaceActivate() {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::OnInPlaceActivate();
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::OnUIActivate() {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::OnUIActivate();
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                                                LPRECT position, LPRECT clip,
                                                                LPOLEINPLACEFRAMEINFO info) {
  // The arguments pass through untouched, so the frame, the rectangles and the accelerator data
  // are what the class library supplies.
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::GetWindowContext(frame, document, position, clip, info);
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::Scroll(SIZE extent) {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::Scroll(extent);
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::OnUIDeactivate(BOOL undoable) {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::OnUIDeactivate(undoable);
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::OnInPlaceDeactivate() {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::OnInPlaceDeactivate();
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::DiscardUndoState() {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::DiscardUndoState();
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::DeactivateAndUndo() {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::DeactivateAndUndo();
}
STDMETHODIMP TOleControlSite::XOleInPlaceSite::OnPosRectChange(LPCRECT position) {
  METHOD_PROLOGUE(TOleControlSite, OleInPlaceSite)
  return pThis->COleControlSite::OnPosRectChange(position);
}

// ---- IOleControlSite ----

STDMETHODIMP TOleControlSite::XOleControlSite::QueryInterface(REFIID iid, void** ppv) {
  TOMELO_SITE_PART(OleControlSite)
  return pThis->QueryInterface(iid, ppv);
}
STDMETHODIMP_(ULONG) TOleControlSite::XOleControlSite::AddRef() {
  TOMELO_SITE_PART(OleControlSite)
  return pThis->AddRef();
}
STDMETHODIMP_(ULONG) TOleControlSite::XOleControlSite::Release() {
  TOMELO_SITE_PART(OleControlSite)
  return pThis->Release();
}
STDMETHODIMP TOleControlSite::XOleControlSite::OnControlInfoChanged() {
  METHOD_PROLOGUE(TOleControlSite, OleControlSite)
  return pThis->COleControlSite::OnControlInfoChanged();
}
STDMETHODIMP TOleControlSite::XOleControlSite::LockInPlaceActive(BOOL lock) {
  METHOD_PROLOGUE(TOleControlSite, OleControlSite)
  return pThis->LockInPlaceActive(lock);
}
STDMETHODIMP TOleControlSite::XOleControlSite::GetExtendedControl(IDispatch** control) {
  METHOD_PROLOGUE(TOleControlSite, OleControlSite)
  return pThis->GetExtendedControl(control);
}
STDMETHODIMP TOleControlSite::XOleControlSite::TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) {
  // The flags say which of the two points is the input and which is the result, so both pointers
  // go on unchanged.
  METHOD_PROLOGUE(TOleControlSite, OleControlSite)
  return pThis->COleControlSite::TransformCoords(himetric, container, flags);
}
STDMETHODIMP TOleControlSite::XOleControlSite::TranslateAccelerator(LPMSG msg, DWORD modifiers) {
  // The hook's answer goes back to the control as it is, and tells it whether the site took the
  // key.
  METHOD_PROLOGUE(TOleControlSite, OleControlSite)
  return pThis->TranslateAccelerator(msg, modifiers);
}
STDMETHODIMP TOleControlSite::XOleControlSite::OnFocus(BOOL gotFocus) {
  METHOD_PROLOGUE(TOleControlSite, OleControlSite)
  return pThis->OnFocus(gotFocus);
}
STDMETHODIMP TOleControlSite::XOleControlSite::ShowPropertyFrame() {
  METHOD_PROLOGUE(TOleControlSite, OleControlSite)
  return pThis->ShowPropertyFrame();
}
