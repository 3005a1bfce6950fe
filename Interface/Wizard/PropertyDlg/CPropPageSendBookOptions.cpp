// The send options page: the contents box, and the Web book's preview made once per run with the sheet's buttons
// held while its export runs and reports on the page.
#include "Interface/Wizard/PropertyDlg/CPropPageSendBookOptions.h"

#include <memory>

#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Interface/Wizard/CPropPageProgress.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/TExportWork.h"
#include "Interface/Wizard/TWebBookPreview.h"
#include "Os/Utils/TPath.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"

// Keeps the send option in step with the sheet and, for a Web book, exports, unpacks and shows a
// preview. A click disables the buttons and posts a command; OnMakePreview then does the work on
// the same thread and finishes with OnPreviewDone, which restores them. During the export
// ProgressCallback dispatches waiting messages and turns each report into a message to the page,
// whose handlers drive the progress bar and the status line. The sheet's m_strTempFolder holds the
// path of the finished archive, and as long as it is not empty the preview is shown without a new
// export.
IMPLEMENT_DYNAMIC(CPropPageSendBookOptions, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageSendBookOptions, CPropPageIndirect)
ON_BN_CLICKED(CPropPageSendBookOptions::IDC_SEND_OPTION, OnSendOption)
ON_BN_CLICKED(CPropPageSendBookOptions::IDC_PREVIEW, OnPreview)
ON_COMMAND(CPropPageSendBookOptions::ID_MAKE_PREVIEW, OnMakePreview)
ON_COMMAND(CPropPageSendBookOptions::ID_PREVIEW_DONE, OnPreviewDone)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_STATUS, OnStatus)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_RANGE, OnRange)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_STEP, OnStep)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_STEPIT, OnStepIt)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_POS, OnPos)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_DELTA, OnDelta)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_PULSE, OnPulse)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_BEGIN, OnBegin)
ON_MESSAGE(CPropPageSendBookOptions::WM_PREVIEW_END, OnEnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

const RECT CPropPageSendBookOptions::kPreviewRect = {0, 0, 600, 453};
const char CPropPageSendBookOptions::kPreviewTitle[] = "Web Book Preview";
// The order matters: m_abButtonStates keeps each button's state under the same index.
const int CPropPageSendBookOptions::kSheetButtons[4] = {ID_SHEET_BACK, ID_SHEET_NEXT, ID_SHEET_FINISH, IDCANCEL};

namespace {
DWORD gSendOptionsHelpIds[] = {
    0xFFFF,                                    0,
    CPropPageIndirect::IDC_PICTURE,            0,
    CPropPageSendBookOptions::IDC_SEND_OPTION, CPropPageIndirect::HelpId(CPropPageSendBookOptions::IDD, CPropPageSendBookOptions::IDC_SEND_OPTION),
    CPropPageSendBookOptions::IDC_PREVIEW,     CPropPageIndirect::HelpId(CPropPageSendBookOptions::IDD, CPropPageSendBookOptions::IDC_PREVIEW),
    0,                                         0};

// The output format that makes the exporter write a zip archive, set by exportPreview on top of
// the filled request.
enum { OUTPUT_ZIP = 2 };

// Takes over the BSTR sent with the message and frees it, so it may be used just once per message.
// A null pointer gives an empty text, and the length comes from the BSTR itself.
CString textOf(LPARAM bstr) {
  const BSTR text = reinterpret_cast<BSTR>(bstr);
  CString out = text ? tomelo::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))).c_str() : "";
  SysFreeString(text);
  return out;
}

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}
}  // namespace

CPropPageSendBookOptions::CPropPageSendBookOptions(CPropSheetTavu* sheet, UINT templateId)
    : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_sendbookoptions.htm";
  m_pHelpIds = gSendOptionsHelpIds;
}

// OnDestroy has normally closed the preview already; deletePreview clears its pointer, so this
// second call does nothing then.
CPropPageSendBookOptions::~CPropPageSendBookOptions() { deletePreview(); }

void CPropPageSendBookOptions::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Control(dx, IDC_SEND_OPTION, m_btnSendOption);
  DDX_Control(dx, IDC_PROGRESS, m_wndProgress);
  DDX_Text(dx, IDC_STATUS, m_strStatus);
}

// Overwrites the sheet's value, so it belongs at the start of the page's life; later visits read
// the sheet in OnSetActive.
void CPropPageSendBookOptions::ApplyDefaults() { m_pSheet->m_bSendOption = 1; }

BOOL CPropPageSendBookOptions::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  m_btnSendOption.SetCheck(m_pSheet->m_bSendOption ? BST_CHECKED : BST_UNCHECKED);
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropPageSendBookOptions::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // Decided at each activation, since the export format may have changed between two visits.
  const int show = m_pSheet->m_nExportFormat == TExportWork::FORMAT_WEB_BOOK ? SW_SHOW : SW_HIDE;
  for (int id : {IDC_PREVIEW_TEXT, IDC_PREVIEW, IDC_PREVIEW_NOTE})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show);
  m_btnSendOption.SetCheck(m_pSheet->m_bSendOption ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CPropPageSendBookOptions::OnSendOption() { StoreData(); }

void CPropPageSendBookOptions::StoreData() {
  // Before the page has a window there is no box to read, and the sheet's value stays as it is.
  if (!m_btnSendOption.GetSafeHwnd()) return;
  m_pSheet->m_bSendOption = m_btnSendOption.GetCheck() == BST_CHECKED ? 1 : 0;
  m_btnSendOption.SetCheck(m_pSheet->m_bSendOption ? BST_CHECKED : BST_UNCHECKED);
}

void CPropPageSendBookOptions::AppendSummary(CString& summary) {
  // An existing box is asked directly; for a page not yet created the sheet's value stands in.
  if (m_btnSendOption.GetSafeHwnd() ? m_btnSendOption.GetCheck() == BST_CHECKED : m_pSheet->m_bSendOption != 0)
    summary += loaded(IDS_SUMMARY);
  summary += "\r\n\r\n";
}

bool CPropPageSendBookOptions::AppendStepLine(int& number, CString& list) {
  CString line;
  // The line gets the present number and the caller's counter moves on: 3 is printed and 4 is left
  // for the next step.
  line.FormatMessage(IDS_STEP, number++);
  list += line;
  return true;
}

LRESULT CPropPageSendBookOptions::OnWizardNext() {
  const LRESULT next = CPropPageIndirect::OnWizardNext();
  // Closes just the window. The archive and m_strTempFolder stay for the steps that follow, and a
  // refused step leaves the preview open.
  if (next != -1) deletePreview();
  return next;
}

LRESULT CPropPageSendBookOptions::OnWizardBack() {
  const LRESULT back = CPropPageIndirect::OnWizardBack();
  if (back == -1) return back;
  // Going back may change what is exported, so the made preview is given up and the next one is
  // exported afresh.
  if (!m_pSheet->m_strTempFolder.IsEmpty()) {
    CString folder = m_pSheet->m_strTempFolder;
    // m_strTempFolder names the zip file, so its last part is cut off to reach the folder holding
    // it.
    TPath::RemoveFileSpec(folder);
    TPath::RemoveDirectoryA(folder);
    m_pSheet->m_strTempFolder.Empty();
  }
  deletePreview();
  return back;
}

void CPropPageSendBookOptions::OnDestroy() {
  deletePreview();
  CPropPageIndirect::OnDestroy();
}

void CPropPageSendBookOptions::deletePreview() {
  delete m_pPreview;
  // Cleared at once, because the destructor, OnDestroy, both wizard steps and showPreview all come
  // through here.
  m_pPreview = nullptr;
}

// ---- the preview ----

void CPropPageSendBookOptions::OnPreview() {
  // The export dispatches messages while it runs, so a second click or a wizard step could arrive
  // in the middle of it; the disabled buttons prevent that.
  if (CWnd* button = GetDlgItem(IDC_PREVIEW)) button->EnableWindow(FALSE);
  for (int i = 0; i < 4; ++i) {
    CWnd* button = m_pSheet->GetDlgItem(kSheetButtons[i]);
    // The state is remembered, not assumed: a Finish button that was disabled before the preview
    // is disabled again afterwards. A button that does not exist counts as disabled.
    m_abButtonStates[i] = button && button->IsWindowEnabled();
    if (button) button->EnableWindow(FALSE);
  }
  // Made once the click has been handled.
  PostMessage(WM_COMMAND, ID_MAKE_PREVIEW, 0);
}

void CPropPageSendBookOptions::OnMakePreview() {
  BeginWaitCursor();
  // CoUninitialize must match each successful call, and S_FALSE, given when COM is already
  // initialised on this thread, is a success too.
  if (SUCCEEDED(CoInitialize(nullptr))) {
    if (!m_pSheet->m_strTempFolder.IsEmpty() || exportPreview()) showPreview();
    CoUninitialize();
  }
  EndWaitCursor();
  // Sent whatever the outcome, so the buttons come back after a failed export as well.
  SendMessage(WM_COMMAND, ID_PREVIEW_DONE, 0);
}

void CPropPageSendBookOptions::OnPreviewDone() {
  if (CWnd* button = GetDlgItem(IDC_PREVIEW)) button->EnableWindow(TRUE);
  for (int i = 0; i < 4; ++i)
    if (CWnd* button = m_pSheet->GetDlgItem(kSheetButtons[i])) button->EnableWindow(m_abButtonStates[i]);
}

bool CPropPageSendBookOptions::exportPreview() {
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager(TExportWork::ExporterName(TExportWork::FORMAT_WEB_BOOK)));
  // Checked before the folder is made, so a missing exporter leaves nothing on the disk.
  if (!exporter) return false;
  const CString folder = TCreateBookWizard::createTemporaryDirectory();
  if (folder.IsEmpty()) return false;
  CString zip;
  TPath::CreateRandomFilePath(folder, ".zip", zip);
  // The page travels as user data and comes back as the last argument of ProgressCallback. Both
  // this object and the bridge are locals that must outlive the export.
  TProgressOutputCallbackData progress(&CPropPageSendBookOptions::ProgressCallback, this);
  TBooksMessageBridge bridge{nullptr, &progress};
  // The Web book's request, written as the zip archive the send work makes its program of.
  TExportData request;
  TExportWork::FillRequest(request, TExportWork::FORMAT_WEB_BOOK, m_pSheet->m_nExportOptions, m_pSheet->m_pBooks,
                           &bridge);
  request.outputFormat = OUTPUT_ZIP;
  bool exported;
  {
    // The read transaction spans just the export; unpacking works on files alone and needs none.
    tldata::ReadTransaction transaction;
    exported = exporter->exportBooks(&request, zip);
    transaction.commit();
  }
  // The exporter is destroyed before the archive is read again.
  exporter.reset();
  // The Web book beside its archive, every file with its folders, through the engine that vets every entry.
  CString destination = folder;
  TPath::RemoveBackslash(destination);
  // A failed export skips the unpacking, and both failures end in the same cleanup below.
  const bool unpacked = exported && TImportManager::unzipArchive(nullptr, zip, destination, false);
  // Hides the progress bar even if the export stopped without reporting its end.
  SendMessage(WM_PREVIEW_END);
  m_strStatus.Empty();
  showStatus();
  // A failed preview leaves nothing behind; the next one makes a new folder.
  if (!unpacked) {
    TPath::RemoveDirectoryA(destination);
    return false;
  }
  // Stored only now, because OnMakePreview takes a path that is not empty as proof of a finished
  // preview.
  m_pSheet->m_strTempFolder = zip;
  return true;
}

void CPropPageSendBookOptions::showPreview() {
  CString start = m_pSheet->m_strTempFolder;
  TPath::RemoveFileSpec(start);
  TPath::AddPath(start, loaded(IDS_START_PAGE));
  // An earlier preview window is closed first, so the page owns one at most.
  deletePreview();
  m_pPreview = new TWebBookPreview;
  m_pPreview->Open(kPreviewTitle, kPreviewRect, start);
}

// ---- the preview export's reports ----

UINT CPropPageSendBookOptions::MessageOfKind(unsigned kind) {
  // The position in the table is the report kind: kind 1 gives WM_PREVIEW_STATUS, kind 7
  // WM_PREVIEW_STEP and kind 10, the last, WM_PREVIEW_DELTA.
  static const UINT messages[] = {WM_PREVIEW_PULSE, WM_PREVIEW_STATUS, 0,
                                  WM_PREVIEW_BEGIN, WM_PREVIEW_END,    0,
                                  WM_PREVIEW_RANGE, WM_PREVIEW_STEP,   WM_PREVIEW_STEPIT,
                                  WM_PREVIEW_POS,   WM_PREVIEW_DELTA};
  return kind < std::size(messages) ? messages[kind] : 0;
}

int CPropPageSendBookOptions::ProgressCallback(unsigned kind, int a, int b, const char* text, const char*, void* userData) {
  CPropPageProgress::pumpMessages();
  CPropPageProgress::showWaitCursor();
  if (kind > 10) return 0;
  auto* page = static_cast<CPropPageSendBookOptions*>(userData);
  const UINT message = MessageOfKind(kind);
  // Kinds without a message and a page without a window are still answered with 1; just the
  // display is left out.
  if (!message || !page || !page->GetSafeHwnd()) return 1;
  if (message == WM_PREVIEW_STATUS)
    page->SendMessage(message, 0, reinterpret_cast<LPARAM>(CComBSTR(std::string_view(text ? text : "")).Detach()));
  else
    page->SendMessage(message, static_cast<WPARAM>(a), static_cast<LPARAM>(b));
  return 1;
}

void CPropPageSendBookOptions::showStatus() {
  if (CWnd* status = GetDlgItem(IDC_STATUS)) status->SetWindowText(m_strStatus);
}

LRESULT CPropPageSendBookOptions::OnStatus(WPARAM, LPARAM text) {
  m_strStatus = textOf(text);
  showStatus();
  return 0;
}

LRESULT CPropPageSendBookOptions::OnRange(WPARAM a, LPARAM b) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetRange32(static_cast<int>(a), static_cast<int>(b));
  showStatus();
  return 0;
}

LRESULT CPropPageSendBookOptions::OnStep(WPARAM a, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetStep(static_cast<int>(a));
  showStatus();
  return 0;
}

LRESULT CPropPageSendBookOptions::OnStepIt(WPARAM, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.StepIt();
  showStatus();
  return 0;
}

LRESULT CPropPageSendBookOptions::OnPos(WPARAM a, LPARAM) {
  // An absolute position, whereas OnDelta moves the bar relative to where it stands: from 40, a
  // report of 5 sets it to 5 here and to 45 there.
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetPos(static_cast<int>(a));
  showStatus();
  return 0;
}

LRESULT CPropPageSendBookOptions::OnDelta(WPARAM a, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.OffsetPos(static_cast<int>(a));
  showStatus();
  return 0;
}

LRESULT CPropPageSendBookOptions::OnPulse(WPARAM, LPARAM) {
  showStatus();
  return 0;
}

LRESULT CPropPageSendBookOptions::OnBegin(WPARAM, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) {
    if (!m_wndProgress.IsWindowVisible()) m_wndProgress.ShowWindow(SW_SHOW);
    // Starts from zero, so a second export does not begin where the last one ended.
    m_wndProgress.SetPos(0);
  }
  showStatus();
  return 0;
}

// May run twice for one export, once for the exporter's own report and once for exportPreview;
// hiding and resetting again changes nothing.
LRESULT CPropPageSendBookOptions::OnEnd(WPARAM, LPARAM) {
  if (m_wndProgress.GetSafeHwnd()) {
    if (m_wndProgress.IsWindowVisible()) m_wndProgress.ShowWindow(SW_HIDE);
    m_wndProgress.SetPos(0);
  }
  showStatus();
  return 0;
}
