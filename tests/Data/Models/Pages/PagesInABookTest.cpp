// Pages inside a book: chapters in reading order, the book through the chapters, the index following the summary, the thesaurus title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/DBCreate.h"
#include "Data/Models/LibraryTransaction.h"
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

TEST_F(PagesInABookTest, TheCatalogBooksIndexIsTheThesaurus) {
  TBook* catalog = nullptr;
  {
    tldata::UpdateTransaction level;
    auto* media = tldata::createInDatabase<TMediaLibrary>(library_->getDatabase());
    library_->createRoot("MediaLibrary Root", media);
    catalog = static_cast<TBook*>(media->getSystemShelf()->findMediumByKey(tldata::kCatalogBook));
    ASSERT_NE(catalog, nullptr);
  }
  TModelPtr<TObjectModel> catalogIndex;
  {
    tldata::ReadTransaction level;
    catalogIndex.Attach(TObjectModel::modelOf(catalog->getIndex()));
  }
  ASSERT_TRUE(catalogIndex);
  EXPECT_EQ(static_cast<TIndexModel*>(static_cast<TObjectModel*>(catalogIndex))->getTitle(), "Thesaurus");
  EXPECT_EQ(index->getTitle(), "Index");
  EXPECT_EQ(summary->getTitle(), "Summary");
}

}  // namespace
