// TIndexModel: the index's page references, its title, and its listener that follows removals and annotations below the book's summary.
#include "Data/Models/TIndexModel.h"

#include <cstring>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/PackText.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/FaultScope.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TGenericContainer.h"
#include "Data/TMediaLibrary.h"
#include "Data/TMedium.h"

TLDATA_IMPLEMENT_MODEL_CLASS(TIndexModel, TChapterModel, T_INDEX_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TIndexModel, TIndex, T_INDEX_MODEL_NAME);

namespace {

const char kMediaLibraryRoot[] = "MediaLibrary Root";

bool named(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

// The catalog book is the system shelf's book under its key; a library that has no media
// library yet has no catalog book, and none is made for the question.
bool isCatalogBook(TBookModel* book) {
  TDBManager* library = TGlobalsDB::getLibraryDBManager();
  if (!book || !library) return false;
  tldata::ReadTransaction level;
  auto* root = static_cast<TDBObject*>(library->findRoot(kMediaLibraryRoot));
  TDBObject* wanted = book->getDBObject();
  return tldata::guarded(false, [&] {
    if (!isLiveDBObject(root) || !root->isKindOf("TMediaLibrary")) return false;
    TMediaShelf* shelf = static_cast<TMediaLibrary*>(root)->getSystemShelf();
    return shelf && static_cast<TDBObject*>(shelf->findMediumByKey(tldata::kCatalogBook)) == wanted;
  });
}

}  // namespace

// ---- the summary listener ----

void TIndexSummaryListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid() || !m_index) return;
  const char* name = event->getPropertyName();
  CObject* source = event->getSource() ? event->getSource() : m_index;
  void* oldValue = event->getOldValue();
  void* newValue = event->getNewValue();
  if (named(name, TChapterModel::T_REMOVE_PAGE_PROPERTY) || named(name, TChapterModel::T_REMOVE_PAGE_AT_PROPERTY)) {
    // The entry leaves the book's contents; the entries below a removed chapter stay.
    if (auto* entry = oldValue ? dynamic_cast<TPageModel*>(static_cast<CObject*>(oldValue)) : nullptr)
      m_index->removePage(entry);
  } else if (!named(name, TPageModel::T_ADD_ANNOTATION_PROPERTY) &&
             !named(name, TPageModel::T_REMOVE_ANNOTATION_PROPERTY)) {
    return;
  }
  if (oldValue || newValue) m_index->firePropertyChange(name, oldValue, newValue, source, false);
  if (event->getOldString() || event->getNewString())
    m_index->firePropertyChange(name, event->getOldString(), event->getNewString(), source, false);
}

// ---- life ----

TIndexModel::TIndexModel(TIndex* index) : TChapterModel(index) {}

TIndexModel::~TIndexModel() { dropSummaryListener(); }

TIndex* TIndexModel::getDBIndex() { return static_cast<TIndex*>(getDBPage()); }

int TIndexModel::initialize() {
  TChapterModel::initialize();
  TModelPtr<TBookModel> book;
  book.Attach(getBook());
  if (!book) return 0;
  catchUpWithBook(book);
  if (m_summaryListener) return 0;
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  if (!summary) return 0;
  m_summaryListener = new TIndexSummaryListener(this);
  m_summary = summary;
  m_summary->addPropertyChangeListener(m_summaryListener, nullptr);
  return 0;
}

// Chapters edited while no model of the index lived told it nothing, so it may still list pages
// that left the book, destroyed ones among them. They go without events: nobody heard them
// leave either. An index that its book does not name is left as it is, and so is the
// thesaurus, which lists pages of every book.
void TIndexModel::catchUpWithBook(TBookModel* model) {
  TBook* book = model->getDBBook();
  {
    tldata::ReadTransaction level;
    if (book->getIndex() != getDBIndex() || getDBIndex()->getPageCount() <= 0) return;
  }
  if (isCatalogBook(model)) return;
  {
    tldata::ReadTransaction level;
    if (book->indexListsOwnPages()) return;
  }
  tldata::UpdateTransaction level;
  book->dropForeignIndexEntries();
}

void TIndexModel::dropSummaryListener() {
  if (m_summaryListener) {
    if (m_summary) m_summary->removePropertyChangeListener(m_summaryListener, nullptr);
    m_summaryListener->invalidate();
    m_summaryListener = nullptr;
  }
  m_summary.Release();
}

// ---- pages ----

bool TIndexModel::addIndexPage(TPageModel* page) {
  if (!page) return false;
  bool added = false;
  {
    tldata::UpdateTransaction level;
    added = getDBIndex()->addPage(static_cast<TPage*>(page->getDBObject()));
  }
  TModelPtr<TBookModel> book;
  book.Attach(getBook());
  page->setBook(book, true);
  if (added) firePropertyChange(T_INDEX_ADD_PAGE_PROPERTY, nullptr, static_cast<void*>(page));
  return added;
}

bool TIndexModel::removePage(TPageModel* page) {
  if (!page) return false;
  bool removed = false;
  {
    tldata::UpdateTransaction level;
    removed = getDBIndex()->removePage(static_cast<TPage*>(page->getDBObject()));
  }
  if (removed) firePropertyChange(T_INDEX_REMOVE_PAGE_PROPERTY, static_cast<void*>(page), nullptr);
  return removed;
}

// ---- title, copies, destruction ----

CString TIndexModel::getTitle() {
  if (!m_title.IsEmpty()) return m_title;
  TModelPtr<TBookModel> book;
  book.Attach(getBook());
  m_title = isCatalogBook(book) ? tldata::packText(IDS_THESAURUS_TITLE, "Thesaurus")
                                : tldata::packText(IDS_INDEX_TITLE, "Index");
  return m_title;
}

void TIndexModel::setTitle(CString) {}

int TIndexModel::copyInto(TObjectModel* target) {
  const int result = TChapterModel::copyInto(target);
  if (auto* page = dynamic_cast<TPageModel*>(target)) page->setBook(nullptr, true);
  return result;
}

// The pages referred to belong to their own chapters: only the index itself goes.
int TIndexModel::destroy() { return TDividerModel::destroy(); }
