// The scripting objects over the models, through real script text against one library.
#include <gtest/gtest.h>

#include <string>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Script/ScriptObjectsLib.h"
#include "Data/Script/TDualBook.h"
#include "Data/Script/TScriptObjects.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Data/Script/ScriptSession.h"
#include "tests/support/TestHome.h"

namespace tlscript::test {
namespace {

template <class M>
TModelPtr<M> made(const char* name) {
  TModelPtr<M> model;
  EXPECT_TRUE(TMetaManager::createModelInstance(name, &model, true)) << name;
  return model;
}

// A bookcase with two shelves; on the first a book "First" with an author page, two chapters of two pages
// each, a sticker, a highlighter and a keywords sticker on the first page; "Second" beside it.
class ScriptObjectsTest : public tldata::test::ModelSession {
 protected:
  ScriptObjectsTest() {
    setenv("TOMELO_HEADLESS", "1", 1);
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    CoInitialize(nullptr);
    loadPacks();
    TContextModel::initGlobalContext();
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLControl.so", true), S_OK);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLCache.so", true), S_OK);
    build();
    tomelo::headless::ClearRecorded();
  }
  ~ScriptObjectsTest() override {
    first.Release();
    second.Release();
    chapter1.Release();
    chapter2.Release();
    page1.Release();
    author.Release();
    shelf1.Release();
    shelf2.Release();
    sticker.Release();
    highlighter.Release();
    keywords.Release();
    tomelo::headless::ClearRecorded();
    TContextModel::exitGlobalContext();
    CoUninitialize();
  }

  void build() {
    TModelPtr<TMediaLibraryModel> library;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
    TModelPtr<TGenericContainerModel> bookCase;
    bookCase.Attach(library->getContainerAt(0));
    if (!bookCase) {
      bookCase = made<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
      TModelPtr<TGenericContainerModel> previous;
      previous.Attach(library->addContainer(bookCase, 0));
    }
    bookCase->setName("Case");
    shelf1 = made<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
    shelf2 = made<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
    for (int i = 0; i < 2; ++i) {
      TModelPtr<TGenericContainerModel> previous;
      previous.Attach(bookCase->addContainer(i ? shelf2 : shelf1, i));
    }
    first = made<TBookModel>(T_BOOK_MODEL_NAME);
    second = made<TBookModel>(T_BOOK_MODEL_NAME);
    first->setName("First");
    second->setName("Second");
    first->setLocation(0.25f);
    second->setLocation(0.75f);
    shelf1->addMedium(first);
    shelf1->addMedium(second);
    author.Attach(first->getPageBeforeSummaryAt(1));
    if (!author) {
      author = made<TPageModel>(T_PAGE_MODEL_NAME);
      first->addPageBeforeSummary(author);
    }
    author->setTitle("Author");
    TModelPtr<TSummaryModel> summary;
    summary.Attach(first->getSummary());
    chapter1 = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
    chapter2 = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
    chapter1->setTitle("One");
    chapter2->setTitle("Two");
    summary->addPage(chapter1);
    summary->addPage(chapter2);
    for (int i = 0; i < 4; ++i) {
      TModelPtr<TPageModel> page = made<TPageModel>(T_PAGE_MODEL_NAME);
      page->setTitle(CString(("Page " + std::to_string(i + 1)).c_str()));
      (i < 2 ? chapter1 : chapter2)->addPage(page);
      if (i == 0) page1 = page;
    }
    page1->setIdentifier("firstPage");
    sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
    sticker->setPosition(50, 50);
    sticker->setSize(100, 50);
    highlighter = made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
    keywords = made<TKeywordsStickerModel>(T_KEYWORDS_STICKER_MODEL_NAME);
    keywords->setSize(100, 30);
    for (TAnnotationModel* a : {static_cast<TAnnotationModel*>(sticker), static_cast<TAnnotationModel*>(highlighter),
                                static_cast<TAnnotationModel*>(keywords)})
      page1->addAnnotation(a);
    TContextModel::gContext->setBook(first, true);
  }

  // The value of a script expression as text, or "error " and the failure in hex.
  static std::string eval(const std::string& expression, const std::string& before = "") {
    tomelo::headless::ClearRecorded();
    const std::string text = "try { " + before + "; alert(String(" + expression +
                             ")); } catch (e) { alert('error ' + (e.number >>> 0).toString(16)); }";
    CComObject<TScriptEngine>* engine = nullptr;
    EXPECT_EQ(CComObject<TScriptEngine>::CreateInstance(&engine), S_OK);
    CComPtr<IScriptEngine> held(engine);
    BSTR script = bstr(text);
    EXPECT_EQ(engine->Execute(script), S_OK) << expression;
    SysFreeString(script);
    std::vector<std::string> shown = boxes();
    if (shown.size() != 1) return "no answer";
    const std::string& box = shown[0];
    const size_t start = box.find('|') + 1;
    return box.substr(start, box.rfind('|') - start);
  }

  static std::string id(TObjectModel* model) {
    return std::to_string(int32_t(uint32_t(reinterpret_cast<uintptr_t>(model->getDBObject()))));
  }

  TModelPtr<TBookModel> first, second;
  TModelPtr<TChapterModel> chapter1, chapter2;
  TModelPtr<TPageModel> page1, author;
  TModelPtr<TMediaShelfModel> shelf1, shelf2;
  TModelPtr<TStickerModel> sticker;
  TModelPtr<THighlighterModel> highlighter;
  TModelPtr<TKeywordsStickerModel> keywords;
};

struct Row {
  std::string expression;
  std::string expected;
};

void expectRows(const std::vector<Row>& rows, std::string (*eval)(const std::string&, const std::string&)) {
  for (const Row& r : rows) EXPECT_EQ(eval(r.expression, ""), r.expected) << r.expression;
}

constexpr char kShelf[] = "context.Library.cases[0].shelves[0]";

TEST_F(ScriptObjectsTest, TheLibraryIsWalkedFromItsCasesToTheBooksOfAShelf) {
  const std::string shelf = kShelf;
  TModelPtr<TMediaLibraryModel> library;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
  expectRows({
                 {shelf + ".mediums[0].name", "First"},
                 {shelf + ".mediums['Second'].name", "Second"},
                 {shelf + ".mediums['second']", "undefined"},
                 {shelf + ".mediums.length", "2"},
                 {"context.Library.cases.length", std::to_string(library->getContainerCount())},
                 {"context.Library.cases[0].name", "Case"},
                 {shelf + ".medias", "null"},
                 {shelf + ".parent.shelves[1].mediums.length", "0"},
                 {shelf + ".getMedium(0.8).name", "Second"},
                 {shelf + ".getMedium(0.1).name", "First"},
                 {"context.Library.cases[0].shelves[1].getMedium(0.5)", "null"},
                 {shelf + ".create('page')", "error 80070057"},
                 {shelf + ".removeMedium(context.Library)", "error 80070057"},
                 {"context.Library.create('page', 2)", "error 80004005"},
                 {"context.Library.create('Book', 2)", "error 80040154"},
                 {"context.Library.find('x')", "error 80004001"},
             },
             &eval);
  EXPECT_EQ(eval("b.parent.mediums.length + '|' + b.parent.mediums[0].name",
                 "var s = context.Library.cases[0].shelves[1]; var b = s.create('book'); b.name = 'New'"),
            "1|New");
  EXPECT_EQ(shelf2->getMediumCount(), 1) << "the new book stands on that shelf";
  EXPECT_EQ(eval("l.parent == l", "var l = context.Library"), "true") << "the library is its own parent";
}

TEST_F(ScriptObjectsTest, ABookAnswersAsAMediumAndAsABook) {
  const int pages = first->getPageCount();
  expectRows({
                 {"context.book.name", "First"},
                 {"context.book.writable", "1"},
                 {"context.book.parent.mediums.length", "2"},
                 {"context.book.location", "0.25"},
                 {"context.book.location = 1.5", "error 80070057"},
                 {"context.book.location = NaN", "error 80070057"},
                 {"context.book.location", "0.25"},
                 {"context.book.pages.length", std::to_string(pages + 2)},
                 {"context.book.pages[0].title", "Author"},
                 {"context.book.pages.firstPage.title", "Page 1"},
                 {"context.book.pages.FIRSTPAGE.title", "Page 1"},
                 {"context.book.pages.noSuchPage", "undefined"},
                 {"context.book.goTo('next')", "error 80004005"},
                 {"context.book.goTo()", "error 80004005"},
                 {"context.book.goTo('nowhere', 'primary')", "error 80004005"},
                 {"context.book.create('page').book", "null"},
                 {"context.book.create('shelf')", "error 80004001"},
                 {"context.book.id.length > 0", "true"},
             },
             &eval);
  for (float kept : {0.0f, 1.0f}) {
    EXPECT_EQ(eval("context.book.location", "context.book.location = " + std::to_string(int(kept))),
              std::to_string(int(kept)));
  }
  // The author record: made on first read, "default" stands for the profile's name.
  TPreferences("Profile", false).SetString("UserName", "Ann");
  EXPECT_EQ(eval("a.name + '|' + a.email", "var a = context.book.author; a.name = 'default'"), "Ann|");
  EXPECT_EQ(eval("context.book.author.name", "context.book.author.name = 'Default'"), "Default");
  TModelPtr<TPropertyObjectModel> record;
  record.Attach(first->getProperty("Author Properties"));
  ASSERT_TRUE(record);
}

TEST_F(ScriptObjectsTest, PagesAndChaptersOfABook) {
  const std::string page = "context.book.pages.firstPage";
  expectRows({
                 {page + ".chapter.title", "One"},
                 {page + ".chapter.pages.length", "2"},
                 {page + ".chapter.pages[0].title", "Page 1"},
                 {page + ".chapter.url", ""},
                 {page + ".url", ""},
                 {page + ".position", "1"},
                 {page + ".book.name", "First"},
                 {page + ".SetId('FIRSTPAGE')", "0"},
                 {page + ".chapter.create('page').chapter", "null"},
                 {page + ".chapter.create('sticker')", "error 80004001"},
                 {page + ".create('note')", "error 80004001"},
             },
             &eval);
  EXPECT_EQ(eval("p.position + '|' + p.chapter.title + '|' + p.chapter.pages.length + '|' + p.url",
                 "var p = context.book.pages.firstPage.chapter.add('http://example.com/added')"),
            "3|One|3|http://example.com/added")
      << "appended, a page object";
}

TEST_F(ScriptObjectsTest, AnnotationsAreFoundByTheirIdsAndEditedThroughTheirObjects) {
  const std::string page = "context.book.pages.firstPage";
  const std::string s = id(sticker);
  expectRows({
                 {page + ".annotation('a_" + s + "').x", "50"},
                 {page + ".annotation('" + s + "').y", "50"},
                 {page + ".annotation('" + s + "x')", "null"},
                 {page + ".annotation('0')", "null"},
                 {page + ".annotation('')", "null"},
                 {page + ".annotation('" + id(highlighter) + "').count", "0"},
                 {page + ".annotation('" + id(keywords) + "').width", "100"},  // a keywords sticker is one
                 {page + ".containsAnnotation('a_" + s + "')", "1"},
                 {page + ".annotation('" + s + "').id", s},
                 {page + ".annotation('" + s + "').page.title", "Page 1"},
             },
             &eval);
  EXPECT_EQ(eval("a.x + ',' + a.y + ',' + a.width + ',' + a.height",
                 "var a = " + page + ".annotation('" + s + "'); a.x = 10; a.height = 80"),
            "10,50,100,80");
  EXPECT_EQ(sticker->getPosition().x, 10);
  EXPECT_EQ(sticker->getSize().y, 80);
  EXPECT_EQ(eval("'[' + a.text + ']'", "var a = " + page + ".annotation('" + s + "'); a.text = ''"), "[ ]");
  EXPECT_EQ(eval("a.count", "var a = " + page + ".annotation('" + id(highlighter) + "'); a.count = 3"), "3");
  EXPECT_EQ(eval("a.page.title", "var a = " + page + ".annotation('" + s + "'); a.page = " + page + ".chapter"),
            "Page 1")
      << "a chapter changes nothing";
  EXPECT_EQ(eval("a.x + ',' + a.y + ',' + a.width + ',' + a.height + ',' + a.page.title",
                 "var a = " + page + ".create('Sticker')"),
            "50,50,100,50,Page 1");
  EXPECT_EQ(page1->getAnnotationCount(), 4);
  EXPECT_EQ(eval(page + ".removeAnnotation('" + s + "')"), "undefined");
  EXPECT_EQ(page1->getAnnotationCount(), 3);
}

// A script reads a failing property as a method; the collections' misses are seen through Invoke.
TEST_F(ScriptObjectsTest, ElementsPastTheEndOfEachCollectionAreNotFound) {
  CComPtr<IDispatch> book;
  ASSERT_EQ(WrapModel(first, &book), S_OK);
  auto member = [](IDispatch* object, const char16_t* name, HRESULT* hr) {
    DISPID id = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    *hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (*hr == S_OK) *hr = object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    CComPtr<IDispatch> out;
    if (result.vt == VT_DISPATCH) out.Attach(result.pdispVal);
    else VariantClear(&result);
    return out;
  };
  HRESULT hr = S_OK;
  CComPtr<IDispatch> pages = member(book, u"pages", &hr);
  ASSERT_TRUE(pages);
  const std::u16string past = tomelo::com::toUtf16(std::to_string(first->getPageCount() + 2));
  member(pages, past.c_str(), &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << "a book's pages";
  CComPtr<IDispatch> chapter = member(member(pages, u"firstPage", &hr), u"chapter", &hr);
  ASSERT_TRUE(chapter);
  CComPtr<IDispatch> chapterPages = member(chapter, u"pages", &hr);
  member(chapterPages, u"2", &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << "element n of a chapter of n pages";
  CComPtr<IDispatch> shelf = member(book, u"parent", &hr);
  CComPtr<IDispatch> mediums = member(shelf, u"mediums", &hr);
  member(mediums, u"2", &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << "a shelf's books";
  EXPECT_TRUE(member(mediums, u"1", &hr));
}

TEST_F(ScriptObjectsTest, WrapModelGivesEachModelItsObjectHoldingOneMoreReference) {
  struct Case {
    TObjectModel* model;
    const char* kind;  // an interface the object answers
    const IID* iid;
  };
  TModelPtr<TSummaryModel> summary;
  summary.Attach(first->getSummary());
  const Case cases[] = {{page1, "page", &IID_IScriptPage},          {chapter1, "chapter", &IID_IScriptChapter},
                        {summary, "summary", &IID_IScriptChapter},  {first, "book", &IID_IScriptBook},
                        {sticker, "sticker", &IID_IScriptSticker}, {highlighter, "highlighter", &IID_IScriptHighlighter}};
  for (const Case& c : cases) {
    const int before = countOf(c.model);
    CComPtr<IDispatch> object;
    ASSERT_EQ(WrapModel(c.model, &object), S_OK) << c.kind;
    CComPtr<IUnknown> answered;
    EXPECT_EQ(object->QueryInterface(*c.iid, reinterpret_cast<void**>(&answered)), S_OK) << c.kind;
    LONG_PTR back = 0;
    ASSERT_EQ(CComQIPtr<IScriptModelAccess>(object)->GetModel(&back), S_OK) << c.kind;
    EXPECT_EQ(reinterpret_cast<TObjectModel*>(back), c.model) << c.kind;
    EXPECT_EQ(countOf(c.model), before + 2) << c.kind << ": the object's and GetModel's";
    c.model->release();
    answered.Release();
    object.Release();
    EXPECT_EQ(countOf(c.model), before) << c.kind << ": the last script reference lets the model go";
  }
}

TEST_F(ScriptObjectsTest, TheBookHookShowsTheFieldsOfAnAttachedPropertyObject) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(WrapModel(first, &object), S_OK);
  CComQIPtr<IScriptBook> book(object);
  IDispatchEx* ex = book.p;  // the book part, which carries the hook
  ASSERT_TRUE(ex);
  // Without a wrapper: names behave as with the default hook.
  CComBSTR dynamic(u"extra");
  DISPID id = 0;
  EXPECT_EQ(ex->GetDispID(dynamic, fdexNameEnsure, &id), S_OK);
  EXPECT_EQ(ex->DeleteMemberByName(dynamic, fdexNameCaseSensitive), S_OK);

  TModelPtr<TPropertyObjectModel> fields = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  fields->putShort("small", 7);
  fields->putString("label", "text");
  fields->putBool("flag", true);
  CComObject<TScriptPropertyObject>* wrapper = nullptr;
  ASSERT_EQ(CComObject<TScriptPropertyObject>::CreateInstance(&wrapper), S_OK);
  wrapper->AttachModel(fields);
  auto* dual = static_cast<TDualBook*>(static_cast<TScriptDispatchEx<TDualBook, IScriptBook, scriptBookTable>*>(book.p));
  dual->propertyHook().attach(wrapper);
  CComBSTR small(u"small"), label(u"label"), flag(u"flag");
  DISPID smallId = 0, labelId = 0, flagId = 0;
  ASSERT_EQ(ex->GetDispID(small, 0, &smallId), S_OK) << "the first look-up registers every field";
  ASSERT_EQ(ex->GetDispID(label, 0, &labelId), S_OK);
  ASSERT_EQ(ex->GetDispID(flag, 0, &flagId), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT read;
  VariantInit(&read);
  EXPECT_EQ(ex->InvokeEx(smallId, 0, DISPATCH_PROPERTYGET, &none, &read, nullptr, nullptr), S_OK);
  EXPECT_EQ(read.vt, VT_I2);
  EXPECT_EQ(read.iVal, 7);
  EXPECT_EQ(ex->InvokeEx(flagId, 0, DISPATCH_PROPERTYGET, &none, &read, nullptr, nullptr), S_OK);
  EXPECT_EQ(read.vt, VT_BOOL);
  EXPECT_EQ(read.boolVal, VARIANT_TRUE);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 42;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &named, 1, 1};
  EXPECT_EQ(ex->InvokeEx(labelId, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::string(fields->getFieldType("label")), "LONG");
  value.vt = VT_DATE;
  VariantInit(&read);
  EXPECT_EQ(wrapper->PutTypedProperty(flag, value), S_FALSE) << "a date writes nothing";
  CComBSTR missing(u"missing");
  read.vt = VT_I4;
  read.lVal = 5;
  EXPECT_EQ(wrapper->GetTypedProperty(missing, &read), S_FALSE);
  EXPECT_EQ(read.lVal, 5) << "untouched";
  EXPECT_EQ(ex->DeleteMemberByName(small, fdexNameCaseSensitive), S_OK);
  EXPECT_TRUE(std::string(fields->getFieldType("small")).empty()) << "the field went with the name";
  dual->propertyHook().attach(nullptr);
}

}  // namespace
}  // namespace tlscript::test
