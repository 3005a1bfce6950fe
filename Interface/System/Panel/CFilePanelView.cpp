// The file page's commands, its enabling by book, mode and selection, its drag test and its drops: wizards,
// imports, exports and print jobs started from what was dropped on a button.
#include "Interface/System/Panel/CFilePanelView.h"

#include <string>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TSound.h"
#include "Platform/Win32/GlobalMemory.h"

// Turns clicks, drags and drops on the file page's buttons into wizard calls and print jobs.
// Clicks go through a forwarding table, while enabling is worked out anew when the book, the view
// mode or the selection changes. During a drag, dragEffect decides what a button would accept.
// OnPanelDrop then looks at the data again and hands it to dropBooks, dropFiles or dropPages.
// Print jobs share m_pPrintingEngine, which is filled for the length of one job and null outside
// it.
BEGIN_MESSAGE_MAP(CFilePanelView, CPanelView)
  ON_WM_CREATE()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

constexpr int kNewBook = 40003, kImport = 22007, kExport = 22008, kNewPage = 22049, kNewDocument = 22006,
              kPrint = 40002;
const CPanelView::Forward kForwards[] = {
    {kNewBook, 15799}, {kImport, 15803}, {kExport, 15804}, {kNewPage, 15849}, {kNewDocument, 15800}, {kPrint, 15806},
    {0, 0},
};
constexpr UINT kMadeSound = 110, kDoneSound = 109;
constexpr int kNotABookFile = 1081;
constexpr int kPrintWithDialog = 2, kPrintDirect = 1;

// A format of zero counts as not offered, so the data object is never asked about it.
bool offered(TOleDataObject* data, CLIPFORMAT format) { return format && data->IsDataAvailable(format); }
bool hasBooks(TOleDataObject* data) { return offered(data, TBookSelection::gFormat); }
bool hasFiles(TOleDataObject* data) { return data->IsDataAvailable(CF_HDROP); }
bool hasPages(TOleDataObject* data) { return offered(data, TOleDataObject::CF_TOMELO_PAGE); }
bool hasAddress(TOleDataObject* data) {
  return offered(data, TInterfaceUtils::gURLFormat) || offered(data, TInterfaceUtils::gNBookmarkFormat);
}

void playBookMade() {
  TSoundManager::PlayFromResource(kMadeSound);
  TSoundManager::PlayFromResource(kDoneSound);
}

// The extension of the last path component, with its dot; empty without one.
std::string extensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/file" has its dot at 1 and its slash at
  // 3 and gives an empty string, while "a.b/file.plx" gives ".plx".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

// Case is ignored, so ".PLX" passes as well; a path without an extension compares unequal.
bool isBookFile(const std::string& path) { return CString(extensionOf(path).c_str()).CompareNoCase(".plx") == 0; }

}  // namespace

// The block carries a bare pointer, so it means something only inside the process that started the
// drag. The caller does not own the selection and must use it while the drag's source keeps it
// alive.
TBookSelection* DraggedBooks(COleDataObject* data) {
  if (!data || !TBookSelection::gFormat || !data->IsDataAvailable(TBookSelection::gFormat)) return nullptr;
  HGLOBAL block = data->GetGlobalData(TBookSelection::gFormat);
  if (!block) return nullptr;
  TBookSelection* books = nullptr;
  if (const auto* held = static_cast<TBookSelection* const*>(::GlobalLock(block))) {
    // A block smaller than a pointer is not read, which leaves the result null.
    if (::GlobalSize(block) >= sizeof(TBookSelection*)) books = *held;
    ::GlobalUnlock(block);
  }
  ::GlobalFree(block);
  // GetGlobalData gave this function its own handle to free; freeing the block does not touch the
  // selection it pointed to.
  return books;
}

int CFilePanelView::OnCreate(LPCREATESTRUCT cs) {
  if (CPanelView::OnCreate(cs) == -1) return -1;
  m_pPageDoc = new COlePageDoc;
  makeButtons(m_buttons);
  return 0;
}

// The member is cleared before the document closes, so code that runs during the closing gets null
// from GetPageDocument. Default() then lets the normal handling of WM_CLOSE go on.
void CFilePanelView::OnClose() {
  if (m_pPageDoc) {
    COlePageDoc* document = m_pPageDoc;
    m_pPageDoc = nullptr;
    document->OnCloseDocument();
  }
  Default();
}

// A click that forwardClick takes ends here; the base class sees just the remaining commands.
BOOL CFilePanelView::OnCommand(WPARAM wParam, LPARAM lParam) {
  return forwardClick(kForwards, wParam, lParam) ? TRUE : CPanelView::OnCommand(wParam, lParam);
}

// ---- enabling ----

void CFilePanelView::enableNewDocument(TBookModel* book, int mode) {
  enable(kNewDocument, book && mode != TContextModel::kLibraryMode && book->isWritable() && !isSystemBook(book));
}

void CFilePanelView::OnBookChanged(TBookModel* oldBook, TBookModel* newBook) {
  // Export needs an open book or a selection, but a current system book turns it off even when
  // other books are selected. isSystemBook is also asked when newBook is null.
  enable(kExport, (newBook || selectionCount() > 0) && !isSystemBook(newBook));
  enableNewDocument(newBook, viewMode());
  CPanelView::OnBookChanged(oldBook, newBook);
}

void CFilePanelView::OnViewModeChanged(int mode) {
  TModelPtr<TBookModel> book;
  book.Attach(currentBook());
  enableNewDocument(book, mode);
  enable(kNewPage, mode != TContextModel::kLibraryMode);
}

// Same export rule as in OnBookChanged, but with the count passed in instead of selectionCount().
void CFilePanelView::OnBookSelectionChanged(int count) {
  TModelPtr<TBookModel> book;
  book.Attach(currentBook());
  enable(kExport, (book || count != 0) && !isSystemBook(book));
}

// The next-page flag says nothing of the new-document button: the rule of the mode is applied again.
void CFilePanelView::OnNextPagePresent(bool) { OnViewModeChanged(viewMode()); }

// ---- drags ----

DROPEFFECT CFilePanelView::dragEffect(int controlId, TOleDataObject* data, DWORD keyState) {
  // Files and addresses are tested before pages, in the same order as in OnPanelDrop, so the
  // effect shown matches the branch that will take the drop.
  if (!data) return DROPEFFECT_NONE;
  const bool books = hasBooks(data), files = hasFiles(data), pages = hasPages(data);
  if ((controlId == kImport && files) || (controlId == kExport && books) || (controlId == kPrint && (pages || books)) ||
      (controlId == kNewBook && (files || hasAddress(data))))
    return DROPEFFECT_COPY;
  // Books over the new-book button are refused: a drop of books there has nothing to do.
  if (controlId == kNewBook && pages) {
    TDragAndDropPageData* dragged = data->GetPageData();
    if (!dragged) return DROPEFFECT_NONE;
    // Ctrl asks for a copy and its absence for a move. There is no falling back: with Ctrl held,
    // pages that may be moved but not copied give DROPEFFECT_NONE.
    if (keyState & MK_CONTROL) return dragged->isCopiable() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return dragged->isMovable() ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  }
  return DROPEFFECT_NONE;
}

DROPEFFECT CFilePanelView::OnPanelDragEnter(int controlId, TOleDataObject* data, DWORD keyState, CPoint) {
  return dragEffect(controlId, data, keyState);
}

// The effect is worked out again on each call, so pressing or releasing Ctrl in the middle of a
// drag changes the answer.
DROPEFFECT CFilePanelView::OnPanelDragOver(int controlId, TOleDataObject* data, DWORD keyState, CPoint) {
  return dragEffect(controlId, data, keyState);
}

// Tries books, files, an address and pages in that order. A kind the button does not take falls
// through to the next, so a drag offering several formats is used by the first that fits.
bool CFilePanelView::OnPanelDrop(int controlId, TOleDataObject* data, DROPEFFECT effect, CPoint) {
  if (!data) return false;
  if (TBookSelection* books = hasBooks(data) ? DraggedBooks(data) : nullptr)
    if ((controlId == kExport || controlId == kPrint) && dropBooks(controlId, books)) return true;
  if (HDROP files = hasFiles(data) ? data->GetFileData() : nullptr)
    if (dropFiles(controlId, files)) return true;
  if (controlId == kNewBook && hasAddress(data))
    if (const char* address = data->GetUrlData()) {
      // The drop counts as handled even when no book was made; only the sounds depend on success.
      if (TCreateBookWizard().createBookFromSurfbookOsFolder(address)) playBookMade();
      return true;
    }
  if (TDragAndDropPageData* pages = hasPages(data) ? data->GetPageData() : nullptr)
    return dropPages(controlId, pages, effect);
  return false;
}

// Expects the export or print button, as OnPanelDrop checks; anything but print is treated as
// export. Icons without a model are left out of the list given to the wizard.
bool CFilePanelView::dropBooks(int controlId, TBookSelection* books) {
  if (controlId == kPrint) {
    printBooks(books);
    return true;
  }
  TPtrArray models;
  if (TPtrArray* icons = books->getDDIconList())
    for (int i = 0; i < int(icons->GetSize()); ++i)
      if (auto* icon = static_cast<TDDIcon*>(icons->GetAt(i)))
        if (TBookModel* book = icon->getModel()) models.Add(book);
  TErr::trace(TErr::D_OUT | TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "FilePanelView", 344,
              "Launch Export from drop with %1!d! book(s)", int(models.GetSize()));
  TCreateBookWizard().exportBookFromBook(&models);
  return true;
}

// The new-book wizard gets the whole drop, whereas import looks at the first file and ignores the
// rest. A first file of another type brings up a warning and returns false.
bool CFilePanelView::dropFiles(int controlId, HDROP files) {
  if (controlId == kNewBook) {
    if (TCreateBookWizard().createBookFromOsDrop(files)) playBookMade();
    return true;
  }
  if (controlId != kImport) return false;
  // The whole first path: a longer one than the system's old limit is still a file of its own.
  const UINT length = ::DragQueryFile(files, 0, nullptr, 0);
  std::string path(length, '\0');
  // The first call returns the length without the terminator, so one more is passed here. For a
  // path of 300 characters the size given is 301, and the closing zero lands on the string's own
  // terminator.
  if (length) ::DragQueryFile(files, 0, path.data(), length + 1);
  if (length && isBookFile(path)) {
    TCreateBookWizard().importBookFromOsFile(path.c_str());
    return true;
  }
  TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_WAR, kNotABookFile, "FilePanelView", 400);
  return false;
}

// The wizard works on clones, so the dragged originals stay in their chapters whatever comes of
// it.
bool CFilePanelView::bookFromClones(TDragAndDropPageData* pages) {
  TDragAndDropPageData clones;
  for (long i = 0; i < pages->getPageCount(); ++i) {
    TModelPtr<TPageModel> page;
    pages->getPageAt(i, &page);
    TObjectModel* copy = nullptr;
    if (!page || page->clone(&copy) != 0 || !copy) continue;
    TModelPtr<TPageModel> clone;
    clone.Attach(static_cast<TPageModel*>(copy));
    clones.addPage(clone);
  }
  const bool made = TCreateBookWizard().createBookFromPageFile(&clones, 0);
  if (made) playBookMade();
  return made;
}

// An effect other than DROPEFFECT_COPY is treated as a move. A move is a copy followed by removal
// of the originals, and the removal waits until the wizard has made the book, so a cancelled
// wizard leaves the chapters as they were.
bool CFilePanelView::dropPages(int controlId, TDragAndDropPageData* pages, DROPEFFECT effect) {
  if (controlId == kPrint) {
    printPages(pages);
    return true;
  }
  if (controlId != kNewBook) return false;
  if (effect == DROPEFFECT_COPY) {
    if (!pages->isCopiable()) return false;
    bookFromClones(pages);
    return true;
  }
  if (!pages->isMovable()) return false;
  if (bookFromClones(pages)) {
    // Opened after the wizard has returned, so it covers just the removals, which are committed
    // together.
    tldata::UpdateTransaction level;
    for (long i = 0; i < pages->getPageCount(); ++i) {
      TModelPtr<TPageModel> page;
      pages->getPageAt(i, &page);
      if (!page) continue;
      TModelPtr<TChapterModel> chapter;
      chapter.Attach(page->getChapter());
      if (chapter) chapter->removePage(page);
    }
    level.commit();
  }
  return true;
}

// ---- printing ----

namespace {

// One print job: the engine's window for its length, closed in every case.
class PrintJob {
 public:
  // The slot is filled only once Create has succeeded. Starting from a null slot, a failed start
  // therefore leaves engine() null and the printing loops do not run.
  PrintJob(CPrintingEngine*& slot, int items) : m_slot(slot) {
    auto* engine = new CPrintingEngine;
    if (!engine->Create(AfxGetMainWnd(), 1)) {
      if (!engine->m_hWnd) delete engine;
      return;
    }
    m_slot = engine;
    engine->setUpper(items);
  }
  ~PrintJob() {
    // SendMessage waits until the close has been handled, so the slot is cleared afterwards. The
    // window may already be gone, hence the IsWindow test.
    if (m_slot && ::IsWindow(m_slot->m_hWnd)) m_slot->SendMessage(WM_CLOSE);
    m_slot = nullptr;
  }
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  CPrintingEngine* engine() const { return m_slot; }

 private:
  // A reference to the view's member, so engine() sees at once when the slot is cleared during a
  // print call.
  CPrintingEngine*& m_slot;
};

}  // namespace

// Prints from the last page to the first: three pages go out as indexes 2, 1, 0. The first uses
// the dialog mode and later ones print directly; a print that fails or is refused ends the job.
void CFilePanelView::printPages(TDragAndDropPageData* pages) {
  const long count = pages->getPageCount();
  PrintJob job(m_pPrintingEngine, int(count));
  int mode = kPrintWithDialog;
  for (long i = count - 1, k = 1; i >= 0 && job.engine(); --i, ++k) {
    TModelPtr<TPageModel> page;
    pages->getPageAt(i, &page);
    if (!job.engine()->print(page, mode)) break;
    mode = kPrintDirect;
    if (job.engine()) job.engine()->step(int(k) + 1);
  }
}

// Prints two items for each book, a page and then the summary. The dialog mode lasts until a first
// item has printed, so when the first icon has no model the next book still gets the dialog.
void CFilePanelView::printBooks(TBookSelection* books) {
  TPtrArray* icons = books->getDDIconList();
  const int count = icons ? int(icons->GetSize()) : 0;
  PrintJob job(m_pPrintingEngine, count);
  int mode = kPrintWithDialog;
  for (int i = 0; i < count && job.engine(); ++i) {
    auto* icon = static_cast<TDDIcon*>(icons->GetAt(i));
    TBookModel* book = icon ? icon->getModel() : nullptr;
    if (!book) continue;
    TModelPtr<TPageModel> first;
    first.Attach(book->getPageBeforeSummaryAt(1));
    if (!job.engine()->print(first, mode)) break;
    mode = kPrintDirect;
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    if (!job.engine() || !job.engine()->print(summary, kPrintDirect)) break;
    job.engine()->step(i + 2);
  }
}
