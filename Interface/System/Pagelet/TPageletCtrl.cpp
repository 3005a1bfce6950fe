// TPageletCtrl: the host contract's parts, the reports to the host's sink, the message translation with its guard and the vertical stack of child views.
#include "Interface/System/Pagelet/TPageletCtrl.h"

#include <algorithm>

#include "Data/Models/TMetaManager.h"
#include "Data/Models/TPageModel.h"
#include "Interface/System/Pagelet/PageletLib.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

// Answers the host through nested interface parts that forward to methods of one control, and
// reports back through a sink asked of the client site. A page model and a display mode arrive
// through putPageModel and putMode, which then notify the derived pagelet. Child views are stacked
// from the top and from the bottom around one resizable child: OnAddChild and OnRemoveChild keep
// m_visible in step with the child order, while showView and hideView shift the neighbours and
// give the remaining height to the resizable child. The window holds a reference on the control
// until PostNcDestroy.
IMPLEMENT_DYNAMIC(TPageletCtrl, TOleControl)

BEGIN_MESSAGE_MAP(TPageletCtrl, TOleControl)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_NCDESTROY()
  ON_MESSAGE(WM_PAGELET_NEEDDESTROY, OnNeedDestroy)
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(TPageletCtrl, TOleControl)
  INTERFACE_PART(TPageletCtrl, IID_IPageletControl, PageletControl)
  INTERFACE_PART(TPageletCtrl, IID_IPageletWindow, PageletWindow)
  INTERFACE_PART(TPageletCtrl, IID_IPageletLoadControl, PageletLoadControl)
END_INTERFACE_MAP()

namespace {
// The pagelet's version of its (empty) set of persistent properties: 1.0.
constexpr DWORD kPageletVersion = 0x10000;
}  // namespace

TPageletCtrl::TPageletCtrl() : m_initBits(0), m_loadTabAsked(0), m_translating(0), m_loaded(0) { initPagelet(); }

// After OnDestroy both steps find nothing left to do; they matter for a control that goes away
// without that handler having run.
TPageletCtrl::~TPageletCtrl() {
  m_pageModel.Release();
  delete std::exchange(m_pPaletteHook, nullptr);
}

// ---- children of the stack ----

void TPageletCtrl::OnAddChild(CWnd*, long index) {
  // Clamping keeps the insert position valid: with three entries an index of 7 becomes 3 and
  // appends.
  index = std::clamp<long>(index, 0, long(m_visible.size()));
  // A new child starts as not visible, so it takes no room in the stack until showView places it.
  m_visible.insert(m_visible.begin() + index, 0);
}

void TPageletCtrl::OnRemoveChild(CWnd* child, long index) {
  if (index < 0) {
    // A negative index means the position is unknown, so the child is looked up by pointer. This
    // works only while the child is still in the list; if it is not found, m_visible stays as it
    // is.
    for (index = childCount() - 1; index >= 0 && getChildAt(index) != child; --index) {
    }
    if (index < 0) return;
  }
  if (index < long(m_visible.size())) m_visible.erase(m_visible.begin() + index);
}

BOOL TPageletCtrl::IsWndVisible(long index) const {
  // The range check lets callers pass the -1 that IndexOfChild returns; it reads as not visible.
  return index >= 0 && index < long(m_visible.size()) && m_visible[size_t(index)];
}

long TPageletCtrl::IndexOfChild(HWND wnd) {
  // Without this test an unset m_resizable would match a child whose window does not exist yet.
  if (!wnd) return -1;
  for (long k = childCount() - 1; k >= 0; --k)
    if (CWnd* child = getChildAt(k); child && child->m_hWnd == wnd) return k;
  return -1;
}

CRect TPageletCtrl::childRect(CWnd* child) {
  CRect rect;
  child->GetWindowRect(&rect);
  ScreenToClient(&rect);
  return rect;
}

long TPageletCtrl::UsedHeight() {
  long used = 0;
  for (long k = 0; k < childCount(); ++k) {
    CWnd* child = getChildAt(k);
    // The resizable child is left out because it takes whatever height remains; the sum is what
    // the visible fixed children need.
    if (!child || !IsWndVisible(k) || IsResizable(child->m_hWnd)) continue;
    used += childRect(child).Height();
  }
  return used;
}

// Example: client height 300, A (40, visible), B (30, hidden), the resizable child, C (20,
// visible). Showing B needs 60 + 30 = 90, which fits. B goes to top 40 and top becomes 70; C takes
// bottom from 300 to 280; the resizable child gets 70 to 280.
BOOL TPageletCtrl::showView(HWND wnd) {
  const long i = IndexOfChild(wnd);
  // Without a resizable child r is -1: the first loop does nothing and the second stacks all
  // children from the bottom edge.
  const long r = IndexOfChild(m_resizable);
  if (i < 0) return FALSE;
  if (IsWndVisible(i)) return TRUE;
  CWnd* shown = CWnd::FromHandlePermanent(wnd);
  if (!shown) return FALSE;
  const long height = childRect(shown).Height();
  CRect client;
  GetClientRect(&client);
  // The resizable child can shrink to any height, so showing it only requires that the fixed ones
  // fit.
  const long needed = i == r ? UsedHeight() : UsedHeight() + height;
  // Refused before anything has moved, so a FALSE leaves the layout untouched.
  if (client.Height() < needed) return FALSE;

  long top = client.top, shift = 0;
  for (long k = 0; k < r; ++k) {
    CWnd* child = getChildAt(k);
    if (!child || (!IsWndVisible(k) && k != i)) continue;
    CRect rect = childRect(child);
    // The shift is still zero for children above the new one, so they stay in place; those between
    // it and the resizable child move down by its height.
    if (IsWndVisible(k) && shift != 0) {
      rect.OffsetRect(0, shift);
      resizeWnd(child, rect);
    }
    if (k == i) {
      rect.OffsetRect(client.left - rect.left, top - rect.top);
      shift += rect.Height();
      resizeWnd(child, rect);
      child->ShowWindow(SW_SHOW);
    }
    top += rect.Height();
  }
  long bottom = client.bottom;
  shift = 0;
  // Runs from the last child upwards, so bottom is the edge the next child must end at and the
  // shift is negative: neighbours nearer the middle move up.
  for (long k = childCount() - 1; k > r; --k) {
    CWnd* child = getChildAt(k);
    if (!child || (!IsWndVisible(k) && k != i)) continue;
    CRect rect = childRect(child);
    if (IsWndVisible(k) && shift != 0) {
      rect.OffsetRect(0, shift);
      resizeWnd(child, rect);
    }
    if (k == i) {
      rect.OffsetRect(client.left - rect.left, bottom - rect.Height() - rect.top);
      shift -= rect.Height();
      resizeWnd(child, rect);
      child->ShowWindow(SW_SHOW);
    }
    bottom -= rect.Height();
  }
  if (CWnd* resizable = r >= 0 ? getChildAt(r) : nullptr; resizable && (IsWndVisible(r) || r == i)) {
    resizeWnd(resizable, CRect(client.left, top, client.right, bottom));
    if (r == i) resizable->ShowWindow(SW_SHOW);
  }
  refreshWnd(shown);
  // Marked only after the layout, because UsedHeight would otherwise count the new child's height
  // a second time in the room test.
  m_visible[size_t(i)] = 1;
  return TRUE;
}

// Reverses the layout of showView. Hiding the 30 high B below the 40 high A leaves top at 40 and
// sets the shift to -30 for children between B and the resizable one, which then starts at 40
// instead of 70.
BOOL TPageletCtrl::hideView(HWND wnd) {
  const long i = IndexOfChild(wnd);
  const long r = IndexOfChild(m_resizable);
  if (i < 0) return FALSE;
  if (!IsWndVisible(i)) return TRUE;
  if (!CWnd::FromHandlePermanent(wnd)) return FALSE;
  CRect client;
  GetClientRect(&client);
  long top = client.top, shift = 0;
  for (long k = 0; k < r; ++k) {
    CWnd* child = getChildAt(k);
    if (!child || !IsWndVisible(k)) continue;
    CRect rect = childRect(child);
    if (k == i) {
      child->ShowWindow(SW_HIDE);
      shift -= rect.Height();
      // Skipping the advance of top is what hands the hidden child's height to the resizable one.
      continue;
    }
    if (shift != 0) {
      rect.OffsetRect(0, shift);
      resizeWnd(child, rect);
    }
    top += rect.Height();
  }
  long bottom = client.bottom;
  shift = 0;
  for (long k = childCount() - 1; k > r; --k) {
    CWnd* child = getChildAt(k);
    if (!child || !IsWndVisible(k)) continue;
    CRect rect = childRect(child);
    if (k == i) {
      child->ShowWindow(SW_HIDE);
      shift += rect.Height();
      continue;
    }
    if (shift != 0) {
      rect.OffsetRect(0, shift);
      resizeWnd(child, rect);
    }
    bottom -= rect.Height();
  }
  if (CWnd* resizable = r >= 0 ? getChildAt(r) : nullptr)
    resizeWnd(resizable, CRect(client.left, top, client.right, bottom));
  m_visible[size_t(i)] = 0;
  return TRUE;
}

// A child with a logical space is placed in the control's logical units, one of its units being one of the
// control's; any other child is moved as a plain window.
void TPageletCtrl::resizeWnd(CWnd* child, const CRect& rect) {
  if (!child) return;
  // Writing to p adopts the returned pointer without another AddRef; the CComPtr releases it at
  // the end of the block.
  if (CComPtr<TLogicalSpace> space; (space.p = tomelo::ui::queryPart<TLogicalSpace>(child, true))) {
    const CRect logical = DPtoLP(rect);
    space->put_LogicalSize(logical.Size());
    space->put_LogicalPoint(logical.TopLeft());
    space->put_LogicalSpace(logical.Size());
    CDC* dc = GetDC();
    if (!dc) return;
    // Sets up the control's own mapping on the device context, so the logical values stored above
    // are converted with the scale that DPtoLP used.
    OnPrepareDC(dc);
    space->LogicalResizeAndPos(dc->m_hDC);
    ReleaseDC(dc);
    return;
  }
  // SWP_NOCOPYBITS drops the old client pixels, so a child that was shifted is painted anew
  // instead of being copied.
  child->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOCOPYBITS);
}

void TPageletCtrl::refreshWnd(CWnd* child) {
  if (!child) return;
  // A child with an opacity part is refreshed from the whole client area of its background window;
  // if it has none, nothing is redrawn. Other children are invalidated and painted at once.
  if (CComPtr<TOpacity> opacity; (opacity.p = tomelo::ui::queryPart<TOpacity>(child, true))) {
    HWND background = nullptr;
    if (SUCCEEDED(opacity->get_BackgroundWnd(&background)) && background) {
      RECT area;
      ::GetClientRect(background, &area);
      opacity->UpdateBackground(area);
    }
    return;
  }
  child->InvalidateRect(nullptr, TRUE);
  child->UpdateWindow();
}

CRect TPageletCtrl::GetPageletLogicalRect() {
  CRect rect(0, 0, getLogicalSize().cx, getLogicalSize().cy);
  // Leaves a margin of 2 logical units: a size of 200 by 100 gives (2, 2) to (198, 98).
  rect.DeflateRect(2, 2);
  return rect;
}

// ---- reports to the host ----

IPageletSink* TPageletCtrl::getSink() {
  IOleClientSite* site = GetClientSite();
  IPageletSink* sink = nullptr;
  if (!site || FAILED(site->QueryInterface(IID_IPageletSink, reinterpret_cast<void**>(&sink)))) return nullptr;
  return sink;
}

void TPageletCtrl::CreateLoadTab() {
  if (m_loadTabAsked) return;
  CComPtr<IPageletSink> sink;
  // getSink returns a counted pointer, so it is stored through p to avoid a second reference.
  sink.p = getSink();
  if (!sink) return;
  sink->CreateLoadTab(&m_xPageletLoadControl);
  // Stays unset while there is no sink, so a call made before the host has provided its site can
  // be repeated later.
  m_loadTabAsked = 1;
}

void TPageletCtrl::ReportProgress(long size, long total) {
  CComPtr<IPageletSink> sink;
  sink.p = getSink();
  if (sink) sink->ReportProgress(size, total);
}

void TPageletCtrl::ReportResult(long result) {
  // Zero means success. The state is set before the host is told, so a host that asks get_IsLoaded
  // from inside ReportResult already sees 1.
  if (result == 0) SetLoaded(1);
  CComPtr<IPageletSink> sink;
  sink.p = getSink();
  if (sink) sink->ReportResult(result);
}

void TPageletCtrl::SetStatus(LPCWSTR text) {
  CComPtr<IPageletSink> sink;
  sink.p = getSink();
  if (!sink) return;
  // Null becomes an empty string. The BSTR is an input argument, so it still belongs to this
  // method and is freed after the call.
  BSTR status = SysAllocString(text ? text : u"");
  sink->put_Status(status);
  SysFreeString(status);
}

HRESULT TPageletCtrl::GetDropTarget(IDropTarget*, IDropTarget** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return E_NOTIMPL;
}

HRESULT TPageletCtrl::put_Selected(BOOL selected) {
  // Only the selected bit changes: state 1 becomes 3 when selected and 1 again when deselected.
  m_state = selected ? (m_state | 2) : (m_state & ~2);
  return S_OK;
}

HRESULT TPageletCtrl::put_Current(BOOL current) {
  m_state = current ? (m_state | 1) : (m_state & ~1);
  return S_OK;
}

// A live model is held with one reference, the model pointer's: the host keeps its own.
HRESULT TPageletCtrl::putPageModel(LONG_PTR page) {
  HRESULT hr = S_OK;
  // The host passes the model as a number, so it is checked before it is used as a pointer. Zero
  // or an unknown value clears the current model and answers S_FALSE.
  if (page && TMetaManager::checkModelPointerValidity(reinterpret_cast<const void*>(page))) {
    m_pageModel = reinterpret_cast<TPageModel*>(page);
  } else {
    m_pageModel.Release();
    hr = S_FALSE;
  }
  // Called for a cleared model too, so an override must cope with getModel returning null. Its
  // result is not passed on.
  OnNewPageModel();
  return hr;
}

HRESULT TPageletCtrl::putMode(long mode) {
  if (mode == 0 || mode == m_mode) return S_OK;
  const long previous = std::exchange(m_mode, mode);
  // The first mode set after construction does not count as a change, but the listeners below are
  // still registered. m_mode already holds the new value in all three calls.
  if (previous != 0) OnModeChange(mode);
  // Removal comes first so that repeated mode changes do not register the same listeners twice.
  removeListeners();
  addListeners();
  return S_OK;
}

// ---- the class library's hooks ----

// The guard keeps the translation by the control's own in-place object (which calls back here) to the
// plain window translation.
BOOL TPageletCtrl::PreTranslateMessage(MSG* msg) {
  if (m_translating) return CWnd::PreTranslateMessage(msg);
  m_translating = 1;
  // The walk climbs from the message's window to this one and so reaches this method again; the
  // guard sends that inner call to CWnd instead of starting another walk.
  BOOL taken = CWnd::WalkPreTranslateTree(m_hWnd, msg);
  if (!taken) taken = m_xOleInPlaceActiveObject.TranslateAccelerator(msg) == S_OK;
  m_translating = 0;
  return taken;
}

void TPageletCtrl::PostNcDestroy() {
  TOleControl::PostNcDestroy();
  // This may be the last reference and delete the control, so nothing that uses a member may
  // follow it.
  ExternalRelease();
}

void TPageletCtrl::DoPropExchange(CPropExchange* px) {
  // The version goes first, in loading as in saving, so that the properties after it are read
  // knowing which version wrote them.
  ExchangeVersion(px, kPageletVersion);
  TOleControl::DoPropExchange(px);
}

LPUNKNOWN TPageletCtrl::GetInterfaceHook(const void* iid) {
  const IID& id = *static_cast<const IID*>(iid);
  if (id == IID_IPageletControl) return &m_xPageletControl;
  if (id == IID_IPageletLoadControl) return &m_xPageletLoadControl;
  return TOleControl::GetInterfaceHook(iid);
}

namespace {
const tomelo::com::DispatchTable<COleControl>& stockMembers() {
  // Built on first use and shared by all controls. Name lookup and invocation use the same table,
  // so a member added here is reachable both ways.
  static const tomelo::com::DispatchTable<COleControl> members{
      tomelo::com::method(u"Refresh", DISPID_REFRESH, &COleControl::Refresh)};
  return members;
}
}  // namespace

const tomelo::com::DispatchNames* TPageletCtrl::GetDispatchNames() const { return &stockMembers(); }

HRESULT TPageletCtrl::InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argErr) {
  return stockMembers().invoke(this, id, flags, params, result, excepInfo, argErr);
}

// The window holds one reference of the control until it is gone (PostNcDestroy).
int TPageletCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (TOleControl::OnCreate(cs) == -1) return -1;
  ExternalAddRef();
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  return 0;
}

void TPageletCtrl::OnDestroy() {
  if (CColorPaletteHook* hook = std::exchange(m_pPaletteHook, nullptr)) {
    // Unhooked while the window still exists and before the hook is deleted. The member is already
    // null by then, so the destructor cannot delete it again.
    hook->HookWindow(static_cast<HWND>(nullptr));
    delete hook;
  }
  m_pageModel.Release();
  TOleControl::OnDestroy();
}

LRESULT TPageletCtrl::OnNeedDestroy(WPARAM, LPARAM) {
  // DestroyWindow must run on the thread that created the window, which is where this message is
  // handled. It can end in the release in PostNcDestroy, so no member is used afterwards.
  DestroyWindow();
  return 0;
}

// ---- IPageletControl ----

#define PAGELET_PART_UNKNOWN(localClass)                                                \
  STDMETHODIMP TPageletCtrl::X##localClass::QueryInterface(REFIID iid, void** ppv) {   \
    METHOD_PROLOGUE_EX(TPageletCtrl, localClass)                                      \
    return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));                         \
  }                                                                                   \
  STDMETHODIMP_(ULONG) TPageletCtrl::X##localClass::AddRef() {                        \
    METHOD_PROLOGUE_EX(TPageletCtrl, localClass)                                      \
    return pThis->ExternalAddRef();                                                   \
  }                                                                                   \
  STDMETHODIMP_(ULONG) TPageletCtrl::X##localClass::Release() {                       \
    METHOD_PROLOGUE_EX(TPageletCtrl, localClass)                                      \
    return pThis->ExternalRelease();                                                  \
  }

// Each part forwards identity and counting to the control, so a reference to any part keeps the
// whole control alive. The prologue finds pThis from the part's offset, which requires the part to
// be the m_x member of that name.
PAGELET_PART_UNKNOWN(PageletControl)
PAGELET_PART_UNKNOWN(PageletWindow)
PAGELET_PART_UNKNOWN(PageletLoadControl)

namespace {

struct ControlMember {
  const char16_t* name;
  DISPID id;
};
// A name added here also needs a case for its id in Invoke, or the call ends in
// DISP_E_MEMBERNOTFOUND.
constexpr ControlMember kControlMembers[] = {
    {u"PageModel", DISPID_PAGELET_PAGEMODEL}, {u"Selected", DISPID_PAGELET_SELECTED},
    {u"Current", DISPID_PAGELET_CURRENT},     {u"Mode", DISPID_PAGELET_MODE},
    {u"Hide", DISPID_PAGELET_HIDE},           {u"Show", DISPID_PAGELET_SHOW},
    {u"PrintPage", DISPID_PAGELET_PRINTPAGE}, {u"Load", DISPID_PAGELET_LOAD},
    {u"Unload", DISPID_PAGELET_UNLOAD},
};

bool sameName(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(wint_t(*a)) != std::towlower(wint_t(*b))) return false;
  // True only if both strings ended together: "Load" against "Loads" stops at the terminator and
  // compares it with 's'.
  return *a == *b;
}

// The first argument as a pointer-sized number (VT_I8, or VT_I4 when the value fits).
bool numberArg(DISPPARAMS* params, LONG_PTR& value) {
  if (!params || params->cArgs < 1) return false;
  CComVariant number;
  // Automation stores arguments in reverse, so the first one is the last element of rgvarg.
  if (FAILED(VariantChangeType(&number, &params->rgvarg[params->cArgs - 1], 0, VT_I8))) return false;
  value = LONG_PTR(number.llVal);
  return true;
}

}  // namespace

STDMETHODIMP TPageletCtrl::XPageletControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP TPageletCtrl::XPageletControl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP TPageletCtrl::XPageletControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT n = 0; n < count; ++n) {
    ids[n] = DISPID_UNKNOWN;
    for (const ControlMember& m : kControlMembers)
      if (n == 0 && names[n] && sameName(names[n], m.name)) ids[n] = m.id;
    if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

STDMETHODIMP TPageletCtrl::XPageletControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                                   VARIANT* result, EXCEPINFO*, UINT*) {
  LONG_PTR value = 0;
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  switch (id) {
    case DISPID_PAGELET_PAGEMODEL:
      if (put) return numberArg(params, value) ? put_PageModel(value) : DISP_E_BADPARAMCOUNT;
      if (flags & DISPATCH_PROPERTYGET) {
        const HRESULT hr = get_PageModel(&value);
        if (result) {
          VariantInit(result);
          result->vt = VT_I8;
          // VT_I8 holds the pointer at full width. Clearing such a variant releases nothing, so
          // the reference added by get_PageModel passes to the caller.
          result->llVal = value;
        }
        return hr;
      }
      return DISP_E_MEMBERNOTFOUND;
    case DISPID_PAGELET_SELECTED:
    case DISPID_PAGELET_CURRENT:
    case DISPID_PAGELET_MODE:
      // These three can only be set; an attempt to read them is answered as an unknown member.
      if (!put) return DISP_E_MEMBERNOTFOUND;
      if (!numberArg(params, value)) return DISP_E_BADPARAMCOUNT;
      return id == DISPID_PAGELET_SELECTED  ? put_Selected(LONG(value))
             : id == DISPID_PAGELET_CURRENT ? put_Current(LONG(value))
                                            : put_Mode(LONG(value));
    case DISPID_PAGELET_PRINTPAGE:
      return numberArg(params, value) ? PrintPage(LONG(value)) : DISP_E_BADPARAMCOUNT;
    case DISPID_PAGELET_HIDE: return Hide();
    case DISPID_PAGELET_SHOW: return Show();
    case DISPID_PAGELET_LOAD: return Load();
    case DISPID_PAGELET_UNLOAD: return Unload();
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

STDMETHODIMP TPageletCtrl::XPageletControl::put_PageModel(LONG_PTR page) {
  // The prologue also switches to the control's module state for the length of the call, as the
  // host enters from outside the module.
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->putPageModel(page);
}

STDMETHODIMP TPageletCtrl::XPageletControl::get_PageModel(LONG_PTR* page) {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  if (!page) return E_INVALIDARG;
  TPageModel* model = pThis->m_pageModel;
  *page = reinterpret_cast<LONG_PTR>(model);
  if (!model) return S_FALSE;
  // The caller receives its own reference and has to release it; with no model it gets zero and
  // S_FALSE.
  model->addRef();
  return S_OK;
}

STDMETHODIMP TPageletCtrl::XPageletControl::put_Selected(LONG selected) {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->put_Selected(selected);
}

STDMETHODIMP TPageletCtrl::XPageletControl::put_Current(LONG current) {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->put_Current(current);
}

STDMETHODIMP TPageletCtrl::XPageletControl::put_Mode(LONG mode) {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->putMode(mode);
}

// Hide, Show, PrintPage, Load and Unload end in virtual methods that answer E_NOTIMPL unless the
// derived pagelet overrides them.
STDMETHODIMP TPageletCtrl::XPageletControl::Hide() {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->Hide();
}

STDMETHODIMP TPageletCtrl::XPageletControl::Show() {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->Show();
}

STDMETHODIMP TPageletCtrl::XPageletControl::PrintPage(LONG command) {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->PrintPage(command);
}

STDMETHODIMP TPageletCtrl::XPageletControl::Load() {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->Load();
}

STDMETHODIMP TPageletCtrl::XPageletControl::Unload() {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletControl)
  return pThis->Unload();
}

// ---- IPageletWindow ----

STDMETHODIMP TPageletCtrl::XPageletWindow::Destroy() {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletWindow)
  return pThis->DestroyWindow() ? HRESULT(1) : S_OK;
}

STDMETHODIMP TPageletCtrl::XPageletWindow::PreTranslate(MSG* msg, BOOL* handled) {
  // A null message is reported as not handled. S_OK only says the question was answered; the
  // outcome is in handled.
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletWindow)
  if (!handled) return E_INVALIDARG;
  *handled = msg ? pThis->PreTranslateMessage(msg) : FALSE;
  return S_OK;
}

STDMETHODIMP TPageletCtrl::XPageletWindow::NewBackWnd(HWND background) {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletWindow)
  return pThis->OnNewBackWnd(background);
}

// ---- IPageletLoadControl ----

STDMETHODIMP TPageletCtrl::XPageletLoadControl::get_IsLoaded(LONG* loaded) {
  // m_loaded is a signed two-bit field, so the host sees -2 to 1: SetLoaded(3) reads back as -1.
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletLoadControl)
  if (!loaded) return E_INVALIDARG;
  *loaded = pThis->m_loaded;
  return S_OK;
}

STDMETHODIMP TPageletCtrl::XPageletLoadControl::Stop() {
  METHOD_PROLOGUE_EX(TPageletCtrl, PageletLoadControl)
  return pThis->Stop();
}
