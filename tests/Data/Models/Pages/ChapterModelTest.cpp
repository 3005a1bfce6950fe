// The chapter, index, summary and subscription models: entries in and out with their events, refusals, titles, copies and destruction.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Data/Models/TSubscriptionModel.h"
#include "tests/Data/Models/Pages/PageModelsFixture.h"

namespace {

using tldata::test::Listening;
using tldata::test::objectEvent;
using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;

// Builds small trees of chapters and pages, changes them, and compares the outcome with the events
// heard. Chapters own their entries: an entry knows its chapter and position, and destroying or
// copying a chapter takes the subtree along. An index only refers to pages, so its changes leave a
// page's chapter, number and life alone. Positions and page numbers start at 1, and 0 stands for
// no position. Refused changes return false and must leave both the lists and the listeners
// untouched.
class ChapterModelTest : public tldata::test::PageModelsSession {};

TEST_F(ChapterModelTest, AChapterNeverBecomesItsOwnAncestor) {
  auto top = chapter("top");
  auto sub = chapter("sub");
  ASSERT_TRUE(top->addPage(sub, true));

  RecorderHandle heard;
  Listening l1(top, heard.get()), l2(sub, heard.get());
  // The first case puts a chapter into itself; the others put top into its own child by each of
  // the three ways in. Accepting one would make a cycle, and a walk through the subtree would not
  // end.
  const std::function<bool()> refused[] = {
      [&] { return top->addPage(top, true); },
      [&] { return sub->addPage(top, true); },
      [&] { return sub->insertPage(top, 1); },
      [&] { return sub->insertPageAt(top, TPageNumbering(1, TPageNumbering::DECIMAL)); },
  };
  for (size_t i = 0; i < std::size(refused); ++i) EXPECT_FALSE(refused[i]()) << "case " << i;
  EXPECT_TRUE(heard->events.empty());
  EXPECT_EQ(top->getPageCount(), 1);
  EXPECT_EQ(sub->getPageCount(), 0);
}

TEST_F(ChapterModelTest, InsertionsAtTheEdgesOfTheList) {
  auto part = chapter("part");
  auto a = page("a"), b = page("b"), c = page("c"), d = page("d");
  const TPageNumbering one(1, TPageNumbering::DECIMAL), two(2, TPageNumbering::DECIMAL);

  RecorderHandle heard;
  Listening listening(part, heard.get());
  struct Step {
    std::function<bool()> act;
    bool result;
    std::vector<std::string> events;
  };
  // The steps build on each other, so their order matters. The list grows from a to a, b, then c,
  // a, b after the insertion at 1, and finally c, d, a, b after the insertion at number 2.
  const Step steps[] = {
      // Into an empty chapter only number 1 goes, as an append.
      {[&] { return part->insertPageAt(a, two); }, false, {}},
      {[&] { return part->insertPageAt(a, one); }, true, {"Page: Set Book", "Chapter: Add Page"}},
      // At the count plus one an insertion is an append.
      {[&] { return part->insertPage(b, 2); }, true, {"Page: Set Book", "Chapter: Add Page"}},
      {[&] { return part->insertPage(c, 0); }, false, {}},
      {[&] { return part->insertPage(c, 1); }, true, {"Page: Set Book", "Chapter: Insert Page"}},
      {[&] { return part->insertPageAt(d, two); }, true, {"Page: Set Book", "Chapter: Insert Page"}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    // Cleared so that each step is judged by its own events and a refused one can be seen to make
    // none.
    heard->events.clear();
    EXPECT_EQ(steps[i].act(), steps[i].result) << "step " << i;
    // "Page: Set Book" of an entry outside the chapter does not reach it.
    std::vector<std::string> names = heard->names();
    if (!steps[i].result) EXPECT_TRUE(names.empty()) << "step " << i;
    else EXPECT_EQ(names.back(), steps[i].events.back()) << "step " << i;
  }
  EXPECT_EQ(titlesOf(part), (std::vector<std::string>{"c", "d", "a", "b"}));
  // The number and the position are derived from the place in the list: d went in before a, so it
  // is second, and a moved on to third.
  EXPECT_EQ(d->getNumber(), two);
  EXPECT_EQ(d->getPosition(), 2);
  TModelPtr<TPageModel> second;
  second.Attach(part->getPageAt(two));
  EXPECT_EQ(second, d);
}

TEST_F(ChapterModelTest, ARemovedEntryHearsItsChapterClearedBeforeTheChapterTellsOfTheRemoval) {
  auto part = chapter("part");
  auto a = page("a"), b = page("b");
  part->addPage(a, true);
  part->addPage(b, true);

  RecorderHandle heard;
  Listening l1(part, heard.get()), l2(a, heard.get()), l3(b, heard.get());
  EXPECT_TRUE(part->removePage(a));
  // The page has already left, so a second removal is refused and adds no event to the four
  // expected below.
  EXPECT_FALSE(part->removePage(a));
  // With a gone, b has moved up to number 1 and is the page removed here. Removal by number fires
  // its own event, different from the one for removal by page.
  EXPECT_TRUE(part->removePageAt(TPageNumbering(1, TPageNumbering::DECIMAL)));

  const std::vector<RecordedEvent> expected = {
      objectEvent(TPageModel::T_SET_CHAPTER_PROPERTY, a, part, nullptr),
      objectEvent(TChapterModel::T_REMOVE_PAGE_PROPERTY, part, a, nullptr),
      objectEvent(TPageModel::T_SET_CHAPTER_PROPERTY, b, part, nullptr),
      objectEvent(TChapterModel::T_REMOVE_PAGE_AT_PROPERTY, part, b, nullptr),
  };
  EXPECT_EQ(heard->events, expected);
  EXPECT_EQ(part->getPageCount(), 0);
  EXPECT_EQ(a->getPosition(), 0);
}

TEST_F(ChapterModelTest, OutParametersAreChecked) {
  auto part = chapter("part");
  auto a = page("a"), stranger = page("stranger");
  part->addPage(a, true);
  // Starting at -1 shows that the call for the stranger really writes 0 and does not just leave
  // the variable alone.
  int position = -1;
  TModelPtr<TPageModel> found;
  EXPECT_EQ(part->getPageAtPtr(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(part->getPagePositionPtr(nullptr, &position), E_INVALIDARG);
  EXPECT_EQ(part->getPagePositionPtr(a, nullptr), E_INVALIDARG);
  // A position past the end is no argument error: the call returns 1 and the holder stays empty.
  // An unknown page is different again, since its position call returns 0 and reports position 0.
  EXPECT_EQ(part->getPageAtPtr(2, &found), 1);
  EXPECT_FALSE(found);
  EXPECT_EQ(part->getPageAtPtr(1, &found), 0);
  EXPECT_EQ(found, a);
  EXPECT_EQ(part->getPagePositionPtr(stranger, &position), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(part->getPagePositionPtr(a, &position), 0);
  EXPECT_EQ(position, 1);
}

TEST_F(ChapterModelTest, ACopyOfAChapterCopiesItsSubtree) {
  auto [part, sub, a, b] = smallTree();
  auto note = bookmark();
  b->addAnnotation(note);

  TModelPtr<TObjectModel> made;
  ASSERT_EQ(part->clone(&made), 0);
  // clone hands back the base type, so the cast also proves that the copy of a chapter is itself a
  // chapter.
  auto* copy = dynamic_cast<TChapterModel*>(static_cast<TObjectModel*>(made));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(titlesOf(copy), (std::vector<std::string>{"a", "sub"}));
  TModelPtr<TPageModel> subCopy;
  copy->getPageAtPtr(2, &subCopy);
  ASSERT_TRUE(subCopy);
  // The nested chapter must be a new model. Sharing it would put one chapter under two parents,
  // and a change in the copy would show in the original.
  EXPECT_NE(subCopy, sub);
  EXPECT_EQ(titlesOf(static_cast<TChapterModel*>(static_cast<TPageModel*>(subCopy))), (std::vector<std::string>{"b"}));
  EXPECT_EQ(storedCount(copy), 1);
  EXPECT_EQ(titlesOf(part), (std::vector<std::string>{"a", "sub"}));
}

TEST_F(ChapterModelTest, DestroyingAChapterDestroysItsSubtreeAndTheIndexOnlyItself) {
  auto [part, sub, a, b] = smallTree();
  auto index = make<TIndexModel>(T_INDEX_MODEL_NAME);
  auto kept = page("kept");
  ASSERT_TRUE(index->addIndexPage(kept));

  // The persistent objects are noted first because the models that lead to them are released
  // before the check.
  const TDBObject* objects[] = {part->getDBObject(), sub->getDBObject(), a->getDBObject(), b->getDBObject()};
  const TDBObject* keptObject = kept->getDBObject();
  part->destroy();
  index->destroy();
  // destroy() waits for the last release, so the test must let go of its holders before the
  // objects can be gone. The page in the index keeps its holder and its object, as the index does
  // not own it.
  part.Release();
  sub.Release();
  a.Release();
  b.Release();
  index.Release();
  for (const TDBObject* object : objects) EXPECT_FALSE(live(object));
  EXPECT_TRUE(live(keptObject));
  EXPECT_EQ(kept->getTitle(), "kept");
}

TEST_F(ChapterModelTest, TheIndexAddsWithASemicolonAndRemovesTheFirstOccurrence) {
  auto index = make<TIndexModel>(T_INDEX_MODEL_NAME);
  auto part = chapter("part");
  auto a = page("a");
  part->addPage(a, true);

  RecorderHandle semicolon, colon, all;
  Listening l1(index, semicolon.get(), "Index; Add Page"), l2(index, colon.get(), "Index: Add Page"),
      l3(index, all.get());
  // The same page is added twice on purpose: an index accepts duplicates, and each addition makes
  // an event and an entry.
  EXPECT_TRUE(index->addIndexPage(a));
  EXPECT_TRUE(index->addIndexPage(a));
  EXPECT_EQ(semicolon->events.size(), 2u);
  EXPECT_TRUE(colon->events.empty());
  EXPECT_EQ(index->getPageCount(), 2);
  // The page keeps its chapter and its number.
  TModelPtr<TChapterModel> parent;
  parent.Attach(a->getChapter());
  EXPECT_EQ(parent, part);
  EXPECT_EQ(a->getPosition(), 1);

  all->events.clear();
  // Only one of the two entries goes, taking the count from 2 to 1. Unlike removal from a chapter,
  // this does not clear the page's chapter.
  EXPECT_TRUE(index->removePage(a));
  EXPECT_EQ(all->events,
            (std::vector<RecordedEvent>{objectEvent(TIndexModel::T_INDEX_REMOVE_PAGE_PROPERTY, index, a, nullptr)}));
  EXPECT_EQ(index->getPageCount(), 1);
  parent.Attach(a->getChapter());
  EXPECT_EQ(parent, part);
}

TEST_F(ChapterModelTest, TitlesOfTheSpecialChaptersFallBackToEnglishAndStay) {
  auto index = make<TIndexModel>(T_INDEX_MODEL_NAME);
  auto summary = make<TSummaryModel>(T_SUMMARY_MODEL_NAME);
  // Setting a title on these two has no lasting effect: getTitle answers with the fixed name
  // whatever was set.
  index->setTitle("Mine");
  summary->setTitle("Mine");
  EXPECT_EQ(index->getTitle(), "Index");
  EXPECT_EQ(summary->getTitle(), "Summary");
}

TEST_F(ChapterModelTest, ASubscriptionTellsOfItsNewPage) {
  auto subscription = make<TSubscriptionModel>(T_SUBSCRIPTION_MODEL_NAME);
  auto a = page("a"), b = page("b");
  TModelPtr<TPageModel> found;
  // Before a page is set the subscription returns null, which leaves the holder empty.
  found.Attach(subscription->getPage());
  EXPECT_FALSE(found);

  RecorderHandle heard;
  Listening listening(subscription, heard.get());
  subscription->setPage(a);
  subscription->setPage(b);
  // The event carries the previous page as its old value, null for the first call and a for the
  // second.
  const std::vector<RecordedEvent> expected = {
      objectEvent(TSubscriptionModel::T_SET_PAGE_PROPERTY, subscription, nullptr, a),
      objectEvent(TSubscriptionModel::T_SET_PAGE_PROPERTY, subscription, a, b),
  };
  EXPECT_EQ(heard->events, expected);
  found.Attach(subscription->getPage());
  EXPECT_EQ(found, b);
}

}  // namespace
