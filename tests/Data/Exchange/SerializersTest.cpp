// The model serializers: the family and its holders, the attributes each member writes and when, and what the readers make of every value.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Data/Exchange/Xml/XMLAnnotationModel.h"
#include "Data/Exchange/Xml/XMLBookAliasModel.h"
#include "Data/Exchange/Xml/XMLBookModel.h"
#include "Data/Exchange/Xml/XMLBookmarkModel.h"
#include "Data/Exchange/Xml/XMLChapterModel.h"
#include "Data/Exchange/Xml/XMLContentModel.h"
#include "Data/Exchange/Xml/XMLDispatchNodeModel.h"
#include "Data/Exchange/Xml/XMLDispatchNodeRefModel.h"
#include "Data/Exchange/Xml/XMLDividerModel.h"
#include "Data/Exchange/Xml/XMLGenericContainerModel.h"
#include "Data/Exchange/Xml/XMLHighlighterModel.h"
#include "Data/Exchange/Xml/XMLIndexModel.h"
#include "Data/Exchange/Xml/XMLKeywordModel.h"
#include "Data/Exchange/Xml/XMLKeywordsStickerModel.h"
#include "Data/Exchange/Xml/XMLMediaCaseModel.h"
#include "Data/Exchange/Xml/XMLMediaContainerModel.h"
#include "Data/Exchange/Xml/XMLMediaLibraryModel.h"
#include "Data/Exchange/Xml/XMLMediaShelfModel.h"
#include "Data/Exchange/Xml/XMLMediumModel.h"
#include "Data/Exchange/Xml/XMLPageModel.h"
#include "Data/Exchange/Xml/XMLPropertyObjectModel.h"
#include "Data/Exchange/Xml/XMLStickerModel.h"
#include "Data/Exchange/Xml/XMLSubscriptionModel.h"
#include "Data/Exchange/Xml/XMLSummaryModel.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TDispatchNodeModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TKeywordModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSubscriptionModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "tests/Data/Exchange/DocumentSession.h"

namespace {

using tlshare::test::base64;
using tlshare::test::PropertyPtr;
using Lines = std::vector<std::string>;

// A model that answers a model name and nothing else: the factory looks at no more.
class Named : public TObjectModel {
 public:
  // The pointer is kept, not copied, so the text must outlive the model. The table rows and string
  // literals passed here do.
  explicit Named(const char* name) : TObjectModel(nullptr), name_(name) {}
  CString getModelName() override { return CString(name_); }

 private:
  const char* name_;
};

// Wraps the type test in a template so that each instantiation is a plain function whose address
// fits in a table row. The cast also accepts classes derived from Serializer, so a row naming a
// base class would accept its descendants too.
template <class Serializer>
bool is(XMLObjectModel* serializer) {
  return dynamic_cast<Serializer*>(serializer) != nullptr;
}

// One row of the family table: the name the factory is asked with, the test its product must pass,
// and the function giving the holder name that the serializer puts into the document.
struct Member {
  const char* modelName;
  bool (*check)(XMLObjectModel*);
  // Points to a static member function, so the holder name can be read without having a
  // serializer.
  const CString& (*holder)();
};

// Model name, serializer class and holder must belong together in each row, because the test
// compares the holder with the model name of the same row. A serializer without a row here is not
// covered by the family test.
const Member kFamily[] = {
    {T_OBJECT_MODEL_NAME, &is<XMLObjectModel>, &XMLObjectModel::holderName},
    {T_GENERIC_CONTAINER_MODEL_NAME, &is<XMLGenericContainerModel>, &XMLGenericContainerModel::holderName},
    {T_MEDIA_CASE_MODEL_NAME, &is<XMLMediaCaseModel>, &XMLMediaCaseModel::holderName},
    {T_MEDIA_CONTAINER_MODEL_NAME, &is<XMLMediaContainerModel>, &XMLMediaContainerModel::holderName},
    {T_MEDIA_LIBRARY_MODEL_NAME, &is<XMLMediaLibraryModel>, &XMLMediaLibraryModel::holderName},
    {T_MEDIA_SHELF_MODEL_NAME, &is<XMLMediaShelfModel>, &XMLMediaShelfModel::holderName},
    {T_MEDIUM_MODEL_NAME, &is<XMLMediumModel>, &XMLMediumModel::holderName},
    {T_BOOK_MODEL_NAME, &is<XMLBookModel>, &XMLBookModel::holderName},
    {T_BOOK_ALIAS_MODEL_NAME, &is<XMLBookAliasModel>, &XMLBookAliasModel::holderName},
    {T_CHAPTER_MODEL_NAME, &is<XMLChapterModel>, &XMLChapterModel::holderName},
    {T_DIVIDER_MODEL_NAME, &is<XMLDividerModel>, &XMLDividerModel::holderName},
    {T_INDEX_MODEL_NAME, &is<XMLIndexModel>, &XMLIndexModel::holderName},
    {T_PAGE_MODEL_NAME, &is<XMLPageModel>, &XMLPageModel::holderName},
    {T_SUBSCRIPTION_MODEL_NAME, &is<XMLSubscriptionModel>, &XMLSubscriptionModel::holderName},
    {T_SUMMARY_MODEL_NAME, &is<XMLSummaryModel>, &XMLSummaryModel::holderName},
    {T_ANNOTATION_MODEL_NAME, &is<XMLAnnotationModel>, &XMLAnnotationModel::holderName},
    {T_BOOKMARK_MODEL_NAME, &is<XMLBookmarkModel>, &XMLBookmarkModel::holderName},
    {T_KEYWORDS_STICKER_MODEL_NAME, &is<XMLKeywordsStickerModel>, &XMLKeywordsStickerModel::holderName},
    {T_KEYWORD_MODEL_NAME, &is<XMLKeywordModel>, &XMLKeywordModel::holderName},
    {T_HIGHLIGHTER_MODEL_NAME, &is<XMLHighlighterModel>, &XMLHighlighterModel::holderName},
    {T_STICKER_MODEL_NAME, &is<XMLStickerModel>, &XMLStickerModel::holderName},
    {T_CONTENT_MODEL_NAME, &is<XMLContentModel>, &XMLContentModel::holderName},
    {T_DISPATCH_NODE_REF_MODEL_NAME, &is<XMLDispatchNodeRefModel>, &XMLDispatchNodeRefModel::holderName},
    {T_DISPATCH_NODE_MODEL_NAME, &is<XMLDispatchNodeModel>, &XMLDispatchNodeModel::holderName},
    {T_PROPERTY_OBJECT_MODEL_NAME, &is<XMLPropertyObjectModel>, &XMLPropertyObjectModel::holderName},
};

// The attributes of one object element of the document: "HOLDER NAME" then its value lines,
// each on one line of the result.
Lines attributesOf(const std::string& document, const std::string& type, int id) {
  // IDs count per type, so a sticker and a highlighter can both be object 1. The search therefore
  // has to be narrowed to the bag of the type before looking for the ID.
  const std::string bag = tlshare::test::DocumentSession::bagOf(document, type);
  // The closing quote and bracket belong to the search text: without them, looking for ID 1 would
  // also stop at ID 10.
  const std::string open = "<PL_OBJECT ID=\"" + std::to_string(id) + "\">\r\n";
  const size_t start = bag.find(open);
  // A missing object comes back as one readable line instead of an empty list, so a failed
  // comparison prints which object was looked for.
  if (start == std::string::npos) return {"no object " + type + " " + std::to_string(id)};
  const size_t end = bag.find("</PL_OBJECT>", start);
  const std::string object = bag.substr(start + open.size(), end - start - open.size());
  Lines lines;
  size_t at = 0;
  // The search text is 20 characters long, which is the offset added below to reach the first
  // character of the name.
  while ((at = object.find("<PL_ATTRIBUTE NAME=\"", at)) != std::string::npos) {
    const size_t nameEnd = object.find('"', at + 20);
    const std::string name = object.substr(at + 20, nameEnd - at - 20);
    // The 8 skips HOLDER=" itself, so holderStart is the first character of the holder's value.
    const size_t holderStart = object.find("HOLDER=\"", nameEnd) + 8;
    const std::string holder = object.substr(holderStart, object.find('"', holderStart) - holderStart);
    lines.push_back(holder + " " + name);
    const size_t close = object.find("</PL_ATTRIBUTE>", at);
    // The 2 steps over the carriage return and line feed, so the walk starts at the first line
    // below the opening tag.
    size_t line = object.find("\r\n", at) + 2;
    while (line < close) {
      const size_t next = object.find("\r\n", line);
      std::string text = object.substr(line, next - line);
      // The closing tag is indented, so its line starts before close and still passes the loop
      // condition. Without this break the tag would be listed as a value.
      if (text.find("</PL_ATTRIBUTE>") != std::string::npos) break;
      // Blank lines are dropped and the document's indent is replaced by exactly two spaces, which
      // mark a value line. For example, "        [120]" is stored as "  [120]", while a name line
      // such as "TBookmarkModel HorizontalPos" starts at the first column.
      if (text.find_first_not_of(' ') != std::string::npos) lines.push_back("  " + text.substr(text.find_first_not_of(' ')));
      line = next + 2;
    }
    // Continues from the closing tag, so the next search cannot find the same attribute again.
    at = close;
  }
  return lines;
}

// Only the "HOLDER NAME" lines.
Lines namesOf(const Lines& attributes) {
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test for the two spaces that attributesOf() puts before values.
  Lines names;
  for (const std::string& line : attributes)
    if (line.rfind("  ", 0) != 0) names.push_back(line);
  return names;
}

// The fixture adds two things to the session: builders for hand-written documents, and a way to
// read one object into a model prepared by the test, so that fields the reader leaves alone can be
// told from fields it sets.
class Serializers : public tlshare::test::DocumentSession {
 public:
  // Public because the target functions of the read cases call it through a Serializers reference.
  // The test bodies are in classes derived from this one, and protected access would not work
  // through a reference to the base.
  template <class Model>
  TModelPtr<Model> held(const char* name) {
    TModelPtr<Model> model = made<Model>(name);
    return model;
  }

 protected:
  // A document of one bag of hand-written objects of a type; each object is its attributes.
  static std::string objectsOf(const std::string& type, const std::vector<std::string>& objects,
                               const std::string& more = std::string()) {
    // IDs follow the position in the list, starting at 1: {a, b} gives objects 1 and 2, and
    // references in the attributes must use these numbers. The text in more goes behind the first
    // bag but inside PL_OBJECTS, so it has to consist of whole bags.
    std::string text = "<PL_FILE VERSION=\"1.0\">\r\n<PL_OBJECTS>\r\n<PL_OBJECT_BAG TYPE=\"" + type + "\">\r\n";
    for (size_t i = 0; i < objects.size(); ++i)
      text += "<PL_OBJECT ID=\"" + std::to_string(i + 1) + "\">\r\n" + objects[i] + "</PL_OBJECT>\r\n";
    return text + "</PL_OBJECT_BAG>\r\n" + more + "</PL_OBJECTS>\r\n</PL_FILE>\r\n";
  }
  // Gives one bag without the surrounding document, meant for the last argument of objectsOf().
  // Its IDs start at 1 again, independent of the other bags.
  static std::string bag(const std::string& type, const std::vector<std::string>& objects) {
    std::string text = "<PL_OBJECT_BAG TYPE=\"" + type + "\">\r\n";
    for (size_t i = 0; i < objects.size(); ++i)
      text += "<PL_OBJECT ID=\"" + std::to_string(i + 1) + "\">\r\n" + objects[i] + "</PL_OBJECT>\r\n";
    return text + "</PL_OBJECT_BAG>\r\n";
  }
  // The value is inserted as it stands, so callers supply the square brackets and any base64
  // themselves. That is what lets the tests write malformed values such as "[1;2]" or "[x]".
  static std::string attribute(const std::string& holder, const std::string& name, const std::string& value) {
    return "<PL_ATTRIBUTE NAME=\"" + name + "\" HOLDER=\"" + holder + "\">\r\n" + value + "\r\n</PL_ATTRIBUTE>\r\n";
  }

  // Reads object 1 of the type into target (the selection's target model).
  void readInto(TObjectModel* target, const std::string& type, const std::string& document) {
    // The reference has the same form as references inside a document, for example
    // "[TBookmarkModel;1]". It ties the target model to object 1 of the type.
    description_.reference = CString(("[" + type + ";1]").c_str());
    description_.targetModel = target;
    // The selection is a member and a test may call this many times. Emptying it first leaves
    // exactly one entry, so an earlier target cannot be picked up again.
    selection_.RemoveAll();
    selection_.add(&description_);
    request_.selection = &selection_;
    TVersion10XMLImport& reader = read(document);
    // Assigned again after read(), so the selection is certainly in place when getModelObject()
    // looks for the object below.
    request_.selection = &selection_;
    // Getting the very same pointer back proves that the object was read into the prepared model
    // and not into a new one. The checks that follow on the target depend on this.
    EXPECT_EQ(reader.getModelObject(type.c_str(), "1"), target);
  }

  // Both are members because the request and the selection hold plain pointers to them, which must
  // stay valid after readInto() returns.
  TImportWizardData description_;
  TPtrArray selection_;
};

TEST_F(Serializers, TheFamilyPicksEachMemberByItsExactModelNameAndEachHoldsItsModelName) {
  TXMLUtils utils;
  for (const Member& member : kFamily) {
    // Declared before the serializer, so it is destroyed after it: the serializer keeps a pointer
    // to this model.
    Named model(member.modelName);
    std::unique_ptr<XMLObjectModel> serializer(utils.createXMLModel(&model));
    // Has to be an assertion that stops the test, since the lines below dereference the
    // serializer.
    ASSERT_TRUE(serializer) << member.modelName;
    EXPECT_TRUE(member.check(serializer.get())) << member.modelName;
    EXPECT_EQ(serializer->getModel(), &model);
    EXPECT_STREQ(member.holder(), member.modelName);
    EXPECT_TRUE(TXMLUtils::hasSerializerFor(member.modelName));
  }
  // Near misses: different letter case, a trailing space, two names outside the table and the
  // empty name. Each must give no serializer, which shows that the lookup neither folds case nor
  // trims nor falls back to the base serializer.
  for (const char* other : {"tbookmodel", "TBookModel ", "TContentsBagModel", "TAnnotationsBagModel", ""}) {
    Named model(other);
    EXPECT_EQ(utils.createXMLModel(&model), nullptr) << other;
  }
}

TEST_F(Serializers, EachLevelWritesItsOwnAttributesBeforeItsBase) {
  auto bookmark = held<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  bookmark->setHorizontalPos(120);
  bookmark->setColor(0xFF0000);
  bookmark->setTextContent("Look here");
  const std::string document = exportDocument({bookmark});
  // Pins the exact layout: four spaces before the tags, eight before the value, and a blank line
  // after the attribute. The helper that splits attributes discards all of this, so the raw text
  // is compared here.
  const std::string fourLines =
      "    <PL_ATTRIBUTE NAME=\"HorizontalPos\" HOLDER=\"TBookmarkModel\">\r\n"
      "        [120]\r\n"
      "    </PL_ATTRIBUTE>\r\n"
      "\r\n";
  // The text is anchored at both ends, by the opening of object 1 and by the start of the next
  // attribute, so nothing can stand before, between or after these lines unnoticed.
  EXPECT_NE(document.find("<PL_OBJECT ID=\"1\">\r\n" + fourLines + "    <PL_ATTRIBUTE NAME=\"Color\""), std::string::npos)
      << document;
  const Lines bookmarkLines = attributesOf(document, T_BOOKMARK_MODEL_NAME, 1);
  // Six lines are three attributes with one value each. The colour is written in decimal, so
  // 0xFF0000 appears as 16711680, and the text is written in base64.
  EXPECT_EQ(Lines(bookmarkLines.begin(), bookmarkLines.begin() + 6),
            (Lines{"TBookmarkModel HorizontalPos", "  [120]", "TAnnotationModel Color", "  [16711680]",
                   "TAnnotationModel TextContent", "  [" + base64("Look here") + "]"}))
      << "an annotation without a page has no \"Page\"";

  // Builds a case that holds a shelf, which in turn holds another case, a book, a dispatch node
  // and a property object. The shelf in the middle then has something to write at every level of
  // its class chain.
  auto mediaCase = held<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
  auto shelf = held<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
  auto child = held<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
  auto book = held<TBookModel>(T_BOOK_MODEL_NAME);
  auto node = held<TDispatchNodeModel>(T_DISPATCH_NODE_MODEL_NAME);
  mediaCase->setName("Case");
  // Only receives what addContainer() returns; nothing reads it afterwards.
  TModelPtr<TGenericContainerModel> none;
  // The 2 is the shelf's place in the case and is looked for below as the value "  [2]".
  none.Attach(mediaCase->addContainer(shelf, 2));
  none.Attach(shelf->addContainer(child, 1));
  shelf->setName("Shelf");
  // All 32 bits set is the case that tells signed from unsigned output: it is written as -1, not
  // as 4294967295.
  shelf->setColor(0xFFFFFFFF);
  shelf->addMedium(book);
  shelf->setDispatchNode(node);
  PropertyPtr extra = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  shelf->putProperty("Shelf Properties", extra);
  TPtrArray models;
  TExportData request = xmlRequest(&models);
  request.exportType = 2;
  const std::string shelfDocument = exportDocument({shelf}, nullptr, &request);
  const Lines shelfLines = attributesOf(shelfDocument, T_MEDIA_SHELF_MODEL_NAME, 1);
  // The order runs from the most derived class to the base: the shelf's own attribute, then the
  // media container, the generic container, the dispatch node reference and finally the object
  // model with its properties.
  EXPECT_EQ(namesOf(shelfLines),
            (Lines{"TMediaShelfModel Color", "TMediaContainerModel MediumArray", "TGenericContainerModel Parent",
                   "TGenericContainerModel Name", "TGenericContainerModel Location",
                   "TGenericContainerModel ContainerArray", "TDispatchNodeRefModel DispatchNode", "TObjectModel Properties"}));
  EXPECT_EQ(Lines(shelfLines.begin(), shelfLines.begin() + 2), (Lines{"TMediaShelfModel Color", "  [-1]"}));
  EXPECT_NE(std::find(shelfLines.begin(), shelfLines.end(), "  [TMediaCaseModel;1]"), shelfLines.end());
  EXPECT_NE(std::find(shelfLines.begin(), shelfLines.end(), "  [2]"), shelfLines.end()) << "its own location";
  const Lines bookLines = attributesOf(shelfDocument, T_BOOK_MODEL_NAME, 1);
  const Lines bookNames = namesOf(bookLines);
  // Protects the end() - 3 below, and by asking for a fourth name also shows that the book writes
  // something before these three.
  ASSERT_GE(bookNames.size(), size_t(4));
  EXPECT_EQ(Lines(bookNames.end() - 3, bookNames.end()),
            (Lines{"TMediumModel Name", "TMediumModel Location", "TObjectModel Properties"}))
      << "a book on a shelf writes its place: " << testing::PrintToString(bookLines);
  // The book was added without a location. As a floating-point number its place is written with
  // six decimals, unlike the integer location of a container.
  EXPECT_NE(std::find(bookLines.begin(), bookLines.end(), "  [0.000000]"), bookLines.end());

  // Made directly by the meta manager and given no parent and no child container, which is what
  // the absence of those two attributes below depends on.
  TModelPtr<TMediaLibraryModel> library;
  library.Attach(static_cast<TMediaLibraryModel*>(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, false)));
  ASSERT_TRUE(library);
  const std::string libraryDocument = exportDocument({library}, nullptr, &request);
  const Lines libraryNames = namesOf(attributesOf(libraryDocument, T_MEDIA_LIBRARY_MODEL_NAME, 1));
  ASSERT_GE(libraryNames.size(), size_t(4));
  EXPECT_EQ(Lines(libraryNames.begin(), libraryNames.begin() + 4),
            (Lines{"TMediaLibraryModel SystemShelf", "TMediaLibraryModel UserShelf", "TGenericContainerModel Name",
                   "TGenericContainerModel Location"}))
      << "no parent and no child container: neither \"Parent\" nor \"ContainerArray\"";
  // Only the export type changes between the two exports of the same library, so the difference
  // comes from it alone: with 2 the list starts with SystemShelf, with 1 both shelf attributes are
  // gone and the generic container's name comes first.
  request.exportType = 1;
  const Lines asBooks = namesOf(attributesOf(exportDocument({library}, nullptr, &request), T_MEDIA_LIBRARY_MODEL_NAME, 1));
  ASSERT_FALSE(asBooks.empty());
  EXPECT_EQ(asBooks[0], "TGenericContainerModel Name");
}


// One object to read and what must become of it. The target is built when the case runs, the
// attributes become object 1 of the type, and the check then looks at the same model again.
struct ReadCase {
  const char* what;
  const char* type;
  // Makes the model the object is read into, with the values that must survive.
  std::function<TModelPtr<TObjectModel>(Serializers&)> target;
  // The text between the tags of object 1, usually joined from several attribute() calls. The
  // reader meets them in this order.
  std::string attributes;
  // Whole bags that the attributes refer to, or empty when the case needs none.
  std::string moreBags;
  std::function<void(TObjectModel*)> check;
};

// The targets start with values that are neither zero nor empty, so three outcomes can be told
// apart: a value kept, a value replaced by the one read, and a value turned into 0.
TEST_F(Serializers, ItemCountsHoldersAndTheTwoIntegerRules) {
  const auto bookmark = [](Serializers& t) {
    auto model = t.held<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
    model->setHorizontalPos(77);
    model->setColor(9);
    model->setTextContent("kept");
    // Wrapped anew as the base type while the typed holder is still alive, since that holder ends
    // with this function.
    return TModelPtr<TObjectModel>(static_cast<TBookmarkModel*>(model));
  };
  // Four different numbers, so a check on a single coordinate shows which slot of the position and
  // size was touched.
  const auto sticker = [](Serializers& t) {
    auto model = t.held<TStickerModel>(T_STICKER_MODEL_NAME);
    model->setPosition(1, 2);
    model->setSize(3, 4);
    return TModelPtr<TObjectModel>(static_cast<TStickerModel*>(model));
  };
  const auto shelf = [](Serializers& t) {
    auto model = t.held<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
    model->setColor(7);
    model->setLocation(4);
    return TModelPtr<TObjectModel>(static_cast<TMediaShelfModel*>(model));
  };
  // 4.0 and the 2.0 read later are exact in binary floating point, so the checks may compare with
  // plain equality.
  const auto book = [](Serializers& t) {
    auto model = t.held<TBookModel>(T_BOOK_MODEL_NAME);
    model->setLocation(4.0f);
    return TModelPtr<TObjectModel>(static_cast<TBookModel*>(model));
  };
  // These casts are unchecked. They hold because each case pairs its check with the target
  // function of the same model type, and a new case has to keep that pairing.
  const auto asBookmark = [](TObjectModel* m) { return static_cast<TBookmarkModel*>(m); };
  const auto asSticker = [](TObjectModel* m) { return static_cast<TStickerModel*>(m); };
  const auto asShelf = [](TObjectModel* m) { return static_cast<TMediaShelfModel*>(m); };
  const auto asBook = [](TObjectModel* m) { return static_cast<TBookModel*>(m); };
  // One book without attributes. It is there only so that a reference to it resolves, which makes
  // its type, and not its absence, the reason for refusing it.
  const std::string books = bag(T_BOOK_MODEL_NAME, {""});
  // Keyword 1 is "one" and keyword 2 is "two", so the order of the list read later shows the order
  // of the references.
  const std::string keywords = bag(T_KEYWORD_MODEL_NAME, {attribute("TKeywordModel", "Keyword", "[" + base64("one") + "]"),
                                                           attribute("TKeywordModel", "Keyword", "[" + base64("two") + "]")});
  const ReadCase cases[] = {
      {"letters: \"HorizontalPos\" keeps its value, \"Color\" becomes 0", T_BOOKMARK_MODEL_NAME, bookmark,
       attribute("TBookmarkModel", "HorizontalPos", "[abc]") + attribute("TAnnotationModel", "Color", "[abc]"), "",
       [&](TObjectModel* m) {
         // The two integer rules side by side: the same "[abc]" leaves the position at 77 but sets
         // the colour to 0. A reader that shared one conversion for both would fail one of these
         // lines.
         EXPECT_EQ(asBookmark(m)->getHorizontalPos(), 77);
         EXPECT_EQ(asBookmark(m)->getColor(), 0u);
       }},
      {"leading decimals", T_BOOKMARK_MODEL_NAME, bookmark,
       attribute("TBookmarkModel", "HorizontalPos", "[ 12px ]") + attribute("TAnnotationModel", "Color", "[255 red]"), "",
       [&](TObjectModel* m) {
         // Under both rules leading digits are enough: " 12px " gives 12 and "255 red" gives 255.
         // The rules differ only when there is no number at the start.
         EXPECT_EQ(asBookmark(m)->getHorizontalPos(), 12);
         EXPECT_EQ(asBookmark(m)->getColor(), 255u);
       }},
      {"\"[]\", two items and holders no level has", T_BOOKMARK_MODEL_NAME, bookmark,
       attribute("TAnnotationModel", "TextContent", "[]") + attribute("TBookmarkModel", "HorizontalPos", "[1;2]") +
           attribute("TNobody", "Color", "[5]") + attribute("TObjectModel", "Color", "[5]") +
           attribute("TBookmarkModel", "Color", "[5]") + attribute("tannotationmodel", "Color", "[5]"),
       "",
       [&](TObjectModel* m) {
         // An empty pair of brackets does not clear the text, and two items for a single value are
         // refused as a whole instead of taking the first.
         EXPECT_EQ(asBookmark(m)->getTextContent(), "kept");
         EXPECT_EQ(asBookmark(m)->getHorizontalPos(), 77);
         // Four attributes tried to set the colour to 5: under an unknown holder, under the base
         // class, under the derived class, and under the right name in the wrong letter case. The
         // 9 survives only if the holder must match exactly the level that owns the attribute.
         EXPECT_EQ(asBookmark(m)->getColor(), 9u);
       }},
      {"a missing object leaves the field and the element goes on", T_BOOKMARK_MODEL_NAME, bookmark,
       attribute("TAnnotationModel", "Content", "[TContentModel;9]") +
           attribute("TAnnotationModel", "TextContent", "[" + base64("after") + "]"),
       "", [&](TObjectModel* m) { EXPECT_EQ(asBookmark(m)->getTextContent(), "after"); }},
      {"\"Pos_Size\" with three items", T_STICKER_MODEL_NAME, sticker, attribute("TStickerModel", "Pos_Size", "[5;6;7]"), "",
       [&](TObjectModel* m) {
         // Three items instead of four change nothing, not even the coordinates that were given: x
         // stays 1 instead of becoming 5.
         EXPECT_EQ(asSticker(m)->getPosition().x, 1);
         EXPECT_EQ(asSticker(m)->getSize().y, 4);
       }},
      {"\"Pos_Size\" by leading decimals", T_STICKER_MODEL_NAME, sticker,
       attribute("TStickerModel", "Pos_Size", "[5x;-6;;8]"), "",
       [&](TObjectModel* m) {
         // The items are x, y, width and height in that order. "5x" gives 5, "-6" keeps its sign,
         // and the empty third item still counts as an item, which brings the total to the
         // required four.
         EXPECT_EQ(asSticker(m)->getPosition().x, 5);
         EXPECT_EQ(asSticker(m)->getPosition().y, -6);
         // The empty item is read as 0 and does not keep the 3 set before, so this attribute
         // follows the colour's rule and not the location's.
         EXPECT_EQ(asSticker(m)->getSize().x, 0);
         EXPECT_EQ(asSticker(m)->getSize().y, 8);
       }},
      {"colour -1 and a location", T_MEDIA_SHELF_MODEL_NAME, shelf,
       attribute("TMediaShelfModel", "Color", "[-1]") + attribute("TGenericContainerModel", "Location", "[3]"), "",
       [&](TObjectModel* m) {
         // The counterpart of the written "[-1]": the signed text comes back as the same 32 bits.
         EXPECT_EQ(asShelf(m)->getColor(), 0xFFFFFFFFu);
         EXPECT_EQ(asShelf(m)->getLocation(), 3);
       }},
      {"colour of letters, location of letters", T_MEDIA_SHELF_MODEL_NAME, shelf,
       attribute("TMediaShelfModel", "Color", "[abc]") + attribute("TGenericContainerModel", "Location", "[x]"), "",
       [&](TObjectModel* m) {
         // The colour of a shelf falls to 0 on letters just as an annotation's does, while the
         // location keeps its 4 as HorizontalPos keeps its value.
         EXPECT_EQ(asShelf(m)->getColor(), 0u);
         EXPECT_EQ(asShelf(m)->getLocation(), 4);
       }},
      {"a shelf's parent that is a book is no parent", T_MEDIA_SHELF_MODEL_NAME, shelf,
       attribute("TGenericContainerModel", "Parent", "[TBookModel;1]") +
           attribute("TMediaContainerModel", "MediumArray", "[TMediaShelfModel;1]"),
       books,
       [&](TObjectModel* m) {
         TModelPtr<TGenericContainerModel> parent;
         parent.Attach(asShelf(m)->getParent());
         // Object 1 of the book bag exists, so the parent is refused for its type alone.
         EXPECT_FALSE(parent);
         // The medium reference names the shelf being read, the only object in its bag; it
         // resolves but is not a medium.
         EXPECT_EQ(asShelf(m)->getMediumCount(), 0) << "a shelf is no medium";
       }},
      {"\"Location\" [2,5] is 2.0", T_BOOK_MODEL_NAME, book, attribute("TMediumModel", "Location", "[2,5]"), "",
       [&](TObjectModel* m) { EXPECT_EQ(asBook(m)->getLocation(), 2.0f); }},
      {"\"Location\" [x] keeps it", T_BOOK_MODEL_NAME, book, attribute("TMediumModel", "Location", "[x]"), "",
       [&](TObjectModel* m) { EXPECT_EQ(asBook(m)->getLocation(), 4.0f); }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a model of its own, so no value read by one case can reach the check of
    // another.
    TModelPtr<TObjectModel> target = c.target(*this);
    readInto(target, c.type, objectsOf(c.type, {c.attributes}, c.moreBags));
    c.check(target);
  }
  // The message comes from the case with the missing content, several reads earlier. It stands
  // outside the loop because the traced text is searched once for all cases.
  EXPECT_NE(traced().find("The object of ID [TContentModel,9] wasn't found in the file"), std::string::npos);

  // References may follow each other directly, with spaces between them or on separate lines. The
  // last form adds a keyword that is not in the bag, a page from a bag the document does not have
  // and a group that is no reference; these are skipped without losing the two good ones.
  for (const char* groups : {"[TKeywordModel;1][TKeywordModel;2]", "[TKeywordModel;1]  [TKeywordModel;2]",
                             "[TKeywordModel;1]\r\n[TKeywordModel;2]\r\n[TKeywordModel;7][TPageModel;1][x]"}) {
    SCOPED_TRACE(groups);
    auto keyworded = held<TKeywordsStickerModel>(T_KEYWORDS_STICKER_MODEL_NAME);
    readInto(keyworded, T_KEYWORDS_STICKER_MODEL_NAME,
             objectsOf(T_KEYWORDS_STICKER_MODEL_NAME, {attribute("TKeywordsStickerModel", "KeywordsArray", groups)}, keywords));
    // The caller owns the iterator, hence the unique_ptr. The loop also tests it for null, so a
    // sticker without keywords gives an empty list and a failed comparison instead of a crash.
    std::unique_ptr<TModelIterator> listed(keyworded->getKeywords());
    Lines texts;
    while (listed && listed->hasMoreElements()) {
      TModelPtr<TObjectModel> keyword;
      keyword.Attach(listed->nextElement());
      texts.push_back(std::string(static_cast<TKeywordModel*>(static_cast<TObjectModel*>(keyword))->getKeyword()));
    }
    EXPECT_EQ(texts, (Lines{"one", "two"}));
  }
}

// Has to live outside the fixture because the callback is a plain function without access to it.
// It outlasts a single test, so each test that uses it clears it before exporting.
std::vector<std::string> texts_;
int recordText(int kind, int, int, const char* text, int, void*) {
  // Other kinds of call are ignored, and a null text is filtered out because a std::string must
  // not be built from one.
  if (kind == 1 && text) texts_.push_back(text);
  return 1;
}

// Compares whole lines, so a value must be given with its two leading spaces and its brackets, for
// example "  [3]".
bool has(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// Exports the same small set of models twice, first with annotations' details switched off and
// then as a library with contents, and compares which attributes appear.
TEST_F(Serializers, WhatIsWrittenFollowsTheOptionsAndTheExportType) {
  auto page = held<TPageModel>(T_PAGE_MODEL_NAME);
  page->setTitle("Alone");
  auto sticker = held<TStickerModel>(T_STICKER_MODEL_NAME);
  auto highlighter = held<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
  highlighter->setIndexBegin(3);
  highlighter->setIndexEnd(9);
  page->addAnnotation(sticker);
  page->addAnnotation(highlighter);
  auto content = held<TContentModel>(T_CONTENT_MODEL_NAME);
  content->setUrl("http://example.com/web");
  auto frame = held<TContentModel>(T_CONTENT_MODEL_NAME);
  frame->setUrl("http://example.com/frame");
  content->addSubContent(frame);
  // Links only from the content to the page. The page itself is not given a content, which is why
  // it writes no content attribute below.
  content->addPage(page);

  TPtrArray models;
  TExportData request = xmlRequest(&models, &recordText);
  // With these two off, the page leaves the annotations out of its array, and the annotations that
  // are requested by themselves lose their position or range.
  request.includeStickers = false;
  request.includeHighlighters = false;
  texts_.clear();
  // The page is passed twice, and the annotations are passed although the page already holds them.
  // It still ends up as object 1; only the progress text is repeated.
  const std::string document = exportDocument({page, sticker, highlighter, page, content}, nullptr, &request);
  // The text ends after the title because this page has no book. For a page in a book the text
  // goes on with " of " and the book's name.
  EXPECT_EQ(texts_, Lines(4, "Writing the page Alone"))
      << "the text of resource 721 at every call: the two requests and the annotations' references back";
  const Lines pageLines = attributesOf(document, T_PAGE_MODEL_NAME, 1);
  EXPECT_EQ(namesOf(pageLines), (Lines{"TPageModel Title", "TPageModel AnnotationArray", "TObjectModel Properties"}))
      << "no book, no content";
  // The line after the array's name tells whether it is empty: a value line would stand there, and
  // the name of the next attribute means there was none.
  const auto array = std::find(pageLines.begin(), pageLines.end(), "TPageModel AnnotationArray");
  ASSERT_NE(array, pageLines.end());
  EXPECT_EQ(*(array + 1), "TObjectModel Properties") << "every annotation skipped: no value line";
  // The sticker was requested explicitly, so its object is in the document, but the option still
  // suppresses its position and size.
  EXPECT_FALSE(has(namesOf(attributesOf(document, T_STICKER_MODEL_NAME, 1)), "TStickerModel Pos_Size"));
  const Lines highlighterNames = namesOf(attributesOf(document, T_HIGHLIGHTER_MODEL_NAME, 1));
  EXPECT_FALSE(has(highlighterNames, "THighlighterModel IndexBegin") || has(highlighterNames, "THighlighterModel IndexEnd"));
  const Lines books = namesOf(attributesOf(document, T_CONTENT_MODEL_NAME, 1));
  EXPECT_EQ(Lines(books.begin(), books.begin() + 2), (Lines{"TContentModel Url", "TContentModel Mime"}))
      << "books: neither pages nor super contents; a Web page: no sub contents";
  EXPECT_FALSE(has(books, "TContentModel Pages") || has(books, "TContentModel SuperContents") ||
               has(books, "TContentModel SubContents"));

  // A fresh request brings back the default options, with stickers and highlighters included, and
  // drops the text callback.
  request = xmlRequest(&models);
  request.exportType = 2;
  request.includeContents = true;
  const std::string library = exportDocument({page, content}, nullptr, &request);
  const Lines withAll = attributesOf(library, T_PAGE_MODEL_NAME, 1);
  // The annotations are not in the export list this time; they enter the document because the page
  // refers to them.
  EXPECT_TRUE(has(withAll, "  [TStickerModel;1]") && has(withAll, "  [THighlighterModel;1]"));
  // The position and size were never set on this sticker, and they are written as four zeros
  // instead of being left out.
  EXPECT_TRUE(has(attributesOf(library, T_STICKER_MODEL_NAME, 1), "  [0;0;0;0]"));
  const Lines ranged = attributesOf(library, T_HIGHLIGHTER_MODEL_NAME, 1);
  EXPECT_TRUE(has(ranged, "  [3]") && has(ranged, "  [9]"));
  const Lines libraryContent = namesOf(attributesOf(library, T_CONTENT_MODEL_NAME, 1));
  // An exact comparison, so it also shows that the outer content, which lies in no other, writes
  // no "SuperContents".
  EXPECT_EQ(libraryContent, (Lines{"TContentModel Url", "TContentModel Mime", "TContentModel Pages",
                                   "TContentModel SubContents"}));
  // The frame was never requested and became object 2 through the outer content's reference. Being
  // a sub content, it is the one that points back up.
  EXPECT_TRUE(has(namesOf(attributesOf(library, T_CONTENT_MODEL_NAME, 2)), "TContentModel SuperContents"));
}

TEST_F(Serializers, LocalContentsCarryTheirSubContents) {
  const std::string folder = tomelo::test::makeTempDir("local");
  const std::string path = folder + "/page.html";
  // The file has to exist before isLocal() is asked, since a path in the same folder without a
  // file is expected not to be local.
  tomelo::test::writeFile(path, "<p>here</p>");
  // Covers the scheme in both letter cases, a bare path, a missing file, a web address and an
  // empty text. Being local takes both a file path and an existing file.
  const std::pair<std::string, bool> urls[] = {
      {"FILE://" + path, true}, {"file://" + path, true}, {path, true}, {folder + "/missing.html", false},
      {"http://example.com/", false}, {"", false},
  };
  for (const auto& [url, local] : urls) EXPECT_EQ(XMLContentModel::isLocal(url.c_str()), local) << url;

  auto content = held<TContentModel>(T_CONTENT_MODEL_NAME);
  content->setUrl(CString(("FILE://" + path).c_str()));
  auto image = held<TContentModel>(T_CONTENT_MODEL_NAME);
  // This file is deliberately never created: the sub content must still be referenced even though
  // there is nothing to pack for it.
  image->setUrl(CString(("file://" + folder + "/image.png").c_str()));
  content->addSubContent(image);
  TPtrArray models;
  // includeContents is left at its default, so the sub contents below appear because the URL is
  // local and not because of an option.
  TExportData request = xmlRequest(&models);
  const Lines lines = attributesOf(exportDocument({content}, nullptr, &request), T_CONTENT_MODEL_NAME, 1);
  EXPECT_TRUE(has(lines, "TContentModel SubContents")) << "local without includeContents";
  EXPECT_TRUE(has(lines, "  [TContentModel;2]"));
  // The local file travels in the archive; the missing image has no file to carry.
  EXPECT_TRUE(has(namesOf(lines), "TContentModel UrlContent"));
  EXPECT_TRUE(has(lines, "  [XMLUrlContentObject;1]"));
}

TEST_F(Serializers, AContentsUrlIsReadInTheInternalForm) {
  const std::string plain = "http://example.com/a b";
  // Serves only as the expected value. Its id will differ from the one the reader assigns, so the
  // two are compared below in their simple form, without the id.
  const CString internal = TPelinorUrl(plain.c_str(), 0).extendedUrlString(true);
  auto content = held<TContentModel>(T_CONTENT_MODEL_NAME);
  readInto(content, T_CONTENT_MODEL_NAME,
           objectsOf(T_CONTENT_MODEL_NAME, {attribute("TContentModel", "Url", "[" + base64(plain.c_str()) + "]") +
                                             attribute("TContentModel", "Mime", "[" + base64("text/html") + "]")}));
  // Each reading gives the URL a new id of the internal form.
  const std::string stored = std::string(content->getUrl());
  // Only the beginning is checked, because the id that follows it changes with each reading.
  EXPECT_EQ(stored.rfind("pelinor:(id=", 0), size_t(0)) << stored;
  EXPECT_EQ(std::string(TUrl(stored.c_str()).simpleUrlString(true)), std::string(TUrl(internal).simpleUrlString(true)));
  EXPECT_EQ(content->getMime(), "text/html");

  auto kept = held<TContentModel>(T_CONTENT_MODEL_NAME);
  // A value set beforehand shows that the attribute is skipped altogether: neither the bracketed
  // URL nor the child's text replaces it.
  kept->setUrl("http://example.com/kept");
  readInto(kept, T_CONTENT_MODEL_NAME,
           objectsOf(T_CONTENT_MODEL_NAME,
                     {"<PL_ATTRIBUTE NAME=\"Url\" HOLDER=\"TContentModel\">\r\n[" + base64("http://example.com/new") +
                      "]<URL_VALUE>x</URL_VALUE>\r\n</PL_ATTRIBUTE>\r\n"}));
  EXPECT_EQ(kept->getUrl(), "http://example.com/kept") << "a \"URL_VALUE\" child changes nothing";

  // The other version's entry, which no import calls, takes the text as it stands.
  auto older = held<TContentModel>(T_CONTENT_MODEL_NAME);
  TVersion10XMLImport& reader =
      read(objectsOf(T_CONTENT_MODEL_NAME, {attribute("TContentModel", "Url", "[" + base64(plain.c_str()) + "]")}));
  // The attribute element is fetched by hand, object first and then its first PL_ATTRIBUTE child,
  // since the entry tested here expects the element together with its name and holder.
  CComPtr<IXMLElement> object, urlAttribute;
  ASSERT_TRUE(reader.findObjectElement(T_CONTENT_MODEL_NAME, 1, &object));
  ASSERT_TRUE(reader.getUtils()->findChildElement(object, "PL_ATTRIBUTE", &urlAttribute));
  XMLContentModel serializer(older);
  serializer.readFields11(&reader, urlAttribute, "Url", "TContentModel");
  // The text arrives without the "pelinor:" form, in contrast to the first reading of the same URL
  // above.
  EXPECT_EQ(std::string(older->getUrl()), plain);
}

// Builds a book with a chapter, two pages, a divider, a page before the summary and two
// annotations, exports it, checks the document, and then reads it back as a new book to see what
// survives and what is changed on the way in.
TEST_F(Serializers, BooksTravelThroughTheirSummaryAndImportedPagesAreFixedUp) {
  auto book = held<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Trip");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  auto chapter = held<TChapterModel>(T_CHAPTER_MODEL_NAME);
  chapter->setTitle("Days");
  auto first = held<TPageModel>(T_PAGE_MODEL_NAME);
  first->setTitle("Monday");
  auto divider = held<TDividerModel>(T_DIVIDER_MODEL_NAME);
  // Only the middle bits are set, so the value in the document is 65280.
  divider->setColor(0x00FF00);
  auto second = held<TPageModel>(T_PAGE_MODEL_NAME);
  second->setTitle("Tuesday");
  summary->addPage(chapter, true);
  chapter->addPage(first, true);
  chapter->addPage(divider, true);
  chapter->addPage(second, true);
  auto before = held<TPageModel>(T_PAGE_MODEL_NAME);
  before->setTitle("Preface");
  // A new book may already have pages before its summary. Their number is taken before adding
  // another, and both the position in the array and the count after the import are worked out from
  // it.
  const int ownBefore = book->getPagesBeforeSummaryCount();
  book->addPageBeforeSummary(before);
  PropertyPtr defaults;
  defaults.Attach(first->getDefaultProperty(true));
  // Set so that the import can be seen to remove it: the same field is expected to be gone from
  // the imported page.
  defaults->putBool("TOC_Expanded", true);

  // The library keeps URLs in the internal form, and so do the annotations.
  const CString partUrl = TPelinorUrl("http://example.com/monday-part", 7).extendedUrlString(true);
  auto content = held<TContentModel>(T_CONTENT_MODEL_NAME);
  content->setUrl(TPelinorUrl("http://example.com/monday", 7).extendedUrlString(true));
  auto part = held<TContentModel>(T_CONTENT_MODEL_NAME);
  part->setUrl(partUrl);
  content->addSubContent(part);
  first->setContent(content, false);
  auto onPart = held<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  auto elsewhere = held<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
  first->addAnnotation(onPart);
  first->addAnnotation(elsewhere);
  // One annotation lies on a sub content of the page and the other on a URL that none of its
  // contents has. The import treats the two differently.
  onPart->setContentUrl(partUrl);
  elsewhere->setContentUrl("http://example.com/gone");

  TPtrArray models;
  models.add(static_cast<TBookModel*>(book));
  TExportData request = xmlRequest(&models, &recordText);
  request.includeContents = true;
  // This build's branding module carries pictures, so a book would travel with its branding; here only
  // the switch that leaves it out is checked, the branding's own travel has tests of its own.
  request.includeBranding = false;
  texts_.clear();
  const std::string document = exportDocument({book}, nullptr, &request);
  EXPECT_TRUE(has(texts_, "Writing the page Monday of Trip")) << testing::PrintToString(texts_);

  const Lines bookLines = attributesOf(document, T_BOOK_MODEL_NAME, 1);
  const auto array = std::find(bookLines.begin(), bookLines.end(), "TBookModel PagesBeforeSummaryArray");
  ASSERT_NE(array, bookLines.end());
  // The first value follows the array's name, so the page added here is ownBefore + 1 lines after
  // it. With one page of the book's own, that is the second value, and it starts with
  // "[2;[TPageModel;".
  const std::string secondBefore = *(array + ownBefore + 1);
  EXPECT_EQ(secondBefore.rfind("  [" + std::to_string(ownBefore + 1) + ";[TPageModel;", 0), size_t(0)) << secondBefore;
  // Each entry is a position with a reference nested in it, so it closes with two brackets.
  EXPECT_EQ(secondBefore.substr(secondBefore.size() - 2), "]]");
  EXPECT_FALSE(has(namesOf(attributesOf(document, T_INDEX_MODEL_NAME, 1)), "TChapterModel PageArray"));
  const Lines summaryLines = attributesOf(document, T_SUMMARY_MODEL_NAME, 1);
  EXPECT_EQ(namesOf(summaryLines)[0], "TChapterModel PageArray");
  // The chapter hangs on the summary and not on the index, which is shown above to have no page
  // array.
  EXPECT_TRUE(has(summaryLines, "  [TChapterModel;1]"));
  EXPECT_TRUE(has(attributesOf(document, T_DIVIDER_MODEL_NAME, 1), "  [65280]"));
  EXPECT_EQ(document.find("BookBrandingInfo"), std::string::npos) << "branding left out on request";

  TVersion10XMLImport& reader = read(document);
  auto* imported = static_cast<TBookModel*>(reader.getModelObject(T_BOOK_MODEL_NAME, "1"));
  ASSERT_TRUE(imported);
  // Without a target in the selection the reader makes a new book, and the one exported stays
  // untouched.
  EXPECT_NE(imported, static_cast<TBookModel*>(book));
  EXPECT_EQ(imported->getName(), "Trip");
  EXPECT_EQ(imported->getPagesBeforeSummaryCount(), ownBefore) << "only the pages its own making gave";
  TModelPtr<TSummaryModel> importedSummary;
  importedSummary.Attach(imported->getSummary());
  ASSERT_TRUE(importedSummary);
  // Positions start at 1, so this is the chapter, the first page the summary holds.
  TModelPtr<TPageModel> importedChapter;
  importedSummary->getPageAtPtr(1, &importedChapter);
  // The kind is checked before the cast below, which would not notice a plain page.
  ASSERT_TRUE(importedChapter && importedChapter->isKindOf(T_CHAPTER_MODEL_NAME));
  auto* days = static_cast<TChapterModel*>(static_cast<TPageModel*>(importedChapter));
  ASSERT_EQ(days->getPageCount(), 3);
  Lines titles;
  for (int i = 1; i <= 3; ++i) {
    TModelPtr<TPageModel> entry;
    days->getPageAtPtr(i, &entry);
    // A missing entry becomes "?", which cannot be confused with the empty title of the divider.
    titles.push_back(entry ? std::string(entry->getTitle()) : "?");
    TModelPtr<TBookModel> owner;
    owner.Attach(entry->getBook());
    EXPECT_EQ(static_cast<TBookModel*>(owner), imported) << i;
  }
  EXPECT_EQ(titles, (Lines{"Monday", "", "Tuesday"}));

  TModelPtr<TPageModel> monday;
  days->getPageAtPtr(1, &monday);
  // Runs the same checks on a page and on a chapter, since both are pages and both get the
  // import's changes.
  for (TPageModel* page : {static_cast<TPageModel*>(monday), static_cast<TPageModel*>(importedChapter)}) {
    PropertyPtr fields;
    fields.Attach(page->getDefaultProperty(false));
    ASSERT_TRUE(fields);
    LONG behaviour = 0;
    EXPECT_TRUE(fields->getLong("Behaviour", behaviour));
    // Only this bit is tested, so other flags in the field may have any value.
    EXPECT_TRUE(behaviour & 0x1000) << page->getTitle();
    // An empty type means that the field does not exist. For Monday it was set to true before the
    // export.
    EXPECT_STREQ(fields->getFieldType("TOC_Expanded"), "");
  }
  TModelPtr<TContentModel> mondayContent;
  mondayContent.Attach(monday->getContent());
  ASSERT_TRUE(mondayContent);
  std::unique_ptr<TModelIterator> marks(monday->getAnnotations());
  Lines urls;
  while (marks && marks->hasMoreElements()) {
    TModelPtr<TObjectModel> mark;
    mark.Attach(marks->nextElement());
    urls.push_back(std::string(static_cast<TAnnotationModel*>(static_cast<TObjectModel*>(mark))->getContentUrl()));
  }
  // The second URL is compared with the one the imported content has now and not with the exported
  // one, because reading a content gives its URL a new id.
  EXPECT_EQ(urls, (Lines{std::string(partUrl), std::string(mondayContent->getUrl())}))
      << "an annotation on a sub content keeps its URL; one on no content of the page takes the page's";
}

TEST_F(Serializers, ContainersTakeTheirChildrenAtTheirOwnPlacesAndMediaMove) {
  auto mediaCase = held<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
  // Both shelves claim the same book, and the second also lists itself as a child. The first has a
  // location, the second does not.
  const std::string shelves =
      bag(T_MEDIA_SHELF_MODEL_NAME,
          {attribute("TGenericContainerModel", "Location", "[4]") +
               attribute("TMediaContainerModel", "MediumArray", "[TBookModel;1]"),
           attribute("TMediaContainerModel", "MediumArray", "[TBookModel;1]") +
               attribute("TGenericContainerModel", "ContainerArray", "[TMediaShelfModel;2]")});
  const std::string books = bag(T_BOOK_MODEL_NAME, {attribute("TMediumModel", "Name", "[" + base64("Moved") + "]")});
  // The name is given twice, first under the case's own holder and then under the generic
  // container's; only the second level reads it. The child list contains the shelf and the case
  // itself.
  readInto(mediaCase, T_MEDIA_CASE_MODEL_NAME,
           objectsOf(T_MEDIA_CASE_MODEL_NAME,
                     {attribute("TMediaCaseModel", "Name", "[" + base64("Ignored") + "]") +
                      attribute("TGenericContainerModel", "Name", "[" + base64("Travel") + "]") +
                      attribute("TGenericContainerModel", "ContainerArray", "[TMediaShelfModel;1][TMediaCaseModel;1]")},
                     shelves + books));
  EXPECT_EQ(mediaCase->getName(), "Travel") << "a case's own holder is ignored";
  EXPECT_EQ(mediaCase->getContainerCount(), 1) << "a case never holds itself";
  TModelPtr<TGenericContainerModel> atFour;
  atFour.Attach(mediaCase->getContainerAt(4));
  ASSERT_TRUE(atFour && atFour->isKindOf(T_MEDIA_SHELF_MODEL_NAME)) << "added at the location read with it";
  auto* first = static_cast<TMediaShelfModel*>(static_cast<TGenericContainerModel*>(atFour));
  // Has to be checked before the second shelf is asked for, since reading that one takes the book
  // away.
  EXPECT_EQ(first->getMediumCount(), 1);

  // Nothing referred to shelf 2 so far. Asking for it here is what gets it read, and the book
  // changes shelves at that moment.
  auto* second = static_cast<TMediaShelfModel*>(reader_->getModelObject(T_MEDIA_SHELF_MODEL_NAME, "2"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->getMediumCount(), 1);
  EXPECT_EQ(first->getMediumCount(), 0) << "the book moved from the shelf that held it";
  EXPECT_EQ(second->getContainerCount(), 0) << "a shelf never holds itself";

  auto page = held<TPageModel>(T_PAGE_MODEL_NAME);
  // The second page exists but is empty, so the content reference resolves and is refused only for
  // its type. The title after it shows that reading goes on past the refused attribute.
  readInto(page, T_PAGE_MODEL_NAME,
           objectsOf(T_PAGE_MODEL_NAME, {attribute("TPageModel", "Content", "[TPageModel;2]") +
                                         attribute("TPageModel", "Title", "[" + base64("Kept on") + "]"),
                                         ""}));
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  EXPECT_FALSE(content) << "a page is no content";
  EXPECT_EQ(page->getTitle(), "Kept on");
  PropertyPtr fields;
  fields.Attach(page->getDefaultProperty(false));
  LONG behaviour = 0;
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->getLong("Behaviour", behaviour) && (behaviour & 0x1000))
      << "set although the document held no property object for the page";
}

}  // namespace
