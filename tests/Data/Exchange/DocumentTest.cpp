// The book document and the serializer framework: the written bytes, Base64 texts, bracket groups, ids and references, and property objects read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Collections/TIterator.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XMLPropertyObjectModel.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TBookModel.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Mfc/MonikerFile.h"
#include "Platform/Xml/MsXml.h"
#include "tests/Data/Exchange/DocumentSession.h"
#include "tests/Platform/Zip/RawZip.h"

namespace {

using PropertyPtr = TModelPtr<TPropertyObjectModel>;

using tlshare::test::base64;

// Only reports of kind 0 are counted. The data pointer has to be the address of an int, passed as
// the user data of the export or import request.
int countReport(int kind, int, int, const char*, int, void* data) {
  if (kind == 0) ++*static_cast<int*>(data);
  return 1;
}

using Document = tlshare::test::DocumentSession;

// Pins the whole layout, including line ends, indentation and blank lines. Names and strings are
// encoded with their zero: "Name" is five bytes and gives TmFtZQA=. The author is written first
// and gets ID 1, so the holder's property is the group of encoded name, type and 1.
TEST_F(Document, TheExampleByteForByte) {
  PropertyPtr author = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  author->putString("Name", "Ann");
  PropertyPtr holder = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  holder->putProperty("Author Properties", author);
  std::vector<int> ids;
  const std::string document = exportDocument({author, holder}, &ids);
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
  const std::string expected =
      "<!DOCTYPE PlTomelo SYSTEM \"PlTomelo.dtd\">\r\n\r\n"
      "<PL_FILE VERSION=\"1.0\">\r\n\r\n"
      "<PL_OBJECTS>\r\n\r\n"
      "<PL_OBJECT_BAG TYPE=\"TPropertyObjectModel\">\r\n\r\n"
      "<PL_OBJECT ID=\"1\">\r\n"
      "    <PL_ATTRIBUTE NAME=\"TmFtZQA=\" HOLDER=\"TPropertyObjectModel\">\r\n"
      "        [STRING;[QW5uAA==]]\r\n"
      "    </PL_ATTRIBUTE>\r\n\r\n"
      "</PL_OBJECT>\r\n\r\n"
      "<PL_OBJECT ID=\"2\">\r\n"
      "    <PL_ATTRIBUTE NAME=\"Properties\" HOLDER=\"TObjectModel\">\r\n"
      "        [QXV0aG9yIFByb3BlcnRpZXMA=;TPropertyObjectModel;1]\r\n"
      "    </PL_ATTRIBUTE>\r\n\r\n"
      "</PL_OBJECT>\r\n\r\n"
      "</PL_OBJECT_BAG>\r\n\r\n"
      "<PL_OBJECT_BAG TYPE=\"XMLFileDescriptionObject\">\r\n\r\n"
      "<PL_OBJECT ID=\"1\">\r\n\r\n"
      "</PL_OBJECT>\r\n\r\n"
      "</PL_OBJECT_BAG>\r\n\r\n"
      "</PL_OBJECTS>\r\n\r\n"
      "</PL_FILE>\r\n\r\n";
  EXPECT_EQ(document, expected);
  const std::string path = tomelo::test::makeTempDir("lint") + "/doc.plx";
  tomelo::test::writeFile(path, document);
  // xmllint only parses here: --noout suppresses its output and --nonet keeps it off the network.
  // Exit code 0 means the document is well formed. The tool has to be on the path.
  EXPECT_EQ(std::system(("xmllint --noout --nonet '" + path + "'").c_str()), 0);
}

TEST_F(Document, TextsTravelAsBase64AndReadBackIdentically) {
  // Holds the characters that mean something to XML or to the bracket groups: angle brackets, an
  // ampersand, quotes, semicolons and square brackets. Left unencoded, they could end a value or
  // split it.
  const std::string awkward = "<b>Tom & \"Jerry\"; [1] ']'</b>";
  // With its zero this is 54 bytes, which Base64 turns into exactly 72 characters, so the line
  // break is expected at offset 72.
  const std::string long53(53, 'x');
  PropertyPtr texts = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  texts->putString("awkward", awkward.c_str());
  texts->putString("long", long53.c_str());
  texts->putString("empty", "");
  texts->putString("two", "ab");
  const std::string document = exportDocument({texts});
  EXPECT_EQ(document.find("Tom &"), std::string::npos);
  EXPECT_NE(document.find("[STRING;[AA==]]"), std::string::npos);
  EXPECT_NE(document.find("[STRING;[YWIA=]]"), std::string::npos) << "three bytes: four characters and one \"=\"";
  const std::string encodedLong = base64(long53.c_str());
  EXPECT_EQ(encodedLong.substr(72, 2), "\r\n") << "53 characters and their zero span two lines";
  EXPECT_NE(document.find("[STRING;[" + encodedLong + "]]"), std::string::npos);

  PropertyPtr back = readProperty(document);
  for (auto [name, text] : {std::pair{"awkward", awkward}, {"long", long53}, {"empty", std::string()}, {"two", std::string("ab")}}) {
    // The start value tells a getter that stored an empty text from one that stored nothing.
    CString value("unset");
    EXPECT_TRUE(back->getString(name, value)) << name;
    EXPECT_EQ(std::string(value), text) << name;
  }
}

TEST_F(Document, TheSplitterAndTheTokenizer) {
  // Only semicolons directly inside the outer brackets separate parts, so [a;[b;c]] gives two
  // parts and the inner group stays whole. Spaces around the group and its parts are dropped. The
  // last closing bracket ends the outer group: [a;[b;c] still splits into a and [b;c, while text
  // with no closing bracket gives no parts. A bracketed part followed by a semicolon is followed
  // by an empty part.
  const std::pair<const char*, std::vector<std::string>> groups[] = {
      {"[TPageModel;12]", {"TPageModel", "12"}},
      {"[INT;[5]]", {"INT", "[5]"}},
      {"[abc]", {"abc"}},
      {"abc", {}},
      {"[a;[b;c]]", {"a", "[b;c]"}},
      {"[ a ; b ]", {"a", "b"}},
      {" \r\n\t[x;y]\r\n", {"x", "y"}},
      {"[a;[b;c]", {"a", "[b;c"}},
      {"[a;[b;c", {}},
      {"[[n];m]", {"[n]", "", "m"}},
      {"[", {}},
  };
  for (const auto& [text, parts] : groups) {
    TStringArray split;
    TVersion10XMLImport::parseReferenceList(text, &split);
    std::vector<std::string> got;
    for (int i = 0; i < split.GetSize(); ++i) got.push_back(std::string(split.getAt(i)));
    EXPECT_EQ(got, parts) << text;
  }
  // A token is a whole balanced group with its brackets. Text between groups is skipped, and a
  // group that is never closed gives no token.
  const std::pair<const char*, std::vector<std::string>> texts[] = {
      {"[a;1]\r\n  [b;[2]]  [c]", {"[a;1]", "[b;[2]]", "[c]"}},
      {"[a;[b]", {}},
      {"][", {}},
      {"junk [a] more", {"[a]"}},
      {"", {}},
  };
  for (const auto& [text, tokens] : texts) {
    TBracketTokenizer tokenizer(text);
    std::vector<std::string> got;
    // The guard ends the loop after ten rounds, so a tokenizer that keeps announcing tokens cannot
    // hang the test. Empty tokens are left out of the comparison, since hasMoreTokens may be true
    // when no complete group follows.
    for (int guard = 0; guard < 10 && tokenizer.hasMoreTokens(); ++guard) {
      const CString token = tokenizer.nextToken();
      if (!token.IsEmpty()) got.push_back(std::string(token));
    }
    EXPECT_EQ(got, tokens) << text;
  }
}

TEST_F(Document, AnObjectIsWrittenOnceWhateverRefersToIt) {
  PropertyPtr shared = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  shared->putInt("n", 1);
  PropertyPtr holder = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  holder->putProperty("Author Properties", shared);
  holder->putProperty("Notes", shared);
  // The holder refers to itself. Its ID has to be recorded before its fields are written;
  // otherwise writing this property would start the holder again without end.
  holder->putProperty("Self", holder);
  int objects = 0;
  TPtrArray none;
  TExportData request = xmlRequest(&none, &countReport, &objects);
  std::vector<int> ids;
  const std::string document = exportDocument({holder, shared}, &ids, &request);
  // The holder is asked first and takes ID 1, then the shared object takes ID 2 while the holder's
  // fields are being written. The later direct request for the shared object returns 2 without
  // writing it again.
  EXPECT_EQ(ids, (std::vector<int>{1, 2})) << "the second request is answered with the recorded id";
  const std::string bag = bagOf(document, "TPropertyObjectModel");
  EXPECT_NE(bag.find("[" + base64("Author Properties") + ";TPropertyObjectModel;2]"), std::string::npos) << bag;
  EXPECT_NE(bag.find("[" + base64("Notes") + ";TPropertyObjectModel;2]"), std::string::npos);
  EXPECT_NE(bag.find("[" + base64("Self") + ";TPropertyObjectModel;1]"), std::string::npos);
  EXPECT_EQ(bag.find("ID=\"3\""), std::string::npos);
  // IDs are given when an object is started, but its text enters the bag when it is finished. The
  // shared object finishes inside the holder, so ID 2 stands before ID 1.
  EXPECT_LT(bag.find("ID=\"2\""), bag.find("ID=\"1\"")) << "a referenced object completes first";
  EXPECT_EQ(objects, 6) << "kind 0 for every object asked: 2 requests, 2 references to the shared one, 1 to itself, "
                           "and the file description";
}

// A book's read protection and its password, even hashed, stay in the library: the document carries neither.
TEST_F(Document, TheReadProtectionIsNeverExported) {
  PropertyPtr security = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  security->putBool("ReadProtected", true);
  security->putString("ReadPassword", "pbkdf2-sha256$100000$00$00");
  PropertyPtr author = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  author->putString("Name", "Ann");
  PropertyPtr holder = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  holder->putProperty("Security Properties", security);
  // A second property beside the protected one shows that the holder's properties are written at
  // all; without it, an empty bag would pass the checks for absence.
  holder->putProperty("Author Properties", author);
  TPtrArray none;
  TExportData request = xmlRequest(&none, nullptr, nullptr);
  const std::string document = exportDocument({holder}, nullptr, &request);
  const std::string bag = bagOf(document, "TPropertyObjectModel");
  EXPECT_NE(bag.find(base64("Author Properties")), std::string::npos) << bag;
  // Names are searched for in their encoded form, because that is how the document would carry
  // them.
  for (const char* text : {"Security Properties", "ReadPassword", "ReadProtected"})
    EXPECT_EQ(bag.find(base64(text)), std::string::npos) << text << "\n" << bag;
  EXPECT_EQ(document.find("pbkdf2"), std::string::npos);
}

TEST_F(Document, ModelsWithoutASerializer) {
  // A model that reports the context model's name, a name for which no serializer is registered.
  // Creating a serializer for it has to give null and not a generic one.
  class Other : public TObjectModel {
   public:
    Other() : TObjectModel(nullptr) {}
    CString getModelName() override { return CString(T_CONTEXT_MODEL_NAME); }
  } context;
  TXMLUtils utils;
  EXPECT_EQ(utils.createXMLModel(&context), nullptr);
  EXPECT_EQ(utils.createXMLModel(nullptr), nullptr);
  EXPECT_FALSE(TXMLUtils::hasSerializerFor(T_CONTEXT_MODEL_NAME));
  EXPECT_EQ(utils.createXMLObject("XMLNoSuchObject"), nullptr);
}

// Stands in for a serializer whose fields cannot be written. The exception is raised inside
// writeObject, after the object has its ID.
class ThrowingSerializer : public XMLObjectModel {
 public:
  using XMLObjectModel::XMLObjectModel;
  bool writeFields(TXMLExportManager*, TExportBuffer*) override { AfxThrowMemoryException(); }
};

TEST_F(Document, AnObjectThatFailsAfterItsIdWasRecordedFailsTheExport) {
  PropertyPtr object = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  TXMLExportManager exporter;
  exporter.beginTables();
  ThrowingSerializer serializer(object);
  // The exception does not leave writeObject: the caller sees ID 0 and the exporter remembers the
  // failure.
  EXPECT_EQ(serializer.writeObject(&exporter), 0);
  // The recorded ID stays although writeObject returned 0, so the return value and the exporter's
  // table differ for a failed object.
  EXPECT_EQ(exporter.getObjectId(object->getDBObject()), 1) << "references to it carry the recorded id";
  EXPECT_TRUE(exporter.hasObjectFailure());
  const std::string path = std::string(exporter.getWorkFolder()) + "document.plx";
  exporter.writeDocument(path.c_str());
  // No object element may appear, neither a partial one for the failed model nor the file
  // description that a successful export carries.
  EXPECT_EQ(tlshare::test::readAll(path).find("<PL_OBJECT ID"), std::string::npos);
  exporter.endTables();
}

// One field of the round trip: how it is stored and the value line it must produce. The name
// appears again inside put, because only a lambda without captures converts to a plain function
// pointer; the two have to match, since the test finds the attribute by name.
struct TypedCase {
  const char* name;
  void (*put)(TPropertyObjectModel*);
  const char* line;  // null: the attribute carries no value line
};

// Floating-point values are written with six decimals, so 1.23456789 becomes 1.234568. Fields with
// a null line are recognized by their full name: TOC_Expanded loses its value, but TOC_Expanded2
// keeps it. Photo is an integer here and is written like any other integer.
const TypedCase kTyped[] = {
    {"s", [](TPropertyObjectModel* p) { p->putShort("s", -5); }, "[SHORT;[-5]]"},
    {"i", [](TPropertyObjectModel* p) { p->putInt("i", 2000000000); }, "[INT;[2000000000]]"},
    {"l", [](TPropertyObjectModel* p) { p->putLong("l", -70000); }, "[LONG;[-70000]]"},
    {"f", [](TPropertyObjectModel* p) { p->putFloat("f", 0.5f); }, "[FLOAT;[0.500000]]"},
    {"d", [](TPropertyObjectModel* p) { p->putDouble("d", 2.5); }, "[DOUBLE;[2.500000]]"},
    {"r", [](TPropertyObjectModel* p) { p->putDouble("r", 1.23456789); }, "[DOUBLE;[1.234568]]"},
    {"yes", [](TPropertyObjectModel* p) { p->putBool("yes", true); }, "[BOOL;[1]]"},
    {"no", [](TPropertyObjectModel* p) { p->putBool("no", false); }, "[BOOL;[0]]"},
    {"blank", [](TPropertyObjectModel* p) { p->putString("blank", ""); }, "[STRING;[AA==]]"},
    {"Sub_Annotations_Count", [](TPropertyObjectModel* p) { p->putLong("Sub_Annotations_Count", 4); }, nullptr},
    {"TOC_Expanded", [](TPropertyObjectModel* p) { p->putBool("TOC_Expanded", true); }, nullptr},
    {"Is_Considered_As_Indexed", [](TPropertyObjectModel* p) { p->putBool("Is_Considered_As_Indexed", true); }, nullptr},
    {"BrandingLogo", [](TPropertyObjectModel* p) { p->putString("BrandingLogo", "logo.gif"); }, nullptr},
    {"BrandingIndexRedirectUrl", [](TPropertyObjectModel* p) { p->putString("BrandingIndexRedirectUrl", "u"); }, nullptr},
    {"Photo", [](TPropertyObjectModel* p) { p->putInt("Photo", 3); }, "[INT;[3]]"},
    {"TOC_Expanded2", [](TPropertyObjectModel* p) { p->putInt("TOC_Expanded2", 1); }, "[INT;[1]]"},
};

TEST_F(Document, TypedFieldsRoundTripThroughBothContexts) {
  PropertyPtr fields = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  // All fields go into one object, so each name in the table has to be unique or a later put would
  // replace an earlier value.
  for (const TypedCase& c : kTyped) c.put(fields);
  const std::string document = exportDocument({fields});
  for (const TypedCase& c : kTyped) {
    const std::string open = "<PL_ATTRIBUTE NAME=\"" + base64(c.name) + "\" HOLDER=\"TPropertyObjectModel\">\r\n";
    const size_t at = document.find(open);
    ASSERT_NE(at, std::string::npos) << c.name << ": every field has its attribute";
    // Cuts out what stands between the opening tag's line and the closing tag. That includes the
    // four spaces that indent the closing tag, so a field without a value leaves exactly those
    // four spaces.
    const std::string next = document.substr(at + open.size(), document.find("</PL_ATTRIBUTE>", at) - at - open.size());
    EXPECT_EQ(next, (c.line ? "        " + std::string(c.line) + "\r\n" : std::string()) + "    ") << c.name;
  }

  PropertyPtr back = readProperty(document);
  short s = 0;
  int i = 0;
  LONG l = 0;
  float f = 0;
  double d = 0, r = 0;
  // Both start with the opposite of the expected value, so a getter that reports success without
  // storing anything is caught.
  bool yes = false, no = true;
  CString blank("unset");
  EXPECT_TRUE(back->getShort("s", s) && s == -5);
  EXPECT_TRUE(back->getInt("i", i) && i == 2000000000);
  EXPECT_TRUE(back->getLong("l", l) && l == -70000);
  EXPECT_TRUE(back->getFloat("f", f) && f == 0.5f);
  EXPECT_TRUE(back->getDouble("d", d) && d == 2.5);
  EXPECT_TRUE(back->getDouble("r", r) && r == 1.234568) << "rounded at six decimals";
  EXPECT_TRUE(back->getBool("yes", yes) && yes);
  EXPECT_TRUE(back->getBool("no", no) && !no);
  EXPECT_TRUE(back->getString("blank", blank) && blank.IsEmpty());
  EXPECT_TRUE(back->getInt("Photo", i) && i == 3);
  // An attribute without a value line creates no field when it is read, so the type of each of
  // these fields is the empty string and not the type it was stored with.
  for (const char* leftOut : {"Sub_Annotations_Count", "TOC_Expanded", "Is_Considered_As_Indexed", "BrandingLogo",
                              "BrandingIndexRedirectUrl"})
    EXPECT_STREQ(back->getFieldType(leftOut), "") << leftOut << " is not carried";
}

TEST_F(Document, PhotosWithoutTheirPictureAndNestedObjectsSharedByTwoFields) {
  PropertyPtr nested = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  nested->putInt("depth", 2);
  PropertyPtr outer = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  // A string under this name is the address of a picture, unlike the integer Photo of the typed
  // fields, and its value depends on includePhotos.
  outer->putString("Photo", "file:///photos/ann.jpg");
  outer->putPropertyObject("first", nested);
  PropertyPtr first;
  // Takes the nested object back out of the outer one before storing it again, so both fields are
  // given what the model itself returns for "first".
  first.Attach(outer->getPropertyObject("first"));
  outer->putPropertyObject("second", first);
  TPtrArray none;
  TExportData request = xmlRequest(&none);
  request.includePhotos = false;
  const std::string document = exportDocument({outer}, nullptr, &request);
  const std::string bag = bagOf(document, "TPropertyObjectModel");
  PropertyPtr second;
  second.Attach(outer->getPropertyObject("second"));
  // Whether both fields hold the same object is up to the model, so the sharing is checked only
  // when they do. The outer object is then 1 and the nested one 2, which leaves no ID 3.
  if (static_cast<TPropertyObjectModel*>(first) == static_cast<TPropertyObjectModel*>(second)) {
    EXPECT_EQ(bag.find("ID=\"3\""), std::string::npos) << "the shared object is written once";
    // The first and the last match differ only if the reference occurs at least twice, once for
    // each field.
    EXPECT_NE(bag.find("[PROPERTY_OBJECT;[TPropertyObjectModel;2]]"), bag.rfind("[PROPERTY_OBJECT;[TPropertyObjectModel;2]]"));
  }
  // The attribute element is still written; only its value line is missing, which leaves the
  // indentation of the closing tag.
  const std::string photo = "<PL_ATTRIBUTE NAME=\"" + base64("Photo") + "\" HOLDER=\"TPropertyObjectModel\">\r\n    </PL_ATTRIBUTE>";
  EXPECT_NE(bag.find(photo), std::string::npos) << "no photo asked for: the attribute has no value";

  PropertyPtr back = readProperty(document, "1");
  PropertyPtr readFirst;
  readFirst.Attach(back->getPropertyObject("first"));
  ASSERT_TRUE(readFirst);
  int depth = 0;
  EXPECT_TRUE(readFirst->getInt("depth", depth) && depth == 2);
  EXPECT_STREQ(back->getFieldType("Photo"), "");
}

TEST_F(Document, FieldsThatCannotBeReadAreNotSet) {
  // Each field but the last breaks one rule: a name that is not Base64, a value of two parts, a
  // type without a value, an unknown type, text where a number belongs, a type in lower case, a
  // reference to an object that does not exist, a foreign holder, and a TObjectModel attribute not
  // called Properties. The valid field comes last to show that reading continues after all of
  // them.
  const std::string document = handWritten({
      field("!!!", "[INT;[1]]") + field(base64("parts").c_str(), "[INT;[1;2]]") +
      field(base64("flat").c_str(), "[INT]") + field(base64("word").c_str(), "[WORD;[1]]") +
      field(base64("nan").c_str(), "[INT;[abc]]") + field(base64("lower").c_str(), "[int;[1]]") +
      field(base64("nested").c_str(), "[PROPERTY_OBJECT;[TPropertyObjectModel;9]]") +
      field(base64("other").c_str(), "[INT;[1]]", "TSomeoneElse") +
      field("Other", "[" + base64("x") + ";TPropertyObjectModel;1]", "TObjectModel") +
      field(base64("good").c_str(), "[INT;[7]]"),
  });
  PropertyPtr back = readProperty(document);
  std::unique_ptr<TStringIterator> names(back->getFieldNames());
  std::vector<std::string> set;
  while (names && names->hasMoreElements()) set.push_back(std::string(names->nextElement()));
  // Comparing the complete list also catches a rejected field that was created with a default
  // value.
  EXPECT_EQ(set, std::vector<std::string>{"good"});
  std::unique_ptr<TStringIterator> properties(back->getPropertyNames());
  // A null iterator counts as having no properties.
  EXPECT_TRUE(!properties || !properties->hasMoreElements());
  // Of the rejected fields, the reference to object 9 is the one whose warning is checked.
  EXPECT_NE(traced().find("The object of ID [TPropertyObjectModel,9] wasn't found in the file"), std::string::npos);
}

TEST_F(Document, AModelIsRegisteredBeforeItIsReadAndImportedPropertiesMergeIntoExistingOnes) {
  // Object 1 holds object 2 under "Author Properties"; object 2 refers back to object 1.
  const std::string document = handWritten({
      field(base64("kept").c_str(), "[INT;[1]]") +
          field("Properties", "[" + base64("Author Properties") + ";TPropertyObjectModel;2]", "TObjectModel"),
      field(base64("Name").c_str(), "[STRING;[" + base64("Ann") + "]]") +
          field("Properties", "[" + base64("Back") + ";TPropertyObjectModel;1]", "TObjectModel"),
  });
  PropertyPtr target = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  PropertyPtr existing = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  existing->putString("Own", "mine");
  target->putProperty("Author Properties", existing);
  TImportWizardData description;
  // Ties object 1 of the document to the target model, so that its fields are read into the
  // existing model and no new one is made.
  description.reference = "[TPropertyObjectModel;1]";
  description.targetModel = target;
  TPtrArray selection;
  selection.add(&description);
  request_.selection = &selection;
  // Taken after target and existing were made, so the later difference counts only what the import
  // adds.
  const int before = libraryObjects("TPropertyObject");
  TVersion10XMLImport& reader = read(document);
  request_.selection = &selection;
  // Reading object 1 fills target and follows its reference to object 2, for which a new model is
  // made. Object 2 refers back to 1, and that is answered with target because it was registered
  // before its fields were read; otherwise the two objects would read each other without end.
  TObjectModel* first = reader.getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "1");
  EXPECT_EQ(first, static_cast<TObjectModel*>(target)) << "the selection's target receives the object";
  EXPECT_EQ(reader.getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "1"), first) << "read once";
  // Object 1 was asked for twice and object 2 was reached through its reference, yet each counts
  // once.
  EXPECT_EQ(reader.objectsRead, 2);

  PropertyPtr author;
  author.Attach(target->getProperty("Author Properties"));
  // The property keeps its own model and takes in the fields of object 2: "Own" survives and
  // "Name" is added.
  EXPECT_EQ(static_cast<TPropertyObjectModel*>(author), static_cast<TPropertyObjectModel*>(existing)) << "merged, not replaced";
  CString text;
  EXPECT_TRUE(existing->getString("Own", text) && text == "mine");
  EXPECT_TRUE(existing->getString("Name", text) && text == "Ann");
  // Object 2 also has a model of its own beside the one it was merged into, and that model carries
  // the reference back.
  TObjectModel* second = reader.getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "2");
  ASSERT_TRUE(second);
  PropertyPtr back;
  back.Attach(second->getProperty("Back"));
  EXPECT_EQ(static_cast<TObjectModel*>(static_cast<TPropertyObjectModel*>(back)), first)
      << "the reference back found the object being read";
  EXPECT_EQ(libraryObjects("TPropertyObject"), before + 1) << "only object 2 is new";
}

TEST_F(Document, ReferencesThatResolveToNothing) {
  const std::string contextBag =
      "<PL_OBJECT_BAG TYPE=\"TContextModel\">\r\n<PL_OBJECT ID=\"1\">\r\n</PL_OBJECT>\r\n</PL_OBJECT_BAG>\r\n";
  // The context object is present in the document, so the null result below comes from the missing
  // serializer and not from a missing object.
  TVersion10XMLImport& reader = read(handWritten({field(base64("x").c_str(), "[INT;[1]]")}, contextBag.c_str()));
  // Counted after the reader has started, so a model made and then abandoned by the failed request
  // would show as a difference.
  const auto before = libraryObjects();
  EXPECT_EQ(reader.getModelObject(T_CONTEXT_MODEL_NAME, "1"), nullptr) << "no serializer reads it: no model is made";
  EXPECT_EQ(libraryObjects(), before);
  EXPECT_EQ(reader.getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "x"), nullptr);
  // There is no bag of this type at all, and the reader reports it with the same warning as an ID
  // missing from a bag.
  EXPECT_EQ(reader.getModelObject("TPageModel", "1"), nullptr);
  EXPECT_NE(traced().find("The object of ID [TPageModel,1] wasn't found in the file"), std::string::npos);
  // The hand-written document has no file description bag, so the lookup of an object that is not
  // a model gives null as well.
  EXPECT_EQ(reader.getPureObject("XMLFileDescriptionObject", "1"), nullptr);
}

TEST_F(Document, EachObjectReadIsReported) {
  int objects = 0;
  const std::string document = handWritten({field(base64("a").c_str(), "[INT;[1]]"), field(base64("b").c_str(), "[INT;[2]]")});
  TVersion10XMLImport& reader = read(document);
  // Set after read has started the import; the reader looks at the request again for each object,
  // so the callback is still used.
  request_.callback = &countReport;
  request_.userData = &objects;
  reader.getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "1");
  reader.getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "2");
  // The second request for object 2 is answered with the model already read and makes no report,
  // so three requests count two objects.
  reader.getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "2");
  EXPECT_EQ(objects, 2);
}

}  // namespace
