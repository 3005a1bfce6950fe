// Annotations: their fields when new and as set, the keyword sticker's keywords and the bag of every annotation.
#include "Data/TAnnotation.h"
#include "Data/TPage.h"
#include "tests/Data/Library/LibrarySession.h"

using tldata::test::drain;
using tldata::test::LibrarySession;

namespace {

class Annotations : public LibrarySession {};

TEST_F(Annotations, FieldsStartAtZeroAndKeepWhatIsSet) {
  auto* bookmark = make<TBookmark>();
  auto* sticker = make<TSticker>();
  auto* highlighter = make<THighlighter>();
  EXPECT_EQ(bookmark->getHorizontalPos(), 0);
  // A new annotation belongs to no page until setPage is called.
  EXPECT_EQ(bookmark->getPage(), nullptr);
  EXPECT_EQ(bookmark->getColor(), 0u);
  EXPECT_STREQ(bookmark->getTextContent(), "");
  EXPECT_TRUE(sticker->getPosition() == TPoint(0, 0));
  EXPECT_TRUE(sticker->getSize() == TPoint(0, 0));
  EXPECT_EQ(highlighter->getIndexBegin(), 0);
  EXPECT_EQ(highlighter->getIndexEnd(), 0);

  auto* page = make<TPage>();
  sticker->setPage(page);
  // All 32 bits set, so a colour that lost its top byte or turned signed on the way would show.
  sticker->setColor(0xFFFFFFFFu);
  sticker->setTextContent("note");
  // Negative coordinates are legal and come back unchanged, not clipped to zero.
  sticker->setPosition(-3, 40);
  sticker->setSize(120, 80);
  bookmark->setHorizontalPos(-7);
  highlighter->setIndexBegin(5);
  highlighter->setIndexEnd(2);  // kept as given: the range is the DOM's business
  EXPECT_EQ(sticker->getPage(), page);
  EXPECT_EQ(sticker->getColor(), 0xFFFFFFFFu);
  EXPECT_STREQ(sticker->getTextContent(), "note");
  EXPECT_TRUE(sticker->getPosition() == TPoint(-3, 40));
  EXPECT_EQ(sticker->getSize().x, 120);
  EXPECT_EQ(sticker->getSize().y, 80);
  EXPECT_EQ(bookmark->getHorizontalPos(), -7);
  EXPECT_EQ(highlighter->getIndexBegin(), 5);
  EXPECT_EQ(highlighter->getIndexEnd(), 2);
}

TEST_F(Annotations, KeywordsOfAStickerAndTheirLife) {
  auto* sticker = make<TKeywordsSticker>();
  auto* travel = make<TKeyword>();
  auto* food = make<TKeyword>();
  travel->setKeyword("travel");
  food->setKeyword("food");
  EXPECT_TRUE(drain(sticker->getKeywords()).empty());
  sticker->addKeyword(travel);
  sticker->addKeyword(food);
  // The repeated keyword and the null that follows change nothing: four calls leave two keywords,
  // in the order they were first added.
  sticker->addKeyword(travel);
  sticker->addKeyword(nullptr);
  EXPECT_EQ(drain<TKeyword>(sticker->getKeywords()), (std::vector<TKeyword*>{travel, food}));
  sticker->removeKeyword(travel);
  // Removing a keyword that is already gone, or null, leaves the list as it is.
  sticker->removeKeyword(travel);
  sticker->removeKeyword(nullptr);
  EXPECT_EQ(drain<TKeyword>(sticker->getKeywords()), (std::vector<TKeyword*>{food}));

  // Put back so that the sticker holds both keywords when it is destroyed.
  sticker->addKeyword(travel);
  // The sticker takes its one TDBPtrArray with it, hence -1. The keywords are not its property and
  // can still be read afterwards.
  EXPECT_EQ(madeOf("TDBPtrArray", [&] { DB_DESTROY_OBJECT(sticker); }), -1);
  EXPECT_STREQ(travel->getKeyword(), "travel");
  EXPECT_STREQ(food->getKeyword(), "food");
}

TEST_F(Annotations, BagListsEachAnnotationOnce) {
  auto* bag = make<TAnnotationsBag>();
  EXPECT_EQ(bag->getAnnotationCount(), 0);
  auto* bookmark = make<TBookmark>();
  auto* sticker = make<TKeywordsSticker>();
  bag->addAnnotation(nullptr);
  bag->addAnnotation(bookmark);
  bag->addAnnotation(sticker);
  bag->addAnnotation(bookmark);
  // This highlighter was never in the bag, so its removal must not disturb the two that are.
  bag->removeAnnotation(make<THighlighter>());
  bag->removeAnnotation(nullptr);
  // Of the four additions the null and the second bookmark do not count, which leaves 2.
  EXPECT_EQ(bag->getAnnotationCount(), 2);
  EXPECT_EQ(drain<TAnnotation>(bag->getAnnotations()), (std::vector<TAnnotation*>{bookmark, sticker}));
  bag->removeAnnotation(bookmark);
  EXPECT_EQ(drain<TAnnotation>(bag->getAnnotations()), (std::vector<TAnnotation*>{sticker}));

  bookmark->setTextContent("kept");
  // The bag holds the bookmark and the sticker again when it goes, so the checks below show that
  // destroying a bag spares its annotations.
  bag->addAnnotation(bookmark);
  DB_DESTROY_OBJECT(bag);
  EXPECT_STREQ(bookmark->getTextContent(), "kept");
  EXPECT_TRUE(isLiveDBObject(sticker));
}

}  // namespace
