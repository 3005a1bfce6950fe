// The publish completion page: the summary and the Web book's size, then on Finish the upload on the publishing
// thread while the sheet waits with its buttons frozen, the outcome shown and kept for the announcement mail.
#include "Interface/Wizard/PropertyDlg/CPropPagePublishCompletion.h"

#include <memory>

#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TPublishRequest.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Mfc/MessageBox.h"
#include "Platform/MfcWin/AfxThread.h"

// Shows the collected summary and the book's size, and on Finish runs the upload on a second
// thread. OnWizardFinish freezes the sheet's buttons, Publish waits while still handling window
// messages, and the buttons are restored once the outcome has been shown. The two threads share
// one reference-counted data object, which carries the done flag, the result and the message. The
// sheet keeps whether the upload succeeded.
IMPLEMENT_DYNAMIC(CPropPagePublishCompletion, CPropPageIndirect)

namespace {
DWORD gPublishCompletionHelpIds[] = {
    CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
    CPropPagePublishCompletion::IDC_SUMMARY,
    CPropPageIndirect::HelpId(CPropPagePublishCompletion::IDD, CPropPagePublishCompletion::IDC_SUMMARY),
    CPropPagePublishCompletion::IDC_SIZE,
    CPropPageIndirect::HelpId(CPropPagePublishCompletion::IDD, CPropPagePublishCompletion::IDC_SIZE),
    0, 0};

BOOL enabled(CWnd* sheet, int id) {
  CWnd* button = sheet->GetDlgItem(id);
  // A missing button counts as disabled, and the function below ignores it, so freezing and
  // restoring work without it.
  return button && button->IsWindowEnabled();
}

void enable(CWnd* sheet, int id, BOOL on) {
  if (CWnd* button = sheet->GetDlgItem(id)) button->EnableWindow(on);
}
}  // namespace

CPropPagePublishCompletion::CPropPagePublishCompletion(CPropSheetTavu* sheet) : CPropPageIndirect(IDD, sheet) {
  m_pszHelpTopic = "help_proppage_publishcompletion.htm";
  m_pHelpIds = gPublishCompletionHelpIds;
}

void CPropPagePublishCompletion::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  if (dx->m_bSaveAndValidate) return;
  DDX_Text(dx, IDC_SUMMARY, m_strSummary);
  DDX_Text(dx, IDC_SIZE, m_strSize);
}

void CPropPagePublishCompletion::FillSummaryAndSize() {
  // This runs at setup and on each activation, so without emptying the text the summary would be
  // repeated.
  m_strSummary.Empty();
  for (int i = 0; i < m_pSheet->m_arrPages.GetSize(); ++i)
    if (auto* page = dynamic_cast<CPropPageIndirect*>(m_pSheet->GetPageAt(i))) page->AppendSummary(m_strSummary);
  if (m_pSheet->m_strPublishFolder.IsEmpty()) return;
  int32_t bytes = 0;
  if (!TPath::GetDirectorySize(m_pSheet->m_strPublishFolder, 1, bytes)) return;
  // The division drops the remainder: 2047 bytes show as 1 and 1023 as 0.
  m_strSize.FormatMessage(IDS_SIZE, static_cast<int>(bytes / 1024));
}

BOOL CPropPagePublishCompletion::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  FillSummaryAndSize();
  UpdateData(FALSE);
  // FALSE tells the dialog manager not to set the default focus.
  return FALSE;
}

BOOL CPropPagePublishCompletion::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  FillSummaryAndSize();
  UpdateData(FALSE);
  return TRUE;
}

void CPropPagePublishCompletion::freezeButtons() {
  // All four states must be read before any button is disabled, or restoreButtons would bring back
  // the frozen state.
  m_bBackEnabled = enabled(m_pSheet, ID_BACK);
  m_bNextEnabled = enabled(m_pSheet, ID_NEXT);
  m_bFinishEnabled = enabled(m_pSheet, ID_FINISH);
  m_bCancelEnabled = enabled(m_pSheet, IDCANCEL);
  for (int id : {int(ID_BACK), int(ID_NEXT), int(ID_FINISH), IDCANCEL}) enable(m_pSheet, id, FALSE);
  // Without the system menu the sheet has no close box to end it during the upload.
  m_pSheet->ModifyStyle(WS_SYSMENU, 0);
}

void CPropPagePublishCompletion::restoreButtons() {
  enable(m_pSheet, ID_BACK, m_bBackEnabled);
  enable(m_pSheet, ID_NEXT, m_bNextEnabled);
  enable(m_pSheet, ID_FINISH, m_bFinishEnabled);
  enable(m_pSheet, IDCANCEL, m_bCancelEnabled);
  m_pSheet->ModifyStyle(0, WS_SYSMENU);
}

int CPropPagePublishCompletion::Publish(CString& message) {
  // Shared ownership keeps the data alive for the thread even when this function leaves early
  // because the program is quitting.
  auto data = std::make_shared<TPublishThreadData>(*m_pSheet);
  // Set before the thread starts, so the thread cannot see it unset.
  data->nWaitingThread = ::GetCurrentThreadId();
  // The thread procedure takes a single raw pointer, so a shared pointer is passed on the heap. It
  // is deleted here only when no thread was started to receive it.
  auto* handed = new std::shared_ptr<TPublishThreadData>(data);
  if (!AfxBeginThread(&PublishThreadProc, handed)) {
    delete handed;
    return 0;
  }
  CWnd* main = AfxGetMainWnd();
  // Handling messages keeps the windows painting. With an empty queue the loop sleeps until a
  // message comes, so the done flag is noticed only after something wakes this thread.
  while (!data->bDone) {
    MSG msg;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // The program is ending: the quit goes on to the loop above; the thread finishes on its own.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (main && main->PreTranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  // Reached without the done flag only after a quit; the result and message are not read then, as
  // the thread may still be writing them.
  if (!data->bDone) return 0;
  message = data->strMessage;
  return data->nResult;
}

BOOL CPropPagePublishCompletion::OnWizardFinish() {
  if (!CPropPageIndirect::OnWizardFinish()) return FALSE;
  freezeButtons();
  // The site is remembered before the upload, so a failed attempt keeps it as well.
  TWebPublisherProfileExtension::SetLastUsedWebPublisherProfileName(m_pSheet->m_strSiteName);
  CString message;
  const int result = Publish(message);
  if (result) {
    AfxMessageBox(IDS_PUBLISHED, MB_OK | MB_ICONINFORMATION);
  } else {
    CString text;
    text.FormatMessage(IDS_NOT_PUBLISHED, static_cast<LPCSTR>(message));
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
  }
  m_pSheet->m_bPublished = result != 0;
  restoreButtons();
  // TRUE is returned for a failed upload too; m_bPublished is what tells the outcomes apart.
  return TRUE;
}
