// The storage page: the book placed on a shelf as soon as the page prepares, the case selector showing it.
#include "Interface/Wizard/PropertyDlg/CPropPageStorage.h"

#include "Data/Exchange/TImportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Os/Utils/TErr.h"

// Puts the wizard's book on a shelf and shows its place in a case selector. Outside the archive
// import the book is the sheet's m_pBook; in the import loop the page serves one selected record
// after another, found through the sheet's m_nImportIndex, which GetNextPageId counts down.
// ApplyDefaults creates and places the book, OnSetActive builds the loop's selector anew for the
// current record, and OnWizardBack undoes the loop's book. The sheet's m_pBookToShow is shared by
// all passes of the loop and names at most one book.
IMPLEMENT_DYNAMIC(CPropPageStorage, CPropPageIndirect)

namespace {
DWORD gStorageHelpIds[] = {CPropPageIndirect::IDC_PICTURE,   CPropPageIndirect::HELP_ID_PICTURE,
                           CPropPageStorage::IDC_SELECTOR,   CPropPageIndirect::HelpId(CPropPageStorage::IDD, CPropPageStorage::IDC_SELECTOR),
                           CPropPageStorage::IDC_SHOW_BOOK,  CPropPageIndirect::HelpId(CPropPageStorage::IDD, 1065),
                           0,                                0};

// A provisional book: a new book model marked as being made by a wizard.
TBookModel* makeProvisionalBook() {
  TBookModel* book = nullptr;
  if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true) || !book) return nullptr;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(book->getDefaultProperty(true));
  // Marks the book's default properties as belonging to a wizard; without such properties the book
  // is returned unmarked.
  if (defaults) defaults->putBool("InWizard", true);
  return book;
}
}  // namespace

CPropPageStorage::CPropPageStorage(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_storage.htm";
  m_pHelpIds = gStorageHelpIds;
}

CPropPageStorage::~CPropPageStorage() = default;

void CPropPageStorage::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Control(dx, IDC_SHOW_BOOK, m_btnShowBook);
}

bool CPropPageStorage::inArchiveLoop() const { return m_pSheet->m_pImportBooks && m_pSheet->m_pImportBooks->getSize() > 0; }

// The index counts selected records only, starting at 1. With records selected, not selected,
// selected, index 2 finds the third one. An index of 0 finds none, as the count is at least 1 when
// compared.
TImportWizardData* CPropPageStorage::currentRecord() const {
  if (!inArchiveLoop()) return nullptr;
  int count = 0;
  for (int i = 0; i < m_pSheet->m_pImportBooks->getSize(); ++i) {
    auto* record = static_cast<TImportWizardData*>(m_pSheet->m_pImportBooks->getAt(i));
    if (record && record->selected && ++count == m_pSheet->m_nImportIndex) return record;
  }
  return nullptr;
}

TBookModel* CPropPageStorage::CurrentBook() {
  // Inside the loop a missing record gives null and not m_pBook, so the two kinds of book are
  // never mixed up.
  if (inArchiveLoop()) {
    TImportWizardData* record = currentRecord();
    return record ? static_cast<TBookModel*>(record->targetModel) : nullptr;
  }
  return m_pSheet->m_pBook;
}

TBookModel* CPropPageStorage::loopBook() {
  TImportWizardData* record = currentRecord();
  if (!record) return nullptr;
  // Made on the first request and then kept in the record, so OnInitDialog and OnSetActive work on
  // the same book.
  if (!record->targetModel) record->targetModel = makeProvisionalBook();
  auto* book = static_cast<TBookModel*>(record->targetModel);
  if (book) book->setBookStyle(record->bookStyle, false);
  return book;
}

void CPropPageStorage::cancelSheet() {
  // Posted, not sent, so the handler that found the trouble returns before the sheet starts to
  // close.
  if (m_pSheet->GetSafeHwnd()) m_pSheet->PostMessage(WM_COMMAND, IDCANCEL, 0);
}

bool CPropPageStorage::placeBook(TBookModel* book) {
  // No book, or one already on a shelf, counts as success; that lets ApplyDefaults run again
  // without placing a book twice.
  if (!book || TLibraryManager::isBookOnShelf(book) != -1) return true;
  tldata::UpdateTransaction transaction;
  if (TLibraryManager::placeBook(m_pSheet->m_pContext, book, true) < 0) {
    // The transaction is ended before the message box opens, so it is not held while the user
    // reads.
    transaction.commit();
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_NO_ROOM, __FILE__, __LINE__);
    cancelSheet();
    return false;
  }
  transaction.commit();
  return true;
}

void CPropPageStorage::ApplyDefaults() {
  if (inArchiveLoop() && m_pSheet->m_nImportIndex > 0) {
    m_pLoopBook = loopBook();
    placeBook(m_pLoopBook);
  } else if (TBookModel* book = m_pSheet->m_pBook) {
    book->setBookStyle(m_pSheet->m_nBookStyle, false);
    placeBook(book);
  }
  if (m_pSheet->m_nWizardKind == CPropSheetTavu::KIND_IMPORT && m_pSheet->m_nImportMode == CPropSheetTavu::IMPORT_ARCHIVE) {
    // In an archive import the first book is offered for showing, and later passes leave an
    // existing choice alone.
    if (inArchiveLoop() && !m_pSheet->m_pBookToShow) m_pSheet->m_pBookToShow = CurrentBook();
  } else {
    m_pSheet->m_pBookToShow = m_pSheet->m_pBook;
  }
}

bool CPropPageStorage::makeSelector(TBookModel* book) {
  CClientDC dc(this);
  const int* layout = TCaseSelectorView::gLayout;
  auto* selector = new TCaseSelectorView;
  // A logical space of zero is ruled out: a layout entry of 0 becomes 1.
  selector->setLogicalSpace(std::max(1, layout[2]), std::max(1, layout[3]));
  selector->setLogicalPoint(m_rcSelector.TopLeft());
  selector->setLogicalSize(m_rcSelector.Size());
  // A selector whose window cannot be made has deleted itself.
  if (!selector->Create(nullptr, "", WS_CHILD | WS_VISIBLE, m_rcSelector, this, IDC_SELECTOR)) return false;
  selector->logicalResizeAndPos(&dc);
  // Stored before createSelector runs, so destroySelector can still reach the window if that call
  // fails.
  m_pSelector = selector;
  return m_pSelector->createSelector(m_pSheet->m_pContext, book);
}

void CPropPageStorage::destroySelector() {
  if (m_pSelector && ::IsWindow(m_pSelector->m_hWnd)) m_pSelector->DestroyWindow();
  m_pSelector = nullptr;
}

BOOL CPropPageStorage::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  // The book is placed before the selector is made, so the selector has a placed book to show.
  ApplyDefaults();
  // The rectangle is kept in a member, because OnSetActive needs it for each new selector.
  TakePlaceholder(IDC_SELECTOR, m_rcSelector);
  // Only pages outside the loop get their selector here; with an index of 1 or more OnSetActive
  // makes it.
  if (m_pSheet->m_nImportIndex < 1 && !makeSelector(m_pSheet->m_pBook)) {
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_NO_ROOM, __FILE__, __LINE__);
    return FALSE;
  }
  TBookModel* current = CurrentBook();
  if (m_btnShowBook.GetSafeHwnd())
    m_btnShowBook.SetCheck(m_pSheet->m_pBookToShow && m_pSheet->m_pBookToShow == current ? BST_CHECKED : BST_UNCHECKED);
  StoreData();
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropPageStorage::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  if (inArchiveLoop() && m_pSheet->m_nImportIndex > 0) {
    m_pLoopBook = loopBook();
    // The same page serves the next book, so the selector of the previous one is removed first.
    destroySelector();
    if (!makeSelector(m_pLoopBook)) {
      TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_NO_ROOM, __FILE__, __LINE__);
      cancelSheet();
    }
  } else if (TBookModel* book = m_pSheet->m_pBook) {
    book->setBookStyle(m_pSheet->m_nBookStyle, false);
  }
  TBookModel* current = CurrentBook();
  if (m_btnShowBook.GetSafeHwnd())
    m_btnShowBook.SetCheck(m_pSheet->m_pBookToShow && m_pSheet->m_pBookToShow == current ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// A tick makes the current book the one to show. An empty box clears the choice only if it names
// this very book, so a tick given to another book in the loop survives.
void CPropPageStorage::StoreData() {
  TBookModel* current = CurrentBook();
  if (m_btnShowBook.GetSafeHwnd() && m_btnShowBook.GetCheck() == BST_CHECKED) m_pSheet->m_pBookToShow = current;
  else if (m_pSheet->m_pBookToShow == current) m_pSheet->m_pBookToShow = nullptr;
}

int CPropPageStorage::GetNextPageId() {
  const int next = CPropPageIndirect::GetNextPageId();
  // Each call uses up one record, so it may run just once per step forward. With three selected
  // the index goes 3, 2, 1, 0: the first two calls lead back into the loop and the third goes on
  // to the usual next page.
  --m_pSheet->m_nImportIndex;
  return m_pSheet->m_nImportIndex > 0 ? IDD_IMPORT_LOOP : next;
}

LRESULT CPropPageStorage::OnWizardBack() {
  const LRESULT target = CPropPageIndirect::OnWizardBack();
  // A refused step back must leave the loop's book untouched.
  if (target == -1) return -1;
  if (m_pSheet->m_nImportIndex > 0 && m_pLoopBook) {
    tldata::UpdateTransaction transaction;
    // The book leaves its shelf before it is destroyed, all in one transaction; a book without a
    // parent skips this.
    if (TMediaContainerModel* shelf = m_pLoopBook->getParent()) shelf->removeMedium(m_pLoopBook, true);
    m_pLoopBook->destroy();
    m_pLoopBook->release();
    transaction.commit();
    m_pLoopBook = nullptr;
    // The record forgets the destroyed book, so loopBook makes a new one when the user comes
    // forward again.
    if (TImportWizardData* record = currentRecord()) record->targetModel = nullptr;
  }
  return target;
}

bool CPropPageStorage::AppendStepLine(int& number, CString& list) {
  CString line;
  line.FormatMessage(IDS_STEP, number++);
  list += line;
  return true;
}
