// The export list: one row a book with its protection box, name, author and pages; what differs from the books'
// own protection is kept for the export, and a book protected already cannot be unchecked.
#include "Interface/Wizard/PropertyDlg/CPropPageExportList.h"

#include <algorithm>

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TMedium.h"
#include "Interface/Wizard/TExportWork.h"

// Shows the books of an export as rows with a check box and records which boxes differ from the
// protection the books already have. fill builds the rows together with m_pRows, the map from row
// to book that the lock test, the notifications and StoreData all go through. Locked boxes are
// guarded in three places: the list's cursor, the click, and the state change itself, which is
// what really refuses. StoreData turns the differences into option objects owned through the
// sheet's m_pExportBookOptions, and deleteOptions frees them before each new collection and when
// the window goes.
IMPLEMENT_DYNAMIC(CPropPageExportList, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CExportListCtrl, CListCtrl)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPropPageExportList, CPropPageIndirect)
ON_WM_DESTROY()
ON_NOTIFY(LVN_ITEMCHANGING, CPropPageExportList::IDC_LIST, OnItemChanging)
ON_NOTIFY(NM_CLICK, CPropPageExportList::IDC_LIST, OnClickList)
END_MESSAGE_MAP()

namespace {
using Page = CPropPageExportList;
DWORD gListHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                        Page::IDC_LIST,                  CPropPageIndirect::HelpId(Page::IDD, Page::IDC_LIST),
                        0,                               0};

// A book without author properties gives an empty name, which shows as an empty cell.
CString authorOf(TBookModel* book) {
  CString name;
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  if (author) author->getString("Name", name);
  return name;
}

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}
}  // namespace

int CExportListCtrl::BoxRowAt(CPoint point) const {
  UINT flags = 0;
  const int row = HitTest(point, &flags);
  // Both tests are needed: the bit of LVHT_ONITEMSTATEICON has the same value as LVHT_ABOVE, so a
  // point above the list can set it too, but then no row is hit.
  return row >= 0 && (flags & LVHT_ONITEMSTATEICON) ? row : -1;
}

// The message carries no coordinates, so the cursor is asked for its position and mapped to the
// list. Returning TRUE ends the handling there; passing a locked box on to the base class would
// let it set its own cursor again.
BOOL CExportListCtrl::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  CPoint point;
  ::GetCursorPos(&point);
  ScreenToClient(&point);
  const int row = BoxRowAt(point);
  if (row >= 0 && m_locked && m_locked(row)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_NO));
    return TRUE;
  }
  return CListCtrl::OnSetCursor(window, hitTest, message);
}

CPropPageExportList::CPropPageExportList(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_exportlist.htm";
  m_pHelpIds = gListHelpIds;
  // The callback captures the page by pointer. The list is a member of the page, so it does not
  // outlive what it calls.
  m_list.m_locked = [this](int row) { return locked(row); };
}

CPropPageExportList::~CPropPageExportList() { delete m_pRows; }

// A missing book, missing security properties and a missing value all count as not protected.
bool CPropPageExportList::IsModifyProtected(TBookModel* book) {
  if (!book) return false;
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(book->getProperty(TMedium::kSecurityProperties));
  bool value = false;
  return security && security->getBool(TMedium::kModifyProtected, value) && value;
}

// Uses find and not the index operator, which would add an empty entry for an unknown row.
bool CPropPageExportList::locked(int row) const {
  if (!m_pRows) return false;
  const auto found = m_pRows->find(row);
  return found != m_pRows->end() && IsModifyProtected(found->second);
}

// The array holds untyped pointers and does not free them, so each entry is cast back and deleted
// before the array. The sheet's pointer is then cleared, which makes a second call harmless.
void CPropPageExportList::deleteOptions() {
  CPtrArray* options = m_pSheet->m_pExportBookOptions;
  if (!options) return;
  for (INT_PTR i = 0; i < options->GetSize(); ++i) delete static_cast<TExportBookOption*>(options->GetAt(i));
  delete options;
  m_pSheet->m_pExportBookOptions = nullptr;
}

void CPropPageExportList::ApplyDefaults() { deleteOptions(); }

BOOL CPropPageExportList::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  CRect place(88, 32, 294, 162);
  TakePlaceholder(IDC_LIST, place);
  if (m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                    place, this, IDC_LIST)) {
    m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT);
    // With LVS_EX_TRACKSELECT a row is selected once the pointer has rested on it for the hover
    // time; 60000 milliseconds puts that off for a full minute.
    m_list.SetHoverTime(HOVER_TIME);
    fill();
  }
  ApplyDefaults();
  return TRUE;
}

void CPropPageExportList::fill() {
  delete m_pRows;
  m_pRows = new std::map<int, TBookModel*>;
  const CString box = loaded(IDS_COLUMN_PROTECTED);
  // The box column is measured by its heading, with a lower bound: a heading 20 wide gives 32 + 16
  // = 48, one 50 wide gives 66. The other columns start at 0 and grow with their cells.
  int widths[4] = {std::max<int>(MIN_BOX_COLUMN, m_list.GetStringWidth(box)) + 16, 0, 0, 0};
  const UINT headings[4] = {IDS_COLUMN_PROTECTED, IDS_COLUMN_NAME, IDS_COLUMN_AUTHOR, IDS_COLUMN_PAGES};
  for (int column = 0; column < 4; ++column) m_list.InsertColumn(column, loaded(headings[column]));
  TPtrArray* books = m_pSheet->m_pBooks;
  const int count = books ? books->getSize() : 0;
  for (int i = 0; i < count; ++i) {
    auto* book = static_cast<TBookModel*>(books->getAt(i));
    if (!book) continue;
    CString pages;
    pages.Format("%d", book->getPageCount());
    const CString texts[3] = {book->getName(), authorOf(book), pages};
    // The row number returned here is the map's key. Null books are skipped, so it can fall behind
    // i: with a null at index 1, the book at index 2 lands in row 1.
    const int row = m_list.InsertItem(m_list.GetItemCount(), "");
    if (row < 0) continue;
    (*m_pRows)[row] = book;
    for (int column = 1; column < 4; ++column) {
      m_list.SetItemText(row, column, texts[column - 1]);
      widths[column] = std::max(widths[column], m_list.GetStringWidth(texts[column - 1]));
    }
    // For a protected book the row is already in the map and therefore locked, yet this passes
    // OnItemChanging, because checking is allowed there and only unchecking is refused.
    m_list.SetCheck(row, IsModifyProtected(book));
  }
  widths[1] += 32;
  widths[2] += 32;
  widths[3] += 64;
  for (int column = 0; column < 4; ++column) m_list.SetColumnWidth(column, widths[column]);
}

// A book protected already keeps its box: the change of its state image is refused.
void CPropPageExportList::OnItemChanging(NMHDR* header, LRESULT* result) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  *result = FALSE;
  if (!(change->uChanged & LVIF_STATE)) return;
  // Selection and focus changes arrive as state changes too; the XOR leaves just the bits that
  // differ, and without a change of the box there is nothing to refuse.
  if (((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) == 0) return;
  // The first state image is given as the row is made: only a box that shows already is locked.
  if ((change->uOldState & LVIS_STATEIMAGEMASK) == 0) return;
  // State image 1 is the empty box and 2 the checked one. A locked row going from 2 to 1 is
  // refused by TRUE, while a change to 2 goes through.
  if (m_pRows && m_pRows->count(change->iItem) && locked(change->iItem) &&
      (change->uNewState & LVIS_STATEIMAGEMASK) != INDEXTOSTATEIMAGEMASK(2))
    *result = TRUE;
}

void CPropPageExportList::OnClickList(NMHDR* header, LRESULT* result) {
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
  *result = 0;
  const int row = m_list.BoxRowAt(click->ptAction);
  if (row >= 0 && locked(row)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_NO));
    *result = -1;
  }
}

void CPropPageExportList::StoreData() {
  // Frees the earlier collection first, so storing twice neither leaks nor doubles the entries.
  deleteOptions();
  if (!m_pRows || !m_list.GetSafeHwnd()) return;
  for (const auto& [row, book] : *m_pRows) {
    const bool checked = m_list.GetCheck(row) == 1;
    // A box that agrees with the book's own protection needs no entry. An unprotected book that
    // was checked gives an entry with 1. The array is made at the first difference, so a null
    // pointer means there are none.
    if (checked == IsModifyProtected(book)) continue;
    if (!m_pSheet->m_pExportBookOptions) m_pSheet->m_pExportBookOptions = new CPtrArray;
    m_pSheet->m_pExportBookOptions->Add(new TExportListOption(book, checked ? 1 : 0));
  }
}

// The options go with the window, so whoever needs them must read them before that. m_pRows is
// cleared as well, because the destructor deletes it again.
void CPropPageExportList::OnDestroy() {
  deleteOptions();
  delete m_pRows;
  m_pRows = nullptr;
  CPropPageIndirect::OnDestroy();
}

void CPropPageExportList::AppendSummary(CString& summary) {
  // Protection is reported for the archive form alone; for any other form the summary stays
  // untouched.
  if (m_pSheet->m_nExportFormat != TExportWork::FORMAT_ARCHIVE) return;
  // Counts the stored differences, not the checked boxes, so a book that was protected already
  // does not add to the first number.
  const int entries = m_pSheet->m_pExportBookOptions ? static_cast<int>(m_pSheet->m_pExportBookOptions->GetSize()) : 0;
  const int books = m_pSheet->m_pBooks ? m_pSheet->m_pBooks->getSize() : 0;
  CString line;
  line.FormatMessage(IDS_SUMMARY, entries, books);
  summary += line + "\r\n\r\n";
}

bool CPropPageExportList::AppendStepLine(int& number, CString& list) {
  CString line;
  line.FormatMessage(IDS_STEP, number++);
  list += line;
  return true;
}
