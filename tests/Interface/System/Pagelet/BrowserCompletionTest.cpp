// Document completion of the web-browser pagelet with stand-in DOM services: frames, the stored BASE, the trash background, annotations put back, the no-cache mark, stretching and the page following the URL shown.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TTrash.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TDomContinueCallback.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/Interface/System/Pagelet/DomStandIns.h"

namespace tomelo::test {
namespace {

class BrowserCompletion : public BrowserPageletTest {
 protected:
  void routes() override {
    serve("/top.htm", "<html><frameset cols='50%,*'><frame src=left.htm><frame src=main.htm></frameset></html>");
    serve("/left.htm", "<html><body>left</body></html>");
    serve("/main.htm", "<html><body>main</body></html>");
    serve("/base.htm", "<html><head><base href='sub/'></head><body>based</body></html>");
    // The body is composed when the request comes, because the internal address in it is built by
    // the fixture and not a fixed text.
    server_.routes().Get("/internal-base.htm", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><base href='" + internal("/sub/", 3) + "'></head><body>x</body></html>",
                      "text/html");
    });
    serve("/meta.htm", "<html><head><meta NAME='tomelo' content='No-Cache'></head><body>m</body></html>");
    serve("/notes.htm", "<html><body>notes</body></html>");
    // The zero bytes are appended as a counted string, giving 62 bytes; a plain literal would end
    // at its first zero.
    serve("/pic.bmp", std::string("BM") + std::string(60, '\0'), "image/bmp");
    // One picture appears twice and another lies in a subdirectory, so both the merging of repeats
    // and the resolving of relative addresses are covered.
    serve("/pictures.htm", "<html><body><img src=i1.gif><img src=pics/i2.gif><img src=i1.gif></body></html>");
    serve("/i1.gif", "GIF89a-one", "image/gif");
    serve("/pics/i2.gif", "GIF89a-two", "image/gif");
  }
  ProbePagelet* load(TPageModel* page) {
    ProbePagelet* pagelet = hostPagelet(page);
    EXPECT_EQ(control(pagelet)->Load(), S_OK);
    pump();
    return pagelet;
  }
  // Only whole entries with result 0 are counted; a report with another result does not match.
  static int results(const std::vector<std::string>& calls) {
    return int(std::count(calls.begin(), calls.end(), "ReportResult 0"));
  }
  // The kind has to name the model that Model stands for, since the instance is created by name
  // and stored in a typed pointer. The content URL ties the annotation to one document, which
  // matters when a page shows several.
  template <class Model>
  TModelPtr<Model> annotate(TPageModel* page, const char* kind, const std::string& url, const char* text) {
    TModelPtr<Model> made;
    EXPECT_TRUE(TMetaManager::createModelInstance(kind, &made, true));
    made->setContentUrl(url.c_str());
    made->setTextContent(text);
    page->addAnnotation(made);
    return made;
  }
  DomStandIns dom_;
};

TEST_F(BrowserCompletion, AFramesetsFramesJoinOneTreeEachRestoresItsOwnAndOnlyTheTopReports) {
  ProbePagelet* pagelet = load(addPage(server_.url("/top.htm"), 7));
  std::vector<std::string> tree;
  // Only the tree and restore entries are kept, in the order they were recorded, since the order
  // is what is tested.
  for (const std::string& line : DomRecord::lines)
    if (line.rfind("tree ", 0) == 0 || line.rfind("find ", 0) == 0) tree.push_back(line);
  // The top document joins the tree first, but its own restore comes last, after both frames have
  // joined and restored theirs. The tree is refreshed once, at the very end.
  EXPECT_EQ(tree, (std::vector<std::string>{"tree /top.htm", "tree /left.htm", "find /left.htm", "tree /main.htm",
                                             "find /main.htm", "find /top.htm", "tree refresh"}));
  // Three documents complete, yet the host hears of one result.
  EXPECT_EQ(results(takeCalls()), 1);
  EXPECT_NE(pagelet->getTreeRoot(), nullptr);
  EXPECT_EQ(pagelet->pendingNavigations(), 0);

  // A new top-level navigation starts a new tree: the old one is let go.
  CComPtr<IWebBrowserTreeRoot> old(pagelet->getTreeRoot());
  // The reference held in old keeps the first root alive, so a new root cannot turn up at the same
  // address and pass for the old one.
  pagelet->Reload(0);
  pump();
  EXPECT_NE(pagelet->getTreeRoot(), old.p);
  EXPECT_EQ(old.p->AddRef(), 2u);  // only this test's reference is left
  old.p->Release();
}

TEST_F(BrowserCompletion, ARelativeBaseIsWrittenInTheInternalFormIntoTheStoredBody) {
  ProbePagelet* pagelet = load(addPage(server_.url("/base.htm"), 7));
  EXPECT_EQ(std::count(DomRecord::lines.begin(), DomRecord::lines.end(), "save"), 1);
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(CacheGetEntry(com::toUtf16(static_cast<LPCSTR>(pagelet->getRootUrl())).c_str(), u"Network", &entry, 1),
            S_OK);
  CComBSTR file;
  entry->GetLocalFile(&file);
  std::ifstream in(narrowOf(file));
  std::stringstream body;
  body << in.rdbuf();
  // The relative sub/ is resolved against /base.htm to /sub/ and carries the page's number 7.
  EXPECT_NE(body.str().find(internal("/sub/", 7)), std::string::npos) << body.str();

  // The save of the first load must go, or the count of 0 below would fail.
  DomRecord::lines.clear();
  load(addPage(server_.url("/internal-base.htm"), 8));
  // A base already in the internal form needs no rewriting, so nothing is saved.
  EXPECT_EQ(std::count(DomRecord::lines.begin(), DomRecord::lines.end(), "save"), 0);
}

TEST_F(BrowserCompletion, APageInTheTrashShowsTheLooksTrashBackground) {
  TModelPtr<TMediaLibraryModel> library;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
  TModelPtr<TMediumModel> catalog;
  // The trash is built by hand: a chapter with the trash identifier in the summary of system book
  // 1, the place where isPageInTrash has to find it.
  catalog.Attach(library->getSystemBook(1));
  auto* catalogBook = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(catalog));
  ASSERT_NE(catalogBook, nullptr);
  TModelPtr<TChapterModel> trash;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &trash, true));
  trash->setIdentifier(TTrash::kTrashIdentifier);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(catalogBook->getSummary());
  summary->addPage(trash, true);
  TModelPtr<TPageModel> page = addPage(server_.url("/notes.htm"), 7);
  // The page leaves its chapter before it enters the trash, so it has one parent at a time; the
  // local pointer keeps it alive in between.
  chapter_->removePage(page);
  trash->addPage(page, true);
  ASSERT_TRUE(TTrash::isPageInTrash(page));

  ProbePagelet* pagelet = load(page);
  CComPtr<IDispatch> dispatch;
  browserOf(pagelet)->get_Document(&dispatch);
  CComQIPtr<IHTMLDocument2> document(dispatch);
  CComPtr<IHTMLElement> body;
  document->get_body(&body);
  CComBSTR background;
  CComQIPtr<IHTMLBodyElement>(body.p)->get_background(&background);
  CString look;
  ASSERT_TRUE(TLookAndFeel::GetCurrentLookAndFeelDllPath(look));
  // A res address names a module file and then a resource in it, so the expected text follows
  // whichever look is current.
  EXPECT_EQ(narrowOf(background), "res://" + std::string(static_cast<LPCSTR>(look)) + "/23003");
}

TEST_F(BrowserCompletion, AHighlightThatCannotBeRestoredGoesAndTheOthersOfTheDocumentStay) {
  TModelPtr<TPageModel> page = addPage(server_.url("/notes.htm"), 7);
  const std::string url = server_.url("/notes.htm");
  annotate<THighlighterModel>(page, T_HIGHLIGHTER_MODEL_NAME, url, "h1");
  annotate<TStickerModel>(page, T_STICKER_MODEL_NAME, url, "s1");
  annotate<THighlighterModel>(page, T_HIGHLIGHTER_MODEL_NAME, server_.url("/other.htm"), "elsewhere");
  annotate<THighlighterModel>(page, T_HIGHLIGHTER_MODEL_NAME, url, "h2");
  // Highlights are counted from 0, so the first one tried, h1, is the one that fails.
  DomRecord::failingHighlight = 0;
  load(page);
  std::vector<std::string> shown;
  for (const std::string& line : DomRecord::lines)
    if (line.rfind("show ", 0) == 0) shown.push_back(line);
  // The failing h1 is still listed, because the attempt is recorded. The highlight made for
  // /other.htm is not tried, as its document is not the one shown.
  EXPECT_EQ(shown, (std::vector<std::string>{"show Highlighter h1 visible", "show Sticker s1 visible",
                                              "show Highlighter h2 visible"}));
  EXPECT_EQ(page->getAnnotationCount(), 3);  // h1 removed, the other frame's highlight kept
}

TEST_F(BrowserCompletion, AnnotationsStoredHiddenAreRestoredHidden) {
  TModelPtr<TPageModel> page = addPage(server_.url("/notes.htm"), 7);
  annotate<TStickerModel>(page, T_STICKER_MODEL_NAME, server_.url("/notes.htm"), "s1");
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(page->getDefaultProperty(true));
  // The flag is stored in the page's default properties before the load, since it is read when the
  // document completes.
  defaults->putBool("Annotation_Visibility", false);
  load(page);
  EXPECT_NE(std::find(DomRecord::lines.begin(), DomRecord::lines.end(), "show Sticker s1 hidden"),
            DomRecord::lines.end());
}

TEST_F(BrowserCompletion, ANoCacheMarkRegistersACallbackThatGivesThePageANewVersion) {
  TModelPtr<TPageModel> page = addPage(server_.url("/meta.htm"), 7);
  load(page);
  const std::vector<std::string> calls = takeCalls();
  // The page writes the mark as No-Cache under an upper-case NAME, and it is still recognised.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetDestroyCallback"), 1);
  // The callback is made and called directly here, so its effect is tested without destroying a
  // page. Release gives back the reference that new started with.
  auto* callback = new TNoCacheDestroyCallback(page);
  EXPECT_EQ(callback->OnDestroyPage(), S_FALSE);
  EXPECT_EQ(callback->OnDestroyBook(), S_OK);
  callback->Release();
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  TUrl now(content->getUrl());
  auto* info = dynamic_cast<TPelinorUrlInfo*>(now.getExtendedInfo());
  ASSERT_NE(info, nullptr);
  // The page was added with number 7; a different number in its URL is the new version.
  EXPECT_NE(info->getId(), 7);
}

TEST_F(BrowserCompletion, AStretchedPageIsShownOneTextSizeSmallerAndACloseEndsTheStretch) {
  TPreferences("Stretcher").SetInt("Book", 1);
  struct Case {
    // Zoom 2 goes down one step to 1, while 0 stays at 0 because there is no smaller size.
    long zoomBefore, zoomAfter;
  } cases[] = {{2, 1}, {0, 0}};
  for (const Case& c : cases) {
    TModelPtr<TPageModel> page = addPage(server_.url("/notes.htm"), 7);
    ProbePagelet* pagelet = hostPagelet(page);
    ASSERT_EQ(control(pagelet)->Load(), S_OK);  // makes the browser; the zoom is the browser's own
    CComVariant zoom(int(c.zoomBefore), VT_I4), got;
    browserOf(pagelet)->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
    DomRecord::lines.clear();
    // The first load ran before the zoom was set, so the reload is the one measured, with the
    // recorded lines cleared just before it.
    pagelet->Reload(0);
    pump();
    EXPECT_EQ(std::count(DomRecord::lines.begin(), DomRecord::lines.end(), "step"), 2);
    browserOf(pagelet)->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &got);
    EXPECT_EQ(got.lVal, c.zoomAfter);
    EXPECT_EQ(pagelet->getStretchPump(), nullptr);
  }

  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // The handle is copied because the window object loses its own when the window is destroyed, and
  // IsWindow is asked about it afterwards.
  const HWND mainWnd = main.m_hWnd;
  DomRecord::lines.clear();
  // The close is posted from inside a step, so it waits in the queue while the stretch is running
  // and the stretch has to notice it there.
  DomRecord::beforeStep = [mainWnd] { ::PostMessage(mainWnd, WM_CLOSE, 0, 0); };
  ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/notes.htm"), 7));
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  // The stretch has already run within Load, so the hook is taken off before the pump below;
  // otherwise a later step would post again.
  DomRecord::beforeStep = nullptr;
  EXPECT_NE(std::find(DomRecord::lines.begin(), DomRecord::lines.end(), "stopped"), DomRecord::lines.end());
  EXPECT_TRUE(::IsWindow(mainWnd));  // the close waits for the stretch to end
  pump();
  EXPECT_FALSE(::IsWindow(mainWnd));
  EXPECT_EQ(results(takeCalls()), 1);  // the stopped stretch still reports the page loaded
}

TEST_F(BrowserCompletion, ADestroyRequestDuringAStretchEndsItAndIsHandledAfterTheCompletion) {
  TPreferences("Stretcher").SetInt("Book", 1);
  ProbePagelet* pagelet = hostPagelet(addPage(server_.url("/notes.htm"), 7));
  const HWND window = pagelet->m_hWnd;
  // This message asks the pagelet to destroy its window, and it arrives in the middle of its own
  // completion.
  DomRecord::beforeStep = [window] { ::PostMessage(window, WM_USER + 450, 0, 0); };
  control(pagelet)->Load();
  DomRecord::beforeStep = nullptr;
  EXPECT_NE(std::find(DomRecord::lines.begin(), DomRecord::lines.end(), "stopped"), DomRecord::lines.end());
  // The window outlives Load and the result is reported first; the request takes effect only once
  // the messages are pumped.
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_EQ(results(takeCalls()), 1);
  pump();
  EXPECT_FALSE(::IsWindow(window));
}

TEST_F(BrowserCompletion, ThePagesContentRecordsEachPictureItsDocumentUsesOnce) {
  TModelPtr<TPageModel> page = addPage(server_.url("/pictures.htm"), 7);
  // Lists the server paths of the content's sub-contents. The iterator may be null when there are
  // none and is deleted here, and the paths are sorted so that the order of recording does not
  // matter.
  auto below = [&] {
    TModelPtr<TContentModel> content;
    content.Attach(page->getContent());
    std::vector<std::string> paths;
    TModelIterator* subs = content->getSubContents();
    while (subs && subs->hasMoreElements()) {
      TModelPtr<TObjectModel> sub;
      sub.Attach(subs->nextElement());
      paths.push_back(serverPath(static_cast<LPCSTR>(dynamic_cast<TContentModel*>(static_cast<TObjectModel*>(sub))->getUrl())));
    }
    delete subs;
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  load(page);
  // Three image tags name two different pictures, so two entries are expected.
  const std::vector<std::string> pictures{"/i1.gif", "/pics/i2.gif"};
  EXPECT_EQ(below(), pictures);
  load(page);  // a second load finds them there
  EXPECT_EQ(below(), pictures);
}

TEST_F(BrowserCompletion, ABitmapIsNavigatedOnceMore) {
  load(addPage(server_.url("/pic.bmp"), 7));
  EXPECT_EQ(hits("/pic.bmp"), 1);  // the second read comes from the cache
  // Two tree entries against a single hit on the server show that the second navigation happened
  // without a second request.
  EXPECT_GE(std::count(DomRecord::lines.begin(), DomRecord::lines.end(), "tree /pic.bmp"), 2);
}

TEST_F(BrowserCompletion, APageFollowsTheAddressShownUnlessItKeepsItsContent) {
  enum Keep { NONE, SPECIAL, FLAG };
  struct Case {
    Keep keep;
    const char* shown;  // path, "same" (the content's own version), "other" (another version), or a full URL
    HRESULT result;
    bool changed;
  } cases[] = {
      {NONE, "/b.htm", S_OK, true},    {NONE, "same", S_OK, false},  {NONE, "other", S_OK, true},
      {NONE, "about:blank", 1, false}, {SPECIAL, "/b.htm", 1, false}, {FLAG, "/b.htm", 1, false},
  };
  for (const Case& c : cases) {
    TModelPtr<TPageModel> page = addPage(server_.url("/a.htm"), 5);
    // The bits make 0x101C, a special page, and such a page keeps its content.
    if (c.keep == SPECIAL) addPageBehaviour(page, 0x1000 | 0x1C);
    if (c.keep == FLAG) {
      TModelPtr<TPropertyObjectModel> network;
      ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &network, true));
      // Flags 2 in the network properties is the other way to make a page keep its content.
      network->putLong("Flags", 2);
      page->putProperty("Network Properties", network);
    }
    // The short forms become full URLs: same gives /a.htm with number 5, other gives it with 6,
    // and a path gets 5. about:blank matches none of them and stays as written.
    std::string shown = c.shown;
    if (shown == "same") shown = internal("/a.htm", 5);
    else if (shown == "other") shown = internal("/a.htm", 6);
    else if (shown[0] == '/') shown = internal(shown, 5);
    // Holding the old content keeps its address in use, so comparing the two pointers below tells
    // reliably whether it was replaced.
    TModelPtr<TContentModel> before;
    before.Attach(page->getContent());
    // S_OK does not mean the content changed: the page's own version also answers S_OK and leaves
    // it in place, while 1 says the address was not followed.
    EXPECT_EQ(rebindPageContent(page, shown.c_str()), c.result) << c.shown << " " << c.keep;
    TModelPtr<TContentModel> after;
    after.Attach(page->getContent());
    EXPECT_EQ(static_cast<TContentModel*>(after) != static_cast<TContentModel*>(before), c.changed)
        << c.shown << " " << c.keep;
  }
  TModelPtr<TPageModel> internalPage = addPage("internal://neutral/10015", 5);
  EXPECT_EQ(rebindPageContent(internalPage, internal("/b.htm", 5).c_str()), 1);
}

}  // namespace
}  // namespace tomelo::test
