// Pages inside a book: chapters in reading order, the book through the chapters, the index following the summary, the thesaurus title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/DBCreate.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TBookModel.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TGenericContainer.h"
#include "Data/TMediaLibrary.h"
#include "Data/TMedium.h"
#include "tests/Data/Models/Pages/PageModelsFixture.h"

namespace {

using tldata::test::Listening;
using tldata::test::objectEvent;
using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;

// A book whose summary holds c1 (p1, p2), p3 and c2 (p4).
class PagesInABookTest : public tldata::test::PageModelsSession {
 protected:
  PagesInABookTest() {
    book = make<TBookModel>(T_BOOK_MODEL_NAME);
    summary.Attach(book->getSummary());
    index.Attach(book->getIndex());
    c1 = chapter("c1");
    c2 = chapter("c2");
    p1 = page("p1");
    p2 = page("p2");
    p3 = page("p3");
    p4 = page("p4");
    EXPECT_TRUE(summary->addPage(c1, true));
    EXPECT_TRUE(c1->addPage(p1, true));
    EXPECT_TRUE(c1->addPage(p2, true));
    EXPECT_TRUE(summary->addPage(p3, true));
    EXPECT_TRUE(summary->addPage(c2, true));
    EXPECT_TRUE(c2->addPage(p4, true));
  }

  static std::string titleOf(TChapterModel* found) {
    TModelPtr<TChapterModel> held;
    held.Attach(found);
    if (!held) return "none";
    if (held->isKindOf(T_SUMMARY_MODEL_NAME)) return "summary";
    if (held->isKindOf(T_INDEX_MODEL_NAME)) return "index";
    return (LPCSTR)held->getTitle();
  }

  // A library with its system books; the catalog book, null when it is missing.
  TBook* makeCatalog() {
    tldata::UpdateTransaction level;
    auto* media = tldata::createInDatabase<TMediaLibrary>(library_->getDatabase());
    library_->createRoot("MediaLibrary Root", media);
    return static_cast<TBook*>(media->getSystemShelf()->findMediumByKey(tldata::kCatalogBook));
  }
  static TModelPtr<TIndexModel> indexOf(TBook* stored) {
    tldata::ReadTransaction level;
    TModelPtr<TIndexModel> made;
    made.Attach(tldata::modelOfKind<TIndexModel>(stored->getIndex(), T_INDEX_MODEL_NAME));
    return made;
  }

  TModelPtr<TBookModel> book;
  TModelPtr<TSummaryModel> summary;
  TModelPtr<TIndexModel> index;
  TModelPtr<TChapterModel> c1, c2;
  TModelPtr<TPageModel> p1, p2, p3, p4;
};

TEST_F(PagesInABookTest, ChaptersInReadingOrderEndAtTheIndexAndStartAtTheSummary) {
  ASSERT_EQ(book->getPageCount(), 7);
  struct Case {
    TPageModel* page;
    const char* next;
    const char* previous;
  };
  const Case cases[] = {
      {summary, "c1", "summary"}, {c1, "c2", "summary"}, {p1, "c2", "c1"},   {p3, "c2", "c1"},
      {c2, "index", "c1"},        {p4, "index", "c2"},   {index, "index", "c2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(titleOf(c.page->getChapter()) + " / " + (LPCSTR)c.page->getTitle());
    EXPECT_EQ(titleOf(c.page->getNextChapterInBook()), c.next);
    EXPECT_EQ(titleOf(c.page->getPreviousChapterInBook()), c.previous);
  }
  // The index finds the last chapter also when it is the list's last entry.
  auto c3 = chapter("c3");
  ASSERT_TRUE(summary->addPage(c3, true));
  EXPECT_EQ(titleOf(index->getPreviousChapterInBook()), "c3");
  // A page outside any book has no chapters in reading order.
  EXPECT_EQ(titleOf(page("loose")->getNextChapterInBook()), "none");
}

TEST_F(PagesInABookTest, ABookGivenToAChapterReachesItsWholeSubtree) {
  auto part = chapter("part");
  auto y = page("y"), z = page("z");
  part->addPage(y, false);
  part->addPage(z, false);

  RecorderHandle heard;
  {
    Listening listening(part, heard.get(), TPageModel::T_SET_BOOK_PROPERTY);
    part->setBook(book, true);
  }
  const std::vector<RecordedEvent> expected = {
      objectEvent(TPageModel::T_SET_BOOK_PROPERTY, y, nullptr, book),
      objectEvent(TPageModel::T_SET_BOOK_PROPERTY, z, nullptr, book),
      objectEvent(TPageModel::T_SET_BOOK_PROPERTY, part, nullptr, book),
  };
  EXPECT_EQ(heard->events, expected);
  for (TPageModel* each : {static_cast<TPageModel*>(part), static_cast<TPageModel*>(y), static_cast<TPageModel*>(z)}) {
    TModelPtr<TBookModel> found;
    found.Attach(each->getBook());
    EXPECT_EQ(found, book);
  }
}

TEST_F(PagesInABookTest, APageWithoutBookFindsItThroughItsChapterAndKeepsIt) {
  auto late = page("late");
  ASSERT_TRUE(c1->addPage(late, false));
  {
    // Entering the book gave it the book; a page of an older library may have none.
    tldata::UpdateTransaction level;
    late->getDBPage()->setBook(nullptr);
  }
  auto storedBook = [&] {
    tldata::ReadTransaction level;
    return late->getDBPage()->getBook();
  };
  EXPECT_EQ(storedBook(), nullptr);
  TModelPtr<TBookModel> found;
  found.Attach(late->getBook());
  EXPECT_EQ(found, book);
  EXPECT_EQ(storedBook(), static_cast<TBook*>(book->getDBObject()));

  // A refused insertion still gives the entry the chapter's book.
  auto refused = page("refused");
  EXPECT_FALSE(c1->insertPage(refused, 0));
  found.Attach(refused->getBook());
  EXPECT_EQ(found, book);
}

TEST_F(PagesInABookTest, TheIndexDropsWhatLeavesTheBookAndRetellsRemovalsAndAnnotations) {
  ASSERT_TRUE(index->addIndexPage(p1));
  ASSERT_TRUE(index->addIndexPage(p3));
  RecorderHandle heard;
  Listening listening(index, heard.get());

  ASSERT_TRUE(c1->removePage(p1));
  auto note = bookmark();
  p3->addAnnotation(note);
  p3->setTitle("renamed");  // not retold

  const std::vector<RecordedEvent> expected = {
      objectEvent(TIndexModel::T_INDEX_REMOVE_PAGE_PROPERTY, index, p1, nullptr),
      objectEvent(TChapterModel::T_REMOVE_PAGE_PROPERTY, c1, p1, nullptr),
      objectEvent(TPageModel::T_ADD_ANNOTATION_PROPERTY, p3, nullptr, note),
  };
  EXPECT_EQ(heard->events, expected);
  EXPECT_EQ(index->getPageCount(), 1);

  // A removed chapter leaves the index; the pages below it stay there.
  ASSERT_TRUE(index->addIndexPage(c2));
  ASSERT_TRUE(index->addIndexPage(p4));
  ASSERT_TRUE(summary->removePage(c2));
  EXPECT_EQ(titlesOf(index), (std::vector<std::string>{"renamed", "p4"}));
}

// The book's index edited through its chapters while neither the index's model nor the book's
// lives: nobody tells the stored index.
class IndexEditedWithoutItsModel : public PagesInABookTest {
 protected:
  IndexEditedWithoutItsModel() {
    stored = book->getDBBook();
    author.Attach(book->getPageBeforeSummaryAt(1));
  }
  void letTheModelsGo(bool bookToo) {
    ASSERT_EQ(countOf(index), 1);
    index.Release();
    if (!bookToo) return;
    ASSERT_EQ(countOf(book), 1);
    book.Release();
  }
  TModelPtr<TIndexModel> reopenIndex() {
    if (!book) {
      tldata::ReadTransaction level;
      book.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(stored)));
    }
    TModelPtr<TIndexModel> again;
    again.Attach(book->getIndex());
    return again;
  }
  static std::vector<TPageModel*> entriesOf(TIndexModel* of) {
    std::vector<TPageModel*> entries;
    for (int position = 1; position <= of->getPageCount(); ++position) {
      TModelPtr<TPageModel> entry;
      of->getPageAtPtr(position, &entry);
      entries.push_back(entry);
    }
    return entries;
  }

  TBook* stored = nullptr;
  TModelPtr<TPageModel> author;
};

TEST_F(IndexEditedWithoutItsModel, TheNextModelOfTheIndexFindsOnlyThePagesStillInTheBook) {
  for (TPageModel* entry : std::vector<TPageModel*>{p4, p1, author, c2, p3, p2, p1})
    ASSERT_TRUE(index->addIndexPage(entry));
  letTheModelsGo(true);

  // p1 and the chapter c2 with p4 below it leave and are destroyed; p3 moves within the book.
  ASSERT_TRUE(c1->removePage(p1));
  p1->destroy();
  p1.Release();
  ASSERT_TRUE(summary->removePage(c2));
  c2->destroy();
  c2.Release();
  p4.Release();
  ASSERT_TRUE(summary->removePage(p3));
  ASSERT_TRUE(c1->addPage(p3, true));

  auto again = reopenIndex();
  ASSERT_TRUE(again);
  RecorderHandle heard;
  Listening listening(again, heard.get());
  EXPECT_EQ(entriesOf(again), (std::vector<TPageModel*>{author, p3, p2}));

  // From here the index listens again.
  ASSERT_TRUE(c1->removePage(p2));
  EXPECT_EQ(entriesOf(again), (std::vector<TPageModel*>{author, p3}));
  ASSERT_FALSE(heard->events.empty());
  EXPECT_EQ(heard->events.front(), objectEvent(TIndexModel::T_INDEX_REMOVE_PAGE_PROPERTY, again, p2, nullptr));
}

// An index that lists only pages of its book is only read when its model is made; a stale one
// is written once, in the level the model was made in.
TEST_F(IndexEditedWithoutItsModel, OnlyAStaleIndexIsWritten) {
  ASSERT_TRUE(index->addIndexPage(p1));
  ASSERT_TRUE(index->addIndexPage(p4));
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale" : "in step");
    if (!index) index = reopenIndex();
    letTheModelsGo(false);
    if (stale) {
      ASSERT_TRUE(c1->removePage(p1));
    }
    TModelPtr<TIndexModel> again;
    const LevelOutcome level = inAReadLevel([&] { again = reopenIndex(); });
    EXPECT_EQ(level.engineType, stale ? kUpdateLevel : kReadOnlyLevel);
    EXPECT_EQ(level.written, stale);
    const std::vector<TPageModel*> expected = stale ? std::vector<TPageModel*>{p4} : std::vector<TPageModel*>{p1, p4};
    EXPECT_EQ(entriesOf(again), expected);
    index = again;
  }
}

TEST_F(PagesInABookTest, TheCatalogBooksIndexIsTheThesaurus) {
  TBook* catalog = makeCatalog();
  ASSERT_NE(catalog, nullptr);
  auto catalogIndex = indexOf(catalog);
  ASSERT_TRUE(catalogIndex);
  EXPECT_EQ(catalogIndex->getTitle(), "Thesaurus");
  EXPECT_EQ(index->getTitle(), "Index");
  EXPECT_EQ(summary->getTitle(), "Summary");
}

// The thesaurus lists pages of every book, so its model keeps those that are not the catalog's.
TEST_F(PagesInABookTest, TheThesaurusKeepsPagesOfOtherBooks) {
  TBook* catalog = makeCatalog();
  ASSERT_NE(catalog, nullptr);
  {
    tldata::UpdateTransaction level;
    ASSERT_TRUE(catalog->getIndex()->addPage(p3->getDBPage()));
  }
  auto thesaurus = indexOf(catalog);
  ASSERT_TRUE(thesaurus);
  EXPECT_EQ(titlesOf(thesaurus), (std::vector<std::string>{"p3"}));
}

}  // namespace
