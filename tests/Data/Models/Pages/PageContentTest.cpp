// A page's content: shared and unshared contents let go, the forced announcement, the indexed flag through sub contents, content events up the chapters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/TContentModel.h"
#include "tests/Data/Models/Pages/PageModelsFixture.h"

namespace {

using tldata::test::Listening;
using tldata::test::objectEvent;
using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;
using tldata::test::textEvent;

// Shows contents on pages and checks when they are let go, announced and counted as indexed.
// Contents come from the one bag by URL, and several pages may share one. The bag drops a content
// when the last page showing it lets it go, though a test's own holder keeps the object alive
// until released. Events of a content pass through its page to the chapter above.
class PageContentTest : public tldata::test::PageModelsSession {
 protected:
  static TModelPtr<TContentsBagModel> bag() {
    TModelPtr<TContentsBagModel> found;
    // The false asks for the existing bag instead of a new one, so all contents of a test end up
    // in the same place.
    EXPECT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &found, false));
    return found;
  }
  static TModelPtr<TContentModel> content(const char* url) {
    TModelPtr<TContentModel> made;
    made.Attach(bag()->getContentForUrl(url));
    EXPECT_TRUE(made) << url;
    return made;
  }
};

TEST_F(PageContentTest, AContentNoOtherPageShowsGoesWithTheLastPage) {
  auto shown = content("http://example.com/a.html");
  // The URL is copied now because the content is released before the bag is searched for it.
  const CString key = shown->getUrl();
  const TDBObject* object = shown->getDBObject();
  auto first = page("first"), second = page("second");
  first->setContent(shown, false);
  second->setContent(shown, false);

  RecorderHandle heard;
  {
    Listening listening(bag(), heard.get(), TContentsBagModel::T_REMOVE_CONTENT_PROPERTY);
    // The second page still shows the content, so the bag keeps it and stays silent. Only the next
    // call, which lets the last page go, makes the removal event.
    first->setContent(nullptr, false);
    EXPECT_TRUE(heard->events.empty());
    second->setContent(nullptr, false);
    EXPECT_EQ(heard->events.size(), 1u);
  }
  TModelPtr<TContentModel> held;
  held.Attach(second->getContent());
  EXPECT_FALSE(held);
  shown.Release();
  EXPECT_FALSE(live(object));
  held.Attach(bag()->findContent(key));
  EXPECT_FALSE(held);
}

TEST_F(PageContentTest, TheSameContentIsAnnouncedOnlyWhenForced) {
  auto shown = content("http://example.com/b.html");
  auto leaf = page("leaf");
  leaf->setContent(shown, false);
  RecorderHandle heard;
  Listening listening(leaf, heard.get(), TPageModel::T_SET_CONTENT_PROPERTY);
  leaf->setContent(shown, false);
  // The forced event has the same content as old and new value and is marked as forced, so a
  // listener cannot assume that the two differ.
  leaf->setContent(shown, true);
  EXPECT_EQ(heard->events,
            (std::vector<RecordedEvent>{objectEvent(TPageModel::T_SET_CONTENT_PROPERTY, leaf, shown, shown, true)}));
}

TEST_F(PageContentTest, TheIndexedFlagFollowsTheContentAndWhatItHolds) {
  auto whole = content("http://example.com/frames.html");
  auto part = content("http://example.com/frame1.html");
  ASSERT_NE(whole->addSubContent(part), 0);
  auto showsWhole = page("whole"), showsPart = page("part");
  showsWhole->setContent(whole, false);
  showsPart->setContent(part, false);

  struct Step {
    TContentModel* content;
    bool indexed;
    bool wholeIndexed, partIndexed;
  };
  // Each step starts from the flags the last one left. In the final step only part is changed, yet
  // the page showing whole loses its mark as well, because whole contains part.
  const Step steps[] = {
      // A sub content that becomes indexed marks only the pages showing it directly.
      {part, true, false, true},
      {whole, true, true, true},
      // One that stops being indexed unmarks every page using it.
      {part, false, false, false},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].content->setIndexed(steps[i].indexed);
    EXPECT_EQ(showsWhole->isConsideredAsIndexed(), steps[i].wholeIndexed) << "step " << i;
    EXPECT_EQ(showsPart->isConsideredAsIndexed(), steps[i].partIndexed) << "step " << i;
  }
  bool uses = false;
  EXPECT_EQ(showsWhole->usesContent(part, uses), 0);
  EXPECT_TRUE(uses);
  EXPECT_EQ(showsPart->usesContent(whole, uses), 0);
  EXPECT_FALSE(uses);
  // The result tells whether the page could answer, and the answer itself is in uses. A page
  // without content returns 1.
  EXPECT_EQ(page("bare")->usesContent(whole, uses), 1);
}

TEST_F(PageContentTest, ContentEventsClimbThroughThePagesThatShowIt) {
  auto shown = content("http://example.com/c.html");
  auto holder = chapter("holder");
  auto leaf = page("leaf");
  holder->addPage(leaf, true);
  leaf->setContent(shown, false);

  RecorderHandle heard;
  // The chapter is the one listened to, while the event's source remains the content that changed.
  Listening listening(holder, heard.get(), TContentModel::T_SET_MIME_PROPERTY);
  shown->setMime("text/html");
  EXPECT_EQ(heard->events,
            (std::vector<RecordedEvent>{textEvent(TContentModel::T_SET_MIME_PROPERTY, shown, "", "text/html")}));
  CString shouted = shown->getUrl();
  // The lookup must ignore case, since the content was stored under a lower-case URL.
  shouted.MakeUpper();
  TModelPtr<TContentModel> found;
  EXPECT_EQ(leaf->findContentPtr(shouted, &found), 0);
  EXPECT_EQ(found, shown);
}

}  // namespace
