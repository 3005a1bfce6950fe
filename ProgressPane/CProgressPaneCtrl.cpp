// The progress pane control: its dialog thread's start and end, its members by DISPID and the cancel the dialog tells it of.
#include "ProgressPane/CProgressPaneCtrl.h"

#include <algorithm>
#include <string>

#include "Platform/Com/ComText.h"
#include "Platform/Gui/CommCtrl.h"
#include "ProgressPane/CDlgThread.h"
#include "ProgressPane/ProgressPaneIds.h"
#include "ProgressPane/ProgressPaneLib.h"

// Runs a progress dialog on a thread of its own and exposes it as an ActiveX control. OnCreate
// starts the thread and waits until the dialog's window is known; from then on the properties read
// and write the dialog's controls by sending messages to that window. Calls by DISPID arrive in
// InvokeDispatch and go through the table of members. A cancel comes back as a WM_NOTIFY to the
// control's window, where OnNotify records it and fires the event. OnDestroy posts the quit
// message and forgets the dialog.
IMPLEMENT_DYNCREATE(CProgressPaneCtrl, COleControl)

BEGIN_MESSAGE_MAP(CProgressPaneCtrl, COleControl)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

const tomelo::com::DispatchTable<CProgressPaneCtrl>& members() {
  using namespace tomelo::com;
  using C = CProgressPaneCtrl;
  // Built on the first call and shared by all instances, so it holds member pointers and no state
  // of a control.
  static const DispatchTable<C> table{
      property(u"Lower", dispidLower, &C::get_Lower, &C::put_Lower),
      property(u"Upper", dispidUpper, &C::get_Upper, &C::put_Upper),
      property(u"Position", dispidPosition, &C::get_Position, &C::put_Position),
      property(u"Comment", dispidComment, &C::get_Comment, &C::put_Comment),
      property(u"Title", dispidTitle, &C::get_Title, &C::put_Title),
      property(u"Step", dispidStep, &C::get_Step, &C::put_Step),
      property(u"Cancel", dispidCancel, &C::get_Cancel, &C::put_Cancel),
      method(u"IsProcessCanceled", dispidIsProcessCanceled, &C::IsProcessCanceled).resultAs(VT_BOOL),
      method(u"ChangeAnimation", dispidChangeAnimation, &C::ChangeAnimation, required(u"lAnimationID")).resultAs(VT_BOOL),
  };
  return table;
}

}  // namespace

CProgressPaneCtrl::CProgressPaneCtrl() { InitializeIIDs(&DIID__DProgressPane, &DIID__DProgressPaneEvents); }

CProgressPaneCtrl::~CProgressPaneCtrl() = default;

UINT CProgressPaneCtrl::GetUserTypeNameID() { return IDS_PROGRESSPANE; }

void CProgressPaneCtrl::DoPropExchange(CPropExchange* px) {
  // Only the version and the base class's properties are exchanged; range, position and texts are
  // not saved.
  ExchangeVersion(px, kPropertiesVersion);
  COleControl::DoPropExchange(px);
}

BOOL CProgressPaneCtrl::CreateControlWindow(HWND parent, const CRect& position, LPCRECT clip) {
  if (!COleControl::CreateControlWindow(parent, position, clip)) return FALSE;
  SetWindowText("CProgressPaneCtrl");
  return TRUE;
}

const CLSID* CProgressPaneCtrl::GetPropPageIDs(ULONG& count) {
  // Static, because the caller reads the array after this method has returned.
  static const CLSID pages[] = {CLSID_ProgressPanePropPage};
  count = 1;
  return pages;
}

const tomelo::com::DispatchNames* CProgressPaneCtrl::GetDispatchNames() const { return &members(); }

HRESULT CProgressPaneCtrl::InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                          EXCEPINFO* excepInfo, UINT* argErr) {
  // Makes this library's module state current for the call, which resource lookups such as the one
  // in ChangeAnimation depend on.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return members().invoke(this, id, flags, params, result, excepInfo, argErr);
}

// ---- the dialog thread ----

int CProgressPaneCtrl::OnCreate(LPCREATESTRUCT cs) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (COleControl::OnCreate(cs) == -1) return -1;
  // Created suspended, so that the fields below are set before InitInstance reads them.
  auto* thread = static_cast<CDlgThread*>(AfxBeginThread(RUNTIME_CLASS(CDlgThread), THREAD_PRIORITY_NORMAL, 0,
                                                          CREATE_SUSPENDED));
  if (!thread) return 0;  // the control lives on without a dialog
  // The thread's object may go as soon as the thread runs (a dialog that cannot be made ends it), so
  // everything the control needs of it is settled first.
  HANDLE started = nullptr;
  // The wait needs a handle of its own, because the thread's destructor closes m_hEvent and may
  // run before the wait is over.
  DuplicateHandle(GetCurrentProcess(), thread->m_hEvent, GetCurrentProcess(), &started, 0, FALSE, DUPLICATE_SAME_ACCESS);
  thread->m_dlg.m_hNotifyWnd = m_hWnd;
  thread->m_pDialogWindow = &m_hDialog;
  m_nDialogThreadId = thread->m_nThreadID;
  m_pDlgThread = thread;
  thread->ResumeThread();
  // Waiting without a limit relies on InitInstance signalling the event whether or not the dialog
  // could be made.
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
  m_pDlgThread = nullptr;
  // Without a dialog the thread ends by itself, so its id is dropped and OnDestroy posts nothing
  // to it.
  if (!m_hDialog) m_nDialogThreadId = 0;
  return 0;
}

// The thread is told to end; the control does not wait for it.
void CProgressPaneCtrl::OnDestroy() {
  if (m_nDialogThreadId) ::PostThreadMessage(m_nDialogThreadId, WM_DLGTHREAD_QUIT, 0, 0);
  m_nDialogThreadId = 0;
  // From here on item() answers null, so later puts and gets no longer reach for the dialog.
  m_hDialog = nullptr;
  COleControl::OnDestroy();
}

BOOL CProgressPaneCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && wParam == PROGRESS_NOTIFY_ID && header->idFrom == PROGRESS_NOTIFY_ID &&
      header->code == PROGRESS_NOTIFY_CANCEL) {
    // Set before the event is fired, so a handler that asks IsProcessCanceled already gets true.
    // The control never clears it again.
    m_bCanceled = TRUE;
    FireEvent(eventidCancel);
  }
  return COleControl::OnNotify(wParam, lParam, result);
}

// ---- members ----

HWND CProgressPaneCtrl::item(int id) const { return m_hDialog ? ::GetDlgItem(m_hDialog, id) : nullptr; }

// Both bounds stay 0 when there is no bar, because the record starts zeroed.
void CProgressPaneCtrl::range(short* low, short* high) const {
  PBRANGE r{};
  if (HWND bar = item(IDC_PROGRESS_BAR)) ::SendMessage(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  *low = static_cast<short>(r.iLow);
  *high = static_cast<short>(r.iHigh);
}

void CProgressPaneCtrl::setRange(short low, short high) {
  // The 32-bit form keeps a negative bound negative.
  if (HWND bar = item(IDC_PROGRESS_BAR)) ::SendMessage(bar, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

// Each put ends here, so a caller busy in a loop still handles its messages. Peeking also delivers
// messages sent from other threads, among them the dialog's cancel, so OnNotify can run inside a
// put.
void CProgressPaneCtrl::afterChange() {
  SetModifiedFlag();
  CWinApp* app = AfxGetApp();
  MSG msg;
  // The message is only looked at here; PumpMessage takes it from the queue and dispatches it.
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    // PumpMessage returns false on taking WM_QUIT. The quit is posted again so that the thread's
    // outer loop sees it too.
    if (!app || !app->PumpMessage()) {
      ::PostQuitMessage(0);
      break;
    }
  }
}

HRESULT CProgressPaneCtrl::text(HWND window, BSTR* value) const {
  if (!value) return E_POINTER;
  std::string utf8;
  if (window) {
    const auto length = static_cast<int>(::SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
    // One byte more than the length makes room for the terminator: a text of 5 gets a buffer of 6
    // and is cut back to 5.
    utf8.assign(static_cast<size_t>(std::max(0, length)) + 1, '\0');
    const auto got = static_cast<int>(::SendMessage(window, WM_GETTEXT, utf8.size(), reinterpret_cast<LPARAM>(utf8.data())));
    // The text may change between the two messages, so the count actually copied decides, held
    // within the first length.
    utf8.resize(static_cast<size_t>(std::clamp(got, 0, length)));
  }
  // Window texts are handled as UTF-8 and COM strings as UTF-16. The caller owns the new string
  // and must free it.
  const std::u16string wide = tomelo::com::toUtf16(utf8);
  *value = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
  return S_OK;
}

void CProgressPaneCtrl::setText(HWND window, BSTR value) {
  if (window) {
    // SysStringLen gives 0 for a null string, so null sets an empty text.
    const std::string utf8 = tomelo::com::toUtf8(std::u16string_view(value, SysStringLen(value)));
    ::SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf8.c_str()));
  }
  afterChange();
}

STDMETHODIMP CProgressPaneCtrl::get_Lower(short* value) {
  if (!value) return E_POINTER;
  short high = 0;
  range(value, &high);
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::put_Lower(short value) {
  short low = 0, high = 0;
  range(&low, &high);
  // The upper bound is pushed along to keep the range ordered: with 0..100, a Lower of 150 gives
  // 150..150.
  setRange(value, std::max(value, high));
  afterChange();
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::get_Upper(short* value) {
  if (!value) return E_POINTER;
  short low = 0;
  range(&low, value);
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::put_Upper(short value) {
  short low = 0, high = 0;
  range(&low, &high);
  // The lower bound gives way in turn: with 10..100, an Upper of 5 gives 5..5.
  setRange(std::min(value, low), value);
  afterChange();
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::get_Position(short* value) {
  if (!value) return E_POINTER;
  HWND bar = item(IDC_PROGRESS_BAR);
  *value = bar ? static_cast<short>(::SendMessage(bar, PBM_GETPOS, 0, 0)) : 0;
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::put_Position(short value) {
  short low = 0, high = 0;
  range(&low, &high);
  // A position outside the range lands on the nearer bound: 130 in 0..100 becomes 100. The clamp
  // needs low not above high, which both range puts maintain.
  if (HWND bar = item(IDC_PROGRESS_BAR))
    ::SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(value, low, high)), 0);
  afterChange();
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::get_Comment(BSTR* value) { return text(item(IDC_COMMENT), value); }
STDMETHODIMP CProgressPaneCtrl::put_Comment(BSTR value) {
  setText(item(IDC_COMMENT), value);
  return S_OK;
}
STDMETHODIMP CProgressPaneCtrl::get_Title(BSTR* value) { return text(m_hDialog, value); }
STDMETHODIMP CProgressPaneCtrl::put_Title(BSTR value) {
  setText(m_hDialog, value);
  return S_OK;
}
STDMETHODIMP CProgressPaneCtrl::get_Step(BSTR* value) { return text(item(IDC_STEP), value); }
STDMETHODIMP CProgressPaneCtrl::put_Step(BSTR value) {
  setText(item(IDC_STEP), value);
  return S_OK;
}
STDMETHODIMP CProgressPaneCtrl::get_Cancel(BSTR* value) { return text(item(IDCANCEL), value); }

// An empty text hides the button; a later text changes it without showing it again.
STDMETHODIMP CProgressPaneCtrl::put_Cancel(BSTR value) {
  // A null string counts as empty here as well.
  if (SysStringLen(value) == 0) {
    if (HWND button = item(IDCANCEL)) ::ShowWindow(button, SW_HIDE);
    afterChange();
    return S_OK;
  }
  setText(item(IDCANCEL), value);
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::IsProcessCanceled(VARIANT_BOOL* canceled) {
  if (!canceled) return E_POINTER;
  *canceled = m_bCanceled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CProgressPaneCtrl::ChangeAnimation(LONG animation, VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  // Valid numbers run from 0 to IDR_CLIP_COUNT inclusive, as clips are counted from 1 and 0 stands
  // for none.
  if (animation < 0 || animation > IDR_CLIP_COUNT) return S_OK;  // refused: the clip plays on
  BOOL done = FALSE;
  if (HWND clip = item(IDC_ANIMATION)) {
    // A null name closes the clip; 1 opens IDR_FIRST_CLIP itself and 3 the resource two after it.
    LPCSTR name = animation == 0 ? nullptr : MAKEINTRESOURCE(IDR_FIRST_CLIP + animation - 1);
    done = static_cast<BOOL>(::SendMessage(clip, ACM_OPEN, reinterpret_cast<WPARAM>(AfxGetResourceHandle()),
                                           reinterpret_cast<LPARAM>(name)));
  }
  *changed = done ? VARIANT_TRUE : VARIANT_FALSE;
  afterChange();
  return S_OK;
}
