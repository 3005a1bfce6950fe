// The publish wizard's data generation: the Web book exported as a zip in a numbered work folder under the
// program's temporary folder, unpacked beside it, 80 parts of the bar for the export and 20 for the unpacking;
// made once and reused until Back from this page removes it.
#include "Interface/Wizard/PropertyDlg/CPropPagePublishDataGeneration.h"

#include <memory>

#include "Data/Exchange/EngineText.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TUnZipManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Interface/Wizard/CPropPageProgress.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishExportInfo.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/ComApi.h"

// Makes the Web book when Next is pressed. OnWizardNext holds the wizard on the page with -1,
// freezes the sheet and posts ID_GENERATE; OnGenerate does the work and then sends
// ID_GENERATION_OVER, whose handler thaws the sheet and, on success, presses Next again. That
// second pass finds the sheet's m_strPublishZip filled and lets the page change. A filled
// m_strPublishZip is thus the mark of a finished book: Generate sets it last and Back clears it.
// The export and unpacking callbacks feed one TProgressHelper, as phases 1 and 2, and report draws
// the result.
IMPLEMENT_DYNAMIC(CPropPagePublishDataGeneration, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPagePublishDataGeneration, CPropPageIndirect)
ON_COMMAND(ID_GENERATE, OnGenerate)
ON_COMMAND(ID_GENERATION_OVER, OnGenerationOver)
END_MESSAGE_MAP()

namespace {
using Page = CPropPagePublishDataGeneration;
// Pairs of a control and its help id, ended by a pair of zeros.
DWORD gGenerationHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                              Page::IDC_STATUS,               CPropPageIndirect::HelpId(Page::IDD, Page::IDC_STATUS),
                              Page::IDC_PROGRESS,             CPropPageIndirect::HelpId(Page::IDD, Page::IDC_PROGRESS),
                              0,                              0};

// What the exporter's callback is handed: the page that shows the reports.
struct TGenerationRecord {
  // Not owned. The record itself lives on Generate's stack, so it is good only while exportBooks
  // runs.
  CPropPagePublishDataGeneration* page;
};

// The unpacking's questions: replace, overwrite and the like are answered yes.
int unzipQuestion(int kind, LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, const char* text, void* data) {
  return tlshare::unzipMessageCallback(kind, a, b, c, d, text, data);
}
int unzipMessage(LONG_PTR, LONG_PTR, void*) { return 0; }

CString folderOf(const CString& path) {
  // RemoveFileSpec cuts the string in place, so it works on a copy and the caller's path stays
  // whole.
  CString folder = path;
  TPath::RemoveFileSpec(folder);
  return folder;
}
}  // namespace

CPropPagePublishDataGeneration::CPropPagePublishDataGeneration(CPropSheetTavu* sheet) : CPropPageIndirect(IDD, sheet) {
  m_pszHelpTopic = "help_proppage_publishdatageneration.htm";
  m_pHelpIds = gGenerationHelpIds;
}

// OnGenerate frees the helper itself; this covers a page destroyed before it got there, and
// deleting null does nothing.
CPropPagePublishDataGeneration::~CPropPagePublishDataGeneration() { delete m_pProgressHelper; }

void CPropPagePublishDataGeneration::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Text(dx, IDC_STATUS, m_strStatus);
  DDX_Control(dx, IDC_PROGRESS, m_wndProgress);
}

BOOL CPropPagePublishDataGeneration::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  return TRUE;
}

BOOL CPropPagePublishDataGeneration::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // Finish stays off until there is a book to upload; OnWizardNext turns it on.
  if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(FALSE);
  return TRUE;
}

LRESULT CPropPagePublishDataGeneration::OnWizardNext() {
  const LRESULT id = CPropPageIndirect::OnWizardNext();
  if (id == -1) return id;
  if (!m_pSheet->m_strPublishZip.IsEmpty()) {
    if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(TRUE);
    return id;
  }
  m_frozen.Freeze(m_pSheet);
  // Posted, not called, so that this notification returns -1 before the long work begins.
  PostMessage(WM_COMMAND, ID_GENERATE, 0);
  return -1;
}

LRESULT CPropPagePublishDataGeneration::OnWizardBack() {
  const LRESULT id = CPropPageIndirect::OnWizardBack();
  if (!m_pSheet->m_strPublishZip.IsEmpty()) {
    // Removes the whole work folder, the zip and the unpacked book together. It needs the zip's
    // path, so it comes before the path is emptied.
    TPath::RemoveDirectoryA(folderOf(m_pSheet->m_strPublishZip));
    m_pSheet->m_strPublishZip.Empty();
    // The unpacked book lay in the same folder.
    m_pSheet->m_strPublishFolder.Empty();
  }
  return id;
}

void CPropPagePublishDataGeneration::OnGenerate() {
  BeginWaitCursor();
  // S_FALSE, for a thread already initialised, also counts as success and must be balanced; a
  // failure must not be, hence the flag tested before CoUninitialize.
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  delete m_pProgressHelper;
  m_pProgressHelper = new TProgressHelper;
  m_pProgressHelper->setPhaseCount(2);
  // With weights 80 and 20, an export half done stands for 40 on the bar and an unpacking half
  // done for 90.
  m_pProgressHelper->setTotalPercentageForPhase(1, EXPORT_WEIGHT);
  m_pProgressHelper->setTotalPercentageForPhase(2, UNZIP_WEIGHT);
  m_nLower = 0;
  m_nUpper = 100;
  m_nStep = 1;
  m_dPosition = 0;
  // No real percentage is -1, so the first report draws even at 0. The range, step and position
  // are reset too, as a retry would otherwise start from the last run's values.
  m_nLastPercentage = -1;
  if (m_wndProgress.GetSafeHwnd()) {
    m_wndProgress.SetRange32(0, 100);
    m_wndProgress.SetPos(0);
    m_wndProgress.ShowWindow(SW_SHOW);
  }
  report();
  m_bGenerated = Generate();
  if (m_wndProgress.GetSafeHwnd()) {
    m_wndProgress.SetPos(0);
    m_wndProgress.ShowWindow(SW_HIDE);
  }
  m_strStatus.Empty();
  UpdateData(FALSE);
  // Once the helper is null, report and the callbacks leave the bar alone.
  delete m_pProgressHelper;
  m_pProgressHelper = nullptr;
  // Sent, not posted: OnGenerationOver finishes before COM is released and the wait cursor ends.
  // It reads m_bGenerated, which must be set by now.
  SendMessage(WM_COMMAND, ID_GENERATION_OVER, 0);
  if (com) CoUninitialize();
  EndWaitCursor();
}

void CPropPagePublishDataGeneration::OnGenerationOver() {
  m_frozen.Thaw();
  // A failed generation says so and leaves the user on the page, to try again with Next or to go Back.
  if (m_bGenerated)
    m_pSheet->PressButton(PSBTN_NEXT);
  else
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_NOT_MADE, __FILE__, __LINE__);
}

CString CPropPagePublishDataGeneration::MakeWorkFolder() {
  const CString temp = TSystemInfo::GetTempPathA();
  for (int n = 0; n < 100000; ++n) {
    CString folder = temp;
    CString number;
    number.Format("%d", n);
    TPath(folder).AddPath(number);
    // The attributes test also skips a plain file that bears the number. With 0 and 1 taken, 2 is
    // tried.
    if (TPath::IsDirectory(folder) || ::GetFileAttributes(folder) != INVALID_FILE_ATTRIBUTES) continue;
    // A folder that cannot be made ends the search with an empty path; the next number is not
    // tried.
    return TPath::CreateDirectoryA(folder) ? folder : CString();
  }
  return "";
}

bool CPropPagePublishDataGeneration::Generate() {
  if (!m_pSheet->m_strPublishZip.IsEmpty()) return true;
  const CString work = MakeWorkFolder();
  if (work.IsEmpty()) return false;
  CString zip;
  TPath::CreateRandomFilePath(work, ".zip", zip);
  bool exported = false;
  // Without an exporter, exported stays false and the work folder is removed below.
  if (std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("DHTML")); exporter) {
    TGenerationRecord record{this};
    TExportData request;
    request.models = m_pSheet->m_pBooks;
    request.includeContents = true;
    request.includeStickers = (m_pSheet->m_nPublishOptions & CPropPagePublishExportInfo::OPTION_STICKERS) != 0;
    request.includeHighlighters = (m_pSheet->m_nPublishOptions & CPropPagePublishExportInfo::OPTION_HIGHLIGHTS) != 0;
    request.reservedOption = false;
    request.exportType = 1;
    request.outputFormat = 2;
    request.dhtmlVariant = 2;
    request.dhtmlFlag = m_pSheet->m_bStartPageFlag != 0;
    request.callback = &CPropPagePublishDataGeneration::ExportCallback;
    request.userData = &record;
    // Held for the export alone: it ends with this block, before the unpacking starts.
    tldata::ReadTransaction transaction;
    exported = exporter->exportBooks(&request, zip);
  }
  CString unpacked;
  // Beside the zip, so removing the one work folder clears both.
  TPath::CreateRandomFilePath(folderOf(zip), "", unpacked);
  // The engine extracts into a folder that exists.
  if (!exported || !TPath::CreateDirectoryA(unpacked) || !unzip(zip, unpacked)) {
    // Nothing half made stays behind in the temporary folder.
    TPath::RemoveDirectoryA(work);
    return false;
  }
  // Stored only after both steps succeeded, since a filled path makes later calls skip the
  // generation.
  m_pSheet->m_strPublishZip = zip;
  m_pSheet->m_strPublishFolder = unpacked;
  return true;
}

int CPropPagePublishDataGeneration::unzipPercent(LONG_PTR, int percent, void* data) {
  auto* page = static_cast<CPropPagePublishDataGeneration*>(data);
  if (page && page->m_pProgressHelper) {
    // The helper takes a fraction: 50 percent is passed as 0.5.
    page->m_pProgressHelper->setCurrentPercentageForPhase(2, static_cast<float>(percent) / 100.0f);
    page->report();
  }
  return 0;
}

bool CPropPagePublishDataGeneration::unzip(const CString& zip, const CString& folder) {
  if (!TUnZipManager::initDynaZip32_UNZIP()) return false;
  // Both command structures hold pointers into these texts, so they must outlive the two engine
  // calls.
  tlshare::EngineText archive(zip), patterns(CString("\"*.*\"")), destination(folder);
  UNZIPCMDSTRUCT check;
  TUnZipManager::initUNZIPCmdStruct(&check);
  check.function = UNZIP_CHECK;
  check.archivePath = archive.get();
  check.messageCallback = &unzipQuestion;
  // The archive is checked first; a result other than 0 stops here, before anything is extracted.
  if (TUnZipManager::DUnZip_proc(&check) != 0) return false;
  UNZIPCMDSTRUCT extract;
  TUnZipManager::initUNZIPCmdStruct(&extract);
  extract.function = UNZIP_EXTRACT;
  extract.archivePath = archive.get();
  extract.filePatterns = patterns.get();
  extract.destination = destination.get();
  extract.option24 = 1;
  extract.option30 = 0;
  extract.option34 = 1;
  extract.percentCallback = &CPropPagePublishDataGeneration::unzipPercent;
  extract.percentData = this;
  extract.callback3 = &unzipMessage;
  extract.messageCallback = &unzipQuestion;
  return TUnZipManager::DUnZip_proc(&extract) == 0;
}

void CPropPagePublishDataGeneration::report() {
  if (!m_pProgressHelper) return;
  // Cut to a whole number, so a move from 40.2 to 40.9 redraws nothing.
  const int percentage = static_cast<int>(m_pProgressHelper->getCurrentGlobalPercentage());
  if (percentage == m_nLastPercentage) return;
  m_nLastPercentage = percentage;
  if (m_wndProgress.GetSafeHwnd()) m_wndProgress.SetPos(percentage);
  // Paints at once, because the unpacking callback dispatches no messages that would do it.
  UpdateWindow();
}

void CPropPagePublishDataGeneration::exportProgressStep() {
  // Equal bounds would divide by zero below.
  if (!m_pProgressHelper || m_nUpper == m_nLower) return;
  // The position as a fraction of the range: 35 in a range of 10 to 60 gives 25 / 50 = 0.5.
  m_pProgressHelper->setCurrentPercentageForPhase(1, static_cast<float>((m_dPosition - m_nLower) / (m_nUpper - m_nLower)));
  report();
}

int CPropPagePublishDataGeneration::ExportCallback(int kind, int a, int b, const char* text, int, void* userData) {
  // Keeps the window alive during the export, which runs on this thread; the frozen sheet keeps
  // its buttons from being pressed meanwhile.
  CPropPageProgress::pumpMessages();
  ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  auto* record = static_cast<TGenerationRecord*>(userData);
  CPropPagePublishDataGeneration* page = record ? record->page : nullptr;
  if (!page) return 0;
  // Kind 1 sets the status text, 6 the range and 7 the step. Kinds 8, 9 and 10 move the position
  // and break out of the switch to redraw the bar; the others return directly.
  switch (kind) {
    case 0:
    case 2:
    case 3:
    case 4: page->UpdateWindow(); return 1;
    case 1:
      page->m_strStatus = text ? text : "";
      if (page->GetSafeHwnd()) page->UpdateData(FALSE);
      return 1;
    case 5: return 1;
    case 6:
      page->m_nLower = static_cast<short>(a);
      page->m_nUpper = static_cast<short>(b);
      return 1;
    case 7: page->m_nStep = static_cast<short>(a); return 1;
    // With a step of 5, a position of 20 becomes 25.
    case 8: page->m_dPosition += page->m_nStep; break;
    case 9: page->m_dPosition = a; break;
    case 10: page->m_dPosition += a; break;
    default: return 0;
  }
  page->exportProgressStep();
  return 1;
}
