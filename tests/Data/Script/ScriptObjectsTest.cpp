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
#include "Data/Script/TScriptUITools.h"
#include "Interface/Main/IBookWizard.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Control/TLControl.h"
#include "Data/Models/TContentModel.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TAppInfo.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Data/Script/ScriptSession.h"
#include "tests/support/TestHome.h"

namespace tlscript::test {
namespace {

// Creates a model by its registered name and reports a failure under that name. The check is an
// EXPECT because ASSERT needs a function that returns void, so after a failed creation the caller
// still receives whatever the pointer holds.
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
  // The order matters: the environment is set before anything that might read it, COM is
  // initialized before the server modules are registered, and the global context exists before
  // build(), whose last step sets the current book in it. The ASSERT checks sit in build() because
  // ASSERT cannot be used in a constructor.
  ScriptObjectsTest() {
    setenv("TOMELO_HEADLESS", "1", 1);
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    CoInitialize(nullptr);
    loadPacks();
    TContextModel::initGlobalContext();
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLControl.so", true), S_OK);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLCache.so", true), S_OK);
    build();
    // Drops what the headless interface recorded while the library was being built, so that a test
    // starts with an empty record.
    tomelo::headless::ClearRecorded();
  }
  // The models are released by hand because the member pointers would otherwise be destroyed after
  // this body, when the global context has been shut down and COM uninitialized. A new model
  // member of the fixture needs its own Release here.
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
    bookmark.Release();
    tomelo::headless::ClearRecorded();
    TContextModel::exitGlobalContext();
    CoUninitialize();
  }

  // Builds the tree bottom up while keeping the pieces the tests need in members. A failed ASSERT
  // leaves this function alone, so the constructor carries on after it.
  void build() {
    TModelPtr<TMediaLibraryModel> library;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
    TModelPtr<TGenericContainerModel> bookCase;
    bookCase.Attach(library->getContainerAt(0));
    // The library may already have a case at index 0, and then that one is reused and renamed.
    // This is why the tests compare the number of cases with the model's count and not with a
    // fixed number.
    if (!bookCase) {
      bookCase = made<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
      TModelPtr<TGenericContainerModel> previous;
      previous.Attach(library->addContainer(bookCase, 0));
    }
    bookCase->setName("Case");
    shelf1 = made<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
    shelf2 = made<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
    // Puts shelf1 at index 0 and shelf2 at index 1 of the case. The script paths shelves[0] and
    // shelves[1] in the tests depend on these positions.
    for (int i = 0; i < 2; ++i) {
      TModelPtr<TGenericContainerModel> previous;
      previous.Attach(bookCase->addContainer(i ? shelf2 : shelf1, i));
    }
    first = made<TBookModel>(T_BOOK_MODEL_NAME);
    second = made<TBookModel>(T_BOOK_MODEL_NAME);
    first->setName("First");
    second->setName("Second");
    // The two positions lie well apart on the 0 to 1 scale, so that getMedium(0.1) can be expected
    // to give "First" and getMedium(0.8) to give "Second".
    first->setLocation(0.25f);
    second->setLocation(0.75f);
    shelf1->addMedium(first);
    shelf1->addMedium(second);
    // Looks for a page already standing at position 1 before the summary and adds one if there is
    // none. Either way the page is titled "Author" below, and scripts reach it as pages[0].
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
    // The first two pages go to chapter "One" and the last two to "Two": i = 0 and 1 make Page 1
    // and Page 2, i = 2 and 3 make Page 3 and Page 4.
    for (int i = 0; i < 4; ++i) {
      TModelPtr<TPageModel> page = made<TPageModel>(T_PAGE_MODEL_NAME);
      page->setTitle(CString(("Page " + std::to_string(i + 1)).c_str()));
      (i < 2 ? chapter1 : chapter2)->addPage(page);
      if (i == 0) page1 = page;
    }
    // Scripts find the page by this identifier, as context.book.pages.firstPage. A test that
    // changes it must use the new name from then on.
    page1->setIdentifier("firstPage");
    sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
    sticker->setPosition(50, 50);
    sticker->setSize(100, 50);
    highlighter = made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
    keywords = made<TKeywordsStickerModel>(T_KEYWORDS_STICKER_MODEL_NAME);
    keywords->setSize(100, 30);
    // With the bookmark the page carries four annotations, the starting point for the counts of 5
    // and 4 checked after a script adds and removes one.
    bookmark = made<TBookmarkModel>(T_BOOKMARK_MODEL_NAME);
    page1->addAnnotation(bookmark);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce what it runs over.
    for (TAnnotationModel* a : {static_cast<TAnnotationModel*>(sticker), static_cast<TAnnotationModel*>(highlighter),
                                static_cast<TAnnotationModel*>(keywords)})
      page1->addAnnotation(a);
    // Makes "First" the book that scripts see as context.book.
    TContextModel::gContext->setBook(first, true);
  }

  // Runs the statements in "before" and then gives the value of the expression as text. A failing
  // call shows as "error" and its HRESULT in hex, for example "error 80070057" for E_INVALIDARG.
  // It is static so that its address fits the plain function pointer expectRows takes.
  static std::string eval(const std::string& expression, const std::string& before = "") {
    return evalShown(expression, before);
  }

  // Reads the book's id straight from the model's default property object, as the value to hold
  // the script's answer against. Without such an object the result is an empty string.
  std::string bookId() {
    TModelPtr<TPropertyObjectModel> fields;
    fields.Attach(first->getDefaultProperty(false));
    CString text;
    if (fields) fields->getString(TBookModel::kBookIdField, text);
    return std::string(text);
  }

  // The id scripts use for an annotation: the low 32 bits of the database object's address,
  // written as a signed decimal. Low bits of 0xF0000010 give "-268435440", so an id may begin with
  // a minus sign.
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
  TModelPtr<TBookmarkModel> bookmark;
};

struct Row {
  std::string expression;
  std::string expected;
};

// Evaluates the rows in order with no preparation. The models keep their state between rows, so a
// row may check what the one before it did or failed to do. A mismatch is reported with its
// expression and the remaining rows still run.
void expectRows(const std::vector<Row>& rows, std::string (*eval)(const std::string&, const std::string&)) {
  for (const Row& r : rows) EXPECT_EQ(eval(r.expression, ""), r.expected) << r.expression;
}

constexpr char kShelf[] = "context.Library.cases[0].shelves[0]";

TEST_F(ScriptObjectsTest, TheLibraryIsWalkedFromItsCasesToTheBooksOfAShelf) {
  const std::string shelf = kShelf;
  TModelPtr<TMediaLibraryModel> library;
  // Fetched for its container count, which the row on cases.length needs because the number of
  // cases is not fixed by the fixture.
  ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
  // Names of books are matched by case, so 'second' is undefined while 'Second' is found.
  // Library.create('page', 2) fails with E_FAIL on the kind of object, whereas 'Book' gets past
  // that check and stops at 80040154, class not registered, since this test registers no library
  // view service.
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
  // The preparation creates the book on the empty second shelf, and the expression then climbs
  // from the book back to its shelf. The model is asked as well, so that the change is seen
  // outside the script objects too.
  EXPECT_EQ(eval("b.parent.mediums.length + '|' + b.parent.mediums[0].name",
                 "var s = context.Library.cases[0].shelves[1]; var b = s.create('book'); b.name = 'New'"),
            "1|New");
  EXPECT_EQ(shelf2->getMediumCount(), 1) << "the new book stands on that shelf";
  // A script that climbs through parent must therefore stop when an object equals its own parent,
  // as it will not meet null at the library.
  EXPECT_EQ(eval("l.parent == l", "var l = context.Library"), "true") << "the library is its own parent";
}

TEST_F(ScriptObjectsTest, ABookAnswersAsAMediumAndAsABook) {
  // The script collection is two entries longer than this count, so its indices run from 0 to
  // getPageCount() + 1.
  const int pages = first->getPageCount();
  // The record must be absent first, or the later check could not show that reading the author's
  // name creates it. The pointer fetched afterwards is kept to read the stored name at the end of
  // the test.
  first->removeProperty("Author Properties");  // a new book gets one; this book has none
  TModelPtr<TPropertyObjectModel> record;
  record.Attach(first->getProperty("Author Properties"));
  ASSERT_FALSE(record);
  EXPECT_EQ(eval("context.book.author.name"), "");
  record.Attach(first->getProperty("Author Properties"));
  EXPECT_TRUE(record) << "reading the author makes the record";
  // A location outside 0 to 1 is refused, and the read after the two refusals shows that 0.25 was
  // left in place. NaN needs its own row because it compares false with both bounds. A page made
  // by create has no book until it is added somewhere.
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
                 {"context.book.id", bookId()},
             },
             &eval);
  // Both ends of the range are accepted. The value goes through int so that the expected text is
  // "0" or "1", as the script prints whole numbers, and not "1.000000".
  for (float kept : {0.0f, 1.0f}) {
    EXPECT_EQ(eval("context.book.location", "context.book.location = " + std::to_string(int(kept))),
              std::to_string(int(kept)));
  }
  // The author record: made on first read, "default" stands for the profile's name.
  TPreferences("Profile", false).SetString("UserName", "Ann");
  EXPECT_EQ(eval("a.name + '|' + a.email", "var a = context.book.author; a.name = 'default'"), "Ann|");
  EXPECT_EQ(eval("context.book.author.name", "context.book.author.name = 'Default'"), "Default");
  CString stored;
  record->getString("Name", stored);
  EXPECT_EQ(std::string(stored), "Default");
}

TEST_F(ScriptObjectsTest, PagesAndChaptersOfABook) {
  const std::string page = "context.book.pages.firstPage";
  // Positions of pages count from 1 while the pages collection counts from 0, so the page at
  // pages[0] answers position 1. A page made by a chapter's create is not yet part of that
  // chapter.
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
  // Chapter "One" starts with two pages, so the page added by address stands at position 3 and the
  // length becomes 3.
  EXPECT_EQ(eval("p.position + '|' + p.chapter.title + '|' + p.chapter.pages.length + '|' + p.url",
                 "var p = context.book.pages.firstPage.chapter.add('http://example.com/added')"),
            "3|One|3|http://example.com/added")
      << "appended, a page object";
  // Continues from the three pages left by the step above, hence the 4. The object returned has a
  // title but no pages member, although a chapter was added, so a script must keep its own
  // reference to treat it as a chapter.
  EXPECT_EQ(eval("typeof r.pages + '|' + r.title + '|' + c.pages.length",
                 "var c = context.book.pages.firstPage.chapter; var made = c.create('chapter'); made.title = 'Sub';"
                 "var r = c.add(made)"),
            "undefined|Sub|4")
      << "an added chapter comes back as a page object";
}

TEST_F(ScriptObjectsTest, AnnotationsAreFoundByTheirIdsAndEditedThroughTheirObjects) {
  const std::string page = "context.book.pages.firstPage";
  const std::string s = id(sticker);
  // An annotation is found by its bare id or by the id after "a_". An extra character behind the
  // id, a zero or an empty string gives null and no error. Assigning a collection to page fails
  // with E_NOINTERFACE, unlike the chapter assigned further down, which is accepted without
  // effect.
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
                 {page + ".annotation('" + id(bookmark) + "')", "null"},  // a bookmark has no object
                 {page + ".annotation('" + s + "').page = context.Library.cases", "error 80004002"},
                 {"context.book.create('page').SetId('free')", "0"},  // outside a book
             },
             &eval);
  // Two of the four values are written, so the others must keep what the fixture set: 50,50,100,50
  // becomes 10,50,100,80. In the model the height is the y part of the size.
  EXPECT_EQ(eval("a.x + ',' + a.y + ',' + a.width + ',' + a.height",
                 "var a = " + page + ".annotation('" + s + "'); a.x = 10; a.height = 80"),
            "10,50,100,80");
  EXPECT_EQ(sticker->getPosition().x, 10);
  EXPECT_EQ(sticker->getSize().y, 80);
  // Empty text is replaced by a single space, which the brackets make visible.
  EXPECT_EQ(eval("'[' + a.text + ']'", "var a = " + page + ".annotation('" + s + "'); a.text = ''"), "[ ]");
  EXPECT_EQ(eval("a.count", "var a = " + page + ".annotation('" + id(highlighter) + "'); a.count = 3"), "3");
  EXPECT_EQ(eval("a.page.title", "var a = " + page + ".annotation('" + s + "'); a.page = " + page + ".chapter"),
            "Page 1")
      << "a chapter changes nothing";
  // A sticker made through the page belongs to it at once, unlike a page made by a book or
  // chapter. The expected figures are the defaults of a new sticker, which happen to equal those
  // of the fixture's.
  EXPECT_EQ(eval("a.x + ',' + a.y + ',' + a.width + ',' + a.height + ',' + a.page.title",
                 "var a = " + page + ".create('Sticker')"),
            "50,50,100,50,Page 1");
  // Four annotations from the fixture and the one just created; removing the fixture's sticker by
  // id brings the count back to four.
  EXPECT_EQ(page1->getAnnotationCount(), 5);
  EXPECT_EQ(eval(page + ".removeAnnotation('" + s + "')"), "undefined");
  EXPECT_EQ(page1->getAnnotationCount(), 4);
}

// A script reads a failing property as a method; the collections' misses are seen through Invoke.
TEST_F(ScriptObjectsTest, ElementsPastTheEndOfEachCollectionAreNotFound) {
  CComPtr<IDispatch> book;
  ASSERT_EQ(WrapModel(first, &book), S_OK);
  // Reads a property by name in two steps, as an automation client does: the name is turned into
  // an id, then the id is invoked. The caller receives the HRESULT of the step that failed, or of
  // the second one. It returns an object result, or a null pointer for a value of another type.
  auto member = [](IDispatch* object, const char16_t* name, HRESULT* hr) {
    DISPID id = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    *hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (*hr == S_OK) *hr = object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    CComPtr<IDispatch> out;
    // Attach takes over the reference the variant already owns, so the variant must not be cleared
    // as well. A value of another type is cleared here to free what it holds, such as a string.
    if (result.vt == VT_DISPATCH) out.Attach(result.pdispVal);
    else VariantClear(&result);
    return out;
  };
  HRESULT hr = S_OK;
  CComPtr<IDispatch> pages = member(book, u"pages", &hr);
  ASSERT_TRUE(pages);
  // The first index behind the end: the collection holds getPageCount() + 2 entries, counted from
  // 0.
  const std::u16string past = tomelo::com::toUtf16(std::to_string(first->getPageCount() + 2));
  member(pages, past.c_str(), &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << "a book's pages";
  CComPtr<IDispatch> chapter = member(member(pages, u"firstPage", &hr), u"chapter", &hr);
  ASSERT_TRUE(chapter);
  CComPtr<IDispatch> chapterPages = member(chapter, u"pages", &hr);
  // Chapter "One" has two pages, at indices 0 and 1, so 2 is the nearest index that must fail. The
  // shelf below is tested at the same edge, and its last valid index, 1, must still succeed.
  member(chapterPages, u"2", &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << "element n of a chapter of n pages";
  CComPtr<IDispatch> shelf = member(book, u"parent", &hr);
  CComPtr<IDispatch> mediums = member(shelf, u"mediums", &hr);
  member(mediums, u"2", &hr);
  EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND) << "a shelf's books";
  EXPECT_TRUE(member(mediums, u"1", &hr));
}

// The table pairs a model with an interface that its script object must answer. The summary has no
// interface of its own here and answers as a chapter.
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
    // The count is taken anew for each model, since the fixture and the tree hold different
    // numbers of references to them.
    const int before = countOf(c.model);
    CComPtr<IDispatch> object;
    ASSERT_EQ(WrapModel(c.model, &object), S_OK) << c.kind;
    CComPtr<IUnknown> answered;
    EXPECT_EQ(object->QueryInterface(*c.iid, reinterpret_cast<void**>(&answered)), S_OK) << c.kind;
    // GetModel returns the model as a plain integer together with a reference the caller must give
    // back. From a count of 3 the wrapper makes 4 and GetModel 5.
    LONG_PTR back = 0;
    ASSERT_EQ(CComQIPtr<IScriptModelAccess>(object)->GetModel(&back), S_OK) << c.kind;
    EXPECT_EQ(reinterpret_cast<TObjectModel*>(back), c.model) << c.kind;
    EXPECT_EQ(countOf(c.model), before + 2) << c.kind << ": the object's and GetModel's";
    c.model->release();
    // Both pointers lead to the same script object, so its reference to the model goes when the
    // second of them is released. The count is then back at its starting value.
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
  // CreateInstance returns an object with a reference count of zero, and this test adds no
  // reference of its own. The wrapper is therefore not used again after the hook is detached at
  // the end.
  CComObject<TScriptPropertyObject>* wrapper = nullptr;
  ASSERT_EQ(CComObject<TScriptPropertyObject>::CreateInstance(&wrapper), S_OK);
  wrapper->AttachModel(fields);
  // A static downcast is not checked at run time. It holds here because WrapModel makes a
  // TDualBook for a book model, and it passes through the book part, from which the pointer was
  // obtained.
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
  // The variant type follows the field type: putShort reads back as VT_I2 and putBool as VT_BOOL,
  // with VARIANT_TRUE for true.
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
  // Automation expects the new value of a property put as an argument named DISPID_PROPERTYPUT, so
  // the single value is passed with that one name.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &named, 1, 1};
  // The field takes the type of the value written: "label" held a string and becomes a LONG after
  // receiving a VT_I4.
  EXPECT_EQ(ex->InvokeEx(labelId, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::string(fields->getFieldType("label")), "LONG");
  value.vt = VT_DATE;
  VariantInit(&read);
  EXPECT_EQ(wrapper->PutTypedProperty(flag, value), S_FALSE) << "a date writes nothing";
  CComBSTR missing(u"missing");
  // The variant is filled beforehand so that a read of a missing field can be seen to leave it
  // alone; S_FALSE is a success code and FAILED would not notice it.
  read.vt = VT_I4;
  read.lVal = 5;
  EXPECT_EQ(wrapper->GetTypedProperty(missing, &read), S_FALSE);
  EXPECT_EQ(read.lVal, 5) << "untouched";
  EXPECT_EQ(ex->DeleteMemberByName(small, fdexNameCaseSensitive), S_OK);
  EXPECT_TRUE(std::string(fields->getFieldType("small")).empty()) << "the field went with the name";
  EXPECT_EQ(ex->DeleteMemberByDispID(flagId), S_OK) << "the default deletion follows: a dynamic name";
  EXPECT_TRUE(std::string(fields->getFieldType("flag")).empty()) << "the field went with the id";
  // Detaches the hook while the book and the property object still exist, before the local
  // pointers are destroyed.
  dual->propertyHook().attach(nullptr);
}


// A new object of class T, as a class object makes it.
template <class T>
HRESULT makeObject(REFIID riid, void** ppv) {
  // The object starts with a count of zero. The extra reference keeps it alive through
  // QueryInterface: on success the count goes 1, 2, 1 and the caller owns the last one, while on
  // failure the final Release destroys the object.
  CComObject<T>* made = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  hr = made->QueryInterface(riid, ppv);
  made->Release();
  return hr;
}

// A book controller that writes down what it is asked to do.
class RecordingControler : public CComObjectRoot, public IBookControler {
 public:
  BEGIN_COM_MAP(RecordingControler)
    COM_INTERFACE_ENTRY(IBookControler)
  END_COM_MAP()
  STDMETHODIMP StartListening() override { return S_OK; }
  // Writes the call as "command,view,value". A string variant with a null pointer is told apart
  // from real text, so goTo('next', 'primary') gives "5,0,null text". A later call replaces the
  // text of the earlier one.
  STDMETHODIMP Execute(LONG command, LONG view, VARIANT value) override {
    std::string text = std::to_string(command) + "," + std::to_string(view) + ",";
    if (value.vt == VT_I4) text += std::to_string(value.lVal);
    else if (value.vt == VT_BSTR) text += value.bstrVal ? "text " + tomelo::com::toUtf8(value.bstrVal) : "null text";
    else if (value.vt == VT_DISPATCH) text += "object";
    else text += "type " + std::to_string(value.vt);
    executed() = text;
    return S_OK;
  }
  STDMETHODIMP Add(VARIANT, LONG, LONG_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP Copy(VARIANT, LONG, LONG_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP Move(VARIANT, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Remove(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP SetBook(LONG_PTR) override { return S_OK; }
  STDMETHODIMP GetBook(LONG_PTR*) override { return E_NOTIMPL; }
  // The text is static because COM creates the controller and the test has no pointer to it.
  static std::string& executed() {
    static std::string text;
    return text;
  }
};

// Registers a class object for the process for the scope.
class ClassOverride {
 public:
  // The class object is a member and not a counted heap object, so the registration must end
  // before the member is destroyed. The destructor body guarantees that by revoking it first.
  ClassOverride(const CLSID& clsid, HRESULT (*make)(REFIID, void**)) : factory_(make) {
    EXPECT_EQ(CoRegisterClassObject(clsid, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
  }
  ~ClassOverride() { CoRevokeClassObject(cookie_); }

 private:
  tomelo::com::BuiltinClassFactory factory_;
  DWORD cookie_ = 0;
};

TEST_F(ScriptObjectsTest, GoToTurnsItsArgumentsIntoACommandOfTheBookControler) {
  ClassOverride recording(CLSID_TBookControler, &makeObject<RecordingControler>);
  // Command names and view names are read without regard to case. The views come out as primary 0,
  // secondary 1, selected 2 and best 3. A page becomes command 15 and a number command 13, with
  // the page or number travelling in the value.
  const Row rows[] = {
      {"context.book.goTo('next', 'primary')", "5,0,null text"},
      {"context.book.goTo('NEXT', 'Secondary')", "5,1,null text"},
      {"context.book.goTo('summary', 'best', 3)", "2,3,3"},
      {"context.book.goTo('offset', 'selected')", "14,2,null text"},
      {"context.book.goTo(context.book.pages.firstPage)", "15,0,object"},
      {"context.book.goTo(4)", "13,0,4"},
      {"context.book.goTo(4, 'selected')", "13,0,4"},  // after a number no view is read
  };
  for (const Row& r : rows) {
    // Resetting the text keeps a row from passing on the result of the previous one; the last two
    // rows expect the same text.
    RecordingControler::executed() = "none";
    EXPECT_EQ(eval(r.expression), "undefined") << r.expression;
    EXPECT_EQ(RecordingControler::executed(), r.expected) << r.expression;
  }
  RecordingControler::executed() = "none";
  // A named move needs a view, and the two words cannot change places. The text still reads
  // "none", so the refusal comes before the controller is called.
  EXPECT_EQ(eval("context.book.goTo('next')"), "error 80004005");
  EXPECT_EQ(eval("context.book.goTo('primary', 'next')"), "error 80004005");
  EXPECT_EQ(RecordingControler::executed(), "none");

  // Direct callers leave arguments out with null pointers.
  CComPtr<IDispatch> object;
  ASSERT_EQ(WrapModel(first, &object), S_OK);
  CComQIPtr<IScriptBook> book(object);
  CComVariant next(u"next"), primary(u"primary");
  // A null pointer for the value arrives as the number 1, whereas an argument left out in a script
  // arrives as null text. With all three null the command is 13 on view 0 with value 1.
  EXPECT_EQ(book->goTo(&next, &primary, nullptr), S_OK);
  EXPECT_EQ(RecordingControler::executed(), "5,0,1");
  EXPECT_EQ(book->goTo(nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(RecordingControler::executed(), "13,0,1");
}

TEST_F(ScriptObjectsTest, TheBuiltInPagesAreFormattedFromTheLanguagePack) {
  const std::string photo(TAppInfo().GetDefaultAppPhotoUrl());
  const std::string authorPage = "context.book.pages[0].Source";
  // Without the record the name and photo places stay empty. The next evaluation creates the
  // record, and its name stays in force for the checks that follow, which change just the photo.
  first->removeProperty("Author Properties");
  EXPECT_EQ(eval(authorPage), "author|First||||Author's Page") << "no author record: no default photo";
  EXPECT_EQ(eval(authorPage, "var a = context.book.author; a.name = '<b>\\'s & \"'; a.photo = 'javascript:x()'"),
            "author|First|&lt;b&gt;&#39;s &amp; &quot;||" + photo + "|Author's Page")
      << "escaped; a photo of another scheme counts as none";
  EXPECT_EQ(eval(authorPage, "context.book.author.photo = '/home/ann/me.png'"),
            "author|First|&lt;b&gt;&#39;s &amp; &quot;||file:///home/ann/me.png|Author's Page")
      << "a path shows as its file address";
  // The address is first taken out of its "pelinor:(id=3)" wrapping and then handled by the same
  // rules: a path becomes a file address, and a javascript address is replaced by the default
  // photo.
  EXPECT_EQ(eval(authorPage, "context.book.author.photo = 'pelinor:(id=3)/home/ann/me.png'"),
            "author|First|&lt;b&gt;&#39;s &amp; &quot;||file:///home/ann/me.png|Author's Page");
  EXPECT_EQ(eval(authorPage, "context.book.author.photo = 'pelinor:(id=3)file:///home/ann/me.png'"),
            "author|First|&lt;b&gt;&#39;s &amp; &quot;||file:///home/ann/me.png|Author's Page")
      << "a photo in the library's internal form shows by the address inside it";
  EXPECT_EQ(eval(authorPage, "context.book.author.photo = 'pelinor:(id=3)javascript:x()'"),
            "author|First|&lt;b&gt;&#39;s &amp; &quot;||" + photo + "|Author's Page");
  // The page text is chosen by the book's identifier together with the page's. The page is found
  // by a name of either case, but the built-in text needs the exact spelling, so LOOKPREF is
  // treated as an ordinary page and fails for want of a body.
  first->setIdentifier("preferencesBook");
  page1->setIdentifier("lookPref");
  EXPECT_EQ(eval("context.book.pages.lookPref.Source"), "look");
  page1->setIdentifier("soundPref");
  EXPECT_EQ(eval("context.book.pages.soundPref.Source"), "") << "not in the pack: S_FALSE, nothing";
  page1->setIdentifier("LOOKPREF");
  EXPECT_EQ(eval("context.book.pages.LOOKPREF.Source"), "error 80004005") << "case-sensitive: an ordinary page";
  first->setIdentifier("surfBook");
  page1->setIdentifier("searchWeb");
  // The expected text is assembled from the current language and program information, so that the
  // test does not depend on the settings of the machine.
  CString language;
  TLanguage::GetPreferedUserMnemoLanguage(language);
  TAppInfo info;
  EXPECT_EQ(eval("context.book.pages.searchWeb.Source"),
            "search|" + std::string(language) + "|" + std::string(info.GetAuthorPartner()) + "|" +
                std::string(info.GetAuthorUser()) + "|" + std::string(info.GetAuthorSKU()));
  // Clearing the book's identifier turns searchWeb back into an ordinary page, whose text comes
  // from its address.
  first->setIdentifier("");
  // An ordinary page: its body from the network cache.
  EXPECT_EQ(eval("p.Source", "var p = context.book.pages.searchWeb; p.url = 'http://example.com/kept'"),
            "Not Available !!!!");
  TModelPtr<TContentModel> content;
  content.Attach(page1->getContent());
  ASSERT_TRUE(content);
  // The cache key is the address the page's content model reports, and not the literal given to
  // the script, so that the entry is stored under the same text the page is expected to look up.
  const std::u16string url = tomelo::com::toUtf16(static_cast<LPCSTR>(content->getUrl()));
  CComPtr<IPelinorCache> cache;
  ASSERT_EQ(GetCache(reinterpret_cast<LPCWSTR>(u"Network"), &cache), S_OK);
  CComPtr<IPelinorCacheEntry> entry;
  CComBSTR key(url.c_str());
  ASSERT_EQ(cache->CreateEntry(key, &entry), S_OK);
  CComBSTR path;
  ASSERT_EQ(entry->GetLocalFile(&path), S_OK);
  FILE* body = fopen(tomelo::com::toUtf8(path.m_str).c_str(), "wb");
  ASSERT_TRUE(body);
  fputs("<p>kept</p>", body);
  // Closing the file writes out the buffered text, which must happen before the entry is
  // committed.
  fclose(body);
  ASSERT_EQ(entry->Commit(), S_OK);
  entry.Release();
  EXPECT_EQ(eval("context.book.pages.searchWeb.Source"), "<p>kept</p>");
}

TEST_F(ScriptObjectsTest, TheContextGivesTheSelectedPageAndRefusesAPageAsItsBook) {
  first->setSelectedPage(page1, true);
  EXPECT_EQ(eval("context.page.title"), "Page 1");
  // The wrong assignment raises no error and leaves the book as it was, so a script has to read
  // the book back to notice.
  EXPECT_EQ(eval("context.book.name", "context.book = context.page"), "First") << "a page is no book";
  EXPECT_EQ(eval("context.book.name", "context.book = context.Library.cases[0].shelves[0].mediums[1]"), "Second");
}

// The library view's book service, as a stand-in: a book of the style on the second shelf.
class LibraryService : public CComObjectRoot, public ILibraryGUI {
 public:
  BEGIN_COM_MAP(LibraryService)
    COM_INTERFACE_ENTRY(ILibraryGUI)
  END_COM_MAP()
  STDMETHODIMP CreateBook(LONG style, LONG bookCase, LONG shelf, LONG_PTR* out) override {
    // Keeps the arguments as text for the test, which has no pointer to the service that COM
    // creates.
    asked() = std::to_string(style) + "," + std::to_string(bookCase) + "," + std::to_string(shelf);
    TModelPtr<TBookModel> book = made<TBookModel>(T_BOOK_MODEL_NAME);
    book->setBookStyle(style, false);
    // The local pointer gives up its reference on return, so one more is taken for the raw pointer
    // handed to the caller. The book is put on no shelf, which is why its parent is null at the
    // end of the next test.
    book->addRef();
    *out = reinterpret_cast<LONG_PTR>(static_cast<TBookModel*>(book));
    return S_OK;
  }
  static std::string& asked() {
    static std::string text;
    return text;
  }
};

TEST_F(ScriptObjectsTest, TheLibraryMakesBooksThroughTheLibraryViewsService) {
  ClassOverride service(CLSID_TLibraryGUI, &makeObject<LibraryService>);
  // Case and shelf default to -1 when the script leaves them out, and are passed on unchanged when
  // given. The kind is matched without regard to case, and 'page' is still refused although the
  // service is now registered.
  EXPECT_EQ(eval("context.Library.create('Book', 2).style"), "2");
  EXPECT_EQ(LibraryService::asked(), "2,-1,-1");
  EXPECT_EQ(eval("context.Library.create('book', 1, 0, 3).style"), "1");
  EXPECT_EQ(LibraryService::asked(), "1,0,3");
  EXPECT_EQ(eval("context.Library.create('page', 2)"), "error 80004005");
  EXPECT_EQ(eval("context.Library.create('book', 0).parent"), "null") << "a book outside any shelf";
}

TEST_F(ScriptObjectsTest, BookLibBuildsABookThatTheModelsReadBack) {
  // The include line needs its line break: the rest of the script is one long line and would
  // otherwise belong to the comment. The first two arguments of TLCreateBook choose case 0 and
  // shelf 1, which is shelf2.
  EXPECT_EQ(eval("b.book.name",
                 "// TLInclude(BOOKLIB)\n"
                 "var b = TLCreateBook(0, 1, 'made', 'Made', 0, 0.5);"
                 "TLSetAuthor(b, 'Ann', 'ann@example.com', '', '');"
                 "TLPushChapter(b, 'Part one');"
                 "var p = TLInsertPage(b, 'Welcome', 'http://example.com/welcome');"
                 "TLAddSticker(p, 'note', 10, 20, 30, 40);"
                 "TLInsertPage(b, 'More', 'http://example.com/more');"
                 "TLPopChapter(b);"
                 "TLPushChapter(b, 'Part two');"
                 "TLInsertPage(b, 'End', 'http://example.com/end');"
                 "TLOpenBook(b)"),
            "Made");
  ASSERT_EQ(shelf2->getMediumCount(), 1);
  TModelPtr<TBookModel> book;
  // If the medium were not a book the cast would give null, which the next check catches.
  book.Attach(dynamic_cast<TBookModel*>(shelf2->getMediumAt(0)));
  ASSERT_TRUE(book);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  ASSERT_EQ(summary->getPageCount(), 2);
  // The structure is flattened into one string of chapter titles with their pages in brackets, a
  // page being its title and its number of annotations. "Welcome:1" therefore shows the sticker,
  // and one comparison covers order, nesting and contents. Model positions count from 1.
  std::string tree;
  for (int c = 1; c <= 2; ++c) {
    TModelPtr<TPageModel> chapter;
    ASSERT_EQ(summary->getPageAtPtr(c, &chapter), 0);
    tree += std::string(chapter->getTitle()) + "(";
    auto* asChapter = dynamic_cast<TChapterModel*>(static_cast<TPageModel*>(chapter));
    ASSERT_TRUE(asChapter);
    for (int p = 1; p <= asChapter->getPageCount(); ++p) {
      TModelPtr<TPageModel> page;
      asChapter->getPageAtPtr(p, &page);
      tree += std::string(page->getTitle()) + ":" + std::to_string(page->getAnnotationCount()) + " ";
    }
    tree += ")";
  }
  EXPECT_EQ(tree, "Part one(Welcome:1 More:0 )Part two(End:0 )");
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  ASSERT_TRUE(author);
  CString name;
  author->getString("Name", name);
  EXPECT_EQ(std::string(name), "Ann");
  // The raw pointer returned by getBook is attached to a holder so that its reference is released
  // at the end. Comparing addresses shows that the book on the shelf is itself the open one, not
  // merely an equal one.
  TBookModel* current = nullptr;
  TContextModel::gContext->getBook(&current);
  TModelPtr<TBookModel> held;
  held.Attach(current);
  EXPECT_EQ(current, static_cast<TBookModel*>(book)) << "opened";
}


TEST_F(ScriptObjectsTest, TheBookControlerOfTheControlLibraryMovesAndEditsTheBook) {
  // No class is overridden in this test, so the controller comes from the TLControl module
  // registered by the fixture's constructor.
  EXPECT_EQ(eval("context.book.goTo(context.book.pages.firstPage)"), "undefined");
  TModelPtr<TPageModel> primary;
  first->getPrimaryPage(&primary);
  EXPECT_EQ(static_cast<TPageModel*>(primary), static_cast<TPageModel*>(page1)) << "command 15 on the primary side";
  // The selected page decides where the new one goes: behind Page 1, at position 2 of "One", which
  // then has three pages. The removal below addresses the same page as pages[1], since the
  // collection counts from 0.
  first->setSelectedPage(page1, true);
  EXPECT_EQ(eval("p.title + '|' + p.position + '|' + p.chapter.title",
                 "var p = context.book.add('http://example.com/after'); p.title = 'After'"),
            "After|2|One")
      << "after the selected page by default";
  EXPECT_EQ(chapter1->getPageCount(), 3);
  EXPECT_EQ(eval("context.book.pages.firstPage.chapter.pages.length",
                 "var c = context.book.pages.firstPage.chapter; context.book.remove(c.pages[1])"),
            "2");
}


// A book wizard standing in for the program's: it keeps the object it is given.
class KeepingBookWizard : public CComObjectRoot, public IBookWizard {
 public:
  BEGIN_COM_MAP(KeepingBookWizard)
    COM_INTERFACE_ENTRY(IBookWizard)
  END_COM_MAP()
  STDMETHODIMP Reserved1() override { return S_OK; }
  STDMETHODIMP Reserved2() override { return S_OK; }
  STDMETHODIMP Reserved3() override { return S_OK; }
  STDMETHODIMP Reserved4() override { return S_OK; }
  STDMETHODIMP Reserved5() override { return S_OK; }
  STDMETHODIMP Reserved6() override { return S_OK; }
  STDMETHODIMP Reserved7(LONG) override { return S_OK; }
  STDMETHODIMP Reserved8(LONG) override { return S_OK; }
  STDMETHODIMP Reserved9(LONG) override { return S_OK; }
  // Stores the object under a counted reference in a static pointer. That pointer outlives the
  // test, so the test must release it before the fixture takes the models down.
  STDMETHODIMP EditBookProperties(IUnknown* book) override {
    given() = book;
    return S_OK;
  }
  static CComPtr<IUnknown>& given() {
    static CComPtr<IUnknown> object;
    return object;
  }
};

// The wizard factory standing in for the program's, under a class of the test's own.
class StandInWizardFactory : public CComObjectRoot, public IWizardFactory {
 public:
  BEGIN_COM_MAP(StandInWizardFactory)
    COM_INTERFACE_ENTRY(IWizardFactory)
  END_COM_MAP()
  STDMETHODIMP CreateWizard(IID riid, void** out) override {
    // Another interface is answered with S_FALSE, a success code, and the output is left
    // untouched, so a caller has to look at the pointer and not merely test for failure.
    if (riid != IID_IBookWizard) return S_FALSE;
    return makeObject<KeepingBookWizard>(IID_IBookWizard, out);
  }
};

// The user-interface tools of the program's pages run the book wizard of the class named "Tomelo.Wizard.Factory"
// on the book given, and fail while no class answers to that name.
TEST_F(ScriptObjectsTest, TheUserInterfaceToolsRunTheBookWizardOfTheFactoryNamedByTheProgId) {
  static const CLSID kStandIn = {0x5ad1f3e2, 0x41c7, 0x4b0e, {0x9a, 0x51, 0x2c, 0x8e, 0x17, 0x6d, 0x03, 0xb4}};
  CComPtr<IDispatch> tools, book;
  ASSERT_EQ(TScriptUITools::Make(&tools), S_OK);
  ASSERT_EQ(WrapModel(first, &book), S_OK);
  CComQIPtr<IUITools> ui(tools);
  EXPECT_TRUE(FAILED(ui->editBookProperties(book))) << "no class of that name";
  TRegKey name;
  // The tools find the factory in two steps: the name leads to a class id in the registry, and the
  // class id to a class object. Writing the key satisfies the first step alone, so the call goes
  // on failing until the override below supplies the second.
  ASSERT_EQ(name.Create(HKEY_CLASSES_ROOT, "Tomelo.Wizard.Factory\\CLSID"), ERROR_SUCCESS);
  name.SetDefaultValue(tomelo::com::guidToString(kStandIn).c_str());
  EXPECT_TRUE(FAILED(ui->editBookProperties(book))) << "a name of a class that nothing serves";
  {
    ClassOverride factory(kStandIn, &makeObject<StandInWizardFactory>);
    EXPECT_EQ(ui->editBookProperties(book), S_OK);
    // COM promises equal pointers for one object just for IUnknown, so the book is asked for that
    // interface before the comparison.
    CComPtr<IUnknown> same;
    book->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same));
    EXPECT_TRUE(KeepingBookWizard::given() && KeepingBookWizard::given().p == same.p) << "the book given";
  }
  // Drops the book kept by the static pointer, then closes the key and deletes the name so that
  // later tests find no wizard class registered under it.
  KeepingBookWizard::given().Release();
  name.Close();
  TRegKey root;
  ASSERT_EQ(root.Open(HKEY_CLASSES_ROOT, ""), ERROR_SUCCESS);
  root.RecurseDeleteKey("Tomelo.Wizard.Factory");
}

TEST_F(ScriptObjectsTest, PropertyObjectFieldsTravelAsTheVariantTypesOfTheirFieldTypes) {
  TModelPtr<TPropertyObjectModel> bag = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  TModelPtr<TPropertyObjectModel> nested = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  nested->putLong("depth", 2);
  CComObject<TScriptPropertyObject>* wrapper = nullptr;
  ASSERT_EQ(CComObject<TScriptPropertyObject>::CreateInstance(&wrapper), S_OK);
  // The holder takes the first reference to the new wrapper, whose count starts at zero, and
  // releases it at the end of the test.
  CComPtr<IScriptPropertyObject> held(wrapper);
  wrapper->AttachModel(bag);
  CComObject<TScriptPropertyObject>* inner = nullptr;
  ASSERT_EQ(CComObject<TScriptPropertyObject>::CreateInstance(&inner), S_OK);
  CComPtr<IScriptPropertyObject> innerHeld(inner);
  inner->AttachModel(nested);
  struct Case {
    const char* name;
    CComVariant written;
    const char* fieldType;
  };
  // The values survive the conversions exactly: 70000 would not fit a short, and 1.5 and 2.25 have
  // exact binary forms, so they can be compared for equality.
  const Case cases[] = {
      {"short", CComVariant(short(-3)), "SHORT"},   {"long", CComVariant(LONG(70000)), "LONG"},
      {"float", CComVariant(1.5f), "FLOAT"},        {"double", CComVariant(2.25), "DOUBLE"},
      {"bool", CComVariant(true), "BOOL"},          {"text", CComVariant(u"words"), "STRING"},
      {"object", CComVariant(static_cast<IDispatch*>(innerHeld.p)), "PROPERTY_OBJECT"},
  };
  for (const Case& c : cases) {
    CComBSTR name(tomelo::com::toUtf16(c.name).c_str());
    EXPECT_EQ(held->PutTypedProperty(name, c.written), S_OK) << c.name;
    EXPECT_EQ(std::string(bag->getFieldType(c.name)), c.fieldType) << c.name;
    CComVariant read;
    EXPECT_EQ(held->GetTypedProperty(name, &read), S_OK) << c.name;
    EXPECT_EQ(read.vt, c.written.vt) << c.name;
    if (c.written.vt == VT_DISPATCH) {
      // Reading a nested object gives a different wrapper from the one written, so it is checked
      // by its contents: the field "depth" must still be 2.
      EXPECT_NE(read.pdispVal, c.written.pdispVal) << "a new wrapper";
      CComQIPtr<IScriptPropertyObject> again(read.pdispVal);
      CComVariant depth;
      CComBSTR depthName(u"depth");
      EXPECT_EQ(again->GetTypedProperty(depthName, &depth), S_OK);
      EXPECT_EQ(depth.lVal, 2);
    } else if (c.written.vt != VT_BSTR) {
      // Both sides are converted to double so that one comparison serves the numbers and the
      // boolean; the original types were already compared above.
      VARIANT a, b;
      VariantInit(&a);
      VariantInit(&b);
      ASSERT_EQ(VariantChangeType(&a, &read, 0, VT_R8), S_OK);
      ASSERT_EQ(VariantChangeType(&b, &c.written, 0, VT_R8), S_OK);
      EXPECT_EQ(a.dblVal, b.dblVal) << c.name;
    } else {
      EXPECT_EQ(tomelo::com::toUtf8(read.bstrVal), "words");
    }
  }
  bag->putInt("int", 5);
  CComBSTR intName(u"int");
  // The 9 put in beforehand shows that the refused read leaves the variant as it was.
  CComVariant untouched(LONG(9));
  EXPECT_EQ(held->GetTypedProperty(intName, &untouched), S_FALSE) << "INT is not served";
  EXPECT_EQ(untouched.lVal, 9);
  CComBSTR other(u"other");
  CComVariant collection;
  // The type is set by hand because WrapModel fills the raw pointer inside the variant. With
  // VT_DISPATCH in place the variant releases that object when it is destroyed.
  collection.vt = VT_DISPATCH;
  ASSERT_EQ(WrapModel(first, &collection.pdispVal), S_OK);
  CComPtr<IDispatch> pages;
  ASSERT_EQ(CComQIPtr<IScriptBook>(collection.pdispVal)->get_pages(&pages), S_OK);
  // The pages collection is an object, but not one over a property object, so the write is
  // declined with S_FALSE and no field "other" appears.
  CComVariant notABag(static_cast<IDispatch*>(pages.p));
  EXPECT_EQ(held->PutTypedProperty(other, notABag), S_FALSE) << "an object over no property object";
  EXPECT_TRUE(std::string(bag->getFieldType("other")).empty());
}

}  // namespace
}  // namespace tlscript::test
