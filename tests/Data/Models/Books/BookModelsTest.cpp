// The book models: the flat page list kept from the summary, remembered pages, protection, identity, copies and aliases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Collections/TLockedArray.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TDBTransaction.h"
#include "Data/TPage.h"
#include "Os/Utils/TValueObject.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

using tldata::test::objectEvent;
using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;

// Checks how a book model keeps its flat, depth-first page list in step with the summary and the
// chapters below it, and how it remembers, protects, copies and destroys what belongs to it. The
// fixture holds one new book; helpers build pages and chapters, and at and flatList read the
// result back by positions that start at 1. Events are caught by a scoped recorder. A derived
// fixture lets the book's model go while its chapters change, so that the next model has to repair
// the stored list.
constexpr auto kInsert = TBookModel::T_INSERT_PAGE_PROPERTY;
constexpr auto kRemove = TBookModel::T_REMOVE_PAGE_PROPERTY;

// A recorder registered on one model for a few event names, removed again at its end.
class Listening {
 public:
  // The loop runs over m_names because the parameter has been moved from by then. The recorder is
  // registered once for each name, so other events of the model do not reach it.
  Listening(TObjectModel* model, std::vector<const char*> names) : m_model(model), m_names(std::move(names)) {
    for (const char* name : m_names) m_model->addPropertyChangeListener(m_recorder.get(), name);
  }
  // Takes off the same names that were added. The body runs before the members are destroyed, so
  // the recorder still exists here.
  ~Listening() {
    for (const char* name : m_names) m_model->removePropertyChangeListener(m_recorder.get(), name);
  }
  // Lets a test reach events, names() and onEvent of the recorder straight through the Listening
  // object.
  tldata::test::EventRecorder* operator->() const { return m_recorder.get(); }

 private:
  TObjectModel* m_model;
  std::vector<const char*> m_names;
  RecorderHandle m_recorder;
};

// Each test starts with a new book whose flat list holds just its summary and which has one page
// before the summary, the author page.
class BookModelsTest : public tldata::test::ModelSession {
 protected:
  BookModelsTest() { book = make<TBookModel>(T_BOOK_MODEL_NAME); }

  // Static, so that lambdas without a capture can call it as well. True as the last argument makes
  // a new persistent object each time.
  template <class Model>
  static TModelPtr<Model> make(const char* modelName) {
    TModelPtr<Model> made;
    EXPECT_TRUE(TMetaManager::createModelInstance(modelName, &made, true)) << modelName;
    return made;
  }
  static TModelPtr<TPageModel> page(const char* title) {
    auto made = make<TPageModel>(T_PAGE_MODEL_NAME);
    made->setTitle(title);
    return made;
  }
  // The pages go in while the chapter stands alone, so no book hears them; they reach a flat list
  // when the chapter itself is added to a summary or to a listed chapter.
  static TModelPtr<TChapterModel> chapter(const char* title, std::vector<const char*> pages = {}) {
    auto made = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
    made->setTitle(title);
    for (const char* title : pages) made->addPage(page(title));
    return made;
  }
  static TModelPtr<TSummaryModel> summaryOf(TBookModel* of) {
    TModelPtr<TSummaryModel> summary;
    // The getter's result comes with a reference, which Attach takes over; at does the same for an
    // entry.
    summary.Attach(of->getSummary());
    return summary;
  }
  // Positions start at 1, with the summary first. A position outside the list gives an empty
  // pointer.
  static TModelPtr<TPageModel> at(TBookModel* of, int position) {
    TModelPtr<TPageModel> entry;
    entry.Attach(of->getPageAt(position));
    return entry;
  }
  // The flat list by titles, the summary as "S".
  static std::vector<std::string> flatList(TBookModel* of) {
    std::vector<std::string> titles;
    for (int position = 1; position <= of->getPageCount(); ++position) {
      auto entry = at(of, position);
      // A missing entry becomes "?", so a hole in the list shows up as a difference in the
      // comparison instead of a null access. The summary is itself a kind of page and is told
      // apart by its model name.
      titles.push_back(!entry ? "?" : entry->isKindOf(T_SUMMARY_MODEL_NAME) ? "S" : (LPCSTR)entry->getTitle());
    }
    return titles;
  }
  // The persistent book's primary page, read in the caller's transaction.
  TPage* storedPrimary(TBookModel* of) {
    // Beginning this transaction has an effect of its own: a page the book only remembers is
    // written when a new engine transaction starts. Called inside an outer level, it begins none.
    library_->beginTransaction(TDBManager::READ_MODE);
    TPage* stored = static_cast<TBook*>(of->getDBObject())->getPrimaryPage();
    library_->commitTransaction();
    return stored;
  }

  // Some tests release it and attach a new model of the same stored book, to see what was really
  // written.
  TModelPtr<TBookModel> book;
};

TEST_F(BookModelsTest, AChapterAppendedToTheSummaryBringsItsPagesIntoTheFlatList) {
  auto summary = summaryOf(book);
  ASSERT_TRUE(summary);
  EXPECT_EQ(flatList(book), std::vector<std::string>{"S"});
  auto travel = chapter("Travel", {"Rome", "Oslo"});
  Listening onSummary(summary, {TChapterModel::T_ADD_PAGE_PROPERTY});
  Listening onBook(book, {TBookModel::T_ADD_PAGE_PROPERTY, kInsert});
  // One call brings in three entries, the chapter and its two pages, but the book announces a
  // single insertion that names the chapter.
  summary->addPage(travel);
  EXPECT_EQ(flatList(book), (std::vector<std::string>{"S", "Travel", "Rome", "Oslo"}));
  EXPECT_EQ(onSummary->names(), std::vector<std::string>{TChapterModel::T_ADD_PAGE_PROPERTY});
  EXPECT_EQ(onBook->events, std::vector<RecordedEvent>{objectEvent(kInsert, book, nullptr, travel)});
  TModelPtr<TBookModel> owner;
  // Position 4 is Oslo: S, Travel, Rome, Oslo. It was added to its chapter before the chapter had
  // a book, so its owner must have been set on joining.
  owner.Attach(at(book, 4)->getBook());
  EXPECT_EQ(owner, book) << "the pages joined the book with their chapter";
}

// A new entry's place in the flat list follows from the tree: after its parent and after
// everything below its earlier siblings.
TEST_F(BookModelsTest, EntriesEnterAtTheirDepthFirstPlace) {
  auto summary = summaryOf(book);
  summary->addPage(chapter("A", {"a1", "a2", "a3"}));
  auto b = chapter("B");
  summary->addPage(b);
  auto first = page("b1");
  b->addPage(first);
  // The summary is 1, A is 2, a1 to a3 are 3 to 5, B is 6, so the first page of B comes to 7.
  EXPECT_EQ(book->getPagePosition(first), 7) << "after the summary, A, its three pages and B";
  auto a = at(book, 2);
  auto before = page("a0");
  // Place 1 counts within the chapter: a0 lands right behind A in the flat list and pushes a1 to
  // a3 back by one.
  static_cast<TChapterModel*>(static_cast<TPageModel*>(a))->insertPage(before, 1);
  b->addPage(chapter("B2", {"x"}));
  // First in the summary means second in the flat list, since the summary itself keeps position 1.
  summary->insertPage(page("lead"), 1);
  EXPECT_EQ(flatList(book),
            (std::vector<std::string>{"S", "lead", "A", "a0", "a1", "a2", "a3", "B", "b1", "B2", "x"}));
}

TEST_F(BookModelsTest, PositionsOutsideTheListsGiveNothing) {
  summaryOf(book)->addPage(page("only"));
  // The summary and the page "only" make 2; the list before the summary holds the author page and
  // makes 1.
  const int count = book->getPageCount();
  const int before = book->getPagesBeforeSummaryCount();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(before, 1);
  for (int position : {-1, 0, count + 1, 1000}) {
    EXPECT_FALSE(at(book, position)) << position;
    TModelPtr<TPageModel> entry;
    // The two lists differ in length, so the first position past the end is 3 for the flat list
    // and 2 for this one; the other values lie outside both.
    entry.Attach(book->getPageBeforeSummaryAt(position == count + 1 ? before + 1 : position));
    EXPECT_FALSE(entry) << position;
  }
  // Position 0 stands for "not listed", which is why real positions start at 1.
  EXPECT_EQ(book->getPagePosition(nullptr), 0);
  EXPECT_EQ(book->getPagePosition(page("stranger")), 0);
  EXPECT_FALSE(book->isPageBeforeSummary(nullptr));
  EXPECT_FALSE(book->removePage(nullptr));
}

TEST_F(BookModelsTest, PagesBeforeTheSummaryMayRepeatAndLeaveAfterTheirAnnouncement) {
  auto cover = page("Cover");
  constexpr auto kAdd = TBookModel::T_ADD_PAGE_BEFORE_SUMMARY_PROPERTY;
  constexpr auto kTakeOut = TBookModel::T_REMOVE_PAGE_BEFORE_SUMMARY_PROPERTY;
  Listening onBook(book, {kAdd, kTakeOut});
  // The list's length at the moment of each event shows whether the event comes before or after
  // the change.
  std::vector<int> countsHeard;
  onBook->onEvent = [&](TPropertyChangeEvent*) { countsHeard.push_back(book->getPagesBeforeSummaryCount()); };
  book->addPageBeforeSummary(cover);
  book->addPageBeforeSummary(cover);
  book->removePageBeforeSummary(cover);
  EXPECT_EQ(onBook->events, (std::vector<RecordedEvent>{objectEvent(kAdd, book, nullptr, cover),
                                                        objectEvent(kAdd, book, nullptr, cover),
                                                        objectEvent(kTakeOut, book, cover, nullptr)}));
  // Starting from the author page alone, the additions are heard at 2 and 3, after the change, and
  // the removal at 3, before it. The final count is 2.
  EXPECT_EQ(countsHeard, (std::vector<int>{2, 3, 3})) << "the removal is announced while the page still stands there";
  EXPECT_EQ(book->getPagesBeforeSummaryCount(), 2);
  // Removing takes out one occurrence; the page was listed twice, so it still stands before the
  // summary.
  EXPECT_TRUE(book->isPageBeforeSummary(cover));
  TModelPtr<TBookModel> owner;
  owner.Attach(cover->getBook());
  EXPECT_EQ(owner, book);
  EXPECT_EQ(book->getPageCount(), 1) << "the flat list is another list";
}

// Removal runs through the chapter's tree, and listeners are told of each entry, unlike insertion,
// which names the chapter alone.
TEST_F(BookModelsTest, RemovingAChapterTakesItsEntriesFromTheLastFirst) {
  auto summary = summaryOf(book);
  auto a = chapter("A", {"a1", "a2"});
  auto sub = chapter("A3", {"z"});
  a->addPage(sub);
  summary->addPage(a);
  summary->addPage(page("after"));
  // Held, so that each entry's model stays the one the events name (a released one's address may be reused).
  std::vector<TModelPtr<TPageModel>> entries;
  for (int position = 1; position <= book->getPageCount(); ++position) entries.push_back(at(book, position));
  ASSERT_EQ(entries.size(), 7u);  // S A a1 a2 A3 z after

  Listening onBook(book, {kRemove});
  ASSERT_TRUE(summary->removePage(a));
  // The indexes start at 0, one below the positions. A goes first, then its contents from the
  // back: A3 followed by its own page z, then a2, then a1.
  const std::vector<RecordedEvent> expected = {
      objectEvent(kRemove, book, entries[1], nullptr), objectEvent(kRemove, book, entries[4], nullptr),
      objectEvent(kRemove, book, entries[5], nullptr), objectEvent(kRemove, book, entries[3], nullptr),
      objectEvent(kRemove, book, entries[2], nullptr)};
  EXPECT_EQ(onBook->events, expected);
  EXPECT_EQ(flatList(book), (std::vector<std::string>{"S", "after"}));
  // A second removal of the same chapter finds nothing and reports it by returning false.
  EXPECT_FALSE(book->removePage(a)) << "no longer listed";
}

// A book of chapters A (a1, a2) and B (b1), edited through the chapters' models while no model
// of the book lives.
class BookEditedWithoutItsModel : public BookModelsTest {
 protected:
  // The list starts with six entries: S, A, a1, a2, B, b1, so position 4 is a2. The stored book is
  // kept as a plain pointer, which holds no model alive.
  BookEditedWithoutItsModel() {
    auto summary = summaryOf(book);
    a = chapter("A", {"a1", "a2"});
    b = chapter("B", {"b1"});
    summary->addPage(a);
    summary->addPage(b);
    a2 = at(book, 4);
    stored = static_cast<TBook*>(book->getDBObject());
  }
  // The fixture's book model goes; nothing else holds it, so no model of the book lives.
  void letTheBookGo() {
    // A second holder would keep the model alive and listening, and the edits that follow would be
    // tested under the wrong conditions.
    ASSERT_EQ(countOf(book), 1);
    book.Release();
  }
  // Gives the living model of the stored book if there is one, otherwise makes a new one, which
  // brings the stored list into step with the chapters.
  TModelPtr<TBookModel> reopen() {
    TModelPtr<TBookModel> again;
    again.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(stored)));
    return again;
  }
  // The stored list's length, read without a model of the book.
  int storedCount() {
    // The transaction object closes its level when it leaves the scope, after the count has been
    // read.
    TDBTransaction level(library_, TDBManager::READ_MODE);
    return stored->getPageCount();
  }
  // Each entry of the flat list as "title number", in order, with its position checked.
  static std::vector<std::string> numbered(TBookModel* of) {
    std::vector<std::string> entries;
    for (int position = 1; position <= of->getPageCount(); ++position) {
      auto entry = at(of, position);
      if (!entry) return {"nothing at " + std::to_string(position)};
      // The lookup by entry must lead back to the position it was read from; if it names another
      // one, the entry stands in the list more than once. Both early returns give one telling line
      // for the failure message.
      if (of->getPagePosition(entry) != position) return {"listed twice: " + std::string(entry->getTitle())};
      // The number is part of the text because it too depends on the place in the tree, as in "B
      // II" for the second chapter.
      entries.push_back(std::string(entry->isKindOf(T_SUMMARY_MODEL_NAME) ? "S" : (LPCSTR)entry->getTitle()) + " " +
                        (LPCSTR)entry->getNumber().toString());
    }
    return entries;
  }

  TModelPtr<TChapterModel> a, b;
  TModelPtr<TPageModel> a2;
  TBook* stored = nullptr;
};

TEST_F(BookEditedWithoutItsModel, TheNextModelOfTheBookFindsTheChaptersAsTheyAre) {
  // From here until reopen nothing in the test holds a model of the book, while the chapters' own
  // models stay in a and b.
  letTheBookGo();
  // These two make a model of the book in the middle of the operation, after the chapter changed.
  b->insertPage(page("b0"), 1);
  // Six entries before plus b0. Had the model both found b0 in its chapter and then handled the
  // insertion as new, the count would be 8.
  EXPECT_EQ(storedCount(), 7) << "b0 listed once, by the model that found it in its chapter";
  // Adds two entries, B2 and its page x, and brings the stored list to nine.
  b->addPage(chapter("B2", {"x"}));
  // These two change the stored chapter without any model, as scripts and imports do: nobody
  // hears them.
  {
    // The page is made ahead of the update level. One page comes and one goes, so the stored list
    // keeps its length of nine while its content is out of date; comparing lengths would not
    // reveal it.
    auto a3 = page("a3");
    TDBTransaction level(library_, TDBManager::UPDATE_MODE);
    auto* storedA = static_cast<TChapter*>(a->getDBObject());
    storedA->addPage(static_cast<TPage*>(a3->getDBObject()));
    storedA->removePage(static_cast<TPage*>(a2->getDBObject()));
  }

  auto again = reopen();
  ASSERT_TRUE(again);
  // Chapters and pages are counted apart within their parent: a3 moves up to 2 after a2 left, B2
  // is the first chapter inside B and gets I, and its page starts at 1 again.
  const std::vector<std::string> expected = {"S I", "A I", "a1 1", "a3 2", "B II", "b0 1", "b1 2", "B2 I", "x 1"};
  EXPECT_EQ(numbered(again), expected);
  EXPECT_EQ(again->getPageCount(), 9);

  // From here the book listens again and keeps the list itself.
  a->addPage(page("a4"));
  // S, A, a1 and a3 come before it, so a4 takes position 5, and the list grows from 9 to 10.
  EXPECT_EQ(again->getPagePosition(at(again, 5)), 5);
  EXPECT_EQ(at(again, 5)->getTitle(), "a4");
  EXPECT_EQ(again->getPageCount(), 10);

  // A change of chapter B nobody hears while the book's model lives, then one it hears: the
  // next model of the book still finds the first.
  {
    // b3 goes into the stored chapter unheard, then b4 through the model. Handling the event for
    // b4 must not make the list pass for complete, or b3 would stay lost.
    auto b3 = page("b3");
    TDBTransaction level(library_, TDBManager::UPDATE_MODE);
    static_cast<TChapter*>(b->getDBObject())->addPage(static_cast<TPage*>(b3->getDBObject()));
  }
  b->addPage(page("b4"));
  // Releases the last holder, so that the next call really makes a new model, which then lists
  // both b3 and b4.
  again.Release();
  book = reopen();
  const std::vector<std::string> last = {"S I",  "A I",  "a1 1", "a3 2", "a4 3", "B II", "b0 1",
                                         "b1 2", "B2 I", "x 1",  "b3 3", "b4 4"};
  EXPECT_EQ(numbered(book), last);
}

// A list in step with its chapters is only read when a model of its book is made; a stale one
// is written once, in the level the model was made in. The stale one lost the last entry of a
// chapter: the chapter's own part of the list still matches, the entry after it does not.
TEST_F(BookEditedWithoutItsModel, OnlyAStaleListIsWritten) {
  // The order matters: the pass in step must leave the list untouched, for the second pass then
  // spoils it by taking a2 out.
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale" : "in step");
    if (!book) book = reopen();
    letTheBookGo();
    if (stale) {
      TDBTransaction level(library_, TDBManager::UPDATE_MODE);
      // Done on the stored chapter while no model listens, so the book's stored list still names
      // a2.
      static_cast<TChapter*>(a->getDBObject())->removePage(static_cast<TPage*>(a2->getDBObject()));
    }
    TModelPtr<TBookModel> again;
    // The model is made inside a level asked for as reading, to see what kind of engine
    // transaction it ends up with and whether anything is written.
    const LevelOutcome level = inAReadLevel([&] { again = reopen(); });
    // A stale list turns the level into an update level, since the repair has to be written; one
    // in step stays read-only.
    EXPECT_EQ(level.engineType, stale ? kUpdateLevel : kReadOnlyLevel);
    EXPECT_EQ(level.written, stale);
    // S, A, a1, a2, B, b1 make six; without a2 five remain.
    EXPECT_EQ(numbered(again).size(), stale ? 5u : 6u);
    // Hands the model back to the fixture; again goes at the end of the pass, so the next
    // letTheBookGo finds a single holder.
    book = again;
  }
}

// Setting the primary page changes the model at once, while the stored book follows at a flush.
TEST_F(BookModelsTest, RememberedPagesAreWrittenOnlyAtTheFlush) {
  auto summary = summaryOf(book);
  auto rome = page("Rome");
  summary->addPage(rome);
  Listening onBook(book, {TBookModel::T_CHANGE_PRIMARY_PAGE});
  {
    // One outer level: no new engine transaction begins, so nothing is flushed on the way.
    TDBTransaction outer(library_, TDBManager::UPDATE_MODE);
    // The first call announces the change, the second is silent since the page is the same, and
    // the third is announced because true forces it.
    book->setPrimaryPage(rome, false);
    book->setPrimaryPage(rome, false);
    book->setPrimaryPage(rome, true);
    // Still null inside the outer level: the page is so far remembered by the model alone.
    EXPECT_EQ(static_cast<TBook*>(book->getDBObject())->getPrimaryPage(), nullptr);
  }
  const std::vector<RecordedEvent> expected = {
      objectEvent(TBookModel::T_CHANGE_PRIMARY_PAGE, book, nullptr, rome),
      objectEvent(TBookModel::T_CHANGE_PRIMARY_PAGE, book, nullptr, rome, true)};
  EXPECT_EQ(onBook->events, expected);
  EXPECT_EQ(storedPrimary(book), rome->getDBObject()) << "the next engine transaction flushed it";

  book->setPrimaryPage(nullptr, false);
  // Flushed by hand this time. A remembered null is not written over the stored page, so model and
  // database differ from here on.
  TMetaManager::flushCachedData();
  EXPECT_EQ(storedPrimary(book), rome->getDBObject()) << "a cached null leaves the stored page";
  TModelPtr<TPageModel> cached;
  EXPECT_EQ(book->getPrimaryPage(&cached), S_OK);
  EXPECT_FALSE(cached);
  // The getter writes through its argument, so a null argument is refused with an error code.
  EXPECT_EQ(book->getSecondaryPage(nullptr), E_INVALIDARG);

  // A new model of the book loads what was stored.
  book->setSelectedPage(rome, false);
  TDBObject* stored = book->getDBObject();
  // The pointers to page, summary and book are let go before the cleaning, so that modelOf has to
  // load the book anew instead of finding the old model.
  rome.Release();
  summary.Release();
  book.Release();
  TMetaManager::cleanAll();
  book.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(stored)));
  ASSERT_TRUE(book);
  TModelPtr<TPageModel> primary, selected;
  book->getPrimaryPage(&primary);
  book->getSelectedPage(&selected);
  // Rome is back although the old model last remembered null, since that null was never stored.
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->getTitle(), "Rome");
  // The selected page was set without any flush by the test, yet the new model knows it.
  EXPECT_EQ(selected, primary) << "written as its model went";
}

TEST_F(BookModelsTest, ProtectionLivesInTheSecurityProperties) {
  // Starts without the security properties: a book that has none counts as writable.
  book->removeProperty(TMedium::kSecurityProperties);
  EXPECT_TRUE(book->isWritable());
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(book->getProperty(TMedium::kSecurityProperties));
  ASSERT_TRUE(security);
  // Starts as true, so the false below can only come from the stored field.
  bool flag = true;
  EXPECT_TRUE(security->getBool(TMedium::kModifyProtected, flag));
  EXPECT_FALSE(flag);

  std::vector<std::string> heard;
  RecorderHandle recorder;
  // The values are read as TBoolean and turned into text while the event is being delivered.
  recorder->onEvent = [&](TPropertyChangeEvent* e) {
    heard.push_back(std::to_string(*static_cast<TBoolean*>(e->getOldValue())) + " -> " +
                    std::to_string(*static_cast<TBoolean*>(e->getNewValue())));
  };
  book->addPropertyChangeListener(recorder.get(), TBookModel::T_SET_WRITABLE_PROPERTY);
  book->setWritable(false);
  book->setWritable(false);
  book->removePropertyChangeListener(recorder.get(), TBookModel::T_SET_WRITABLE_PROPERTY);
  // The second setWritable(false) changes nothing and is not announced.
  EXPECT_EQ(heard, std::vector<std::string>{"1 -> 0"});
  EXPECT_TRUE(security->getBool(TMedium::kModifyProtected, flag));
  // Writable and protected are opposites: setWritable(false) stores true. The property object
  // fetched before the change shows it, so the book did not swap in another one.
  EXPECT_TRUE(flag);
  EXPECT_FALSE(book->isWritable());
}

TEST_F(BookModelsTest, StyleAndPagePresentFlags) {
  std::vector<std::string> heard;
  RecorderHandle recorder;
  recorder->onEvent = [&](TPropertyChangeEvent* e) {
    const std::string name = e->getPropertyName();
    const bool style = name == TBookModel::T_SET_BOOK_STYLE_PROPERTY;
    // One recorder hears both kinds of event, so the name decides the cast: the style is a
    // TInteger, the page flags are TBoolean.
    auto value = [&](void* v) { return style ? std::to_string(*static_cast<TInteger*>(v)) : std::to_string(*static_cast<TBoolean*>(v)); };
    heard.push_back(name + " " + value(e->getOldValue()) + " -> " + value(e->getNewValue()) +
                    (e->isForced() ? " forced" : ""));
  };
  book->addPropertyChangeListener(recorder.get());
  // Setting the style it already has is silent; the same call with true is announced as forced, 0
  // -> 0.
  book->setBookStyle(0, false);
  book->setBookStyle(0, true);
  book->setBookStyle(3, false);
  // The flags for the previous and the next page start as absent, while the other numbers tried, 0
  // and 2, count as present.
  EXPECT_FALSE(book->isPagePresent(TBookModel::PREV_PAGE));
  EXPECT_FALSE(book->isPagePresent(TBookModel::NEXT_PAGE));
  EXPECT_TRUE(book->isPagePresent(0));
  EXPECT_TRUE(book->isPagePresent(2));
  // Neither this call nor the next is announced: 0 has no event of its own here, and the next-page
  // flag is already false.
  book->setPagePresent(0, false);
  book->setPagePresent(TBookModel::NEXT_PAGE, false);
  book->setPagePresent(TBookModel::NEXT_PAGE, true);
  book->setPagePresent(TBookModel::PREV_PAGE, true);
  book->removePropertyChangeListener(recorder.get());
  const std::vector<std::string> expected = {
      "Book: Set Book Style 0 -> 0 forced", "Book: Set Book Style 0 -> 3",
      "Book: SwitchNextPagePresent 0 -> 1", "Book: SwitchPrevPagePresent 0 -> 1"};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(book->getBookStyle(), 3);
  EXPECT_TRUE(book->isPagePresent(TBookModel::NEXT_PAGE));
}

TEST_F(BookModelsTest, PagesFoundByIdentifierWithoutRegardToCase) {
  auto summary = summaryOf(book);
  auto news = page("News");
  news->setIdentifier("latest");
  summary->addPage(news);
  TModelPtr<TPageModel> found;
  // The test sets no such identifier: this is the page that a new book has before its summary. The
  // search therefore covers both lists, and case does not matter.
  found.Attach(book->findPageByIdentifier("AUTHOR"));
  ASSERT_TRUE(found);
  EXPECT_TRUE(book->isPageBeforeSummary(found));
  // Stored as "latest" and asked for as "Latest"; the result is the very model that was added.
  found.Attach(book->findPageByIdentifier("Latest"));
  EXPECT_EQ(found, news);
  found.Attach(book->findPageByIdentifier("nothing"));
  EXPECT_FALSE(found);
}

TEST_F(BookModelsTest, ABookWithoutIdentityGetsOneAndOneWithItKeepsIt) {
  // Fetches the default property object without making one. The returned pointer lives until the
  // end of the statement that uses it.
  auto defaults = [](TBookModel* of) {
    TModelPtr<TPropertyObjectModel> property;
    property.Attach(of->getDefaultProperty(false));
    return property;
  };
  CString kept;
  ASSERT_TRUE(defaults(book)->getString(TBookModel::kBookIdField, kept));
  TDBObject* stored = book->getDBObject();
  // Takes the identity out of the stored book. The running model does not put it back; the check
  // happens when a new model is made, hence the release and the cleaning.
  defaults(book)->removeField(TBookModel::kBookIdField);
  book.Release();
  TMetaManager::cleanAll();

  book.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(stored)));
  CString made;
  ASSERT_TRUE(defaults(book)->getString(TBookModel::kBookIdField, made));
  EXPECT_EQ(made.GetLength(), 38);
  EXPECT_EQ(made[0], '{');
  // The lost identity is not restored but replaced by a new one.
  EXPECT_NE(made, kept);
  CString upper = made;
  upper.MakeUpper();
  // Unchanged by the conversion, so the identity holds no lower-case letters.
  EXPECT_EQ(made, upper);
  book.Release();
  TMetaManager::cleanAll();
  book.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(stored)));
  CString again;
  defaults(book)->getString(TBookModel::kBookIdField, again);
  // A second loading gives the same value, so the new identity was stored when it was made and not
  // just kept in the model.
  EXPECT_EQ(again, made);
}

TEST_F(BookModelsTest, ANewSummaryReplacesTheFlatListAndTakesTheListener) {
  auto old = summaryOf(book);
  old->addPage(page("gone"));
  auto next = make<TSummaryModel>(T_SUMMARY_MODEL_NAME);
  // Filled before the book takes it over, so its chapter and page have to be read from the tree
  // and cannot come from events.
  next->addPage(chapter("C", {"p"}));
  Listening onBook(book, {kRemove, kInsert});
  book->setSummary(next);
  EXPECT_EQ(flatList(book), (std::vector<std::string>{"S", "C", "p"}));
  EXPECT_EQ(summaryOf(book), next);
  // Two removals for the two old entries, the summary and "gone", then one insertion for the new
  // summary with everything below it.
  EXPECT_EQ(onBook->names(), (std::vector<std::string>{kRemove, kRemove, kInsert}));
  old->addPage(page("elsewhere"));
  EXPECT_EQ(book->getPageCount(), 3) << "the old summary is not heard any more";
  next->addPage(page("q"));
  // The new summary is heard from now on: q is appended to the list by its event.
  EXPECT_EQ(flatList(book).back(), "q");
}

TEST_F(BookModelsTest, ACopyHasTheSameIdentityAndStructureAndNoSecondAuthorPage) {
  auto summary = summaryOf(book);
  summary->addPage(chapter("C", {"p1", "p2"}));
  book->setName("Travels");
  book->setWritable(false);
  book->setBookStyle(2, false);
  // Taken before the copy is made, so the checks below measure exactly what cloning adds.
  const int summariesBefore = libraryObjects("TSummary");
  const int indexesBefore = libraryObjects("TIndex");
  const int pagesBefore = book->getPagesBeforeSummaryCount();

  TModelPtr<TObjectModel> made;
  ASSERT_EQ(book->clone(&made), 0);
  auto* copy = dynamic_cast<TBookModel*>(static_cast<TObjectModel*>(made));
  ASSERT_NE(copy, nullptr);
  // Same titles in the same order, but under a summary of its own, as the next check shows.
  EXPECT_EQ(flatList(copy), flatList(book));
  EXPECT_NE(summaryOf(copy), summary);
  EXPECT_EQ(copy->getName(), "Travels");
  EXPECT_FALSE(copy->isWritable());
  EXPECT_EQ(copy->getBookStyle(), 2);
  // A new book brings its own author page; the copy must not end up with that one and the copied
  // one together.
  EXPECT_EQ(copy->getPagesBeforeSummaryCount(), pagesBefore);
  EXPECT_EQ(libraryObjects("TSummary"), summariesBefore + 1);
  EXPECT_EQ(libraryObjects("TIndex"), indexesBefore + 1);
  TModelPtr<TPropertyObjectModel> mine, theirs;
  mine.Attach(book->getDefaultProperty(false));
  theirs.Attach(copy->getDefaultProperty(false));
  CString id, copiedId;
  mine->getString(TBookModel::kBookIdField, id);
  theirs->getString(TBookModel::kBookIdField, copiedId);
  // The identity is copied along with the default properties, so it does not tell a copy from its
  // source.
  EXPECT_EQ(copiedId, id);
  TModelPtr<TBookModel> owner;
  // Position 3 is p1, after S and C. It must name the copy as its book, not the source it was
  // cloned from.
  owner.Attach(at(copy, 3)->getBook());
  EXPECT_EQ(static_cast<TBookModel*>(owner), copy);
}

TEST_F(BookModelsTest, DestroyingTakesTheTreeAndTheIndexAndLeavesThePagesBeforeTheSummary) {
  summaryOf(book)->addPage(chapter("C", {"p"}));
  // A second pointer carries the model through destroy; the stored objects are counted once that
  // one is released too.
  TModelPtr<TBookModel> doomed(book);
  book.Release();
  doomed->destroy();
  doomed.Release();
  EXPECT_EQ(libraryObjects("TBook"), 0);
  EXPECT_EQ(libraryObjects("TSummary"), 0);
  EXPECT_EQ(libraryObjects("TIndex"), 0);
  EXPECT_EQ(libraryObjects("TChapter"), 0);
  // The page p went with its chapter. Pages before the summary are referred to and not owned, so
  // they outlive the book.
  EXPECT_EQ(libraryObjects("TPage"), 1) << "only the author page, which stays";
}

TEST_F(BookModelsTest, AnAliasNamesItsBook) {
  auto alias = make<TBookAliasModel>(T_BOOK_ALIAS_MODEL_NAME);
  TModelPtr<TBookModel> aliased;
  aliased.Attach(alias->getAliasedBook());
  EXPECT_FALSE(aliased);
  alias->setAliasedBook(book);
  // Null is ignored and does not clear the alias, as the check of the aliased book shows.
  alias->setAliasedBook(nullptr);
  aliased.Attach(alias->getAliasedBook());
  EXPECT_EQ(aliased, book);
  EXPECT_TRUE(alias->isKindOf(T_MEDIUM_MODEL_NAME));
  EXPECT_EQ(alias->getModelName(), T_BOOK_ALIAS_MODEL_NAME);
}

}  // namespace

namespace {

TEST_F(BookModelsTest, PagesOfAContentAreFoundThroughTheContentsThatHoldIt) {
  auto make_content = [](const char* url) {
    auto content = make<TContentModel>(T_CONTENT_MODEL_NAME);
    content->setUrl(url);
    return content;
  };
  auto frame = make_content("http://example.org/frame.html");
  auto inner = make_content("http://example.org/inner.html");
  // The frame holds the inner content, so a page that shows the frame also counts as a page of the
  // inner one.
  frame->addSubContent(inner);
  auto shown = page("Frame");
  summaryOf(book)->addPage(shown);
  shown->setContent(frame, false);
  auto other = make<TBookModel>(T_BOOK_MODEL_NAME);
  auto elsewhere = page("Elsewhere");
  summaryOf(other)->addPage(elsewhere);
  // The other book shows the inner content directly. It is there to prove that the search does not
  // leave the book it was asked of.
  elsewhere->setContent(inner, false);

  TModelPtr<TPageModel> found;
  found.Attach(book->getPageForContent(inner));
  EXPECT_EQ(found, shown) << "the other book's page is not this book's";
  found.Attach(book->getPageForContent(nullptr));
  EXPECT_FALSE(found);

  TPtrArray pages;
  // Both calls fill the same array. The first finds the page through the frame, the second finds
  // it directly and adds nothing, since it is already there.
  EXPECT_EQ(book->collectPagesForContent(inner, &pages), S_OK);
  EXPECT_EQ(book->collectPagesForContent(frame, &pages), S_OK);
  ASSERT_EQ(pages.GetSize(), 1) << "each page once";
  // The array holds untyped pointers, so the model is cast to TPageModel first, the type the
  // elements are read back as.
  EXPECT_EQ(pages.getAt(0), static_cast<void*>(static_cast<TPageModel*>(shown)));
  // The array does not release its elements; the reference that came with the page is given up by
  // hand.
  static_cast<TPageModel*>(pages.getAt(0))->release();
  EXPECT_EQ(book->collectPagesForContent(nullptr, &pages), E_INVALIDARG);
  EXPECT_EQ(book->collectPagesForContent(inner, nullptr), E_INVALIDARG);
}

}  // namespace
