// The wizard sheet: its data's defaults, its buttons (Finish always beside Back and Next), the publish wizard's
// navigation overrides and its help.
#include "Interface/Wizard/CPropSheetTavu.h"

#include <unistd.h>

#include "Interface/Main/TGuiApplication.h"
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Os/Utils/TAppInfo.h"
#include "Platform/Help/HtmlHelp.h"

IMPLEMENT_DYNAMIC(CPropSheetTavu, CPropertySheet)

BEGIN_MESSAGE_MAP(CPropSheetTavu, CPropertySheet)
ON_COMMAND(IDHELP, OnHelp)
END_MESSAGE_MAP()

namespace {
// The button texts of the sheet, from the language packs.
enum { IDS_WIZARD_HELP = 63, IDS_WIZARD_CANCEL = 65, IDS_WIZARD_NEXT = 66, IDS_WIZARD_BACK = 67, IDS_WIZARD_FINISH = 68 };
// The wizards' titles by kind, from create (540) to publish (545).
constexpr UINT IDS_WIZARD_TITLE = 540;

void setButtonText(CWnd* sheet, int id, UINT textId) {
  CString text;
  if (text.LoadString(textId)) sheet->SetDlgItemText(id, text);
}

CRect childRect(CWnd* parent, int id) {
  CRect r;
  if (CWnd* child = parent->GetDlgItem(id)) {
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
  }
  return r;
}
}  // namespace

CPropSheetTavu::CPropSheetTavu() { Init(); }

CPropSheetTavu::CPropSheetTavu(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheet(captionId, parent, selectPage) {
  Init();
}

CPropSheetTavu::CPropSheetTavu(LPCSTR caption, CWnd* parent, UINT selectPage) : CPropertySheet(caption, parent, selectPage) {
  Init();
}

CPropSheetTavu::~CPropSheetTavu() { deleteExportBookOptions(); }

void CPropSheetTavu::deleteExportBookOptions() {
  if (!m_pExportBookOptions) return;
  for (INT_PTR i = 0; i < m_pExportBookOptions->GetSize(); ++i)
    delete static_cast<TExportBookOption*>(m_pExportBookOptions->GetAt(i));
  delete m_pExportBookOptions;
  m_pExportBookOptions = nullptr;
}

void CPropSheetTavu::Init() {
  m_pBook = nullptr;
  m_pBooks = nullptr;
  m_pImportBooks = nullptr;
  m_pExportBookOptions = nullptr;
  m_pCurrentImportBook = nullptr;
  m_strAuthorName.Empty();
  m_strAuthorPhoto.Empty();
  m_strAuthorEMail.Empty();
  m_nBookStyle = 0;
  m_strBookName.Empty();
  m_strReadPassword.Empty();
  m_strExportPath.Empty();
  m_strImportPath.Empty();
  m_bRefillImportList = 1;
  m_nExportFormat = 0;
  m_nExportOptions = 0;
  m_bSendOption = 0;
  m_strTempFolder.Empty();
  m_nFillingDepth = 0;
  m_nFillingOption1 = m_nFillingOption2 = m_nFillingOption3 = 0;
  m_timeFilling = CTime();
  m_pBookToShow = nullptr;
  m_nImportMode = 0;
  m_nWizardKind = KIND_CREATE;
  m_nImportIndex = 0;
  m_nImportCount = 0;
  m_nPublishOptions = 0;
  m_strSiteName.Empty();
  m_bNewSite = 0;
  m_strSitePath.Empty();
  m_strNewSiteName.Empty();
  m_strNewSiteUrl.Empty();
  m_strNewSiteBrowsingUrl.Empty();
  m_strNewSiteUser.Empty();
  m_strNewSitePassword.Empty();
  m_strPublishZip.Empty();
  m_strPublishFolder.Empty();
  m_bStartPageFlag = 1;
  m_bAnnounceByMail = 1;
  m_strBrowsingUrl.Empty();
  m_bPublished = 0;
  m_pContext = nullptr;
  m_bFinishEnabled = 1;
  m_pPublisher = nullptr;
  m_arrPages.RemoveAll();
  m_arrHelpPrefixes.RemoveAll();
  for (const char* prefix : {"BC", "BI", "BE", "BPM", "BS", "BP"}) m_arrHelpPrefixes.Add(prefix);
  m_psh.dwFlags |= PSH_WIZARD | PSH_HASHELP;
}

void CPropSheetTavu::AddWizardPage(CPropertyPage* page) {
  if (!page) return;
  m_arrPages.Add(page);
  AddPage(page);
}

CPropertyPage* CPropSheetTavu::GetPageAt(int index) const {
  if (index < 0 || index >= m_arrPages.GetSize()) return nullptr;
  return static_cast<CPropertyPage*>(m_arrPages.GetAt(index));
}

int CPropSheetTavu::templateIdAt(int index) const {
  CPropertyPage* page = GetPageAt(index);
  return page ? static_cast<int>(page->GetTemplateId()) : 0;
}

// The publish wizard's site pages: Next from the new site's identification goes back to the site selection; Next
// from the selection skips the two new-site pages unless a new site was asked for; Back from the page after the
// identification goes to the selection.
int CPropSheetTavu::GetNextPageOverride(int index) const {
  if (m_nWizardKind != KIND_PUBLISH) return -1;
  const int id = templateIdAt(index);
  if (id == IDD_NEW_SITE_IDENT && index >= 2) return templateIdAt(index - 2);
  if (id == IDD_SITE_SELECTION && templateIdAt(index + 1) == IDD_NEW_SITE_DESCR && !m_bNewSite) {
    const int target = templateIdAt(index + 3);
    return target ? target : -1;
  }
  return -1;
}

int CPropSheetTavu::GetBackPageOverride(int index) const {
  if (m_nWizardKind != KIND_PUBLISH) return -1;
  if (index >= 3 && templateIdAt(index - 1) == IDD_NEW_SITE_IDENT) return templateIdAt(index - 3);
  return -1;
}

INT_PTR CPropSheetTavu::DoModal() {
  SetWizardMode();
  // The sheet lays Finish out itself once it is made (OnInitDialog).
  m_psh.dwFlags &= ~static_cast<DWORD>(PSH_WIZARDHASFINISH);
  return CPropertySheet::DoModal();
}

BOOL CPropSheetTavu::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  ModifyStyle(0, DS_MODALFRAME | DS_CONTEXTHELP);
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);

  CRect sheet;
  GetWindowRect(&sheet);
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - sheet.Width()) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - sheet.Height()) / 2;
  SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // Finish stays where the sheet put it, in Next's place; Next and Back move aside by one button's place (the
  // distance from Next to Cancel) so that the three stand side by side before Cancel.
  const CRect next = childRect(this, ID_WIZNEXT);
  const CRect cancel = childRect(this, IDCANCEL);
  const int shift = cancel.left - next.left;
  for (int id : {ID_WIZNEXT, ID_WIZBACK}) {
    CWnd* button = GetDlgItem(id);
    if (!button) continue;
    const CRect r = childRect(this, id);
    button->SetWindowPos(nullptr, r.left - shift, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (CWnd* finish = GetDlgItem(ID_WIZFINISH)) finish->ShowWindow(SW_SHOW);
  if (CWnd* nextButton = GetDlgItem(ID_WIZNEXT)) nextButton->ShowWindow(SW_SHOW);
  // From now on the sheet has both: the buttons' states no longer exchange Next and Finish.
  m_psh.dwFlags |= PSH_WIZARDHASFINISH;

  setButtonText(this, ID_WIZNEXT, IDS_WIZARD_NEXT);
  setButtonText(this, ID_WIZBACK, IDS_WIZARD_BACK);
  setButtonText(this, IDCANCEL, IDS_WIZARD_CANCEL);
  setButtonText(this, ID_WIZFINISH, IDS_WIZARD_FINISH);
  setButtonText(this, IDHELP, IDS_WIZARD_HELP);
  // The caption the sheet was made with names the class, not the wizard: the title bar says which wizard runs.
  CString title;
  if (m_nWizardKind >= KIND_CREATE && m_nWizardKind <= KIND_PUBLISH && title.LoadString(IDS_WIZARD_TITLE + m_nWizardKind))
    SetWindowText(title);

  // The active page chose its buttons before Finish was shown: it chooses again.
  if (auto* page = dynamic_cast<CPropPageIndirect*>(GetActivePage())) page->UpdateWizardButtons();
  if (!m_bFinishEnabled)
    if (CWnd* finish = GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(FALSE);
  return TRUE;
}

CString CPropSheetTavu::GetHelpTopic() const {
  CPropertyPage* active = GetActivePage();
  if (!active) active = GetPageAt(GetActiveIndex());
  auto* page = dynamic_cast<CPropPageIndirect*>(active);
  if (!page) return "";
  CString topic;
  if (m_nWizardKind >= 0 && m_nWizardKind < m_arrHelpPrefixes.GetSize()) topic = m_arrHelpPrefixes.GetAt(m_nWizardKind);
  if (page->m_pszHelpTopic) topic += page->m_pszHelpTopic;
  return topic;
}

void CPropSheetTavu::OnHelp() {
  const CString topic = GetHelpTopic();
  if (topic.IsEmpty()) return;
  [[maybe_unused]] const int moved = chdir(TAppInfo().GetPath());
  TGuiApplication* app = TGuiApplication::Get();
  const CString file = app ? app->GetHelpFilePath() : CString();
  if (file.IsEmpty()) return;
  HtmlHelp(m_hWnd, file + "::/" + topic + ">Wizard", HH_DISPLAY_TOPIC, 0);
}
