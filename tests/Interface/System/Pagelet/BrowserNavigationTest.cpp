// Navigation filtering of the web-browser pagelet: links followed from a page become pages of its book, forms keep their bodies, and the offline question.
#include <gtest/gtest.h>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TBookNavigationListener.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"

namespace tomelo::test {
namespace {

// Fixture for two ways of navigating: follow() acts as a user clicking a link, while some tests
// call the browser's Navigate themselves. hits() tells whether the server was really asked, and
// the book's page count whether a link became a page.
class BrowserNavigation : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/a.htm", "<html><body><p>alpha</p></body></html>");
    serve("/b.htm", "<html><body>beta</body></html>");
    serve("/c.htm", "<html><body>gamma</body></html>");
    serve("/post.htm", "<html><body>answer</body></html>");
  }
  void SetUp() override {
    BrowserPageletTest::SetUp();
    TContextModel::gContext->setBook(book_, false);
  }
  // A pagelet showing a.htm of version 7, its page selected.
  ProbePagelet* shown() {
    // The version 7 given here is carried on to followed links, which is why the tests look for
    // internal("/b.htm", 7).
    page_ = addPage(server_.url("/a.htm"), 7);
    book_->setSelectedPage(page_, false);
    ProbePagelet* pagelet = hostPagelet(page_);
    EXPECT_EQ(control(pagelet)->Load(), S_OK);
    pump();
    return pagelet;
  }
  // A link the user follows in the page shown (the browser site translates it first).
  void follow(ProbePagelet* pagelet, const std::string& url, VARIANT* post = nullptr) {
    CComBSTR address(com::toUtf16(url).c_str());
    html::NavigateFromUser(browserOf(pagelet), address, nullptr, post);
    pump();
  }
  // Looks up in two steps: the address leads to a content in the bag, and the content to its page
  // in this book. If either is missing the result is null.
  TModelPtr<TPageModel> pageFor(const std::string& url) {
    TModelPtr<TContentsBagModel> bag;
    TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
    TModelPtr<TContentModel> content;
    content.Attach(bag->findContent(CString(url.c_str())));
    TModelPtr<TPageModel> page;
    if (content) page.Attach(book_->getPageForContent(content));
    return page;
  }
  static std::string postOf(TPageModel* page, const char* field) {
    TModelPtr<TContentModel> content;
    content.Attach(page->getContent());
    TModelPtr<TPropertyObjectModel> network;
    network.Attach(content->getProperty("Network Properties"));
    CString text;
    if (!network || !network->getString(field, text)) return "<none>";
    return static_cast<LPCSTR>(text);
  }
  // Builds a form body as the browser passes it, an array of bytes without a closing zero: "q=one"
  // has five. The array belongs to the returned variant, which destroys it when cleared.
  static CComVariant body(const char* text) {
    CComVariant v;
    const size_t n = std::strlen(text);
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, ULONG(n));
    void* data = nullptr;
    SafeArrayAccessData(a, &data);
    std::memcpy(data, text, n);
    // The access must be ended before the array is handed on, since a locked array can't be
    // destroyed.
    SafeArrayUnaccessData(a);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = a;
    return v;
  }
  TModelPtr<TPageModel> page_;
};

TEST_F(BrowserNavigation, LinksOfAShownPageBecomePagesOfTheBookAndAnchorsStay) {
  ProbePagelet* pagelet = shown();
  ASSERT_NE(dynamic_cast<TIEControlSite*>(pagelet->getBrowserWindow()->getControlSite()), nullptr);
  const int pages = book_->getPageCount();
  const std::string root = static_cast<LPCSTR>(pagelet->getRootUrl());

  // The same address with an anchor added counts as the document shown, so no page is made.
  follow(pagelet, root + "#x");  // an anchor of the document shown
  EXPECT_EQ(book_->getPageCount(), pages);
  EXPECT_EQ(pagelet->isBookNavigation(), 1);
  EXPECT_EQ(pagelet->isOwnNavigation(), 0);

  follow(pagelet, server_.url("/b.htm"));
  EXPECT_EQ(book_->getPageCount(), pages + 1);
  TModelPtr<TPageModel> added = pageFor(internal("/b.htm", 7));
  ASSERT_TRUE(added);
  // Only the lowest bit is tested; the other bits of the behaviour may have any value.
  EXPECT_EQ(getPageBehaviour(added) & 0x1, 0x1);
  // The link was taken out of the browser and turned into a page on the right, so the server has
  // not been asked for it yet.
  EXPECT_EQ(hits("/b.htm"), 0);  // not followed in the browser
  TModelPtr<TPageModel> right;
  book_->getSecondaryPage(&right);
  EXPECT_EQ(static_cast<TPageModel*>(right), static_cast<TPageModel*>(added));

  follow(pagelet, server_.url("/b.htm"));  // found again
  EXPECT_EQ(book_->getPageCount(), pages + 1);
  control(pagelet)->put_Current(1);  // the current pagelet shows a found page on the left
  follow(pagelet, server_.url("/b.htm"));
  TModelPtr<TPageModel> left;
  book_->getPrimaryPage(&left);
  EXPECT_EQ(static_cast<TPageModel*>(left), static_cast<TPageModel*>(added));
  EXPECT_EQ(book_->getPageCount(), pages + 1);
  for (const char* other : {"mailto:ann@example.com", "about:blank", "javascript:void(0)"}) {
    follow(pagelet, other);  // neither kept in the internal form nor turned into a page
    EXPECT_EQ(book_->getPageCount(), pages + 1) << other;
  }

  follow(pagelet, root + "?q=1#x");  // a query makes another document
  // Two pages more than at the start: b.htm, counted once however often it was followed, and this
  // query.
  EXPECT_EQ(book_->getPageCount(), pages + 2);
}

TEST_F(BrowserNavigation, AFormPostedAgainWithAnotherBodyMakesANewVersionAndPage) {
  ProbePagelet* pagelet = shown();
  const int pages = book_->getPageCount();
  CComVariant first = body("q=one");
  follow(pagelet, server_.url("/post.htm"), &first);
  ASSERT_EQ(book_->getPageCount(), pages + 1);
  TModelPtr<TPageModel> once = pageFor(internal("/post.htm", 7));
  ASSERT_TRUE(once);
  EXPECT_EQ(postOf(once, "Post-Data"), "q=one");

  CComVariant same = body("q=one");
  follow(pagelet, server_.url("/post.htm"), &same);
  // The address and the body both match, so the page made before is found again.
  EXPECT_EQ(book_->getPageCount(), pages + 1);

  CComVariant other = body("q=two");
  follow(pagelet, server_.url("/post.htm"), &other);
  EXPECT_EQ(book_->getPageCount(), pages + 2);
  // The second body went to a page of its own and left the first page's data alone.
  EXPECT_EQ(postOf(once, "Post-Data"), "q=one");
}

TEST_F(BrowserNavigation, OfflineTheFirstMissAsksOnceAndADeclineShowsTheOfflinePage) {
  ProbePagelet* pagelet = shown();
  status()->SetOnline(0, nullptr);
  std::vector<std::string> asked;
  int answer = IDCANCEL;
  // The answerer refers to answer and asked, so setting answer to IDOK further down changes the
  // next reply without installing a new one.
  headless::SetAnswerer([&](const headless::ModalRecord& r) {
    asked.push_back(r.caption);
    return answer;
  });
  IWebBrowser2* browser = browserOf(pagelet);
  auto go = [&](const std::string& url) {
    // Navigates the browser directly instead of following a link, so the address is to be shown
    // here and not added to the book.
    browser->Navigate(CComBSTR(com::toUtf16(url).c_str()), nullptr, nullptr, nullptr, nullptr);
    pump();
  };
  go(internal("/b.htm", 7));
  EXPECT_EQ(asked, std::vector<std::string>{"Working offline"});
  EXPECT_EQ(locationOf(pagelet), "pelinor:internal://language/10022");
  EXPECT_EQ(hits("/b.htm"), 0);

  go(internal("/c.htm", 7));  // declined once: no question until the state switches
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(hits("/c.htm"), 0);

  go(static_cast<LPCSTR>(pagelet->getRootUrl()));  // cached: read without asking
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(locationOf(pagelet), std::string(static_cast<LPCSTR>(pagelet->getRootUrl())));

  // Going online and offline again forgets the earlier decline, so the next miss asks a second
  // time. The OK then puts the state online and the page is fetched.
  status()->SetOnline(1, nullptr);
  status()->SetOnline(0, nullptr);
  answer = IDOK;
  go(internal("/c.htm", 7));
  EXPECT_EQ(asked.size(), 2u);
  LONG online = 0;
  status()->IsOnline(&online, nullptr);
  EXPECT_EQ(online, 1);
  EXPECT_EQ(hits("/c.htm"), 1);
}

TEST_F(BrowserNavigation, OfflineInBookNavigationADeclineKeepsThePageShown) {
  ProbePagelet* pagelet = shown();
  status()->SetOnline(0, nullptr);
  headless::SetAnswerer([](const headless::ModalRecord&) { return IDCANCEL; });
  const int pages = book_->getPageCount();
  follow(pagelet, server_.url("/b.htm"));
  EXPECT_EQ(book_->getPageCount(), pages);
  // Unlike the direct navigation above, a declined link doesn't lead to the offline page: the old
  // page stays, and the book gains none.
  EXPECT_EQ(locationOf(pagelet), std::string(static_cast<LPCSTR>(pagelet->getRootUrl())));
}

TEST_F(BrowserNavigation, APageletLetGoWhileTheOfflineQuestionIsAskedGoesOnceTheBrowsersEventIsOver) {
  ProbePagelet* pagelet = shown();
  status()->SetOnline(0, nullptr);
  // Only the window handle is kept for the checks, because the pagelet object itself may be gone
  // by then.
  const HWND window = pagelet->m_hWnd;
  CComQIPtr<IPageletWindow> host(control(pagelet));
  headless::SetAnswerer([&](const headless::ModalRecord&) {
    host->Destroy();  // the host lets the pagelet go while it asks
    return IDCANCEL;
  });
  browserOf(pagelet)->Navigate(CComBSTR(com::toUtf16(internal("/b.htm", 7)).c_str()), nullptr, nullptr, nullptr,
                               nullptr);
  EXPECT_TRUE(::IsWindow(window));  // kept until the browser's event is over
  // The test lets go of its own interface before pumping, so that it isn't what keeps the pagelet
  // alive.
  host.Release();
  pump();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(hits("/b.htm"), 0);
}

TEST_F(BrowserNavigation, TheNavigationListenerFindsOrAddsPagesWithTheirPostData) {
  page_ = addPage(server_.url("/a.htm"), 7);
  // The listener is called directly here, without a pagelet or a browser event around it.
  TBookNavigationListener listener(page_, 0);
  const int pages = book_->getPageCount();
  CComBSTR url(com::toUtf16(internal("/b.htm", 7)).c_str());
  auto navigate = [&](VARIANT* post, int* added) {
    TPageModel* page = nullptr;
    EXPECT_EQ(listener.navigateInBook(nullptr, url, 0, nullptr, post, nullptr, &page, added), S_OK);
    TModelPtr<TPageModel> held;
    // The page comes back with a reference for the caller, which held takes over.
    held.Attach(page);
    return held;
  };
  // -1 is neither of the two answers, so a flag left unwritten would be noticed.
  int added = -1;
  TModelPtr<TPageModel> first = navigate(nullptr, &added);
  EXPECT_EQ(added, 1);
  TModelPtr<TPageModel> again = navigate(nullptr, &added);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(static_cast<TPageModel*>(again), static_cast<TPageModel*>(first));

  CComVariant one = body("x=1"), two = body("x=2");
  VARIANT byRef;
  VariantInit(&byRef);
  // Wraps the body in a variant that points to another variant, so the listener has to follow the
  // pointer to reach the bytes. Changing pvarVal swaps the body without building a new wrapper.
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &one;
  TModelPtr<TPageModel> posted = navigate(&byRef, &added);
  EXPECT_EQ(added, 1);
  byRef.pvarVal = &two;
  TModelPtr<TPageModel> postedAgain = navigate(&byRef, &added);
  EXPECT_EQ(added, 1);
  EXPECT_NE(static_cast<TPageModel*>(postedAgain), static_cast<TPageModel*>(posted));
  EXPECT_EQ(postOf(posted, "Post-Data"), "x=1");
  EXPECT_EQ(postOf(postedAgain, "Post-Data"), "x=2");
  // Three pages for one address: one without a body, one for "x=1" and one for "x=2".
  EXPECT_EQ(book_->getPageCount(), pages + 3);

  CComVariant notArray(CComBSTR(u"x=3"));
  navigate(&notArray, &added);
  EXPECT_EQ(added, 0);  // counts as no post: the first page again
  TPageModel* none = nullptr;
  // Without a place to store the added flag the call is refused.
  EXPECT_EQ(listener.navigateInBook(nullptr, url, 0, nullptr, nullptr, nullptr, &none, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace tomelo::test
