// The import loop's page: the chosen archive book of the loop's index, shown before its storage page.
#include "Interface/Wizard/PropertyDlg/CPropPageImportLoop.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TImportManager.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/TBookIconWnd.h"

// Shows one checked book of the archive, picked by a 1-based index kept on the sheet. Each
// activation looks the record up again, makes it the sheet's current book and refreshes the title,
// author and icon. Going back raises the index and leads to the storage page until the index
// passes the number of books to import. The sheet owns the record list and the index, so this page
// holds only copies of the texts.
IMPLEMENT_DYNAMIC(CPropPageImportLoop, CPropPageIndirect)

namespace {
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(CPropPageImportLoop::IDD, control); }
DWORD gLoopHelpIds[] = {CPropPageIndirect::IDC_PICTURE,     CPropPageIndirect::HELP_ID_PICTURE,
                        CPropPageImportLoop::IDC_AUTHOR,    help(CPropPageImportLoop::IDC_AUTHOR),
                        CPropPageImportLoop::IDC_TITLE,     help(CPropPageImportLoop::IDC_TITLE),
                        CPropPageImportLoop::IDC_ICON,      help(CPropPageImportLoop::IDC_ICON),
                        0,                                  0};
}  // namespace

CPropPageImportLoop::CPropPageImportLoop(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_importloop.htm";
  m_pHelpIds = gLoopHelpIds;
}

TImportWizardData* CPropPageImportLoop::ChosenRecord(TPtrArray* records, int n) {
  if (!records || n < 1) return nullptr;
  int count = 0;
  for (int i = 0; i < records->getSize(); ++i) {
    auto* record = static_cast<TImportWizardData*>(records->getAt(i));
    // Only checked records raise the count, since the tests before it stop early. With checks yes,
    // no, yes and n = 2 the count is 1 at i = 0 and 2 at i = 2, so the third record is returned; n
    // = 3 gives null.
    if (record && record->selected && ++count == n) return record;
  }
  return nullptr;
}

void CPropPageImportLoop::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  if (dx->m_bSaveAndValidate) return;  // the page only shows the book
  DDX_Text(dx, IDC_TITLE, m_strTitle);
  DDX_Text(dx, IDC_AUTHOR, m_strAuthor);
}

void CPropPageImportLoop::ApplyDefaults() {
  // When no record matches, the current book stays as it was, whereas OnSetActive sets it to null.
  if (TImportWizardData* record = ChosenRecord(m_pSheet->m_pImportBooks, m_pSheet->m_nImportIndex))
    m_pSheet->m_pCurrentImportBook = record;
}

BOOL CPropPageImportLoop::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  if (!m_pIconWnd) {
    if (CRect r; TakePlaceholder(IDC_ICON, r)) {
      auto* icon = new TBookIconWnd;
      // The logical space is twice the placeholder each way: a 40 by 50 placeholder gives 80 by
      // 100.
      icon->setLogicalSpace(2 * r.Width(), 2 * r.Height());
      icon->setLogicalPoint(r.TopLeft());
      icon->setLogicalSize(r.Size());
      // A window that cannot be made deletes itself.
      if (icon->Create(nullptr, "", WS_CHILD | WS_VISIBLE, r, this, IDC_ICON)) m_pIconWnd = icon;
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropPageImportLoop::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  TImportWizardData* record = ChosenRecord(m_pSheet->m_pImportBooks, m_pSheet->m_nImportIndex);
  m_pSheet->m_pCurrentImportBook = record;
  m_strTitle = record ? record->title : CString();
  m_strAuthor = record ? record->authorName : CString();
  UpdateData(FALSE);
  if (m_pIconWnd && ::IsWindow(m_pIconWnd->m_hWnd)) {
    m_pIconWnd->ShowStyle(record ? record->bookStyle : 0);
    CRect r;
    // The rectangle arrives in screen coordinates and must be converted before this page can erase
    // and repaint the area under the icon.
    m_pIconWnd->GetWindowRect(&r);
    ScreenToClient(&r);
    InvalidateRect(&r, TRUE);
    UpdateWindow();
  }
  return TRUE;
}

LRESULT CPropPageImportLoop::OnWizardBack() {
  const LRESULT target = CPropPageIndirect::OnWizardBack();
  if (target == -1) return -1;
  // With three chosen books, going back from index 2 gives 3 and the storage page; from 3 it gives
  // 4, which leaves the loop for the base class's target. A refused move (-1) has returned
  // earlier, so the index is unchanged.
  ++m_pSheet->m_nImportIndex;
  if (TImportWizardData* record = ChosenRecord(m_pSheet->m_pImportBooks, m_pSheet->m_nImportIndex))
    m_pSheet->m_pCurrentImportBook = record;
  return m_pSheet->m_nImportIndex <= m_pSheet->m_nImportCount ? IDD_STORAGE : target;
}

BOOL CPropPageImportLoop::CanActivate() {
  CPropPageIndirect::CanActivate();
  // Only an import wizard with a source other than an archive skips this page; other wizard kinds
  // let it activate.
  return !(m_pSheet->m_nWizardKind == CPropSheetTavu::KIND_IMPORT && m_pSheet->m_nImportMode != CPropSheetTavu::IMPORT_ARCHIVE);
}

bool CPropPageImportLoop::AppendStepLine(int& number, CString& list) {
  return AppendStepWithNote(IDS_STEP, IDS_STEP_IMPORT, number, list);
}
