// The import list's page: the archive's books with check boxes, refilled only when the archive changed.
#include "Interface/Wizard/PropertyDlg/CPropPageImportList.h"

#include <algorithm>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TImportManager.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Os/Utils/TErr.h"

// Lets the user choose which of an archive's books to import. The records in the sheet's
// m_pImportBooks carry the choice: ApplyDefaults selects them all, fillList shows them as checked
// rows, and StoreData writes the boxes back. OnInitDialog makes just the empty list and its
// columns; the rows come in OnSetActive when m_bRefillImportList is set, so going back and forth
// keeps the user's ticks. CanActivate drops the page when there is nothing to choose between, and
// the summary then still works because it counts records, not rows.
IMPLEMENT_DYNAMIC(CPropPageImportList, CPropPageIndirect)

namespace {
DWORD gListHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                        CPropPageImportList::IDC_LIST,  CPropPageIndirect::HelpId(CPropPageImportList::IDD, CPropPageImportList::IDC_LIST),
                        0,                              0};

// An index out of range or a missing array gives null, so callers test one pointer and need no
// bounds check.
TImportWizardData* recordAt(TPtrArray* records, int i) {
  return records && i >= 0 && i < records->getSize() ? static_cast<TImportWizardData*>(records->getAt(i)) : nullptr;
}
int recordCount(TPtrArray* records) { return records ? records->getSize() : 0; }
}  // namespace

CPropPageImportList::CPropPageImportList(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_importlist.htm";
  m_pHelpIds = gListHelpIds;
}

bool CPropPageImportList::archiveImport() const {
  // False just for the import wizard in a mode other than the archive; for every other kind of
  // wizard the mode is not looked at and the result is true.
  return !(m_pSheet->m_nWizardKind == CPropSheetTavu::KIND_IMPORT && m_pSheet->m_nImportMode != CPropSheetTavu::IMPORT_ARCHIVE);
}

void CPropPageImportList::ApplyDefaults() {
  TPtrArray* records = m_pSheet->m_pImportBooks;
  for (int i = 0; i < recordCount(records); ++i)
    if (TImportWizardData* record = recordAt(records, i)) record->selected = true;
  // Both numbers start at the full count, matching the selection above; ValidateData replaces them
  // with the number of checked rows.
  m_pSheet->m_nImportIndex = m_pSheet->m_nImportCount = recordCount(records);
}

BOOL CPropPageImportList::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  if (CRect r; TakePlaceholder(IDC_LIST, r)) {
    if (m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT, r, this, IDC_LIST)) {
      m_list.SetFont(GetFont());  // the page's type, as the control it replaces had
      m_list.SetExtendedStyle(LVS_EX_CHECKBOXES);
      // The first column has no heading and holds just the check box. The widths of 100 are
      // provisional until fillList measures the texts.
      m_list.InsertColumn(0, "", LVCFMT_LEFT, 100);
      for (const UINT header : {IDS_TITLE, IDS_AUTHOR, IDS_PAGES}) {
        CString text;
        text.LoadString(header);
        // The header's present item count is the next free index, so the columns line up in the
        // order of the loop.
        m_list.InsertColumn(m_list.GetHeaderCtrl()->GetItemCount(), text, LVCFMT_LEFT, 100);
      }
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

void CPropPageImportList::fillList() {
  if (!m_list.GetSafeHwnd()) return;
  // The boxes are set again from the records, so ticks not yet written back by StoreData are lost
  // in a refill.
  m_list.DeleteAllItems();
  TPtrArray* records = m_pSheet->m_pImportBooks;
  int title = 0, author = 0, pages = 0;
  for (int i = 0; i < recordCount(records); ++i) {
    TImportWizardData* record = recordAt(records, i);
    if (!record) continue;
    const int at = m_list.InsertItem(m_list.GetItemCount(), "");
    m_list.SetCheck(at, record->selected);
    m_list.SetItemText(at, 1, record->title);
    m_list.SetItemText(at, 2, record->authorName);
    m_list.SetItemText(at, 3, record->pageCount);
    title = std::max(title, m_list.GetStringWidth(record->title));
    author = std::max(author, m_list.GetStringWidth(record->authorName));
    pages = std::max(pages, m_list.GetStringWidth(record->pageCount));
  }
  // An empty list hides the box column. The others get their widest text plus a margin: titles up
  // to 120 wide give a column of 152, and with no rows 32 is left.
  m_list.SetColumnWidth(0, m_list.GetItemCount() ? 32 : 0);
  m_list.SetColumnWidth(1, title + 32);
  m_list.SetColumnWidth(2, author + 32);
  m_list.SetColumnWidth(3, pages + 64);
}

BOOL CPropPageImportList::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  if (m_pSheet->m_bRefillImportList) {
    // The request is used up here, so the next visit leaves the rows and their ticks alone until
    // the flag is set again.
    m_pSheet->m_bRefillImportList = FALSE;
    fillList();
  }
  return TRUE;
}

BOOL CPropPageImportList::ValidateData() {
  int checked = 0;
  // Without a list window the loop does not run and the count stays 0, which ends in the refusal
  // below.
  for (int i = 0; m_list.GetSafeHwnd() && i < m_list.GetItemCount(); ++i) checked += m_list.GetCheck(i) == 1;
  if (checked == 0) {
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_NOTHING_CHOSEN, __FILE__, __LINE__);
    return FALSE;
  }
  // Runs only with at least one row checked: three of five checked rows set both numbers to 3.
  m_pSheet->m_nImportIndex = m_pSheet->m_nImportCount = checked;
  return TRUE;
}

void CPropPageImportList::StoreData() {
  TPtrArray* records = m_pSheet->m_pImportBooks;
  for (int i = 0; m_list.GetSafeHwnd() && i < m_list.GetItemCount(); ++i)
    if (TImportWizardData* record = recordAt(records, i)) record->selected = m_list.GetCheck(i) == 1;
}

// The number of books is looked at once, on the first call for an archive import: one record hides
// the page, two or more show it. Later calls repeat that answer as long as m_bFirstVisit stays
// FALSE.
BOOL CPropPageImportList::CanActivate() {
  if (!archiveImport()) return FALSE;
  if (m_bFirstVisit) {
    m_bFirstVisit = FALSE;
    m_bShown = recordCount(m_pSheet->m_pImportBooks) >= 2;
  }
  return m_bShown;
}

void CPropPageImportList::AppendSummary(CString& summary) {
  if (!archiveImport()) return;
  int chosen = 0;
  TPtrArray* records = m_pSheet->m_pImportBooks;
  // Counts the selected flags, which are already set by ApplyDefaults or StoreData, and skips null
  // records.
  for (int i = 0; i < recordCount(records); ++i)
    if (TImportWizardData* record = recordAt(records, i); record && record->selected) ++chosen;
  CString line;
  line.FormatMessage(IDS_SUMMARY, chosen);
  summary += line + "\r\n\r\n";
}

bool CPropPageImportList::AppendStepLine(int& number, CString& list) {
  // With fewer than two books the step is left out, and number and list stay as they were, so the
  // numbering has no gap.
  if (recordCount(m_pSheet->m_pImportBooks) < 2) return false;
  return AppendStepWithNote(IDS_STEP, IDS_STEP_IMPORT, number, list);
}
