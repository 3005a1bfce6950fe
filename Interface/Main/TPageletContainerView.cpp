// TPageletContainerView: making the pagelet control in its window, loading it, laying it out, routing keys to it and giving the container back.
#include "Interface/Main/TPageletContainerView.h"

#include "Interface/Main/TPageletContainerManager.h"
#include "Os/Utils/TErr.h"
#include "Platform/MfcWin/AfxOcc.h"

namespace {

// Hosts one page's pagelet control in a child window, from creation to hand-back. Create makes the
// window, and OnCreate, running inside that call, makes the control, fetches its interfaces and
// passes it the page. Loading then goes through WM_PAGELET_LOAD, and the pagelet's report arrives
// in OnReportResult. The use count, the idle mark and the load state decide together when the
// container goes back to its manager. OnDestroy lets go of the interfaces, the control's window
// and the manager in a fixed order, and PostNcDestroy drops the last hold on the control.
bool isKeyMessage(UINT message) { return message >= 0x100 && message <= 0x108; }
// Both ends count: 0x200 and 0x209 pass, 0x20A does not, so the wheel message goes straight to the
// base class.
bool isMouseMessage(UINT message) { return message >= 0x200 && message <= 0x209; }

// Returns a counted pointer the caller must release; a null source or a missing interface both
// give null.
template <class I>
I* queryOn(IUnknown* from) {
  void* out = nullptr;
  if (!from || FAILED(from->QueryInterface(__uuidof(I), &out))) return nullptr;
  return static_cast<I*>(out);
}

// The slot is emptied before Release, so code re-entered from the release finds null, and a second
// call does nothing.
template <class I>
void releaseInto(I*& slot) {
  if (I* held = slot) {
    slot = nullptr;
    held->Release();
  }
}

// The site of the control whose window this is: its wrapper's, or the one its parent's container holds
// for it (a control of the class library keeps its own window object).
COleControlSite* siteOfWindow(HWND hwnd) {
  if (CWnd* wnd = CWnd::FromHandlePermanent(hwnd); wnd && wnd->m_pCtrlSite) return wnd->m_pCtrlSite;
  CWnd* parent = CWnd::FromHandlePermanent(::GetParent(hwnd));
  if (!parent || !parent->m_pCtrlCont) return nullptr;
  // A site found here is matched by window handle alone, as such a control has no site in a
  // wrapper of ours.
  for (COleControlSite* site : parent->m_pCtrlCont->m_sites)
    if (site->m_hWnd == hwnd) return site;
  return nullptr;
}

}  // namespace

// ---- TPageletView ----

IMPLEMENT_DYNAMIC(TPageletView, TWnd)

BEGIN_MESSAGE_MAP(TPageletView, TWnd)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(TPageletView, TWnd)
  INTERFACE_PART(TPageletView, IID_IOpaqueExclusion, OpaqueExclusion)
END_INTERFACE_MAP()

HRESULT TPageletView::ExcludeOpaqueChildren(HDC dc, HWND painted) {
  IUnknown* control = GetControlUnknown();
  if (!control) return S_FALSE;
  TOpacity* opacity = nullptr;
  const HRESULT hr = control->QueryInterface(IID_TOpacity, reinterpret_cast<void**>(&opacity));
  if (SUCCEEDED(hr) && opacity) {
    opacity->ExcludeOpaqueChildren(dc, painted);
    opacity->Release();
  }
  // This is the answer of the interface query: a control without TOpacity yields its failure code,
  // and the exclusion's own result is not passed on.
  return hr;
}

// The part has no identity or count of its own: it forwards to the window object that embeds it,
// which METHOD_PROLOGUE finds as pThis.
STDMETHODIMP TPageletView::XOpaqueExclusion::QueryInterface(REFIID iid, void** ppv) {
  METHOD_PROLOGUE(TPageletView, OpaqueExclusion)
  return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP_(ULONG) TPageletView::XOpaqueExclusion::AddRef() {
  METHOD_PROLOGUE(TPageletView, OpaqueExclusion)
  return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) TPageletView::XOpaqueExclusion::Release() {
  METHOD_PROLOGUE(TPageletView, OpaqueExclusion)
  return pThis->ExternalRelease();
}
STDMETHODIMP TPageletView::XOpaqueExclusion::ExcludeOpaqueChildren(HDC dc, HWND painted) {
  METHOD_PROLOGUE(TPageletView, OpaqueExclusion)
  return pThis->ExcludeOpaqueChildren(dc, painted);
}

// ---- TPageletContainerView ----

IMPLEMENT_DYNAMIC(TPageletContainerView, TWnd)

BEGIN_MESSAGE_MAP(TPageletContainerView, TWnd)
  ON_WM_PAINT()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_MESSAGE(WM_PAGELET_LOAD, OnLoadPagelet)
  ON_MESSAGE(WM_PAGELET_PURGE_IDLE, OnPurgeIdle)
END_MESSAGE_MAP()

TPageletContainerView::TPageletContainerView(TPageletContainerManager* manager)
    : m_pManager(manager), m_created(0), m_idle(0), m_loading(0) {
  if (m_pManager) m_pManager->AddRef();
}

// A container that never had a window still holds its manager.
TPageletContainerView::~TPageletContainerView() {
  // After WM_DESTROY the slots and m_pManager are already null, so nothing is released twice here.
  releaseInterfaces();
  if (TPageletContainerManager* manager = std::exchange(m_pManager, nullptr)) manager->Release();
}

void TPageletContainerView::releaseInterfaces() {
  releaseInto(m_pPagelet);
  releaseInto(m_pSearch);
  releaseInto(m_pToolBar);
}

BOOL TPageletContainerView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                                   UINT id, CCreateContext* context) {
  if (m_created) return TRUE;
  CString progId;
  if (!m_pManager || FAILED(m_pManager->getPageletProgId(m_pPage, progId))) return FALSE;
  // Must be reset before the base call, because OnCreate runs inside it and may set the flag.
  m_giveBack = false;
  if (!TWnd::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
  // A control that is no pagelet leaves its container, which is then destroyed (and deletes itself);
  // it is given back once its window is made, never from inside its creation.
  if (m_giveBack) {
    // Cleared first, since no member may be touched once releaseContainer has run.
    m_giveBack = false;
    if (m_pManager) m_pManager->releaseContainer(this, nullptr);
    return FALSE;
  }
  return m_created ? TRUE : FALSE;
}

// Failure is told through m_created, not through the return value: Windows abandons a window only
// when WM_CREATE answers -1, and this handler answers 0 or 1. The window therefore survives a
// failed control, and Create reads m_created afterwards.
int TPageletContainerView::OnCreate(LPCREATESTRUCT) {
  if (m_created) return 1;
  if (!m_pManager || FAILED(m_pManager->getPageletProgId(m_pPage, m_progId))) return 0;
  const CSize size = getLogicalSize();
  const CRect device = LPtoDP(CRect(CPoint(0, 0), size));
  m_controlWnd.setLogicalPoint(CPoint(0, 0));
  m_controlWnd.setLogicalSize(size);
  m_controlWnd.setLogicalSpace(size.cx, size.cy);
  m_created = m_controlWnd.CreateControl(m_progId, kPageletViewName, WS_CHILD | WS_VISIBLE, device, this,
                                         kPageletViewId, nullptr, FALSE, nullptr)
                  ? 1
                  : 0;
  if (!m_created) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID,
             "Pagelet of type \"%1\" is not registered", static_cast<LPCSTR>(m_progId));
    return 0;
  }
  IUnknown* control = GetControlUnknown();
  m_pPagelet = queryOn<IPageletControl>(control);
  HRESULT init = E_NOINTERFACE;
  if (m_pPagelet) {
    m_pSearch = queryOn<IPageletSearch>(control);
    m_pToolBar = queryOn<IPageletToolBarControl>(control);
    if (COleControlSite* site = m_controlWnd.m_pCtrlSite; site && site->m_pObject) {
      // Replaces the site's active object with one queried from the control now in place;
      // PreTranslateMessage hands keys to it. The old reference is released first so that it does
      // not leak.
      releaseInto(site->m_pActiveObject);
      site->m_pActiveObject = queryOn<IOleInPlaceActiveObject>(site->m_pObject);
    }
    init = initPagelet();
  }
  // S_FALSE from initPagelet passes as success. A control without IPageletControl keeps
  // E_NOINTERFACE and ends here.
  if (FAILED(init)) {
    m_created = 0;
    m_giveBack = true;
  }
  return m_created;
}

HRESULT TPageletContainerView::initPagelet() {
  IUnknown* control = GetControlUnknown();
  if (!control || !m_pPagelet) return S_FALSE;
  // The page travels as a plain integer without a reference, so it must stay alive as long as the
  // pagelet uses it.
  m_pPagelet->put_PageModel(reinterpret_cast<LONG_PTR>(m_pPage));
  TLogicalSpace* space = queryOn<TLogicalSpace>(control);
  if (!space) return S_OK;
  const CRect place(getLogicalPoint(), getLogicalSize());
  if (CWnd* parent = GetParent()) {
    CClientDC dc(parent);
    if (TLogicalSpace* parentSpace = tomelo::ui::queryPart<TLogicalSpace>(parent)) {
      // The DC needs the parent's mapping before logicalResize uses it to turn the logical place
      // into pixels.
      parentSpace->SetDCMappingMode(dc.m_hDC);
      parentSpace->Release();
    }
    logicalResize(&dc);
  }
  space->put_LogicalPoint(place.TopLeft());
  space->put_LogicalSize(place.Size());
  // Size and space are the same, so one unit inside the control equals one unit of its container.
  space->put_LogicalSpace(place.Size());
  {
    CClientDC dc(this);
    setDCMappingMode(&dc);
    space->LogicalResizeAndPos(dc.m_hDC);
  }
  space->Release();
  return S_OK;
}

void TPageletContainerView::OnDestroy() {
  releaseInterfaces();
  // Sent while this window and its control still exist, so the parent has finished with the
  // container before either goes.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_PAGELET_DESTROYED, reinterpret_cast<WPARAM>(this), 0);
  // The control's window goes only after this one's WM_DESTROY: the control is held until then, so that
  // its last release finds its window gone and deletes it.
  if (IUnknown* control = GetControlUnknown()) (m_pControlHold = control)->AddRef();
  if (m_controlWnd.m_hWnd) m_controlWnd.DestroyWindow();
  m_created = 0;
  if (TPageletContainerManager* manager = std::exchange(m_pManager, nullptr)) manager->Release();
  TWnd::OnDestroy();
}

void TPageletContainerView::PostNcDestroy() {
  // Has to precede the base call, after which this object may be gone.
  releaseInto(m_pControlHold);
  TWnd::PostNcDestroy();
}

void TPageletContainerView::OnSize(UINT type, int cx, int cy) {
  m_logicalSpace.OnSize(type, cx, cy);
  // WM_SIZE can arrive before the control has a window; OnCreate gives it its first place.
  if (!m_controlWnd.m_hWnd) return;
  CRect place;
  GetClientRect(&place);
  // The rectangle shrinks by 2 and then grows by the control's frame. With a 2-pixel client edge
  // and no other border, a 200 by 100 client area becomes 2,2 to 198,98 and then 0,0 to 200,100
  // again.
  place.DeflateRect(2, 2);
  ::AdjustWindowRectEx(&place, m_controlWnd.GetStyle(), FALSE, WS_EX_CLIENTEDGE);
  m_controlWnd.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TPageletContainerView::loadPagelet(int flags) {
  // Only bit 0 counts: flags 3 posts and returns before the load begins, flags 2 loads within the
  // call. The result of the load is lost either way.
  if (flags & 1) PostMessage(WM_PAGELET_LOAD, 0, 0);
  else SendMessage(WM_PAGELET_LOAD, 0, 0);
  return 0;
}

LRESULT TPageletContainerView::OnLoadPagelet(WPARAM, LPARAM) {
  if (!m_pPagelet) return E_FAIL;
  // Marks that a load was begun, not that one is running: it stays set after the load ends, which
  // is why its readers also ask isLoaded().
  m_loading = 1;
  m_pPagelet->put_Mode(m_mode);
  return m_pPagelet->Load();
}

void TPageletContainerView::hideAndRelease() {
  if (m_hWnd) ShowWindow(SW_HIDE);
  if (IPageletWindow* window = queryOn<IPageletWindow>(GetControlUnknown())) {
    window->NewBackWnd(nullptr);
    window->Release();
  }
  // The count drops first, whatever the other tests say, and only the step to exactly 0 gives the
  // container back. With a load still running it is kept, and OnReportResult returns it once the
  // report comes.
  if (decrementUseCount() == 0 && (!m_loading || isLoaded()) && m_pManager) m_pManager->releaseContainer(this, nullptr);
}

LONG TPageletContainerView::OnReportResult(HRESULT) {
  // A visible container is still in use, so a finished load changes nothing for it.
  if (m_hWnd && IsWindowVisible()) return 0;
  if (m_pManager) m_pManager->releaseContainer(this, nullptr);
  // Posted so that the purge runs after the pagelet's own call into this method has returned, not
  // underneath it.
  if (m_hWnd) PostMessage(WM_PAGELET_PURGE_IDLE, 0, 0);
  return 0;
}

LRESULT TPageletContainerView::OnPurgeIdle(WPARAM, LPARAM) {
  // Checked again because the container may have been taken back into use while the message
  // waited.
  if (isIdle() && m_pManager) m_pManager->purgeIdleContainers();
  return 0;
}

BOOL TPageletContainerView::isIdle() { return m_idle && (!m_loading || isLoaded()) ? TRUE : FALSE; }

void TPageletContainerView::setSelected(BOOL selected) {
  if (m_pPagelet) m_pPagelet->put_Selected(selected);
}

void TPageletContainerView::setCurrent(BOOL current) {
  if (m_pPagelet) m_pPagelet->put_Current(current);
}

BOOL TPageletContainerView::isLoaded() {
  IPageletLoadControl* load = queryOn<IPageletLoadControl>(m_pPagelet);
  // A null m_pPagelet also lands here and counts as loaded, so a container without a pagelet never
  // blocks its own return.
  if (!load) return TRUE;
  LONG loaded = 0;
  const HRESULT hr = load->get_IsLoaded(&loaded);
  load->Release();
  return SUCCEEDED(hr) && loaded ? TRUE : FALSE;
}

HRESULT TPageletContainerView::stopLoading() {
  IPageletLoadControl* load = queryOn<IPageletLoadControl>(m_pPagelet);
  if (!load) return S_FALSE;
  const HRESULT hr = load->Stop();
  load->Release();
  return hr;
}

bool TPageletContainerView::showSearchBar() { return m_pSearch && SUCCEEDED(m_pSearch->ShowSearchPane()); }

bool TPageletContainerView::hasExtraControl() { return m_pToolBar != nullptr; }

long TPageletContainerView::getExtraControlState() {
  LONG visible = 0;
  // A failed call may have left a value behind, so it is set back to 0.
  if (m_pToolBar && FAILED(m_pToolBar->get_ToolBarVisible(&visible))) visible = 0;
  return visible;
}

bool TPageletContainerView::hideToolBar() { return m_pToolBar && SUCCEEDED(m_pToolBar->HideToolBar()); }

bool TPageletContainerView::showToolBar() { return m_pToolBar && SUCCEEDED(m_pToolBar->ShowToolBar()); }

IUnknown* TPageletContainerView::GetControlUnknown() { return m_controlWnd.GetControlUnknown(); }

// The window under the focus that wraps a control site, or the container's child the focus is in.
HWND TPageletContainerView::focusedControlWindow() {
  // Climbs from the focus to the first window that has a site or is a direct child of the
  // container. The IsChild test then rejects a site found outside this container. Focus on the
  // container itself ends the loop at once and gives null.
  for (HWND hwnd = ::GetFocus(); hwnd && hwnd != m_hWnd; hwnd = ::GetParent(hwnd))
    if (siteOfWindow(hwnd) || ::GetParent(hwnd) == m_hWnd) return ::IsChild(m_hWnd, hwnd) ? hwnd : nullptr;
  return nullptr;
}

BOOL TPageletContainerView::PreTranslateMessage(MSG* msg) {
  if (!msg || msg->hwnd == m_hWnd || !(isKeyMessage(msg->message) || isMouseMessage(msg->message)))
    return TWnd::PreTranslateMessage(msg);
  const HWND focused = focusedControlWindow();
  if (!focused) return TWnd::PreTranslateMessage(msg);
  // With an active object its answer is final: anything but S_OK returns FALSE without asking the
  // pagelet or the base class.
  if (COleControlSite* site = siteOfWindow(focused); site && site->m_pActiveObject)
    return site->m_pActiveObject->TranslateAccelerator(msg) == S_OK ? TRUE : FALSE;
  if (IPageletWindow* window = queryOn<IPageletWindow>(GetControlUnknown())) {
    BOOL handled = FALSE;
    const HRESULT hr = window->PreTranslate(msg, &handled);
    window->Release();
    // Both signs are needed; a success code with handled still FALSE falls through to the base
    // class.
    if (hr == S_OK && handled) return TRUE;
  }
  return TWnd::PreTranslateMessage(msg);
}
