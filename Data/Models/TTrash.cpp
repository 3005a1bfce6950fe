// The trash: finding the trash chapter, putting pages, books and annotations in, and emptying it under a progress pane.
#include "Data/Models/TTrash.h"

#include <vector>

#include "Control/TLControl.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TDBNameIterator.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TDBObject.h"
#include "Os/UserInterface/CProgressPane.h"
#include "Os/Utils/TSound.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Resources/ResourceIds.h"

namespace {

// Moves things the user deletes into one chapter of a system book, and destroys that chapter's
// contents on request. Constructing a trash looks the chapter up and asks for a controller on it,
// and the operations work with that pair. Putting something in picks a path by the kind of model:
// a page is moved by the controller, a book is rebuilt as a chapter, an annotation is just taken
// off its page. Emptying walks the chapter depth first, sharing the controller, the pane and the
// counters through members.
constexpr int kCatalogBook = 1;
constexpr short kTrashAnimation = 5;

// The entries a chapter holds now, each with a reference.
std::vector<TModelPtr<TPageModel>> entriesOf(TPageModel* chapter) {
  // Callers move or destroy entries while going through the list, so it is gathered completely
  // first and not read from the chapter as it changes.
  std::vector<TModelPtr<TPageModel>> entries;
  TModelIterator* pages = chapter->getPages();
  if (!pages) return entries;
  while (pages->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(pages->nextElement());
    if (entry && entry->isKindOf(T_PAGE_MODEL_NAME)) entries.emplace_back(static_cast<TPageModel*>(static_cast<TObjectModel*>(entry)));
  }
  delete pages;
  return entries;
}

CString loadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

TTrash::TTrash() {
  TModelPtr<TObjectModel> library;
  library.Attach(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, false));
  if (library && library->isKindOf(T_MEDIA_LIBRARY_MODEL_NAME)) {
    TModelPtr<TMediumModel> catalog;
    catalog.Attach(static_cast<TMediaLibraryModel*>(static_cast<TObjectModel*>(library))->getSystemBook(kCatalogBook));
    if (catalog && catalog->isKindOf(T_BOOK_MODEL_NAME)) {
      auto* book = static_cast<TBookModel*>(static_cast<TMediumModel*>(catalog));
      TModelPtr<TPageModel> trash;
      trash.Attach(book->findPageByIdentifier(kTrashIdentifier));
      if (!trash) {
        // Older libraries: the first chapter after the catalog's summary, named on first use.
        trash.Attach(book->getPageAt(2));
        if (trash && trash->isKindOf(T_CHAPTER_MODEL_NAME)) trash->setIdentifier(kTrashIdentifier);
      }
      if (trash && trash->isKindOf(T_CHAPTER_MODEL_NAME)) {
        m_trashChapter = static_cast<TChapterModel*>(static_cast<TPageModel*>(trash));
        // The local pointer gives its reference back at the end of the block, so the member takes
        // one of its own, which the destructor returns.
        m_trashChapter->addRef();
      }
    }
  }
  tlcontrol::createChapterControler(m_trashChapter, &m_controler);
}

TTrash::~TTrash() {
  if (m_controler) m_controler->Release();
  if (m_trashChapter) m_trashChapter->release();
}

// Building a trash to compare with can write: in a library whose chapter has no identifier yet,
// the constructor sets it. The comparison is by pointer, so it relies on a chapter having the same
// live model however it is reached.
bool TTrash::isChapterTrash(TChapterModel* chapter) {
  TTrash trash;
  return chapter && trash.m_trashChapter == chapter;
}

bool TTrash::isPageInTrash(TPageModel* page) {
  if (!page) return false;
  TTrash trash;
  if (!trash.m_trashChapter) return false;
  TModelPtr<TChapterModel> above;
  above.Attach(page->getChapter());
  // Climbs from chapter to chapter until the trash or the top is met. For a page in B, in A, in
  // the trash, the chapters compared are B, A and the trash, and the answer is true.
  while (above) {
    if (static_cast<TChapterModel*>(above) == trash.m_trashChapter) return true;
    TModelPtr<TChapterModel> next;
    next.Attach(above->getChapter());
    above = next;
  }
  return false;
}

HRESULT TTrash::putInTrash(TObjectModel* model) {
  if (!model) return E_INVALIDARG;
  if (model->isKindOf(T_PAGE_MODEL_NAME)) {
    auto* page = static_cast<TPageModel*>(model);
    HRESULT hr = movePageToTrash(page);
    // A failed move returns before the event and the sound, so listeners are not told of something
    // that did not happen.
    if (FAILED(hr)) return hr;
    page->firePropertyChange(TPageModel::T_PUT_IN_TRASH_PROPERTY, static_cast<void*>(nullptr), static_cast<void*>(nullptr));
    TSoundManager::PlayFromResource(kPageSound);
    return hr;
  }
  if (model->isKindOf(T_BOOK_MODEL_NAME)) {
    auto* book = static_cast<TBookModel*>(model);
    HRESULT hr = moveBookToTrash(book);
    if (FAILED(hr)) return hr;
    book->firePropertyChange(TMediumModel::T_PUT_IN_TRASH_PROPERTY, static_cast<void*>(nullptr), static_cast<void*>(nullptr));
    TSoundManager::PlayFromResource(kBookSound);
    return hr;
  }
  if (model->isKindOf(T_ANNOTATION_MODEL_NAME)) {
    auto* annotation = static_cast<TAnnotationModel*>(model);
    TModelPtr<TPageModel> page;
    page.Attach(annotation->getPage());
    if (page) page->removeAnnotation(annotation);
    annotation->firePropertyChange(TAnnotationModel::T_PUT_IN_TRASH_PROPERTY, static_cast<void*>(nullptr),
                                   static_cast<void*>(nullptr));
    return S_OK;
  }
  return E_FAIL;
}

HRESULT TTrash::movePageToTrash(TPageModel* page) {
  if (isPageInTrash(page)) return E_FAIL;
  // Without a trash chapter nothing could be moved: saying so lets the caller decide.
  if (!m_trashChapter || !m_controler) return E_FAIL;
  m_controler->SetChapter(tlcontrol::modelHandle(m_trashChapter));
  m_controler->Move(tlcontrol::modelVariant(page), IChapterControler::APPEND);
  return S_OK;
}

HRESULT TTrash::moveBookToTrash(TBookModel* book) {
  if (!m_trashChapter) return E_FAIL;
  // A book that is open in the context is closed there before its pages are taken away.
  if (TContextModel::gContext) {
    TModelPtr<TBookModel> current;
    TContextModel::gContext->getBook(&current);
    if (static_cast<TBookModel*>(current) == book) TContextModel::gContext->setBook(nullptr, false);
  }
  TModelPtr<TChapterModel> chapter;
  if (!TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, false)) return E_FAIL;
  chapter->setTitle(book->getName());

  // The entries leave the summary as they move, and the property objects leave the book:
  // what the trash destroys later must not stay listed by the book that keeps existing.
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  if (summary) {
    for (TModelPtr<TPageModel>& entry : entriesOf(summary)) {
      // Removed from the summary before being added to the chapter; the list's reference keeps the
      // entry alive in between.
      summary->removePage(entry);
      chapter->addPage(entry, true);
    }
  }
  for (const CString& name : tldata::takeNames(book->getPropertyNames())) {
    TModelPtr<TPropertyObjectModel> property;
    property.Attach(book->getProperty(name));
    if (!property) continue;
    chapter->putProperty(name, property);
    tldata::UpdateTransaction level;
    book->dbObject()->removeProperty(name);
  }
  // Records on the chapter that it was a book, and with which style. A mark that cannot be created
  // is skipped and the move goes on.
  TModelPtr<TPropertyObjectModel> mark;
  if (TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &mark, false)) {
    mark->putInt(kBookStyleField, book->getBookStyle());
    chapter->putProperty(kBookMarkProperty, mark);
  }
  // Joined to the trash only now, with its pages, properties and mark already in place.
  m_trashChapter->addPage(chapter, true);

  TModelPtr<TMediaContainerModel> shelf;
  shelf.Attach(book->getParent());
  if (!shelf) return E_FAIL;
  shelf->removeMedium(book, true);
  return S_OK;
}

bool TTrash::canceled() { return m_pane && m_pane->IsProcessCanceled(); }

int TTrash::empty() {
  if (!m_trashChapter || !m_controler || m_trashChapter->getPageCount() <= 0) return 1;
  CWnd* main = AfxGetMainWnd();
  if (main) main->EnableWindow(FALSE);

  m_pane = new CProgressPane;
  m_pane->Create("CProgressPane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), main, 1);
  m_pane->SetTitle(loadText(IDS_TRASH_EMPTY_TITLE));
  m_pane->SetCancel(loadText(IDS_PROGRESS_CANCEL));
  m_stepFormat = loadText(IDS_PROGRESS_STEP);
  m_pane->ChangeAnimation(kTrashAnimation);

  TModelPtr<TBookModel> catalog;
  catalog.Attach(m_trashChapter->getBook());
  m_total = catalog ? catalog->getPageCount() - 2 : 0;
  m_done = 0;
  m_pane->SetUpper(static_cast<short>(m_total));
  {
    tldata::UpdateTransaction level;
    emptyChapter(m_trashChapter);
    // Reached after a cancel too, so what was destroyed until then is committed, and the result is
    // 0 all the same.
    level.commit();
  }
  m_pane->DestroyWindow();
  delete m_pane;
  m_pane = nullptr;
  if (main) main->EnableWindow(TRUE);
  return 0;
}

// Takes the entries first and the chapter after them, so a chapter is destroyed only once its
// contents have been dealt with. A cancel unwinds through the levels, since each loop and the step
// after it ask again, and the chapters above that point remain.
int TTrash::emptyChapter(TChapterModel* chapter) {
  std::vector<TModelPtr<TPageModel>> entries = entriesOf(chapter);
  // An empty chapter below the trash goes too, or emptying would never empty it.
  if (entries.empty() && chapter == m_trashChapter) return 1;
  m_controler->SetChapter(tlcontrol::modelHandle(chapter));
  for (TModelPtr<TPageModel>& entry : entries) {
    if (canceled()) return 0;
    if (entry->isKindOf(T_CHAPTER_MODEL_NAME))
      emptyChapter(static_cast<TChapterModel*>(static_cast<TPageModel*>(entry)));
    else
      emptyPage(entry);
  }
  if (canceled() || chapter->getIdentifier() == kTrashIdentifier) return 0;
  TModelPtr<TChapterModel> parent;
  parent.Attach(chapter->getParent());
  // The chapter is itself an entry of its parent, so the controller must point there for the
  // removal. It stays there afterwards, which is where the caller's loop needs it for the next
  // entry.
  m_controler->SetChapter(tlcontrol::modelHandle(static_cast<TChapterModel*>(parent)));
  emptyPage(chapter);
  return 0;
}

int TTrash::emptyPage(TPageModel* page) {
  m_pane->SetComment(page->getTitle());
  CString step;
  step.FormatMessage(m_stepFormat, m_done, m_total);
  m_pane->SetStep(step);
  // Shows the entries finished so far, not the one in work: with three of them the first shows 0
  // and the last 2.
  m_pane->SetPosition(static_cast<short>(m_done));
  ++m_done;
  // The page is in the trash already, so the controller takes it out and destroys it.
  m_controler->Remove(tlcontrol::modelVariant(page));
  // A page the controller refused still stands in its chapter, which must not keep the entry
  // of a destroyed page.
  TModelPtr<TChapterModel> holder;
  holder.Attach(page->getChapter());
  if (holder) holder->removePage(page);
  // Comes last, because the title and the holder are asked of the page above; the caller's list
  // keeps the model itself referenced.
  page->destroy();
  return 1;
}
