// The progress page: the work run once the page is shown, every report pumping the pending messages before the page
// shows it, the look's animation, and the two bridges from the exchange library's reports.
#include "Interface/Wizard/CPropPageProgress.h"

#include "Interface/Modes/TMultiFormatBitmapViewer.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Resources.h"

// Runs the wizard's work synchronously inside a command handler and keeps the window alive by
// dispatching messages at each report. Initialisation disables the sheet's buttons and posts the
// run command; the work then reports through ProgressCallback, which turns a report kind into a
// window message sent to the page, whose handlers update the controls. When the work returns, the
// sheet is ended. Because it all happens on one thread, the page repaints only as often as the
// work reports.
IMPLEMENT_DYNAMIC(CPropPageProgress, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageProgress, CPropPageIndirect)
ON_COMMAND(ID_RUN_WORK, OnRunWork)
ON_COMMAND(ID_END_SHEET, OnEndSheet)
ON_MESSAGE(WM_PROGRESS_STATUS, OnStatus)
ON_MESSAGE(WM_PROGRESS_DETAIL, OnDetail)
ON_MESSAGE(WM_PROGRESS_RANGE, OnRange)
ON_MESSAGE(WM_PROGRESS_STEP, OnStep)
ON_MESSAGE(WM_PROGRESS_STEPIT, OnStepIt)
ON_MESSAGE(WM_PROGRESS_POS, OnPos)
ON_MESSAGE(WM_PROGRESS_DELTA, OnDelta)
ON_MESSAGE(WM_PROGRESS_PULSE, OnPulse)
ON_MESSAGE(WM_PROGRESS_BEGIN, OnBegin)
ON_MESSAGE(WM_PROGRESS_ANIMATION, OnAnimation)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
// Pairs of control id and help id, closed by a zero pair.
DWORD gProgressHelpIds[] = {
    CPropPageProgress::IDC_STATUS,    CPropPageIndirect::HelpId(CPropPageProgress::IDD, CPropPageProgress::IDC_STATUS),
    CPropPageProgress::IDC_ANIMATION, CPropPageIndirect::HelpId(CPropPageProgress::IDD, CPropPageProgress::IDC_ANIMATION),
    CPropPageProgress::IDC_PROGRESS,  CPropPageIndirect::HelpId(CPropPageProgress::IDD, CPropPageProgress::IDC_PROGRESS),
    CPropPageProgress::IDC_DETAIL,    CPropPageIndirect::HelpId(CPropPageProgress::IDD, CPropPageProgress::IDC_DETAIL),
    CPropPageIndirect::IDC_PICTURE,   CPropPageIndirect::HELP_ID_PICTURE,
    CPropPageIndirect::IDC_PICTURE2,  CPropPageIndirect::HELP_ID_PICTURE,
    0,                                0};

// What the callback's user data points to: the page that shows the reports.
struct TProgressPageRecord {
  CPropPageProgress* page;
};

// Takes ownership: the BSTR is freed here, so a handler must call this exactly once for each text
// message. A null gives an empty string.
CString textOf(LPARAM bstr) {
  const BSTR text = reinterpret_cast<BSTR>(bstr);
  CString out = text ? tomelo::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))).c_str() : "";
  SysFreeString(text);
  return out;
}

// Detach keeps the string alive after the temporary wrapper is gone; the receiving handler frees
// it through textOf. Null text is sent as an empty string.
LPARAM bstrOf(const char* text) { return reinterpret_cast<LPARAM>(CComBSTR(std::string_view(text ? text : "")).Detach()); }

int bridge(int kind, int a, int b, const char* text, void* userData) {
  auto* record = static_cast<TBooksMessageBridge*>(userData);
  // Negative kinds are dropped before the cast, which would turn -1 into a huge unsigned value.
  if (kind < 0 || kind > 10 || !record) return 0;
  return ReportProgress(record->m_pProgress, static_cast<unsigned>(kind), a, b, text, nullptr);
}
}  // namespace

// A missing progress record or callback is accepted and gives 0, so work can report without anyone
// listening.
int ReportProgress(TProgressOutputCallbackData* progress, unsigned kind, int a, int b, const char* text, const char* extra) {
  if (!progress || !progress->m_pCallback) return 0;
  return progress->m_pCallback(kind, a, b, text, extra, progress->m_pUserData);
}

int BooksExport_MessageCallback(int kind, int a, int b, const char* text, int, void* userData) {
  return bridge(kind, a, b, text, userData);
}

int BooksImport_MessageCallback(int kind, int a, int b, const char* text, int, void* userData) {
  return bridge(kind, a, b, text, userData);
}

// The help ids are set here because the base's OnInitDialog hands them to the help hook.
CPropPageProgress::CPropPageProgress(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_progress.htm";
  m_pHelpIds = gProgressHelpIds;
}

CPropPageProgress::~CPropPageProgress() = default;

UINT CPropPageProgress::MessageOfKind(unsigned kind) {
  // Indexed by report kind, so the order is the contract with the reporters: kind 1 is the status
  // and kind 6 the range. The zero at index 4 holds the place of a kind that sends nothing.
  static const UINT messages[] = {WM_PROGRESS_PULSE, WM_PROGRESS_STATUS, WM_PROGRESS_DETAIL, WM_PROGRESS_BEGIN,
                                  0,                 WM_PROGRESS_ANIMATION, WM_PROGRESS_RANGE, WM_PROGRESS_STEP,
                                  WM_PROGRESS_STEPIT, WM_PROGRESS_POS,   WM_PROGRESS_DELTA};
  return kind < std::size(messages) ? messages[kind] : 0;
}

CString CPropPageProgress::AnimationUrl() {
  CString look;
  if (!TLookAndFeel::GetCurrentLookAndFeelDllPath(look) || look.IsEmpty()) return "";
  // The pack is opened as data, so none of its code runs, and only to see whether the resource
  // exists; it is released before the address is built.
  HMODULE pack = LoadLibraryEx(look, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!pack) return "";
  const bool held = ::FindResource(pack, MAKEINTRESOURCE(IDR_ANIMATION), RT_HTML) != nullptr;
  FreeLibrary(pack);
  if (!held) return "";
  CString url;
  url.FormatMessage("res://%1/%2!d!", static_cast<LPCSTR>(look), static_cast<int>(IDR_ANIMATION));
  return url;
}

// A 200 x 100 placeholder at (10, 20) has its centre at (110, 70). The result is 130 x 89 with its
// corner at (110 - 65, 70 - 44) = (45, 26). A smaller placeholder limits the size instead.
CRect CPropPageProgress::AnimationRect(const CRect& placeholder) {
  const int width = std::min<int>(ANIMATION_WIDTH, placeholder.Width());
  const int height = std::min<int>(ANIMATION_HEIGHT, placeholder.Height());
  const CPoint centre = placeholder.CenterPoint();
  const int left = centre.x - width / 2, top = centre.y - height / 2;
  return CRect(left, top, left + width, top + height);
}

void CPropPageProgress::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Text(dx, IDC_STATUS, m_strStatus);
  DDX_Control(dx, IDC_DETAIL, m_wndDetail);
  DDX_Control(dx, IDC_PROGRESS, m_wndProgress);
}

void CPropPageProgress::makeAnimation() {
  CRect r;
  // The placeholder is destroyed first, which frees its control id for the viewer created below.
  if (!TakePlaceholder(IDC_ANIMATION, r)) return;
  if (m_pAnimation) return;
  const CRect at = AnimationRect(r);
  auto* viewer = new TMultiFormatBitmapViewer;
  viewer->setLogicalSpace(at.Width(), at.Height());
  viewer->setLogicalPoint(at.TopLeft());
  viewer->setLogicalSize(at.Size());
  // A viewer whose window cannot be made (no control container) deletes itself with it.
  if (!viewer->Create(nullptr, nullptr, WS_CHILD, at, this, IDC_ANIMATION)) return;
  // The member is set only once the window exists, so the other methods never see a viewer that
  // has deleted itself.
  m_pAnimation = viewer;
  m_pAnimation->SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  const CString url = AnimationUrl();
  if (!url.IsEmpty()) m_pAnimation->SetPictureFromResourceUrl(url);
}

BOOL CPropPageProgress::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  makeAnimation();
  // These buttons belong to the sheet, not the page. With Cancel disabled too, the user cannot
  // press it while messages are dispatched during the work.
  for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL})
    if (CWnd* button = m_pSheet->GetDlgItem(id)) button->EnableWindow(FALSE);
  // Posted rather than sent, so that initialisation finishes before the work occupies the thread.
  PostMessage(WM_COMMAND, ID_RUN_WORK, 0);
  UpdateData(FALSE);
  return TRUE;
}

// The buttons stay as the start left them: disabled while the work runs.
BOOL CPropPageProgress::OnSetActive() { return TRUE; }

void CPropPageProgress::showWaitCursor() { ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }

// At most a bounded number of messages a report: a window that asks to be painted again at each paint, or a running
// animation, keeps the queue from ever being empty, and the work would never go on.
void CPropPageProgress::pumpMessages() {
  MSG msg;
  // The count is tested before the peek, so no message is removed and then dropped at the limit.
  // With 100 pending, 64 are handled now and the other 36 wait for the next report.
  for (int n = 0; n < kPumpedAtMost && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      // The quit is for the loop outside the work: it stays asked for.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (CWinApp* app = AfxGetApp(); app && app->PreTranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

int CPropPageProgress::ProgressCallback(unsigned kind, int a, int b, const char* text, const char*, void* userData) {
  // Pumping comes first because a dispatched message may destroy the page's window, which is why
  // the handle is checked only afterwards. The wait cursor is set again since those messages may
  // have changed it.
  pumpMessages();
  showWaitCursor();
  auto* record = static_cast<TProgressPageRecord*>(userData);
  CPropPageProgress* page = record ? record->page : nullptr;
  const UINT message = MessageOfKind(kind);
  // Kind 4 ends here with 0, having only pumped; a known kind gives 1 even when there is no window
  // to show it.
  if (!message) return 0;
  if (!page || !page->GetSafeHwnd()) return 1;
  switch (message) {
    case WM_PROGRESS_STATUS: page->SendMessage(message, 0, bstrOf(text)); break;
    case WM_PROGRESS_DETAIL:
      if (page->m_wndDetail.GetSafeHwnd() && !page->m_wndDetail.IsWindowVisible()) page->m_wndDetail.ShowWindow(SW_SHOW);
      page->SendMessage(message, 0, bstrOf(text));
      break;
    // The handlers cast back to int, so a negative value survives: a delta of -5 arrives as -5.
    default: page->SendMessage(message, static_cast<WPARAM>(a), static_cast<LPARAM>(b)); break;
  }
  return 1;
}

void CPropPageProgress::OnRunWork() {
  BeginWaitCursor();
  // S_FALSE, for COM already initialised on this thread, counts as success and also needs its
  // CoUninitialize. A failed call must not be balanced.
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  if (m_pWorkData && m_pWorkData->m_pWork) {
    // Both records live on the stack, so the work may use the progress pointer only until it
    // returns.
    TProgressPageRecord record{this};
    TProgressOutputCallbackData progress(&CPropPageProgress::ProgressCallback, &record);
    m_pWorkData->m_pWork(&progress, m_pWorkData->m_pUserData);
  }
  // The sheet is ended whatever the work did, and at once if no work was set.
  SendMessage(WM_COMMAND, ID_END_SHEET, 0);
  if (com) CoUninitialize();
  EndWaitCursor();
}

void CPropPageProgress::OnEndSheet() {
  if (m_pSheet) m_pSheet->EndDialog(ID_WIZFINISH);
}

LRESULT CPropPageProgress::OnStatus(WPARAM, LPARAM text) {
  m_strStatus = textOf(text);
  UpdateData(FALSE);
  return 0;
}

LRESULT CPropPageProgress::OnDetail(WPARAM, LPARAM text) {
  // The text is taken before the control is checked, so the string is freed even when there is
  // nowhere to show it.
  const CString detail = textOf(text);
  if (m_wndDetail.GetSafeHwnd()) m_wndDetail.SetWindowText(detail);
  UpdateData(FALSE);
  return 0;
}

LRESULT CPropPageProgress::OnRange(WPARAM a, LPARAM b) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetRange32(static_cast<int>(a), static_cast<int>(b));
  return 0;
}

LRESULT CPropPageProgress::OnStep(WPARAM a, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetStep(static_cast<int>(a));
  return 0;
}

LRESULT CPropPageProgress::OnStepIt(WPARAM, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.StepIt();
  return 0;
}

LRESULT CPropPageProgress::OnPos(WPARAM a, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetPos(static_cast<int>(a));
  return 0;
}

LRESULT CPropPageProgress::OnDelta(WPARAM a, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.OffsetPos(static_cast<int>(a));
  return 0;
}

// Shows the bar if it was hidden and rewinds it; the range and step set earlier are kept.
LRESULT CPropPageProgress::OnBegin(WPARAM, LPARAM) {
  if (!m_wndProgress.GetSafeHwnd()) return 0;
  if (!m_wndProgress.IsWindowVisible()) m_wndProgress.ShowWindow(SW_SHOW);
  m_wndProgress.SetPos(0);
  return 0;
}

LRESULT CPropPageProgress::OnAnimation(WPARAM, LPARAM) {
  // The viewer is created without the visible style, so it stays hidden until this report arrives.
  if (m_pAnimation && m_pAnimation->GetSafeHwnd() && !m_pAnimation->IsWindowVisible()) m_pAnimation->ShowWindow(SW_SHOW);
  return 0;
}

void CPropPageProgress::OnDestroy() {
  // The animation is a child window that deletes itself with its window.
  m_pAnimation = nullptr;
  CPropPageIndirect::OnDestroy();
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.DestroyWindow();
}
