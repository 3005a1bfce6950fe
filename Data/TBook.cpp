// TBook: what a new book is made with, its flat page list and its pages before the summary; TBookAlias.
#include "Data/TBook.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Collections/TLockedArray.h"
#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"
#include "Data/PageTree.h"
#include "Data/TChapter.h"
#include "Data/TPropertyObject.h"
#include "Os/Utils/TAppInfo.h"
#include "Platform/Com/Guid.h"

using tldata::guarded;

namespace {

// Best effort on the way out of a failed construction: a second failure is dropped.
template <class T>
void discardQuietly(T*& field) {
  try {
    tldata::destroyOwned(field);
  } catch (TException* e) {
    delete e;
  }
  field = nullptr;
}

void collectPageTree(TPage* page, TLockedPtrArray& into) {
  auto add = [&](TPage* entry) {
    into.add(entry);
    return true;
  };
  tldata::walkPageTree(page, add);
}

// Whether list, from index next on, holds page's subtree depth first; next moves past what
// matched and, on a difference, stays at it. A null entry is skipped, as addPage skips it. The
// caller's fault-handler scope covers the list, so it is read directly.
bool listsTree(TDBPtrArray* list, TPage* page, int& next) {
  auto matches = [&](TPage* entry) {
    if (next >= list->GetSize() || list->GetAt(next) != entry) return false;
    ++next;
    return true;
  };
  return tldata::walkPageTree(page, matches);
}

// The chapters whose entries changed without a model of their book hearing it (each with the
// changes not heard yet), and the books whose whole list was compared in this process. Both
// hold persistent addresses, compared and never read.
struct FlatListChecks {
  std::mutex lock;
  std::unordered_map<const void*, int> changed;
  std::unordered_set<const void*> checked;
};

FlatListChecks& flatListChecks() {
  static auto* checks = new FlatListChecks;
  return *checks;
}

// The entry the flat list holds right after page's subtree: the next entry of its chapter,
// else of the chapter above, up to the summary; null at the end of the tree. False when the
// chapters do not say where page is listed.
bool entryAfterTree(TPage* page, TPage* summary, TPage*& after) {
  for (TPage* p = page; p != summary;) {
    TChapter* parent = p->getChapter();
    if (!parent) return false;
    const int position = parent->getPagePosition(p);
    if (position < 1) return false;
    const int count = parent->getPageCount();
    for (int i = position + 1; i <= count; ++i)
      if (TPage* next = parent->getPageAtIndex(i)) {
        after = next;
        return true;
      }
    p = parent;
  }
  after = nullptr;
  return true;
}

// The entries of the index that are neither of the summary's tree nor before the summary; the
// walk ends as soon as every entry was found. The caller's fault-handler scope covers the list,
// so it is read directly.
TIndex::TPageSet foreignEntries(TIndex* index, TSummary* summary, TDBPtrArray* beforeSummary) {
  TIndex::TPageSet entries = index->entrySet();
  const int before = beforeSummary ? beforeSummary->GetSize() : 0;
  for (int i = 0; i < before; ++i) entries.erase(static_cast<const TPage*>(beforeSummary->GetAt(i)));
  auto found = [&](TPage* page) {
    entries.erase(page);
    return !entries.empty();
  };
  if (!entries.empty()) tldata::walkPageTree(summary, found);
  return entries;
}

TPage* entryAt(TDBPtrArray* list, int position) {
  return list && position >= 1 ? static_cast<TPage*>(list->getAt(position - 1)) : nullptr;
}

}  // namespace

TLDATA_IMPLEMENT_DBCLASS(TBook, TMedium)

TBook::TBook() {
  TPage* author = nullptr;
  try {
    guarded([&] {
      m_pages = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBPtrArray);
      m_summary = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TSummary);
      m_summary->setBook(this);
      addPage(m_summary);
      m_index = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TIndex);
      m_index->setBook(this);
      m_pagesBeforeSummary = nullptr;
      author = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TPage);
      author->setBook(this);
      if (TPropertyObject* defaults = author->createDefaultProperty()) {
        defaults->putString("Pagelet-Type", "property");
        defaults->putLong("Behaviour", tldata::kSpecialPageBehaviour);
        defaults->putString("Identifier", "author");
      }
      addPageBeforeSummary(author);
      writeIdentity();
    });
  } catch (TException*) {
    // The sub-objects made so far would stay in the database without a book naming them.
    discardQuietly(m_pagesBeforeSummary);
    discardQuietly(author);
    discardQuietly(m_index);
    discardQuietly(m_summary);
    discardQuietly(m_pages);
    throw;
  }
}

void TBook::writeIdentity() {
  GUID id{};
  CoCreateGuid(&id);
  if (TPropertyObject* defaults = createDefaultProperty())
    defaults->putString("BookID", tomelo::com::guidToString(id).c_str());

  auto* author = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TPropertyObject);
  TAppInfo info;
  author->putString("AuthorUser", info.GetAuthorUser());
  author->putString("AuthorSKU", info.GetAuthorSKU());
  author->putString("AuthorPartner", info.GetAuthorPartner());
  putProperty(kAuthorProperties, author);
}

TBook::~TBook() noexcept(false) {
  guarded([&] {
    tldata::destroyOwned(m_pages);
    tldata::destroyOwned(m_pagesBeforeSummary);
  });
}

TSummary* TBook::getSummary() {
  return guarded<TSummary*>(nullptr, [&] { return m_summary; });
}

void TBook::setSummary(TSummary* summary) {
  guarded([&] { m_summary = summary; });
}

TIndex* TBook::getIndex() {
  return guarded<TIndex*>(nullptr, [&] { return m_index; });
}

void TBook::setIndex(TIndex* index) {
  guarded([&] { m_index = index; });
}

int TBook::getBookStyle() {
  return guarded(0, [&] { return m_bookStyle; });
}

void TBook::setBookStyle(int style) {
  guarded([&] { m_bookStyle = style; });
}

TPage* TBook::getPrimaryPage() {
  return guarded<TPage*>(nullptr, [&] { return m_primaryPage; });
}

void TBook::setPrimaryPage(TPage* page) {
  guarded([&] { m_primaryPage = page; });
}

TPage* TBook::getSecondaryPage() {
  return guarded<TPage*>(nullptr, [&] { return m_secondaryPage; });
}

void TBook::setSecondaryPage(TPage* page) {
  guarded([&] { m_secondaryPage = page; });
}

TPage* TBook::getSelectedPage() {
  return guarded<TPage*>(nullptr, [&] { return m_selectedPage; });
}

void TBook::setSelectedPage(TPage* page) {
  guarded([&] { m_selectedPage = page; });
}

int TBook::getPageCount() {
  return guarded(-1, [&] { return m_pages ? m_pages->getSize() : -1; });
}

void TBook::addPage(TPage* page) {
  guarded([&] {
    if (!m_pages) return;
    auto add = [&](TPage* entry) {
      m_pages->add(entry);
      return true;
    };
    tldata::walkPageTree(page, add);
  });
}

// Past the end the list would grow with empty slots, so such positions are refused.
void TBook::insertPage(TPage* page, int position) {
  guarded([&] {
    if (!page || !m_pages || position < 1 || position > m_pages->getSize() + 1) return;
    TLockedPtrArray tree;
    collectPageTree(page, tree);
    for (int i = 0; i < tree.GetSize(); ++i) m_pages->insertAt(tree.getAt(i), position - 1 + i);
  });
}

bool TBook::removePage(TPage* page) {
  return guarded(false, [&] { return page && m_pages && m_pages->remove(page); });
}

TPage* TBook::getPageAt(int position) {
  return guarded<TPage*>(nullptr, [&] { return entryAt(m_pages, position); });
}

int TBook::getPagePosition(TPage* page) {
  return guarded(0, [&] { return page && m_pages ? m_pages->find(page, 0) + 1 : 0; });
}

bool TBook::pagesFollowSummary() {
  return guarded(true, [&] {
    if (!m_summary || !m_pages) return true;
    int next = 0;
    return listsTree(m_pages, m_summary, next) && next == m_pages->getSize();
  });
}

// The entries before the first difference are left as they are, so that their part of the
// database is not written, and the list is sized once.
void TBook::refillPagesFromSummary() {
  guarded([&] {
    if (!m_summary || !m_pages) return;
    int same = 0;
    listsTree(m_pages, m_summary, same);
    TLockedPtrArray tree;
    collectPageTree(m_summary, tree);
    const int size = tree.GetSize();
    m_pages->SetSize(size);
    for (int i = same; i < size; ++i) m_pages->SetAt(i, tree.getAt(i));
    // The list is the tree again: every change of its chapters is in it.
    FlatListChecks& checks = flatListChecks();
    std::lock_guard<std::mutex> hold(checks.lock);
    checks.checked.insert(this);
    for (auto it = checks.changed.begin(); it != checks.changed.end();)
      it = m_pages->find(const_cast<void*>(it->first), 0) != -1 ? checks.changed.erase(it) : std::next(it);
  });
}

bool TBook::pagesFollowSummaryWhereChanged() {
  return guarded(true, [&] {
    if (!m_summary || !m_pages) return true;
    FlatListChecks& checks = flatListChecks();
    std::unique_lock<std::mutex> hold(checks.lock);
    if (!checks.checked.count(this)) {
      hold.unlock();
      if (!pagesFollowSummary()) return false;
      hold.lock();
      checks.checked.insert(this);
    }
    // A chapter not in this list is another book's, or new here: then the chapter that took
    // it changed too, and its check finds the list short.
    std::vector<const void*> seen;
    for (const auto& [chapter, unheard] : checks.changed) {
      const int at = m_pages->find(const_cast<void*>(chapter), 0);
      if (at == -1) continue;
      auto* page = static_cast<TPage*>(const_cast<void*>(chapter));
      int next = at;
      TPage* after = nullptr;
      if (!listsTree(m_pages, page, next) || !entryAfterTree(page, m_summary, after)) return false;
      if (after ? next >= m_pages->GetSize() || m_pages->GetAt(next) != after : next != m_pages->GetSize()) return false;
      seen.push_back(chapter);
    }
    for (const void* chapter : seen) checks.changed.erase(chapter);
    return true;
  });
}

void TBook::noteEntriesChanged(const TPage* chapter) {
  FlatListChecks& checks = flatListChecks();
  std::lock_guard<std::mutex> hold(checks.lock);
  ++checks.changed[chapter];
}

void TBook::noteEntriesHeard(const TPage* chapter) {
  FlatListChecks& checks = flatListChecks();
  std::lock_guard<std::mutex> hold(checks.lock);
  auto it = checks.changed.find(chapter);
  if (it != checks.changed.end() && --it->second <= 0) checks.changed.erase(it);
}

void TBook::forgetFlatListChecks() {
  FlatListChecks& checks = flatListChecks();
  std::lock_guard<std::mutex> hold(checks.lock);
  checks.changed.clear();
  checks.checked.clear();
}

bool TBook::indexListsOwnPages() {
  return guarded(true, [&] { return !m_index || foreignEntries(m_index, m_summary, m_pagesBeforeSummary).empty(); });
}

void TBook::dropForeignIndexEntries() {
  guarded([&] {
    if (m_index) m_index->dropEntries(foreignEntries(m_index, m_summary, m_pagesBeforeSummary));
  });
}

int TBook::getPagesBeforeSummaryCount() {
  return guarded(0, [&] { return m_pagesBeforeSummary ? m_pagesBeforeSummary->getSize() : 0; });
}

void TBook::addPageBeforeSummary(TPage* page) {
  guarded([&] {
    if (page) tldata::listOf(this, m_pagesBeforeSummary)->add(page);
  });
}

void TBook::removePageBeforeSummary(TPage* page) {
  guarded([&] {
    if (page && m_pagesBeforeSummary) m_pagesBeforeSummary->remove(page);
  });
}

TPage* TBook::getPageBeforeSummaryAt(int position) {
  return guarded<TPage*>(nullptr, [&] { return entryAt(m_pagesBeforeSummary, position); });
}

bool TBook::isPageBeforeSummary(TPage* page) {
  return guarded(false, [&] { return page && m_pagesBeforeSummary && m_pagesBeforeSummary->contains(page); });
}

TLDATA_IMPLEMENT_DBCLASS(TBookAlias, TMedium)

TBookAlias::TBookAlias() {}
TBookAlias::~TBookAlias() noexcept(false) {}

TBook* TBookAlias::getAliasedBook() {
  return guarded<TBook*>(nullptr, [&] { return m_aliasedBook; });
}

void TBookAlias::setAliasedBook(TBook* book) {
  guarded([&] { m_aliasedBook = book; });
}
