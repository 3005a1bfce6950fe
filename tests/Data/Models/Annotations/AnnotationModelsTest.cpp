// The annotation models: which setters fire when, the text search, content URLs, keywords, copies and the bag.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TAnnotationsBagModel.h"
#include "Data/Models/TKeywordModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/TAnnotation.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

using tldata::test::RecorderHandle;

// Runs the annotation models against a library database and compares the events a recorder hears
// with the state read back afterwards. A test makes fresh models through make or fetches the
// library's one bag through bag, acts on them, then checks events, getters and counts of stored
// objects. Tests that add a listener take it off again before the recorder goes. Tests of
// destruction hand the model to a second pointer, let the first go, destroy, release, and then
// count what is left in the database.
class AnnotationModelsTest : public tldata::test::ModelSession {
 protected:
  // The last argument, true, asks for a new persistent object on each call, so two calls with one
  // name give two separate models; bag passes false to get the shared one instead.
  template <class Model>
  TModelPtr<Model> make(const char* modelName) {
    TModelPtr<Model> made;
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so need a void
    // function. The streamed name tells which model could not be made.
    EXPECT_TRUE(TMetaManager::createModelInstance(modelName, &made, true)) << modelName;
    return made;
  }

  // Passing false finds the bag stored under the library's root, or makes one if there is none.
  // Repeated calls therefore lead to the same persistent object until that bag is destroyed.
  TModelPtr<TAnnotationsBagModel> bag() {
    TModelPtr<TAnnotationsBagModel> found;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_ANNOTATIONS_BAG_MODEL_NAME, &found, false));
    return found;
  }

  // Looks the root up directly instead of through a model, because bag() would make a missing bag
  // and hide its absence. The pointer is used for comparison, so it may leave the transaction.
  void* rootBag() {
    library_->beginTransaction(TDBManager::READ_MODE);
    void* found = library_->findRoot(TAnnotationsBagModel::kRootName);
    library_->commitTransaction();
    return found;
  }

  static std::vector<std::string> keywordsOf(TKeywordsStickerModel* sticker) {
    std::vector<std::string> words;
    std::unique_ptr<TModelIterator> keywords(sticker->getKeywords());
    // A sticker without keywords may answer with a null iterator; both that and an empty one give
    // an empty vector.
    while (keywords && keywords->hasMoreElements()) {
      TModelPtr<TKeywordModel> keyword;
      // Attach takes over the reference that comes with the element, so the pointer gives it up at
      // the end of the pass.
      keyword.Attach(static_cast<TKeywordModel*>(keywords->nextElement()));
      words.push_back((LPCSTR)keyword->getKeyword());
    }
    return words;
  }
};

// "old -> new" of an event whose values are value objects, read while the event lives.
std::string valuesOf(TPropertyChangeEvent* e) {
  const std::string name = e->getPropertyName();
  // The event carries untyped pointers, so its name decides the cast. An event with another value
  // type needs a branch of its own here, or it would be read as a TInteger.
  auto text = [&](const void* value) -> std::string {
    if (!value) return "none";
    if (name == TAnnotationModel::T_SET_COLOR_PROPERTY)
      return std::to_string(static_cast<unsigned long>(*static_cast<const TDoubleWord*>(value)));
    // Position and size share one type: a size of 300 by 200 is a TPoint with x 300 and y 200, and
    // prints as "300,200".
    if (name == TStickerModel::T_SET_POSITION_PROPERTY || name == TStickerModel::T_SET_SIZE_PROPERTY) {
      const auto* p = static_cast<const TPoint*>(value);
      return std::to_string(p->x) + "," + std::to_string(p->y);
    }
    // What remains are the integer properties: the bookmark's horizontal position and the
    // highlighter's two indexes.
    return std::to_string(static_cast<int>(*static_cast<const TInteger*>(value)));
  };
  return name + ": " + text(e->getOldValue()) + " -> " + text(e->getNewValue());
}

// Colour, position and size announce each call, even one that sets the value already there; the
// integer properties stay silent unless the value differs.
TEST_F(AnnotationModelsTest, ColourPositionAndSizeFireAlsoWhenUnchangedTheOthersOnlyOnChange) {
  auto sticker = make<TStickerModel>(T_STICKER_MODEL_NAME);
  auto bookmark = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  auto highlighter = make<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
  RecorderHandle recorder;
  std::vector<std::string> heard;
  recorder->onEvent = [&](TPropertyChangeEvent* e) { heard.push_back(valuesOf(e)); };
  // The casts to the common base give the braced list one element type, which the loop needs for
  // three different model classes.
  for (TObjectModel* model : {static_cast<TObjectModel*>(sticker), static_cast<TObjectModel*>(bookmark),
                              static_cast<TObjectModel*>(highlighter)})
    model->addPropertyChangeListener(recorder.get());

  // One call and the exact events it must cause; an empty list means that the call has to be
  // silent.
  struct Step {
    std::function<void()> act;
    std::vector<std::string> expected;
  };
  // The steps build on each other, so their order matters: the old value in an expected text is
  // what the step before left. The second setColor reads 16711935 (0xFF00FF) as old and as new
  // value.
  const Step steps[] = {
      {[&] { sticker->setColor(0xFF00FF); }, {"Annotation: Set Color: 0 -> 16711935"}},
      {[&] { sticker->setColor(0xFF00FF); }, {"Annotation: Set Color: 16711935 -> 16711935"}},
      {[&] { sticker->setPosition(10, 20); }, {"Set Position: 0,0 -> 10,20"}},
      {[&] { sticker->setPosition(10, 20); }, {"Set Position: 10,20 -> 10,20"}},
      {[&] { sticker->setSize(300, 200); }, {"Set Size: 0,0 -> 300,200"}},
      {[&] { sticker->setSize(300, 200); }, {"Set Size: 300,200 -> 300,200"}},
      {[&] { bookmark->setHorizontalPos(0); }, {}},
      {[&] { bookmark->setHorizontalPos(-4); }, {"Set Horizontal Pos: 0 -> -4"}},
      {[&] { highlighter->setIndexBegin(0); }, {}},
      {[&] { highlighter->setIndexBegin(5); }, {"Set Index Begin: 0 -> 5"}},
      {[&] { highlighter->setIndexEnd(0); }, {}},
      {[&] { highlighter->setIndexEnd(9); }, {"Set Index End: 0 -> 9"}},
      {[&] { highlighter->setIndexEnd(9); }, {}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    // Cleared before the call, so a step is compared with its own events and not with those of
    // earlier steps.
    heard.clear();
    steps[i].act();
    EXPECT_EQ(heard, steps[i].expected) << "step " << i;
  }
  // The events alone could be right while the model kept something else, so the final values are
  // read back as well.
  EXPECT_EQ(sticker->getColor(), 0xFF00FFu);
  EXPECT_EQ(sticker->getPosition(), TPoint(10, 20));
  EXPECT_EQ(sticker->getSize(), TPoint(300, 200));
  EXPECT_EQ(bookmark->getHorizontalPos(), -4);
  EXPECT_EQ(highlighter->getIndexBegin(), 5);
  EXPECT_EQ(highlighter->getIndexEnd(), 9);
  for (TObjectModel* model : {static_cast<TObjectModel*>(sticker), static_cast<TObjectModel*>(bookmark),
                              static_cast<TObjectModel*>(highlighter)})
    model->removePropertyChangeListener(recorder.get());
}

// Sticker text and keyword behave alike here: setting the same text twice gives one event.
TEST_F(AnnotationModelsTest, TextChangesAreTextEventsDroppedWhenEqual) {
  auto sticker = make<TStickerModel>(T_STICKER_MODEL_NAME);
  auto keyword = make<TKeywordModel>(T_KEYWORD_MODEL_NAME);
  RecorderHandle recorder;
  // Both models share one recorder, so the order of events across the two is checked too.
  sticker->addPropertyChangeListener(recorder.get());
  keyword->addPropertyChangeListener(recorder.get());
  sticker->setTextContent("note");
  sticker->setTextContent("note");
  keyword->setKeyword("travel");
  keyword->setKeyword("travel");
  using tldata::test::textEvent;
  // Four calls, two events: the repeated "note" and the repeated "travel" leave no trace. The old
  // text of a new model is empty.
  const std::vector<tldata::test::RecordedEvent> expected = {
      textEvent(TAnnotationModel::T_SET_TEXT_CONTENT_PROPERTY, sticker, "", "note"),
      textEvent(TKeywordModel::T_SET_KEYWORD_PROPERTY, keyword, "", "travel"),
  };
  EXPECT_EQ(recorder->events, expected);
  EXPECT_EQ(sticker->getTextContent(), "note");
  EXPECT_EQ(keyword->getKeyword(), "travel");
  sticker->removePropertyChangeListener(recorder.get());
  keyword->removePropertyChangeListener(recorder.get());
}

// The search works on the annotation's text content, with or without regard to case.
TEST_F(AnnotationModelsTest, ContainsTextByCase) {
  auto sticker = make<TStickerModel>(T_STICKER_MODEL_NAME);
  sticker->setTextContent("Read the Chapter on Rivers");
  struct Case {
    const char* text;
    bool caseSensitive;
    bool found;
  };
  // The empty text is found in both modes. "Rivers!" is missed although "Rivers" stands in the
  // text, since the whole of the searched text has to occur.
  const Case cases[] = {
      {"Chapter", true, true},   {"chapter", true, false}, {"chapter", false, true},
      {"RIVERS", false, true},   {"", true, true},         {"", false, true},
      {"lakes", false, false},   {"Rivers!", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sticker->containsText(c.text, c.caseSensitive), c.found) << c.text << " " << c.caseSensitive;
  // A bookmark whose text was never set still contains the empty text, but nothing longer.
  auto empty = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  EXPECT_TRUE(empty->containsText("", true));
  EXPECT_FALSE(empty->containsText("a", false));
}

TEST_F(AnnotationModelsTest, ContentUrlLivesInTheDefaultPropertyObjectAndIgnoresEmpty) {
  auto bookmark = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  {
    TModelPtr<TPropertyObjectModel> none;
    // With false the default property object is not made on demand, so a new bookmark answers
    // null.
    none.Attach(bookmark->getDefaultProperty(false));
    EXPECT_FALSE(none);
  }
  // Reading has a side effect: the answer is empty, yet the property object exists afterwards, as
  // the next block checks with the same call that gave null before.
  EXPECT_EQ(bookmark->getContentUrl(), "");
  {
    TModelPtr<TPropertyObjectModel> made;
    made.Attach(bookmark->getDefaultProperty(false));
    EXPECT_TRUE(made) << "asking for the URL made the default property object";
  }
  RecorderHandle recorder;
  bookmark->addPropertyChangeListener(recorder.get(), TAnnotationModel::T_SET_CONTENT_PROPERTY);
  bookmark->setContentUrl("http://example.org/a");
  // An empty URL is no way to clear the content: it is dropped without an event and the earlier
  // URL stays.
  bookmark->setContentUrl("");
  EXPECT_EQ(bookmark->getContentUrl(), "http://example.org/a");
  using tldata::test::textEvent;
  const std::vector<tldata::test::RecordedEvent> expected = {
      textEvent(TAnnotationModel::T_SET_CONTENT_PROPERTY, bookmark, "", "http://example.org/a")};
  EXPECT_EQ(recorder->events, expected);
  bookmark->removePropertyChangeListener(recorder.get(), TAnnotationModel::T_SET_CONTENT_PROPERTY);
}

// The keyword list and its announcements follow different rules: the list refuses duplicates,
// while the events report the calls made with a keyword.
TEST_F(AnnotationModelsTest, KeywordsAreListedOnceAnnouncedEveryTimeAndOutliveTheSticker) {
  auto sticker = make<TKeywordsStickerModel>(T_KEYWORDS_STICKER_MODEL_NAME);
  EXPECT_TRUE(keywordsOf(sticker).empty());
  auto travel = make<TKeywordModel>(T_KEYWORD_MODEL_NAME);
  auto food = make<TKeywordModel>(T_KEYWORD_MODEL_NAME);
  travel->setKeyword("travel");
  food->setKeyword("food");
  RecorderHandle recorder;
  sticker->addPropertyChangeListener(recorder.get());
  // Traced: travel is announced twice but listed once, both null calls are silent, and removing
  // food is announced although it was not in the list yet. Adding food then gives the list travel,
  // food.
  sticker->addKeyword(travel);
  sticker->addKeyword(travel);
  sticker->addKeyword(nullptr);
  sticker->removeKeyword(food);
  sticker->removeKeyword(nullptr);
  sticker->addKeyword(food);
  EXPECT_EQ(keywordsOf(sticker), (std::vector<std::string>{"travel", "food"}));
  using tldata::test::objectEvent;
  constexpr auto kAdd = TKeywordsStickerModel::T_ADD_KEYWORD_PROPERTY;
  constexpr auto kRemove = TKeywordsStickerModel::T_REMOVE_KEYWORD_PROPERTY;
  const std::vector<tldata::test::RecordedEvent> expected = {
      objectEvent(kAdd, sticker, nullptr, travel), objectEvent(kAdd, sticker, nullptr, travel),
      objectEvent(kRemove, sticker, food, nullptr), objectEvent(kAdd, sticker, nullptr, food)};
  EXPECT_EQ(recorder->events, expected);
  sticker->removePropertyChangeListener(recorder.get());

  // Fetched before the sticker goes, so that the stored keyword can be looked for afterwards.
  TKeyword* stored = travel->getDBKeyword();
  // The second pointer keeps the model alive through destroy; the stored objects are counted after
  // it has been released too.
  TModelPtr<TKeywordsStickerModel> doomed(sticker);
  sticker.Release();
  doomed->destroy();
  doomed.Release();
  EXPECT_EQ(libraryObjects("TKeywordsSticker"), 0);
  // The sticker refers to its keywords without owning them, so destroying it leaves the stored
  // keyword and its model usable.
  EXPECT_TRUE(live(stored));
  EXPECT_EQ(travel->getKeyword(), "travel");
}

// Besides the sticker with its keywords, the fields particular to bookmark and highlighter are
// checked, since they lie outside what a sticker carries.
TEST_F(AnnotationModelsTest, ACloneCarriesEveryFieldAndItsOwnKeywords) {
  auto sticker = make<TKeywordsStickerModel>(T_KEYWORDS_STICKER_MODEL_NAME);
  auto word = make<TKeywordModel>(T_KEYWORD_MODEL_NAME);
  word->setKeyword("river");
  sticker->addKeyword(word);
  sticker->setColor(0x123456);
  sticker->setTextContent("look here");
  sticker->setPosition(3, 4);
  sticker->setSize(50, 60);
  sticker->setContentUrl("file:///a.html");

  TModelPtr<TObjectModel> copy;
  ASSERT_EQ(sticker->clone(&copy), 0);
  // clone hands back the base type; the checked cast proves that the copy has the class of its
  // source.
  auto* clone = dynamic_cast<TKeywordsStickerModel*>(static_cast<TObjectModel*>(copy));
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, sticker);
  EXPECT_EQ(clone->getColor(), 0x123456u);
  EXPECT_EQ(clone->getTextContent(), "look here");
  EXPECT_EQ(clone->getPosition(), TPoint(3, 4));
  EXPECT_EQ(clone->getSize(), TPoint(50, 60));
  EXPECT_EQ(clone->getContentUrl(), "file:///a.html");
  EXPECT_EQ(keywordsOf(clone), std::vector<std::string>{"river"});
  // One is the keyword made above, the other the clone's own copy, so the two stickers do not
  // share a stored keyword.
  EXPECT_EQ(libraryObjects("TKeyword"), 2) << "the keyword was cloned, not shared";

  auto bookmark = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  bookmark->setHorizontalPos(7);
  auto highlighter = make<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
  highlighter->setIndexBegin(2);
  highlighter->setIndexEnd(8);
  // Kept in pointers of the base type, because clone writes its result through the address of one.
  TModelPtr<TObjectModel> bookmarkCopy, highlighterCopy;
  ASSERT_EQ(bookmark->clone(&bookmarkCopy), 0);
  ASSERT_EQ(highlighter->clone(&highlighterCopy), 0);
  EXPECT_EQ(static_cast<TBookmarkModel*>(static_cast<TObjectModel*>(bookmarkCopy))->getHorizontalPos(), 7);
  auto* h = static_cast<THighlighterModel*>(static_cast<TObjectModel*>(highlighterCopy));
  EXPECT_EQ(h->getIndexBegin(), 2);
  EXPECT_EQ(h->getIndexEnd(), 8);
}

TEST_F(AnnotationModelsTest, TheBagListsOnceAndLosesAnAnnotationThatIsDestroyed) {
  auto annotations = bag();
  auto sticker = make<TStickerModel>(T_STICKER_MODEL_NAME);
  auto bookmark = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  // Three calls, two entries: the second call with the sticker changes nothing.
  annotations->addAnnotation(sticker);
  annotations->addAnnotation(sticker);
  annotations->addAnnotation(bookmark);
  EXPECT_EQ(annotations->getAnnotationCount(), 2);
  annotations->removeAnnotation(bookmark);
  // Removing what is no longer listed is harmless; the count stays at 1 with the sticker.
  annotations->removeAnnotation(bookmark);
  EXPECT_EQ(annotations->getAnnotationCount(), 1);

  TModelPtr<TStickerModel> doomed(sticker);
  sticker.Release();
  // Nobody calls removeAnnotation here: the bag drops the sticker as part of its destruction, so
  // the count falls from 1 to 0.
  doomed->destroy();
  doomed.Release();
  EXPECT_EQ(annotations->getAnnotationCount(), 0);
  EXPECT_EQ(libraryObjects("TSticker"), 0);
}

// The list must stay walkable while a visit destroys an annotation that is still to come.
TEST_F(AnnotationModelsTest, AWalkOfTheTextsFollowsTheListAsItStoodAndPassesOverTheDestroyed) {
  auto annotations = bag();
  auto page = make<TPageModel>(T_PAGE_MODEL_NAME);
  auto first = make<TStickerModel>(T_STICKER_MODEL_NAME);
  first->setTextContent("first note");
  // Adding to the page lists the annotation in the bag as well, so the bag's order becomes first,
  // loose, doomed, last.
  page->addAnnotation(first);
  auto loose = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  annotations->addAnnotation(loose);
  auto doomed = make<TStickerModel>(T_STICKER_MODEL_NAME);
  doomed->setTextContent("destroyed");
  page->addAnnotation(doomed);
  auto last = make<TStickerModel>(T_STICKER_MODEL_NAME);
  last->setTextContent("last");
  page->addAnnotation(last);

  std::vector<std::string> seen;
  annotations->forEachText([&](const TAnnotationText& annotation) {
    TModelPtr<TPageModel> on;
    // getPage comes with a reference of its own; attaching it lets it go at the end of the visit.
    // It is null for loose, which is on no page.
    on.Attach(annotation.getPage());
    seen.push_back(std::string(annotation.text) + (on ? (on == page ? " @page" : " @other") : " @none"));
    // The first visit destroys the third entry. The walk then goes on to loose, whose text is
    // empty, passes over doomed and still reaches last.
    if (seen.size() == 1) {
      // Gone while the walk runs: its persistent object with it.
      doomed->destroy();
      doomed.Release();
    }
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"first note @page", " @none", "last @page"}));
  // The stickers left are first and last; loose is a bookmark and is not counted here.
  EXPECT_EQ(libraryObjects("TSticker"), 2);

  seen.clear();
  annotations->forEachText([&](const TAnnotationText& annotation) {
    seen.emplace_back(annotation.text);
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"first note"})) << "a visit that answers false ends the walk";
}

TEST_F(AnnotationModelsTest, TheBagRootIsMadeOnceFoundAfterReopeningAndGoesWithTheBag) {
  void* first = nullptr;
  {
    // The inner scope lets the models of the bag and the note go at its end, so the next request
    // has to find the bag through the database.
    auto annotations = bag();
    first = annotations->getDBObject();
    EXPECT_EQ(rootBag(), first);
    EXPECT_EQ(bag()->getDBObject(), first) << "one bag while it is held";
    auto note = make<TStickerModel>(T_STICKER_MODEL_NAME);
    annotations->addAnnotation(note);
  }
  EXPECT_EQ(bag()->getDBObject(), first) << "found again after its model went";

  // Order matters: the models are let go before the database they stand on is closed. Opening it
  // again must report an existing library, not a new one.
  TMetaManager::cleanAll();
  TGlobalsDB::deinitDB();
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  // Fetched again because rootBag works through library_, which still names the manager from
  // before the closing.
  library_ = TGlobalsDB::getLibraryDBManager();
  auto annotations = bag();
  EXPECT_EQ(annotations->getDBObject(), first);
  // The one annotation is the note added before the library was closed.
  EXPECT_EQ(annotations->getAnnotationCount(), 1);

  // A bag made apart from the root goes without taking the library's bag along.
  {
    // make asks for a new object, so this bag is not the one under the root; destroying it must
    // leave the root entry alone.
    auto apart = make<TAnnotationsBagModel>(T_ANNOTATIONS_BAG_MODEL_NAME);
    EXPECT_NE(apart->getDBObject(), first);
    apart->destroy();
  }
  EXPECT_EQ(rootBag(), first);

  auto bookmark = make<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  auto page = make<TPageModel>(T_PAGE_MODEL_NAME);
  page->addAnnotation(bookmark);
  // No pointer of the test holds the bookmark while the bag is destroyed, so it has to be reached
  // through the stored list.
  bookmark.Release();
  TModelPtr<TAnnotationsBagModel> doomed(annotations);
  annotations.Release();
  doomed->destroy();
  doomed.Release();
  // The root entry goes with the bag; a stale one would lead the next request to a destroyed
  // object.
  EXPECT_EQ(rootBag(), nullptr);
  EXPECT_EQ(libraryObjects("TAnnotationsBag"), 0);
  EXPECT_EQ(libraryObjects("TSticker") + libraryObjects("TBookmark"), 0) << "every annotation went with the bag";
  EXPECT_EQ(page->getAnnotationCount(), 0) << "taken off its page first";
  // Either a null iterator or one without elements counts as empty.
  std::unique_ptr<TModelIterator> left(page->getAnnotations());
  EXPECT_FALSE(left && left->hasMoreElements());
  auto next = bag();
  EXPECT_EQ(next->getAnnotationCount(), 0) << "asking again makes a new, empty bag";
}

TEST_F(AnnotationModelsTest, ThePageIsAnnouncedAndTheAnnotationsEventsStayOffThePage) {
  auto sticker = make<TStickerModel>(T_STICKER_MODEL_NAME);
  auto page = make<TPageModel>(T_PAGE_MODEL_NAME);
  RecorderHandle onSticker, onPage;
  // This recorder hears the page property alone, so the change of colour below does not appear in
  // its events; the one on the page hears whatever the page announces.
  sticker->addPropertyChangeListener(onSticker.get(), TAnnotationModel::T_SET_PAGE_PROPERTY);
  page->addPropertyChangeListener(onPage.get());
  sticker->setPage(page);
  sticker->setColor(0x00FF00);
  TModelPtr<TPageModel> on;
  on.Attach(sticker->getPage());
  EXPECT_EQ(on, page);
  sticker->setPage(nullptr);
  // Attaching again replaces the page held from the call before; null shows that the sticker is on
  // no page now.
  on.Attach(sticker->getPage());
  EXPECT_FALSE(on);
  using tldata::test::objectEvent;
  const std::vector<tldata::test::RecordedEvent> expected = {
      objectEvent(TAnnotationModel::T_SET_PAGE_PROPERTY, sticker, nullptr, page),
      objectEvent(TAnnotationModel::T_SET_PAGE_PROPERTY, sticker, page, nullptr)};
  // Compared before the sticker joins the page again below, while both recorders are still
  // registered.
  EXPECT_EQ(onSticker->events, expected);
  EXPECT_TRUE(onPage->events.empty()) << "the page hears none of its annotation's own events";

  // Joining through the page does both jobs: it lists the sticker in the bag and sets the
  // sticker's page.
  page->addAnnotation(sticker);
  EXPECT_EQ(bag()->getAnnotationCount(), 1) << "a page lists its annotations in the bag too";
  on.Attach(sticker->getPage());
  EXPECT_EQ(on, page);
  sticker->removePropertyChangeListener(onSticker.get(), TAnnotationModel::T_SET_PAGE_PROPERTY);
  page->removePropertyChangeListener(onPage.get());
}

}  // namespace
