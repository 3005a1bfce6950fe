// Contents and the contents bag: one content per URL key, searches through cyclic graphs, events passed up, duplicates and removals.
#include <gtest/gtest.h>

#include <algorithm>

#include "Collections/TLockedArray.h"

#include "Data/Models/TContentModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/TContent.h"
#include "tests/Data/Models/NodeSession.h"

namespace {

using tldata::test::EventLog;
using Lines = std::vector<std::string>;

// Fixture that gives each test a bag of its own. Tests work with raw content pointers, which stay
// valid only while held_, a super content or a pointer in the test still owns a reference.
class ContentModelTest : public tldata::test::NodeSession {
 protected:
  ContentModelTest() { bag_.Attach(newModel<TContentsBagModel>(T_CONTENTS_BAG_MODEL_NAME, false)); }

  // Hands back a borrowed pointer: the content's one counted reference lies in held_, so a test
  // ends its hold by dropping that entry and never releases the result itself.
  TContentModel* newContent(const char* url) {
    TContentModel* content = newModel<TContentModel>(T_CONTENT_MODEL_NAME);
    content->setUrl(url);
    held_.emplace_back(content);
    // Comes after held_ has taken a reference of its own. The other way round the count would fall
    // to zero in between and the content would be gone before it was kept.
    content->release();
    return content;
  }
  // Sub contents in list order: a -> {b, c} is link(a, {b, c}).
  static void link(TContentModel* super, std::initializer_list<TContentModel*> subs) {
    // 1 means that the link was new. Linking the same pair again answers 0 and would fail the test
    // here.
    for (TContentModel* sub : subs) EXPECT_EQ(super->addSubContent(sub), 1);
  }
  static bool has(TContentModel* from, TContentModel* sub) {
    // Starts as the opposite of a miss, so a search that forgets to write its answer shows up as a
    // false hit.
    bool found = true;
    EXPECT_EQ(from->hasSubContent(sub, found), 0);
    return found;
  }

  TModelPtr<TContentsBagModel> bag_;
  // Entries stand in the order of the newContent calls. Some tests rely on this and drop a content
  // by its position.
  std::vector<TModelPtr<TContentModel>> held_;
};

TEST_F(ContentModelTest, AKeyGivesOneContentAnnouncedOnce) {
  EventLog log;
  log.listen(bag_, "Bag");
  const char* url = "pelinor:(id=7)http://h/a.htm";
  TModelPtr<TContentModel> first, second;
  // Attach takes over the reference that the bag hands out and adds none. Both calls give one, so
  // both pointers must release.
  first.Attach(bag_->getContentForUrl(url));
  second.Attach(bag_->getContentForUrl(url));
  ASSERT_TRUE(first);
  EXPECT_EQ(static_cast<TContentModel*>(first), static_cast<TContentModel*>(second));
  EXPECT_EQ(first->getUrl(), url);
  // The content is made inside the call, so no label could be given beforehand and the log prints
  // "?". The recorder's raw event below shows which content it was.
  EXPECT_EQ(log.take(), Lines{"ContentsBag: Add Content Bag: - -> ?"});
  ASSERT_EQ(log.recorder()->events.size(), 1u);
  EXPECT_EQ(log.recorder()->events[0].newValue, static_cast<const void*>(first));

  TModelPtr<TContentModel> byKey, otherCase;
  byKey.Attach(bag_->findContent(url));
  // Differs from the filed key in the case of one letter only, a.htm against A.htm.
  otherCase.Attach(bag_->findContent("pelinor:(id=7)http://h/A.htm"));
  EXPECT_EQ(static_cast<TContentModel*>(byKey), static_cast<TContentModel*>(first));
  EXPECT_FALSE(otherCase) << "the bag's keys are exact";

  // A URL outside the internal form is a new version each time it arrives.
  TModelPtr<TContentModel> plainA, plainB;
  plainA.Attach(bag_->getContentForUrl("http://h/b.htm"));
  plainB.Attach(bag_->getContentForUrl("http://h/b.htm"));
  EXPECT_NE(static_cast<TContentModel*>(plainA), static_cast<TContentModel*>(plainB));
}

TEST_F(ContentModelTest, EquivalentContentsNameTheSameResource) {
  TContentModel* plain = newContent("http://h/a");
  TContentModel* slashed = newContent("http://h/a/");
  TContentModel* other = newContent("http://h/b");
  for (TContentModel* content : {plain, slashed, other}) ASSERT_TRUE(bag_->addContent(content));
  // Holds bare pointers, but each one comes with a reference that the caller must give back by
  // hand.
  TPtrArray set;
  EXPECT_EQ(bag_->findEquivalentContents("http://h/a", &set), 0);
  std::vector<void*> found;
  for (int i = 0; i < set.getSize(); ++i) found.push_back(set.getAt(i));
  // The order within the set is not promised, so both sides are sorted by address before they are
  // compared.
  std::sort(found.begin(), found.end());
  std::vector<void*> expected = {plain, slashed};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // One reference from held_ and one from the set make 2. Filing in the bag adds none, as the
  // count of 1 for the third content shows.
  for (void* each : found) EXPECT_EQ(countOf(static_cast<TObjectModel*>(each)), 2) << "the set holds one reference";
  // Runs in a second loop, after all counts are checked, and leaves held_ as the only owner again.
  for (void* each : found) static_cast<TObjectModel*>(each)->release();
  EXPECT_EQ(countOf(other), 1) << "the others were given back";
}

TEST_F(ContentModelTest, SearchesIgnoreCaseAndEndOnCycles) {
  TContentModel* a = newContent("http://h/a");
  TContentModel* b = newContent("http://h/b");
  TContentModel* c = newContent("http://h/c");
  TContentModel* d = newContent("http://h/d");
  TContentModel* e = newContent("http://h/e");
  TContentModel* stranger = newContent("http://h/x");
  // The cycle hangs on the first sub content and e on the second. A search that stops on meeting
  // the cycle, instead of going on with the next branch, would miss e.
  link(a, {b, d});
  link(b, {c});
  link(c, {a});  // a -> b -> c -> a
  link(d, {e});

  struct Find {
    TContentModel* from;
    const char* url;
    TContentModel* expected;
  } finds[] = {
      {a, "HTTP://H/C", c}, {c, "http://h/e", e}, {b, "http://h/B", b}, {a, "http://h/none", nullptr},
  };
  // From c the way to e is c -> a -> d -> e, so it enters the cycle and leaves it by the second
  // branch. Searching b for its own URL shows that the start counts too, and the unknown URL must
  // end with null although the graph has no end.
  for (const Find& f : finds) {
    TModelPtr<TContentModel> found;
    found.Attach(f.from->findContent(f.url));
    EXPECT_EQ(static_cast<TContentModel*>(found), f.expected) << f.url;
  }

  EXPECT_TRUE(has(a, c)) << "two levels down";
  EXPECT_TRUE(has(a, e)) << "below the second sub content";
  EXPECT_TRUE(has(c, a)) << "round the cycle";
  EXPECT_FALSE(has(a, stranger));
  EXPECT_FALSE(has(e, a));
  // Set to true so that the call with null has to clear it. That call also answers 1, where the
  // searches in has() answer 0.
  bool found = true;
  EXPECT_EQ(a->hasSubContent(nullptr, found), 1);
  EXPECT_FALSE(found);
}

TEST_F(ContentModelTest, SubContentsChangeBothSidesOnce) {
  TContentModel* a = newContent("http://h/a");
  TContentModel* b = newContent("http://h/b");
  EventLog log;
  log.listen(a, "A");
  log.label(b, "B");
  EXPECT_EQ(a->addSubContent(b), 1);
  EXPECT_EQ(a->addSubContent(b), 0);
  // The caller owns the iterator and must delete it. The link was made from a's side, and this
  // reads it back from b's.
  std::unique_ptr<TModelIterator> supers(b->getSuperContents());
  ASSERT_TRUE(supers);
  TModelPtr<TObjectModel> super;
  super.Attach(supers->nextElement());
  EXPECT_EQ(static_cast<TObjectModel*>(super), static_cast<TObjectModel*>(a));
  EXPECT_EQ(a->removeSubContent(b), 1);
  EXPECT_EQ(a->removeSubContent(b), 0);
  // Four calls give two lines: the repeated add and the repeated remove answer 0 and fire nothing.
  EXPECT_EQ(log.take(), (Lines{"Content: Add SubContent A: - -> B", "Content: Remove SubContent A: B -> -"}));
}

TEST_F(ContentModelTest, EventsClimbToSuperContentsFirst) {
  TContentModel* top = newContent("http://h/top");
  TContentModel* middle = newContent("http://h/middle");
  TContentModel* leaf = newContent("http://h/leaf");
  link(top, {middle});
  link(middle, {leaf});
  EventLog log;
  log.listen(leaf, "Leaf");
  log.listen(middle, "Middle");
  log.listen(top, "Top");
  leaf->setMime("text/html");
  // The same type again must fire nothing. With three listeners a second event would make six
  // lines instead of three.
  leaf->setMime("text/html");
  EXPECT_EQ(log.take(), (Lines{"Content: Set Mime Leaf: \"\" -> \"text/html\"",
                               "Content: Set Mime Leaf: \"\" -> \"text/html\"",
                               "Content: Set Mime Leaf: \"\" -> \"text/html\""}))
      << "top first, with the leaf as source; an unchanged type goes nowhere";
  // The log cannot tell the three listeners apart by line: the recorder's order can.
  log.stopAll();

  tldata::test::RecorderHandle topOnly, leafOnly;
  // Registered without a property name, so these recorders hear the link event as well as the type
  // event.
  top->addPropertyChangeListener(topOnly.get());
  leaf->addPropertyChangeListener(leafOnly.get());
  std::vector<std::string> order;
  topOnly->onEvent = [&](TPropertyChangeEvent*) { order.push_back("top"); };
  leafOnly->onEvent = [&](TPropertyChangeEvent*) { order.push_back("leaf"); };
  // The leaf's super contents are now middle, then top, then the leaf itself again. The climb has
  // to stop there, and since supers go first, top hears the event before the leaf. Middle has no
  // listener and leaves no entry.
  link(leaf, {top});  // a cycle: every content still hears the event once
  leaf->setMime("text/plain");
  EXPECT_EQ(order, (std::vector<std::string>{"top", "leaf", "top", "leaf"}))
      << "the link's own event, then the type's";
  // The handles are locals and end before held_ does, so the listeners must come off while both
  // sides still exist.
  top->removePropertyChangeListener(topOnly.get());
  leaf->removePropertyChangeListener(leafOnly.get());
}

TEST_F(ContentModelTest, EventsReachSuperContentsThenPagesThenTheContent) {
  TContentModel* super = newContent("http://h/frames");
  TContentModel* content = newContent("http://h/left");
  link(super, {content});
  TModelPtr<TPageModel> first, second;
  first.Attach(newModel<TPageModel>(T_PAGE_MODEL_NAME));
  second.Attach(newModel<TPageModel>(T_PAGE_MODEL_NAME));
  content->addPage(first);
  content->addPage(second);
  // A page added twice must still hear the event once: "first page" appears a single time below.
  content->addPage(first);
  std::vector<std::string> order;
  struct Ear {
    TObjectModel* model;
    const char* name;
    tldata::test::RecorderHandle recorder;
  } ears[] = {{content, "content", {}}, {second, "second page", {}}, {first, "first page", {}}, {super, "super", {}}};
  // The ears are registered in exactly the reverse of the expected order, so the result cannot
  // come from the order of registration.
  for (Ear& ear : ears) {
    ear.model->addPropertyChangeListener(ear.recorder.get(), TContentModel::T_SET_MIME_PROPERTY);
    ear.recorder->onEvent = [&order, &ear](TPropertyChangeEvent*) { order.push_back(ear.name); };
  }
  content->setMime("text/html");
  EXPECT_EQ(order, (std::vector<std::string>{"super", "first page", "second page", "content"}));
  for (Ear& ear : ears) {
    ASSERT_EQ(ear.recorder->events.size(), 1u) << ear.name;
    // Whoever passes the event on, its source stays the content whose type changed.
    EXPECT_EQ(ear.recorder->events[0].source, static_cast<const void*>(content)) << ear.name;
    ear.model->removePropertyChangeListener(ear.recorder.get(), TContentModel::T_SET_MIME_PROPERTY);
  }
}

TEST_F(ContentModelTest, TheLastPageThatGoesTakesTheContentOutOfTheBag) {
  // Kept as a raw pointer with the reference that the bag handed out. The test releases it by hand
  // at the end to see the count.
  TContentModel* content = bag_->getContentForUrl("pelinor:(id=3)http://h/a.htm");
  TModelPtr<TPageModel> first, second;
  first.Attach(newModel<TPageModel>(T_PAGE_MODEL_NAME));
  second.Attach(newModel<TPageModel>(T_PAGE_MODEL_NAME));
  content->addPage(first);
  content->addPage(second);
  // Fetched while the model lives, because after the last release it can no longer be asked for
  // its object.
  TDBObject* object = content->getDBObject();
  EventLog log;
  log.listen(bag_, "Bag");
  log.label(content, "C");

  EXPECT_FALSE(bag_->removeContent(content)) << "pages still show it";
  content->removePage(first);
  EXPECT_EQ(log.take(), Lines{}) << "one page left";
  // Nobody calls removeContent here: taking the last page away is enough to make the content leave
  // the bag.
  content->removePage(second);
  EXPECT_EQ(log.take(), Lines{"ContentsBag: Remove Content Bag: C -> -"});
  TModelPtr<TContentModel> gone;
  gone.Attach(bag_->findContent("pelinor:(id=3)http://h/a.htm"));
  EXPECT_FALSE(gone);
  EXPECT_EQ(content->release(), -2) << "the test held the last reference";
  EXPECT_FALSE(live(object));
}

TEST_F(ContentModelTest, IndexedFlagIsWrittenOnlyWhenItChanges) {
  TContentModel* content = newContent("http://h/a");
  EXPECT_FALSE(content->isIndexed());
  TModelPtr<TPropertyObjectModel> none;
  // With false the call only looks. It comes after isIndexed, so a default property object made by
  // the mere reading would be found.
  none.Attach(content->getDefaultProperty(false));
  EXPECT_FALSE(none) << "reading made no default property object";
  EventLog log;
  log.listen(content, "C");
  content->setIndexed(false);
  content->setIndexed(true);
  content->setIndexed(true);
  // Setting false on a fresh content changes nothing. The first true makes the default property
  // object and then changes the flag, which gives the two lines, and the second true adds none.
  EXPECT_EQ(log.take(), (Lines{"Set Property C: - -> ?", "Content: Set IsIndexed C: false -> true"}));
  EXPECT_TRUE(content->isIndexed());
}

TEST_F(ContentModelTest, FilingAGraphDestroysRepeatedSubContents) {
  TContentModel* frames = newContent("http://h/frames");
  TContentModel* left = newContent("http://h/left");
  // The same URL as left but for its case, which is enough to count as a repeat when the graph is
  // filed.
  TContentModel* again = newContent("HTTP://H/LEFT");
  TContentModel* inner = newContent("http://h/inner");
  link(frames, {left, again});
  link(left, {inner});
  link(inner, {frames});
  TDBObject* againObject = again->getDBObject();
  EventLog log;
  log.listen(bag_, "Bag");
  log.label(frames, "frames");
  log.label(left, "left");
  log.label(inner, "inner");
  // Index 2 is the third content made, after frames and left. Only the link from frames keeps it
  // alive now.
  held_.erase(held_.begin() + 2);  // again: nothing else holds it

  EXPECT_TRUE(bag_->addContent(frames));
  EXPECT_FALSE(bag_->addContent(frames)) << "filed already";
  // Sub contents are filed before their supers, so the deepest comes first. The link from inner
  // back to frames adds no second line, and the repeated content is never announced.
  EXPECT_EQ(log.take(), (Lines{"ContentsBag: Add Content Bag: - -> inner", "ContentsBag: Add Content Bag: - -> left",
                               "ContentsBag: Add Content Bag: - -> frames"}));
  EXPECT_FALSE(live(againObject)) << "the second content of one URL went";
  std::unique_ptr<TModelIterator> subs(frames->getSubContents());
  ASSERT_TRUE(subs);
  TModelPtr<TObjectModel> onlySub;
  onlySub.Attach(subs->nextElement());
  EXPECT_EQ(static_cast<TObjectModel*>(onlySub), static_cast<TObjectModel*>(left));
  EXPECT_FALSE(subs->hasMoreElements()) << "the frames let the repeated content go";
  TModelPtr<TContentModel> filed;
  filed.Attach(bag_->findContent("http://h/left"));
  EXPECT_EQ(static_cast<TContentModel*>(filed), left);
}

TEST_F(ContentModelTest, RemovalWaitsUntilNoSuperContentUsesIt) {
  TContentModel* frames = newContent("http://h/frames");
  TContentModel* left = newContent("http://h/left");
  link(frames, {left});
  ASSERT_TRUE(bag_->addContent(frames));
  // Both objects are noted now, since the models are gone by the time their objects are checked.
  TDBObject* framesObject = frames->getDBObject();
  TDBObject* leftObject = left->getDBObject();
  EventLog log;
  log.listen(bag_, "Bag");
  log.label(frames, "frames");
  log.label(left, "left");

  EXPECT_FALSE(bag_->removeContent(left)) << "still the frames' sub content";
  EXPECT_EQ(log.take(), Lines{});
  EXPECT_TRUE(bag_->removeContent(frames));
  // Removing the frames takes left along, because its only super content has just gone. The super
  // is announced first, the reverse of the order when filing.
  EXPECT_EQ(log.take(), (Lines{"ContentsBag: Remove Content Bag: frames -> -", "ContentsBag: Remove Content Bag: left -> -"}));
  EXPECT_FALSE(bag_->removeContent(frames)) << "not in the bag any more";
  held_.clear();
  EXPECT_FALSE(live(framesObject));
  EXPECT_FALSE(live(leftObject));
}

TEST_F(ContentModelTest, ADestroyedSubContentLeavesNoPointerBehind) {
  TContentModel* frames = newContent("http://h/frames");
  TContentModel* left = newContent("http://h/left");
  link(frames, {left});
  ASSERT_TRUE(bag_->addContent(frames));
  TDBObject* leftObject = left->getDBObject();
  // Takes a reference of its own before held_ gives up the last entry, which is left. Without it
  // the pointer would be dead before destroy is called.
  TModelPtr<TContentModel> destroyed(left);
  held_.pop_back();
  left->destroy();
  // The object is checked only after this last reference is gone.
  destroyed.Release();
  EXPECT_FALSE(live(leftObject));
  std::unique_ptr<TModelIterator> subs(frames->getSubContents());
  // No iterator at all and an iterator without elements both count as an empty list.
  EXPECT_FALSE(subs && subs->hasMoreElements()) << "the frames let it go";
  TModelPtr<TContentModel> filed;
  filed.Attach(bag_->findContent("http://h/left"));
  EXPECT_FALSE(filed) << "and so did the bag";
}

TEST_F(ContentModelTest, DestroyingTheBagTakesItsContentsAndItsRoot) {
  TContentModel* content = newContent("http://h/a");
  ASSERT_TRUE(bag_->addContent(content));
  TDBObject* contentObject = content->getDBObject();
  TDBObject* bagObject = bag_->getDBObject();
  // The test lets go of its reference first, so that only the destruction of the bag decides what
  // happens to the content.
  held_.clear();
  bag_->destroy();
  bag_.Release();
  EXPECT_FALSE(live(contentObject));
  EXPECT_FALSE(live(bagObject));
  library_->beginTransaction(TDBManager::READ_MODE);
  EXPECT_EQ(library_->findRoot("ContentsBag Root"), nullptr);
  library_->commitTransaction();
  // The old pointer was released above, so Attach fills an empty one.
  bag_.Attach(newModel<TContentsBagModel>(T_CONTENTS_BAG_MODEL_NAME, false));
  TModelPtr<TContentModel> gone;
  gone.Attach(bag_->findContent("http://h/a"));
  EXPECT_FALSE(gone) << "a new, empty bag under a new root";
}

}  // namespace
