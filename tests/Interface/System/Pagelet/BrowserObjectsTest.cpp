// The annotation objects the pagelet hands to the managers, the browser host view, and the property pagelet that shows a book's author page.
#include <gtest/gtest.h>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/THtmlView.h"
#include "Interface/System/Pagelet/TWBAnnotation.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/TPelinorUrl.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/Interface/System/Pagelet/DomStandIns.h"

namespace tomelo::test {
namespace {

// Checks the property objects through which a pagelet exposes annotation models, the copying of
// such properties into a model, a browser view on its own, and the pagelet for the author's page.
// objectFor() wraps a model, and the tests write through the interface and compare with the model
// behind it. FilledProperties plays the other side, a source that storeAnnotationProperties reads
// from. The last test detects reloads by counting the results that the host's site has recorded.
class BrowserObjects : public BrowserPageletTest {
 protected:
  void routes() override { serve("/a.htm", "<html><body>alpha</body></html>"); }
  template <class Model>
  TModelPtr<Model> model(const char* kind) {
    TModelPtr<Model> made;
    // A failed creation is reported but does not end the test, so callers may get an empty
    // pointer.
    EXPECT_TRUE(TMetaManager::createModelInstance(kind, &made, true));
    return made;
  }
  CComPtr<IAnnotationProperties> objectFor(TAnnotationModel* annotation) {
    // One pagelet, hosted on first use, serves all objects of a test. Its page is not loaded, as
    // the objects are expected to work without that.
    if (!pagelet_) pagelet_ = hostPagelet(addPage(server_.url("/a.htm")));
    CComPtr<IAnnotationProperties> object;
    EXPECT_EQ(pagelet_->createAnnotationObject(annotation, &object), S_OK);
    return object;
  }
  static std::string text(IAnnotationProperties* object, const char16_t* name) {
    CComBSTR value;
    const HRESULT hr = object->GetString(CComBSTR(name), &value);
    // Any other answer is turned into text, so S_FALSE reads "answer 1" and a failed comparison
    // shows the code.
    return hr == S_OK ? narrowOf(value) : "answer " + std::to_string(hr);
  }
  static long number(IAnnotationProperties* object, const char16_t* name, HRESULT* hr = nullptr) {
    // A result of -1 tells that GetLong left the value untouched.
    long value = -1;
    const HRESULT got = object->GetLong(CComBSTR(name), &value);
    if (hr) *hr = got;
    return value;
  }
  ProbePagelet* pagelet_ = nullptr;
};

TEST_F(BrowserObjects, StickersAnswerTheirTextGeometryAndIdentity) {
  TModelPtr<TStickerModel> empty = model<TStickerModel>(T_STICKER_MODEL_NAME);
  empty->setPosition(3, 4);
  empty->setSize(200, 150);
  CComPtr<IAnnotationProperties> sticker = objectFor(empty);
  // A sticker without text of its own answers a default; the written one below answers its text.
  EXPECT_EQ(text(sticker, u"defaultText"), "Your note");
  GUID manager{};
  sticker->GetManagerId(&manager);
  EXPECT_EQ(manager, IID_IStickerManager);

  TModelPtr<TStickerModel> written = model<TStickerModel>(T_STICKER_MODEL_NAME);
  written->setTextContent("abc");
  EXPECT_EQ(text(objectFor(written), u"defaultText"), "abc");

  const long identity = number(sticker, u"modelid");
  EXPECT_NE(identity, 0);
  EXPECT_EQ(number(sticker, u"id"), identity);
  // Both names start with the same number, but only "id" can be written. "modelid" keeps its value
  // and answers S_FALSE to a write.
  EXPECT_EQ(sticker->SetLong(CComBSTR(u"id"), 5), S_OK);
  EXPECT_EQ(number(sticker, u"id"), 5);
  EXPECT_EQ(number(sticker, u"modelid"), identity);
  EXPECT_EQ(sticker->SetLong(CComBSTR(u"modelid"), 9), S_FALSE);

  // The rows build on each other, starting from position 3,4 and size 200 by 150. Writing x as 10
  // must leave y at 4, then writing y as 7 must keep x at 10, so each row proves that one write
  // changes one coordinate only.
  struct Case {
    const char16_t* name;
    long value;
    int x, y, width, height;
  } cases[] = {{u"x", 10, 10, 4, 200, 150}, {u"y", 7, 10, 7, 200, 150}, {u"height", 50, 10, 7, 200, 50},
               {u"width", 80, 10, 7, 80, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(sticker->SetLong(CComBSTR(c.name), c.value), S_OK);
    const TPoint at = empty->getPosition(), size = empty->getSize();
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    EXPECT_EQ(size.x, c.width);
    EXPECT_EQ(size.y, c.height);
  }
  // Unknown names get S_FALSE, which is a success code, so a caller testing with FAILED would not
  // notice them.
  for (const char16_t* unknown : {u"Text", u"index", u"sentence", u"colour"}) {
    HRESULT hr = S_OK;
    number(sticker, unknown, &hr);
    EXPECT_EQ(hr, S_FALSE) << com::toUtf8(unknown);
    EXPECT_EQ(sticker->SetString(CComBSTR(unknown), CComBSTR(u"v")), S_FALSE);
  }
  long none = 0;
  // A missing result pointer is an error even for a name the object knows.
  EXPECT_EQ(sticker->GetLong(CComBSTR(u"x"), nullptr), E_INVALIDARG);
  (void)none;
}

TEST_F(BrowserObjects, HighlightsAnswerTheOldBeginIndexOnlyOnceAPositionFieldFailed) {
  TModelPtr<THighlighterModel> old = model<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
  old->setIndexBegin(42);
  old->setContentUrl("HTTP://Example.COM/a.htm");
  CComPtr<IAnnotationProperties> highlight = objectFor(old);
  HRESULT hr = S_OK;
  // The order of these reads matters, because the object's answer depends on earlier ones. This
  // highlight has a begin index but was given no position fields, so "index" is S_FALSE at first,
  // "word" fails with E_FAIL, and only then does "index" answer 42.
  number(highlight, u"index", &hr);
  EXPECT_EQ(hr, S_FALSE);
  number(highlight, u"word", &hr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(number(highlight, u"index", &hr), 42);
  EXPECT_EQ(hr, S_OK);
  // The scheme and host come back in lower case, although the model was given them in mixed case.
  EXPECT_EQ(text(highlight, u"url"), "http://example.com/a.htm");
  EXPECT_EQ(highlight->SetLong(CComBSTR(u"count"), 6), S_OK);
  EXPECT_EQ(number(highlight, u"count"), 6);

  TModelPtr<TBookmarkModel> mark = model<TBookmarkModel>("TBookmarkModel");
  ASSERT_TRUE(mark);
  CComPtr<IAnnotationProperties> nothing;
  // A bookmark can be neither wrapped nor restored. pagelet_ is set here only because objectFor()
  // has already run above.
  EXPECT_EQ(pagelet_->createAnnotationObject(mark, &nothing), E_FAIL);
  DomStandIns dom;
  CComPtr<IWebBrowserTreeRoot> tree;
  ASSERT_EQ(tree.CoCreateInstance(CLSID_TWebBrowserTreeRoot), S_OK);
  EXPECT_EQ(pagelet_->restoreAnnotation(tree, mark, TRUE), E_FAIL);
}

// An annotation's properties as a manager fills them.
struct FilledProperties : StandIn<FilledProperties, IAnnotationProperties> {
  // Refuses every other interface, so the storing code has to manage with the one it is handed.
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  STDMETHODIMP GetManagerId(GUID* id) override { return *id = IID_IHighlighterManager, S_OK; }
  STDMETHODIMP GetString(BSTR name, BSTR* value) override {
    *value = SysAllocString(com::toUtf16(narrowOf(name) == "url" ? "http://x/y.htm" : "marked").c_str());
    return S_OK;
  }
  STDMETHODIMP SetString(BSTR, BSTR) override { return S_OK; }
  STDMETHODIMP GetLong(BSTR name, long* value) override {
    // Each name used by the test has its own value, so two swapped fields would show. "count" gets
    // 14 through the last branch, as would any unlisted name.
    const std::string n = narrowOf(name);
    *value = n == "color" ? 3 : n == "sentence" ? 11 : n == "word" ? 12 : n == "character" ? 13 : 14;
    return S_OK;
  }
  STDMETHODIMP SetLong(BSTR, long) override { return S_OK; }
  STDMETHODIMP Remove() override { return S_OK; }
};

TEST_F(BrowserObjects, AHighlightsPropertiesAreStoredWithTheirFourPositionLongs) {
  TModelPtr<THighlighterModel> target = model<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
  FilledProperties source;
  EXPECT_EQ(storeAnnotationProperties(&source, target), S_OK);
  EXPECT_EQ(target->getColor(), 3u);
  EXPECT_STREQ(static_cast<LPCSTR>(target->getContentUrl()), "http://x/y.htm");
  EXPECT_STREQ(static_cast<LPCSTR>(target->getTextContent()), "marked");
  TModelPtr<TPropertyObjectModel> props;
  // The position numbers are read from the model's default property object, not through getters of
  // the highlight. Attach takes over the returned reference.
  props.Attach(target->getDefaultProperty(false));
  ASSERT_TRUE(props);
  std::vector<LONG> longs;
  for (const char* name : {"sentence", "word", "character", "count"}) {
    LONG v = 0;
    props->getLong(name, v);
    longs.push_back(v);
  }
  EXPECT_EQ(longs, (std::vector<LONG>{11, 12, 13, 14}));
}

// A host view without a listener: its events are dropped.
TEST_F(BrowserObjects, TheHostViewAnswersSilenceKeepsTheControlsEdgeOutOfSightAndDropsEventsWithoutListener) {
  auto* view = new THtmlView;
  ASSERT_TRUE(view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), host_.get(), 1));
  EXPECT_FALSE(view->print(1));  // nothing shown yet
  view->navigate(server_.url("/a.htm").c_str(), 0, nullptr, nullptr, nullptr, 0);
  pump();
  // The page is requested exactly once, even though nobody listens to the view's events.
  EXPECT_EQ(hits("/a.htm"), 1);
  // Switching both ways shows that the ambient property follows the current setting and is not
  // fixed at creation.
  for (bool silent : {true, false}) {
    view->setSilent(silent);
    CComVariant answer;
    EXPECT_TRUE(view->OnAmbientProperty(nullptr, DISPID_AMBIENT_SILENT, &answer));
    EXPECT_EQ(answer.vt, VT_BOOL);
    EXPECT_EQ(answer.boolVal, silent ? VARIANT_TRUE : VARIANT_FALSE);
  }
  view->SetWindowPos(nullptr, 0, 0, 300, 160, SWP_NOZORDER);
  CRect control;
  view->getControlWnd()->GetWindowRect(&control);
  view->ScreenToClient(&control);
  CRect expected(0, 0, 300, 160);
  // The control must be larger than the view, so that its border falls outside the visible area.
  // The 300 by 160 area grows to -2,-2,302,162, and the border is added to that: an edge of 2
  // pixels, for example, gives -4,-4,304,164.
  expected.InflateRect(2, 2);
  AdjustWindowRectEx(&expected, DWORD(view->getControlWnd()->GetStyle()), FALSE, WS_EX_CLIENTEDGE);
  EXPECT_EQ(control, expected);
  // Guards the comparison above: the border must have added something beyond the 2 pixels.
  EXPECT_LT(control.left, -2);
  view->DestroyWindow();
}

TEST_F(BrowserObjects, ThePropertyPageletMakesTheAuthorPageOnceTitlesItAndReloadsWhenTheBookIsRenamed) {
  // The page starts without content. The title is already there after hosting, the content only
  // after Load.
  TModelPtr<TPageModel> page = addPage("");
  auto* pagelet = hostPagelet<TPropertyPageletCtrl>(page);
  EXPECT_STREQ(static_cast<LPCSTR>(page->getTitle()), "Author's Page");
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  ASSERT_TRUE(content);
  TUrl made(content->getUrl());
  EXPECT_STREQ(static_cast<LPCSTR>(made.simpleUrlString(true)), "internal://neutral/10015");
  auto* info = dynamic_cast<TPelinorUrlInfo*>(made.getExtendedInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_GT(info->getId(), 0);
  // The whole address, including its id, must survive a second Load, which shows that the existing
  // content is used again.
  const CString first = content->getUrl();
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  content.Attach(page->getContent());
  EXPECT_EQ(content->getUrl(), first);
  EXPECT_FALSE(pagelet->isStretchWanted());

  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book_->getProperty("Author Properties"));
  ASSERT_TRUE(author);  // made by the listeners
  // takeCalls() empties the record, so each count covers only what happened since the previous
  // one.
  auto reloads = [&] {
    pump();
    const std::vector<std::string> calls = takeCalls();
    return std::count(calls.begin(), calls.end(), "ReportResult 0");
  };
  // Discards the results of the two loads above, which would otherwise be counted for the rename.
  reloads();
  book_->setName("Renamed");
  EXPECT_EQ(reloads(), 1);
  // Among the author's properties, a changed "Email" must not reload the page, while a changed
  // "Name" must.
  author->putString("Email", "a@b");
  EXPECT_EQ(reloads(), 0);
  author->putString("Name", "Ann");
  EXPECT_EQ(reloads(), 1);

  TModelPtr<TPageModel> printed = addPage("");
  // hostPagelet() also moves site_ to this pagelet, so from here on the counts concern it alone
  // and not the first one, which may still react to the rename.
  auto* printing = hostPagelet<TPropertyPageletCtrl>(printed, 24);
  ASSERT_EQ(control(printing)->Load(), S_OK);
  pump();
  takeCalls();
  book_->setName("Again");
  EXPECT_EQ(reloads(), 0);

  // Hosted directly, since hostPagelet() would hand over a page model. Without one, Load answers
  // S_FALSE and no browser window is made.
  auto* modelless = new TPropertyPageletCtrl;
  ASSERT_NE(host_->host(modelless, CRect(0, 0, 100, 100)), nullptr);
  control(modelless)->put_Mode(4);
  EXPECT_EQ(control(modelless)->Load(), S_FALSE);
  EXPECT_EQ(modelless->getBrowserWindow(), nullptr);
}

}  // namespace
}  // namespace tomelo::test
