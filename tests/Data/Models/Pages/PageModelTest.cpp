// The page and divider models: events climbing the chapter tree, annotation counts, annotations, titles, colours and the chapters around a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Os/Utils/TValueObject.h"
#include "tests/Data/Models/Pages/PageModelsFixture.h"

namespace {

using tldata::test::Listening;
using tldata::test::objectEvent;
using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;
using tldata::test::textEvent;

// Hangs pages and chapters into small trees and checks what a change on one entry does to the
// chapters above it. Models come from the inherited make, page, chapter and bookmark helpers and
// are joined with addPage; events and annotation counts then travel along those parent links.
// Recorders attached through Listening note what a model hears, including events whose source lies
// below it. storeCount writes a stored count directly, so a test can start from numbers that do
// not match the tree and see whether an operation adjusts or recomputes them.
class PageModelTest : public tldata::test::PageModelsSession {};

TEST_F(PageModelTest, AnEventOnAPageIsHeardFromTheRootDownWithThePageAsSource) {
  auto summary = make<TSummaryModel>(T_SUMMARY_MODEL_NAME);
  auto middle = chapter("middle");
  auto leaf = page("old");
  ASSERT_TRUE(summary->addPage(middle, true));
  ASSERT_TRUE(middle->addPage(leaf, true));

  RecorderHandle atSummary, atMiddle, atLeaf;
  std::vector<std::string> order;
  atSummary->onEvent = [&](TPropertyChangeEvent*) { order.push_back("summary"); };
  atMiddle->onEvent = [&](TPropertyChangeEvent*) { order.push_back("middle"); };
  atLeaf->onEvent = [&](TPropertyChangeEvent*) { order.push_back("page"); };
  // Declared last, so they are destroyed first: the listeners come off before order, which the
  // callbacks write to, and before the recorders go away.
  Listening l1(summary, atSummary.get()), l2(middle, atMiddle.get()), l3(leaf, atLeaf.get());

  leaf->setTitle("new");
  leaf->setTitle("new");  // unchanged: nothing anywhere

  // One event for two calls, and its source is the page even in what the chapters heard.
  const std::vector<RecordedEvent> expected = {textEvent(TPageModel::T_SET_TITLE_PROPERTY, leaf, "old", "new")};
  EXPECT_EQ(atSummary->events, expected);
  EXPECT_EQ(atMiddle->events, expected);
  EXPECT_EQ(atLeaf->events, expected);
  EXPECT_EQ(order, (std::vector<std::string>{"summary", "middle", "page"}));
  EXPECT_EQ(leaf->getTitle(), "new");
}

TEST_F(PageModelTest, AnnotationCountsAreKeptOnTheWayUp) {
  auto summary = make<TSummaryModel>(T_SUMMARY_MODEL_NAME);
  auto part = chapter("part");
  auto leaf = page("leaf");
  summary->addPage(part, true);
  part->addPage(leaf, true);
  // Neither count matches the tree, where no annotation exists yet. Adding one must therefore
  // adjust the numbers on the way up, 3 to 4 and 10 to 11; a recount would give 1 in both places.
  storeCount(part, 3);
  storeCount(summary, 10);

  auto first = bookmark();
  leaf->addAnnotation(first);
  EXPECT_EQ(storedCount(leaf), 1);
  EXPECT_EQ(storedCount(part), 4);
  EXPECT_EQ(storedCount(summary), 11);

  leaf->removeAnnotation(first);
  EXPECT_EQ(storedCount(leaf), 0);
  EXPECT_EQ(storedCount(part), 3);
  EXPECT_EQ(storedCount(summary), 10);

  // A count that says 0 stays 0.
  leaf->addAnnotation(first);
  // The page still carries the annotation while its stored count claims none, so plain subtraction
  // would leave -1.
  storeCount(leaf, 0);
  leaf->removeAnnotation(first);
  EXPECT_EQ(storedCount(leaf), 0);

  // A page carrying 2 annotations joins a chapter that counts 5.
  auto carrier = page("carrier");
  auto a = bookmark(), b = bookmark();
  carrier->addAnnotation(a);
  carrier->addAnnotation(b);
  storeCount(part, 5);
  // The carrier's whole count is added to the stored one: 5 + 2 = 7.
  part->addPage(carrier, true);
  EXPECT_EQ(storedCount(part), 7);

  // A removal recomputes: what is left below is the chapter's count.
  part->removePage(carrier);
  // Only the page "leaf" remains, and it counts 0. Subtracting the carrier's 2 from 7 would have
  // given 5, so this number tells the two ways of counting apart.
  EXPECT_EQ(storedCount(part), 0);
  LONG recomputed = -1;
  // The return value is a status, with 0 for success; the count itself comes back through the
  // first argument, which starts at -1 so that a written 0 can be told from an untouched variable.
  EXPECT_EQ(summary->getSubAnnotationsCount(recomputed, true), 0);
  EXPECT_EQ(recomputed, 0);
}

TEST_F(PageModelTest, MovingAnAnnotationRemovesItFromItsPageFirst) {
  auto part = chapter("part");
  auto from = page("from"), to = page("to");
  part->addPage(from, true);
  part->addPage(to, true);
  auto note = bookmark();
  from->addAnnotation(note);

  RecorderHandle heard;
  Listening listening(part, heard.get());
  // No removal is asked for here; adding to the second page has to take the note off the first one
  // by itself. The events must arrive in that order, removal before addition.
  to->addAnnotation(note);

  const std::vector<RecordedEvent> expected = {
      objectEvent(TPageModel::T_REMOVE_ANNOTATION_PROPERTY, from, note, nullptr),
      objectEvent(TPageModel::T_ADD_ANNOTATION_PROPERTY, to, nullptr, note),
  };
  EXPECT_EQ(heard->events, expected);
  EXPECT_FALSE(from->containsAnnotation(note));
  EXPECT_TRUE(to->containsAnnotation(note));
  EXPECT_EQ(from->getAnnotationCount(), 0);
  TModelPtr<TPageModel> owner;
  owner.Attach(note->getPage());
  EXPECT_EQ(owner, to);
  EXPECT_EQ(storedCount(from), 0);
  EXPECT_EQ(storedCount(to), 1);
  // The chapter sees both halves of the move, one down and one up, and ends at 1 as before.
  EXPECT_EQ(storedCount(part), 1);
}

TEST_F(PageModelTest, IdentifierAndIndexedFlagLiveInTheDefaultPropertyObject) {
  auto leaf = page("leaf");
  // Starts without the default property object, so that the reads below show what is returned in
  // its absence: an empty identifier and false.
  leaf->removeProperty(TDBObject::kDefaultProperty);
  EXPECT_EQ(leaf->getIdentifier(), "");
  EXPECT_FALSE(leaf->isConsideredAsIndexed());
  TModelPtr<TPropertyObjectModel> defaults;
  // With false the object is only looked up; storeCount in the fixture passes true because it
  // needs one to write to.
  defaults.Attach(leaf->getDefaultProperty(false));
  EXPECT_FALSE(defaults);  // reading made none

  RecorderHandle heard;
  Listening listening(leaf, heard.get());
  leaf->setIdentifier("author");
  leaf->setConsideredAsIndexed(true);
  // Writing made the default property object.
  defaults.Attach(leaf->getDefaultProperty(false));
  EXPECT_TRUE(defaults);
  // The first event comes from making the property object, the second from the identifier. Setting
  // the indexed flag afterwards adds none.
  ASSERT_EQ(heard->names(),
            (std::vector<std::string>{TObjectModel::T_SET_PROPERTY, TPageModel::T_SET_IDENTIFIER_PROPERTY}));
  EXPECT_EQ(heard->events.back(), textEvent(TPageModel::T_SET_IDENTIFIER_PROPERTY, leaf, "", "author"));
  EXPECT_EQ(leaf->getIdentifier(), "author");
  EXPECT_TRUE(leaf->isConsideredAsIndexed());
}

TEST_F(PageModelTest, ADividerAnnouncesItsColourAlsoWhenUnchangedAndACopyKeepsIt) {
  auto divider = make<TDividerModel>(T_DIVIDER_MODEL_NAME);
  divider->setTitle("Part two");
  RecorderHandle heard;
  std::vector<std::string> values;
  // The casts hold only for colour events, whose values are TDoubleWord objects. The title was set
  // before listening began, as its event carries text.
  heard->onEvent = [&](TPropertyChangeEvent* e) {
    values.push_back(std::to_string(static_cast<unsigned long>(*static_cast<TDoubleWord*>(e->getOldValue()))) + "->" +
                     std::to_string(static_cast<unsigned long>(*static_cast<TDoubleWord*>(e->getNewValue()))));
  };
  {
    Listening listening(divider, heard.get());
    divider->setColor(0x00FF00);
    divider->setColor(0x00FF00);
  }
  EXPECT_EQ(heard->names(), (std::vector<std::string>(2, TDividerModel::T_SET_COLOR_PROPERTY)));
  // 0x00FF00 is 255 * 256 = 65280, and a new divider starts at colour 0.
  EXPECT_EQ(values, (std::vector<std::string>{"0->65280", "65280->65280"}));

  TModelPtr<TObjectModel> copy;
  ASSERT_EQ(divider->clone(&copy), 0);
  // Fails if cloning yields a plain page instead of a divider.
  auto* twin = dynamic_cast<TDividerModel*>(static_cast<TObjectModel*>(copy));
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->getColor(), 0x00FF00u);
  EXPECT_EQ(twin->getTitle(), "Part two");
}

TEST_F(PageModelTest, ACopyCountsItsOwnAnnotationsAndStandsNowhere) {
  auto part = chapter("part");
  auto leaf = page("leaf");
  part->addPage(leaf, true);
  auto a = bookmark(), b = bookmark();
  leaf->addAnnotation(a);
  leaf->addAnnotation(b);

  TModelPtr<TObjectModel> made;
  ASSERT_EQ(leaf->clone(&made), 0);
  auto* copy = dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(made));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getTitle(), "leaf");
  EXPECT_EQ(copy->getAnnotationCount(), 2);
  EXPECT_EQ(storedCount(copy), 2);
  // The copy has two annotations of its own, so the original's bookmark is not among them and the
  // original keeps both.
  EXPECT_FALSE(copy->containsAnnotation(a));
  TModelPtr<TChapterModel> parent;
  parent.Attach(copy->getChapter());
  EXPECT_FALSE(parent);
  EXPECT_EQ(leaf->getAnnotationCount(), 2);
}

TEST_F(PageModelTest, ChaptersAroundAPage) {
  auto part = chapter("part");
  auto p1 = page("p1"), p2 = page("p2"), p3 = page("p3");
  auto c1 = chapter("c1"), c2 = chapter("c2");
  // The casts give the list one element type, as the entries are handles of two different model
  // types.
  for (TPageModel* entry : {static_cast<TPageModel*>(p1), static_cast<TPageModel*>(c1), static_cast<TPageModel*>(p2),
                            static_cast<TPageModel*>(c2), static_cast<TPageModel*>(p3)})
    ASSERT_TRUE(part->addPage(entry, true));

  // Takes over the pointer a getter returned and lets it go on return; a null pointer becomes
  // "none".
  auto title = [](TChapterModel* found) {
    TModelPtr<TChapterModel> held;
    held.Attach(found);
    return held ? std::string((LPCSTR)held->getTitle()) : std::string("none");
  };
  struct Case {
    TPageModel* page;
    std::string next, previous, first;
  };
  // The entries stand as p1, c1, p2, c2, p3. From p2 the search finds c2 ahead and c1 behind,
  // while c1 has only the page p1 before it and so no previous chapter. The chapter "part" stands
  // in no other chapter and has no neighbours, but it alone has a first chapter below it.
  const Case cases[] = {
      {p1, "c1", "none", "none"}, {c1, "c2", "none", "none"}, {p2, "c2", "c1", "none"},
      {p3, "none", "c2", "none"}, {part, "none", "none", "c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((LPCSTR)c.page->getTitle());
    EXPECT_EQ(title(c.page->getNextChapter()), c.next);
    EXPECT_EQ(title(c.page->getPreviousChapter()), c.previous);
    EXPECT_EQ(title(c.page->getFirstChapter()), c.first);
  }
  EXPECT_TRUE(part->containsPage(p2));
  // An entry does not count as containing itself.
  EXPECT_FALSE(p2->containsPage(p2));
  EXPECT_FALSE(c1->containsPage(p2));
  EXPECT_FALSE(part->containsPage(nullptr));
}

}  // namespace
