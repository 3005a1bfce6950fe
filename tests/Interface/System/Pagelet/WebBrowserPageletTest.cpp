// The web-browser pagelet: loading through the internal scheme, reloading, the page listener and the private messages, against a loopback server.
#include <gtest/gtest.h>

#include <chrono>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"

namespace tomelo::test {
namespace {

// Reads the id back out of an address. The answer is -1 when the extended info is missing or of
// another type, since dynamic_cast gives null for both, so an address without that info cannot
// pass for a page version such as 7 or 9.
LONG idOf(const std::string& url) {
  TUrl u(url.c_str());
  auto* info = dynamic_cast<TPelinorUrlInfo*>(u.getExtendedInfo());
  return info ? info->getId() : -1;
}

// An address without this kind of extended info is no root either, so a true answer shows both
// that the info is there and that it carries the option.
bool isRoot(const std::string& url) {
  TUrl u(url.c_str());
  auto* info = dynamic_cast<TPelinorUrlInfo*>(u.getExtendedInfo());
  return info && info->hasOption("root");
}

// Writes one field into the owner's network properties and makes the property object first when
// the owner has none. A non-null text is stored as a string and a flags value of 0 or more as a
// number, so a caller that wants only the number passes a null text. The ASSERT leaves this helper
// alone: the calling test runs on after a failure here.
void setNetwork(TObjectModel* owner, const char* field, const char* text, LONG flags = -1) {
  TModelPtr<TPropertyObjectModel> network;
  network.Attach(owner->getProperty("Network Properties"));
  if (!network) {
    ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &network, true));
    owner->putProperty("Network Properties", network);
  }
  if (text) network->putString(field, text);
  if (flags >= 0) network->putLong(field, flags);
}

class WebPagelet : public BrowserPageletTest {
 protected:
  // The tests count hits by these paths, so a path must stay the same here and in the tests. The
  // page b.htm has no title, and framed.htm names its frame by a relative address, so the frame is
  // fetched from this same server.
  void routes() override {
    serve("/a.htm", "<html><head><title>A</title></head><body><p id=x>alpha</p><a href=b.htm>b</a></body></html>");
    serve("/b.htm", "<html><body>beta</body></html>");
    serve("/form.htm", "<html><body>answer</body></html>");
    serve("/framed.htm", "<html><body><p>top</p><iframe src=field.htm></iframe></body></html>");
    // The script stands after the field, so the element exists when it is asked for the focus.
    // Loading the page is then enough to put the focus in a field, without any input from the
    // test.
    serve("/field.htm",
          "<html><body><input id=f type=text><script>document.getElementById('f').focus();</script></body></html>");
    serve("/top-field.htm",
          "<html><body><select id=s><option>a</select><script>document.getElementById('s').focus();</script>"
          "</body></html>");
  }
};

// Two refusals come first: mode 0, then mode 4 with a page whose address is empty. Both answer
// S_FALSE and must not leave a browser window behind. Only then is a page with an address loaded.
TEST_F(WebPagelet, LoadNeedsAModeAndAContentAndShowsTheContentInItsInternalForm) {
  TModelPtr<TPageModel> empty = addPage("");
  ProbePagelet* modeless = hostPagelet(empty, 0);
  ASSERT_NE(modeless, nullptr);
  EXPECT_EQ(control(modeless)->Load(), S_FALSE);
  EXPECT_EQ(modeless->getBrowserWindow(), nullptr);
  control(modeless)->put_Mode(4);
  EXPECT_EQ(control(modeless)->Load(), S_FALSE);  // no content
  EXPECT_EQ(modeless->getBrowserWindow(), nullptr);

  // The 7 is the version given to the page, and the same number must come back as the id of the
  // root address below.
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"), 7);
  ProbePagelet* pagelet = hostPagelet(page);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  const std::string root = static_cast<LPCSTR>(pagelet->getRootUrl());
  EXPECT_EQ(idOf(root), 7);
  EXPECT_TRUE(isRoot(root)) << root;
  EXPECT_EQ(std::string(static_cast<LPCSTR>(pagelet->getCurrentUrl())), root);
  // The browser is at the internal address, yet the loopback server must have been asked exactly
  // once for the real one.
  EXPECT_EQ(hits("/a.htm"), 1);
  EXPECT_EQ(locationOf(pagelet), root);
  const std::vector<std::string> calls = takeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ReportResult 0"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "CreateLoadTab"), calls.end());
  // Starts at 0 so that the 1 expected below can only come from the call.
  LONG loaded = 0;
  CComQIPtr<IPageletLoadControl>(control(pagelet))->get_IsLoaded(&loaded);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(pagelet->getBrowserWindow()->GetDlgCtrlID(), 0);
  EXPECT_STREQ(static_cast<LPCSTR>(page->getTitle()), "A");  // the document's title names the page

  // A script address stays as it is instead of taking the internal form, which agrees with the
  // scheme table at the end, where javascript is not plain.
  TModelPtr<TPageModel> script = addPage("javascript:void(0)");
  ProbePagelet* scripted = hostPagelet(script);
  ASSERT_EQ(control(scripted)->Load(), S_OK);
  EXPECT_EQ(std::string(static_cast<LPCSTR>(scripted->getRootUrl())), "javascript:void(0)");
}

// The post data and the headers are set on the page's content before the load, because they must
// go out with that one request. The flags are set on the page itself.
TEST_F(WebPagelet, PostDataAndHeadersGoWithTheRequestAndTheFlagsFollowTheNetworkProperties) {
  TModelPtr<TPageModel> page = addPage(server_.url("/form.htm"));
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  setNetwork(content, "Post-Data", "a=b");
  setNetwork(content, "Headers", "X-Test: yes\r\n");
  ProbePagelet* pagelet = hostPagelet(page);
  EXPECT_EQ(pagelet->GetNavigateFlags(), 10);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  EXPECT_EQ(hits("/form.htm"), 1);
  EXPECT_EQ(lastBody("/form.htm"), "a=b");
  EXPECT_EQ(lastHeader("/form.htm"), "yes");
  // The null text makes the helper write only the number. Without a stored value the navigate
  // flags are 10, that is 8 + 2; with 1 stored on the page the 8 goes and 2 is left.
  setNetwork(page, "Flags", nullptr, 1);
  EXPECT_EQ(pagelet->GetNavigateFlags(), 2);
}

// The hits trace the two kinds of reload: the first load makes one, Reload(0) keeps version 9 and
// adds none, and Reload(3) takes a new positive version and adds the second.
TEST_F(WebPagelet, ARefreshFetchesANewVersionAndAPlainReloadThePagesOwn) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"), 9);
  ProbePagelet* pagelet = hostPagelet(page);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  pagelet->Reload(0);
  pump();
  EXPECT_EQ(idOf(static_cast<LPCSTR>(pagelet->getRootUrl())), 9);
  pagelet->Reload(3);
  pump();
  const LONG fresh = idOf(static_cast<LPCSTR>(pagelet->getRootUrl()));
  EXPECT_NE(fresh, 9);
  EXPECT_GT(fresh, 0);
  EXPECT_EQ(hits("/a.htm"), 2);  // the plain reload read the cached version
}

// The same kind of content change is made twice, first while the pagelet is marked as completing
// and then when it is not. Only the second may lead to a request for b.htm.
TEST_F(WebPagelet, ASetContentReloadsOnceExceptDuringACompletion) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hostPagelet(page);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  TModelPtr<TContentsBagModel> bag;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
  TModelPtr<TContentModel> other;
  other.Attach(bag->getContentForUrl(TPelinorUrl(server_.url("/b.htm").c_str(), 0).extendedUrlString(true)));
  pagelet->setCompleting(1);
  page->setContent(other, false);
  pagelet->setCompleting(0);
  // The messages are pumped after the mark is taken away, so that a reload merely put off until
  // then would show up as a hit.
  pump();
  EXPECT_EQ(hits("/b.htm"), 0);
  TModelPtr<TContentModel> first;
  first.Attach(bag->getContentForUrl(TPelinorUrl(server_.url("/b.htm").c_str(), 0).extendedUrlString(true)));
  page->setContent(first, false);
  pump();
  EXPECT_EQ(hits("/b.htm"), 1);
}

// Each case counts reported loads: one for the first load, and one more if the preference for mode
// 2 differs from the one for mode 4. With Book 1 and BookStand 0 the wish changes and the count is
// 2; with both 1 it stays at 1.
TEST_F(WebPagelet, AModeChangeReloadsOnlyWhenTheStretchWishChanges) {
  struct Case {
    int book, bookStand;
    size_t results;  // loads reported once the mode went from book to book stand
  } cases[] = {{1, 0, 2}, {1, 1, 1}, {0, 0, 1}, {0, 1, 2}};
  for (const Case& c : cases) {
    // Both preferences are written in every round before the pagelet is hosted, so no case
    // inherits a value from the one before.
    TPreferences("Stretcher").SetInt("Book", c.book);
    TPreferences("Stretcher").SetInt("BookStand", c.bookStand);
    TModelPtr<TPageModel> page = addPage(server_.url("/b.htm"));
    ProbePagelet* pagelet = hostPagelet(page, 4);
    ASSERT_EQ(control(pagelet)->Load(), S_OK);
    pump();
    // In mode 4 the pagelet follows the Book preference. The change to mode 2 below sets it
    // against BookStand.
    EXPECT_EQ(pagelet->isStretched(), c.book);
    control(pagelet)->put_Mode(2);
    pump();
    // Nothing has taken the calls since the round began, so the count covers the first load as
    // well as the mode change.
    const std::vector<std::string> calls = takeCalls();
    EXPECT_EQ(size_t(std::count(calls.begin(), calls.end(), "ReportResult 0")), c.results) << c.book << c.bookStand;
  }
}

// The same page is hosted in mode 24 and in mode 4, so the mode is what decides whether there is a
// listener.
TEST_F(WebPagelet, PrintingModeRegistersNoListener) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* printing = hostPagelet(page, 24);
  EXPECT_EQ(printing->pageListener(), nullptr);
  ProbePagelet* shown = hostPagelet(page, 4);
  EXPECT_NE(shown->pageListener(), nullptr);
}

// Stop is called without any load before it. It still succeeds and reports result 1, where a
// finished load reports 0.
TEST_F(WebPagelet, StopReportsFailureAndLeavesThePageletNotLoaded) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hostPagelet(page);
  // Throws away what hosting recorded, because the list is compared as a whole after Stop.
  takeCalls();
  EXPECT_EQ(CComQIPtr<IPageletLoadControl>(control(pagelet))->Stop(), S_OK);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"ReportResult 1"});
  // Starts at 1, so the 0 must have been written by the call.
  LONG loaded = 1;
  CComQIPtr<IPageletLoadControl>(control(pagelet))->get_IsLoaded(&loaded);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(pagelet->isTopDocumentComplete(), 1);
}

// A refused connection does not count as a failed load: the error page is a document like another,
// so result 0 is reported and the pagelet is loaded. The time limit of five seconds catches a load
// that only ends by waiting.
TEST_F(WebPagelet, APageWhoseServerRefusesTheConnectionShowsTheErrorPageAndCompletes) {
  TModelPtr<TPageModel> page = addPage("http://127.0.0.1:" + std::to_string(refusedPort()) + "/gone.htm");
  ProbePagelet* pagelet = hostPagelet(page);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const std::vector<std::string> calls = takeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ReportResult 0"), calls.end());
  LONG loaded = 0;
  CComQIPtr<IPageletLoadControl>(control(pagelet))->get_IsLoaded(&loaded);
  EXPECT_EQ(loaded, 1);
  const std::string text = bodyTextOf(pagelet);
  EXPECT_NE(text.find("The page cannot be shown"), std::string::npos) << text;
  EXPECT_NE(text.find("(0x800C0004)"), std::string::npos) << text;
}

// A dispatch object that is no browser, counting its references.
struct Counted : IDispatch {
  // One reference stands for the variable itself. Release never deletes, so the object can live on
  // the stack and the count can be read after the calls; a balanced use ends at 1.
  ULONG refs = 1;
  // Only the two basic interfaces are given out, so a query for a browser interface fails, which
  // makes this object the wrong kind of sender.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = this;
    ++refs;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// The message hands over an object and a string, and the receiver must give them back even when it
// refuses them. The three bad cases are no object, no string, and an object that is no browser.
TEST_F(WebPagelet, NavigationMessagesGiveBackWhatTheyCarryOnEveryPath) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hostPagelet(page);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  Counted other;
  struct Case {
    IDispatch* browser;
    bool url;
    LRESULT result;
  } cases[] = {{nullptr, true, E_INVALIDARG}, {&other, false, E_INVALIDARG}, {&other, true, E_INVALIDARG}};
  for (const Case& c : cases) {
    // This reference travels with the message. In the two cases with the counted object the count
    // goes from 1 to 2 here and must be back at 1 once the message is handled.
    if (c.browser) c.browser->AddRef();
    BSTR url = c.url ? SysAllocString(u"http://127.0.0.1:1/x.htm") : nullptr;
    EXPECT_EQ(pagelet->SendMessage(WM_USER + 462, reinterpret_cast<WPARAM>(c.browser), reinterpret_cast<LPARAM>(url)),
              c.result);
  }
  EXPECT_EQ(other.refs, 1u);
  EXPECT_EQ(pagelet->SendMessage(WM_USER + 461, 0, 0), 1);
  IWebBrowser2* browser = browserOf(pagelet);
  // The message gives up a reference here too, so one is added for it; the pagelet's own must
  // survive.
  browser->AddRef();
  // The cast to IDispatch comes before the cast to WPARAM, since a bare number cannot be adjusted
  // to another base later. This way it holds the same kind of pointer as in the cases above.
  EXPECT_EQ(pagelet->SendMessage(WM_USER + 462, reinterpret_cast<WPARAM>(static_cast<IDispatch*>(browser)),
                                 reinterpret_cast<LPARAM>(SysAllocString(com::toUtf16(internal("/b.htm", 7)).c_str()))),
            S_OK);
  pump();
  EXPECT_EQ(hits("/b.htm"), 1);
}

// Adding the annotation posts a message that holds a reference of its own. With no frame tree the
// message has nothing to act on, but it must still let that reference go.
TEST_F(WebPagelet, AnAddedAnnotationWithoutAFrameTreeIsDroppedAndItsReferenceGivenBack) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hostPagelet(page);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  ASSERT_EQ(pagelet->getTreeRoot(), nullptr);  // no page DOM services in this process
  TModelPtr<TStickerModel> sticker;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &sticker, true));
  const int before = countOf(sticker);
  page->addAnnotation(sticker);
  const int posted = countOf(sticker);
  pump();
  // Pumping must take away exactly one reference. The next check makes sure that the count has not
  // fallen below its value before the sticker was added.
  EXPECT_EQ(countOf(sticker), posted - 1);
  EXPECT_GE(posted - 1, before);
}

// The plain address is given to the browser itself, as a click on a link would do. The internal
// address it ends at carries 7, the version of the page the link was on.
TEST_F(WebPagelet, APlainLinkIsSentAgainInTheInternalFormOfThePagesVersion) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"), 7);
  ProbePagelet* pagelet = hostPagelet(page);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  IWebBrowser2* browser = browserOf(pagelet);
  CComBSTR plain(com::toUtf16(server_.url("/b.htm")).c_str());
  browser->Navigate(plain, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(hits("/b.htm"), 0);  // cancelled, posted
  pump();
  EXPECT_EQ(hits("/b.htm"), 1);
  EXPECT_EQ(locationOf(pagelet), internal("/b.htm", 7));
}

// The cases build on each other, because a refused title leaves the last accepted one. The web
// address therefore still shows Hello, and the empty title still shows :colon. That title also
// shows that a colon at the start does not make a web address.
TEST_F(WebPagelet, TheDocumentsTitleNamesThePageUnlessItIsAWebAddressOrTheUserNamedIt) {
  TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hostPagelet(page);
  struct Case {
    const char* title;
    const char* after;
  } cases[] = {{"Hello", "Hello"}, {"http://example.com/x.htm", "Hello"}, {":colon", ":colon"}, {"", ":colon"}};
  for (const Case& c : cases) {
    pagelet->OnTitleChange(c.title);
    EXPECT_STREQ(static_cast<LPCSTR>(page->getTitle()), c.after) << c.title;
  }
  // Once the page is marked as named by the user, even an ordinary title no longer changes it.
  addPageBehaviour(page, PAGE_USER_TITLE);
  pagelet->OnTitleChange("Other");
  EXPECT_STREQ(static_cast<LPCSTR>(page->getTitle()), ":colon");
}

// The policy is 0 while the pagelet is not loaded, 1 with the focus on the body and 2 with it in a
// field. Before there is a browser the property answers S_FALSE, and a null pointer is refused
// even then.
TEST_F(WebPagelet, TheEditKeyPolicyIsNobodysWhileNotLoadedTheMainWindowsOnTheBodyAndTheBrowsersInAField) {
  ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/a.htm")));
  CComQIPtr<IPageletEditSupport> edit(control(pagelet));
  ASSERT_TRUE(edit);
  LONG policy = -1;
  EXPECT_EQ(edit->get_EditKeyPolicy(&policy), S_FALSE);  // no browser yet
  EXPECT_EQ(edit->get_EditKeyPolicy(nullptr), E_INVALIDARG);
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  EXPECT_EQ(pagelet->GetEditKeyPolicy(), 1);
  pagelet->SetLoaded(0);  // a navigation under way
  EXPECT_EQ(edit->get_EditKeyPolicy(&policy), S_OK);
  EXPECT_EQ(policy, 0);

  // A text field of a frame has the focus: the browser takes the keys, whatever the top document says.
  for (const char* path : {"/framed.htm", "/top-field.htm"}) {
    ProbePagelet* framed = hostPagelet(addPage(server_.url(path)));
    ASSERT_EQ(control(framed)->Load(), S_OK);
    pump();
    EXPECT_EQ(framed->GetEditKeyPolicy(), 2) << path;
  }
}

// Mode 1 prints without asking and mode 2 shows one dialog. Before a browser exists, printing
// fails instead of doing nothing quietly.
TEST_F(WebPagelet, PrintingAsksForTheDialogOnlyInModeTwoAndHidingSilencesTheBrowser) {
  ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/a.htm")));
  EXPECT_EQ(control(pagelet)->PrintPage(1), E_FAIL);  // no browser yet
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  struct Case {
    long mode;
    size_t dialogs;
  } cases[] = {{1, 0}, {2, 1}};
  for (const Case& c : cases) {
    headless::ClearRecorded();
    EXPECT_EQ(control(pagelet)->PrintPage(c.mode), S_OK) << c.mode;
    size_t dialogs = 0;
    // Message boxes are left out, and each other recorded dialog adds 1. The records are cleared
    // in every round, so mode 2 does not count what mode 1 left.
    for (const headless::ModalRecord& r : headless::Recorded()) dialogs += r.kind != "MessageBox";
    EXPECT_EQ(dialogs, c.dialogs) << c.mode;
  }
  VARIANT_BOOL silent = VARIANT_FALSE;
  control(pagelet)->Hide();
  browserOf(pagelet)->get_Silent(&silent);
  EXPECT_EQ(silent, VARIANT_TRUE);
  control(pagelet)->Show();
  browserOf(pagelet)->get_Silent(&silent);
  EXPECT_EQ(silent, VARIANT_FALSE);
}

// Any scheme outside the list is plain, even ftp or pelinor. The comparison is exact, so about is
// on the list while ABOUT is not. No page or server is needed, hence no fixture.
TEST(Schemes, OnlyTheListedSchemesAndScriptsAreNotPlainComparedCaseSensitively) {
  struct Case {
    const char* scheme;
    bool plain;
  } cases[] = {{"http", true},     {"file", true},    {"javascript", false}, {"vbscript", false},
               {"mailto", false},  {"about", false},  {"res", false},        {"mk", false},
               {"its", false},     {"internal", false}, {"ABOUT", true},     {"JavaScript", true},
               {"pelinor", true},  {"ftp", true}};
  for (const Case& c : cases) EXPECT_EQ(isPlainScheme(c.scheme), c.plain) << c.scheme;
}

}  // namespace
}  // namespace tomelo::test
