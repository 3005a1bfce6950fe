// The open book's chapter tabs with the shipped look (four chapter styles, caps 8 high): the geometry of a column,
// the kinds and styles of its tabs, their labels, clicks and help ids, their drawing and their tool tips.
#include <gtest/gtest.h>

#include "Data/Models/TIndexModel.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Book/TTabsViewer.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/CTTFont.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/Interface/Utils/Library/RecordingControler.h"
#include "tests/support/MessageLog.h"

namespace modes::test {
namespace {

constexpr int kWidth = 40, kHeight = 700;

class ChapterTabsTest : public LibrarySession {
 protected:
  ChapterTabsTest() {
    english_ = LoadLibraryEx((tomelo::test::binDir() + "/Languages/English.plr").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(english_, nullptr);
    englishIndex_ = TGlobalResource().GetLibraryCount();
    TGlobalResource().AddLibrary(english_);
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 100, 800, nullptr, nullptr);
    tlgui::test::gRecording = &recording_;
    buildTwoChapterBook();
  }
  ~ChapterTabsTest() override {
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    tomelo::test::pumpMessages();
    tlgui::test::gRecording = nullptr;
    TGlobalResource().RemoveLibrary(englishIndex_);
    FreeLibrary(english_);
  }
  // A column of the logical size in device units, holding `chapters` of `total` tabs on its side.
  TTabsViewer* column(int side, const std::vector<TPageModel*>& chapters, int total) {
    auto* made = new TTabsViewer;
    made->setLogicalSpace(kWidth, kHeight);
    made->setLogicalSize(CSize(kWidth, kHeight));
    const int left = side == 0 ? 0 : 50;
    EXPECT_TRUE(made->Create(nullptr, "TTabsViewer", WS_CHILD | WS_VISIBLE, CRect(left, 0, left + kWidth, kHeight),
                             &host_, 0));
    made->setSide(side);
    CComPtr<IBookControler> controler;
    controler.Attach(new tlgui::test::RecordingControler);
    made->setBookControler(controler);
    for (size_t i = 0; i < chapters.size(); ++i) made->addTab(int(i), chapters[i]);
    made->setTabTotal(total);
    made->layoutTabs();
    return made;
  }
  // The summary and k1 on the left, k2 and the index on the right: summary 15-134, k1 126-245, k2 237-356, index
  // 566-685.
  std::pair<TTabsViewer*, TTabsViewer*> spread() {
    tabChapters_ = chapters(2);
    TModelPtr<TIndexModel> index;
    index.Attach(book_->getIndex());
    return {column(0, {summary_, tabChapters_[0]}, 4), column(1, {tabChapters_[1], index}, 4)};
  }
  // Chapters "k1".."kn" below the summary of a new book.
  std::vector<TModelPtr<TChapterModel>> chapters(int n) {
    std::vector<TModelPtr<TChapterModel>> made;
    for (int i = 1; i <= n; ++i) made.push_back(newChapter(("k" + std::to_string(i)).c_str()));
    return made;
  }

  HINSTANCE english_ = nullptr;
  long englishIndex_ = 0;
  CWnd host_;
  tlgui::test::Recording recording_;
  std::vector<TModelPtr<TChapterModel>> tabChapters_;
};

TEST_F(ChapterTabsTest, TabsKeepTheirHeightUpToNPlusTwoAndShrinkBetweenSummaryAndIndexBeyond) {
  // d = (700 - 30) / 6 + 8 = 119; beyond six tabs the middle ones are (700 - 238 - 30) / (T - 2) + 8 high.
  struct Case {
    int tab, total;
    CRect rect;
  } cases[] = {
      {0, 2, CRect(0, 15, 40, 134)},   {1, 2, CRect(0, 566, 40, 685)},  // no chapter: summary and index
      {1, 6, CRect(0, 126, 40, 245)},  {4, 6, CRect(0, 459, 40, 578)},  {5, 6, CRect(0, 566, 40, 685)},
      {0, 8, CRect(0, 15, 40, 134)},   {1, 8, CRect(0, 126, 40, 206)},  {6, 8, CRect(0, 486, 40, 566)},
      {7, 8, CRect(0, 566, 40, 685)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TTabsViewer::tabRect(c.tab, c.total, kWidth, kHeight, 4, 8), c.rect) << c.tab << " of " << c.total;
  EXPECT_EQ(TTabsViewer::getStyleCount(), 4);
  EXPECT_EQ(TTabsViewer::getCapHeight(), 8);
}

// Six chapters with four styles: the right column holds the chapters after the summary and the index; chapter k
// (from 0) has style k mod 4, which is also its page's strip.
TEST_F(ChapterTabsTest, AColumnNumbersItsTabsFromItsSideAndStylesChaptersModuloTheStyles) {
  auto made = chapters(6);
  TModelPtr<TIndexModel> index;
  index.Attach(book_->getIndex());
  std::vector<TPageModel*> right;
  for (auto& chapter : made) right.push_back(chapter);
  right.push_back(index);
  TTabsViewer* rightColumn = column(1, right, 8);
  TTabsViewer* leftColumn = column(0, {summary_}, 8);

  struct Expected {
    int chapter, colour, kind;
  } expected[] = {{0, 0, TChapterTab::kFirst}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 0, 0}, {5, 1, 0},
                  {6, -1, TChapterTab::kIndex | TChapterTab::kLast}};
  const std::vector<TChapterTab>& tabs = rightColumn->getDrawnTabs();
  ASSERT_EQ(tabs.size(), 7u);
  for (size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(tabs[i].chapter, expected[i].chapter) << i;
    EXPECT_EQ(tabs[i].colour, expected[i].colour) << i;
    EXPECT_EQ(tabs[i].kind, expected[i].kind) << i;
    EXPECT_EQ(tabs[i].side, 1) << i;
    EXPECT_EQ(tabs[i].rect, TTabsViewer::tabRect(int(i) + 1, 8, kWidth, kHeight, 4, 8)) << i;
    if (tabs[i].colour >= 0) EXPECT_EQ(tabs[i].colour, TTabsViewer::chapterStyle(tabs[i].chapter)) << i;
  }
  ASSERT_EQ(leftColumn->getDrawnTabs().size(), 1u);
  EXPECT_EQ(leftColumn->getDrawnTabs()[0].kind, TChapterTab::kSummary | TChapterTab::kFirst);
  EXPECT_EQ(leftColumn->getDrawnTabs()[0].rect, CRect(0, 15, 40, 134));

  leftColumn->clearTabs();
  leftColumn->layoutTabs();
  EXPECT_TRUE(leftColumn->getDrawnTabs().empty());
}

TEST_F(ChapterTabsTest, ALabelTooLongBecomesItsNumberThenADotAndTheSummaryLosesItsLastLetters) {
  CClientDC screen(&host_);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CTTFont font(25152);
  dc.SelectObject(&font);
  auto width = [&](const char* text) { return int(dc.GetTextExtent(text).cx); };
  TChapterTab chapter, summary, index;
  chapter.chapter = 2, chapter.colour = 2;
  summary.kind = TChapterTab::kSummary | TChapterTab::kFirst;
  index.kind = TChapterTab::kIndex;
  EXPECT_EQ(std::string(chapter.getLabel(true)), "Chapter 3");
  EXPECT_EQ(std::string(chapter.getLabel(false)), "3");
  struct Case {
    const char* what;
    const TChapterTab& tab;
    int length;
    const char* label;
  } cases[] = {
      {"a chapter with room", chapter, width("Chapter 3"), "Chapter 3"},
      {"a chapter one unit short", chapter, width("Chapter 3") - 1, "3"},
      {"not even its number", chapter, width("3") - 1, "."},
      {"the summary with room", summary, 1000, "Summary"},
      {"the summary cut", summary, width("Summ"), "Summ"},
      {"the summary with none", summary, 0, ""},
      {"the index cut", index, width("Ind"), "Ind"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.tab.fitLabel(&dc, c.length)), c.label) << c.what;
}

// The overlap of h0 at both ends of a tab belongs to no click; the help hit test takes the whole tab.
TEST_F(ChapterTabsTest, ClicksAskTheControllerForSummaryIndexOrChapterOfTheSideAndHelpNamesTheKind) {
  auto [left, right] = spread();
  struct Case {
    const char* what;
    TTabsViewer* column;
    int y;
    std::string call;
    LONG_PTR argument;
    UINT help;
  } cases[] = {
      {"the summary", left, 60, "execute 2 1 other", 1, 22024},
      {"a chapter on the left", left, 180, "execute 8 0 other", 0, 22025},
      {"a chapter on the right", right, 300, "execute 8 1 other", 1, 22025},
      {"the index", right, 600, "execute 7 1 other", 1, 22026},
      {"the overlap of summary and k1", left, 130, "", 0, 22025},
      {"the top of the summary", left, 18, "", 0, 22024},
      {"above every tab", left, 5, "", 0, 0},
      {"between k2 and the index", right, 450, "", 0, 0},
  };
  for (const Case& c : cases) {
    recording_.calls.clear();
    recording_.executed.clear();
    c.column->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, c.y));
    if (c.call.empty()) {
      EXPECT_TRUE(recording_.calls.empty()) << c.what;
    } else {
      ASSERT_EQ(recording_.calls.size(), 1u) << c.what;
      EXPECT_EQ(recording_.calls[0], c.call) << c.what;
      EXPECT_EQ(recording_.executed[0], c.argument) << c.what;
    }
    EXPECT_EQ(UINT(c.column->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(20, c.y))), c.help) << c.what;
    EXPECT_EQ(UINT(c.column->GetDlgCtrlID()), c.help) << c.what;
  }
}

// Drawn over a dark ground: the cap's cut corner shows the ground on the outer edge (left for the left column,
// mirrored for the right one), the body its style's colour, and a tab that is not its column's first a white
// inner edge.
TEST_F(ChapterTabsTest, TabsDrawTheirStyleMaskedAndMirroredWithAWhiteInnerEdgeBelowTheFirst) {
  auto [left, right] = spread();
  const COLORREF ground = RGB(10, 20, 30);
  const COLORREF style1 = RGB(0x40, 0xA0, 0x50), style0 = RGB(0xC8, 0x40, 0x40);
  const COLORREF white = RGB(255, 255, 255);
  auto draw = [&](TTabsViewer* column) {
    auto canvas = std::make_unique<Canvas>(&host_, kWidth, kHeight);
    canvas->dc.FillSolidRect(0, 0, kWidth, kHeight, ground);
    column->OnPrepareDC(&canvas->dc);
    column->OnDraw(&canvas->dc);
    return canvas;
  };
  auto leftCanvas = draw(left), rightCanvas = draw(right);
  // Left: the summary from 15 to 134, then k1 (style 0) from 126 to 245 over it, below the summary, so with a white
  // inner edge at x 39. Right: k2 (style 1) from 237 to 356, the first of its column; the index is not.
  struct Probe {
    const char* what;
    CDC& canvas;
    int x, y;
    COLORREF colour;
  } probes[] = {
      {"the cap's outer corner is cut", leftCanvas->dc, 0, 15, ground},
      {"the cap itself", leftCanvas->dc, 30, 127, style0},
      {"the body", leftCanvas->dc, 36, 200, style0},
      {"the inner edge", leftCanvas->dc, 39, 200, white},
      {"the summary is its column's first: no white edge", leftCanvas->dc, 39, 60, RGB(0x40, 0x48, 0x58)},
      {"the mirrored cap's outer corner is cut", rightCanvas->dc, 39, 237, ground},
      {"the mirrored cap's inner end", rightCanvas->dc, 0, 237, style1},
      {"the first of its column has no white edge", rightCanvas->dc, 0, 300, style1},
      {"the index's inner edge", rightCanvas->dc, 0, 620, white},
      {"the bottom cap is the top one mirrored", rightCanvas->dc, 39, 684, ground},
  };
  for (const Probe& p : probes) {
    p.canvas.SetMapMode(MM_TEXT);
    EXPECT_EQ(p.canvas.GetPixel(p.x, p.y), p.colour) << p.what;
  }
}

TEST_F(ChapterTabsTest, EachTabIsAToolOfTheFramesTipsAndANewChapterTitleReachesIt) {
  TipFrame frame(&host_);
  AfxGetApp()->m_pMainWnd = &frame;
  auto made = chapters(2);
  TModelPtr<TIndexModel> index;
  index.Attach(book_->getIndex());
  TTabsViewer* right = column(1, {made[0], made[1], index}, 4);
  CToolTipCtrl* tip = frame.GetToolTip();
  auto textOf = [&](UINT_PTR tool) {
    CString text;
    tip->GetText(text, right, tool);
    return std::string(text);
  };
  EXPECT_EQ(tip->GetToolCount(), 3);
  EXPECT_EQ(textOf(1), "k1");
  EXPECT_EQ(textOf(2), "k2");
  TOOLINFO info{};
  ASSERT_TRUE(tip->GetToolInfo(info, right, 2));
  EXPECT_EQ(CRect(info.rect), TTabsViewer::tabRect(2, 4, kWidth, kHeight, 4, 8));

  made[1]->setTitle("Rivers");
  EXPECT_EQ(textOf(2), "Rivers");
  EXPECT_EQ(textOf(1), "k1");
  EXPECT_EQ(tip->GetToolCount(), 3) << "the tool is updated, not added again";

  right->clearTabs();
  EXPECT_EQ(tip->GetToolCount(), 0);
  made[0]->setTitle("Heard by no column");
  AfxGetApp()->m_pMainWnd = nullptr;
}

// The browser hands its split to its two columns; a book without a chapter shows the summary and the index, and a
// chapter added below the summary comes between them.
TEST_F(ChapterTabsTest, TheBrowsersColumnsShowItsSplitAndABookWithoutChapterShowsTwoTabs) {
  TModelPtr<TBookModel> bare = newBook("Bare");
  auto* browser = new TBookBrowser;
  browser->setLogicalPoint(CPoint(0, 0));
  browser->setLogicalSize(CSize(browser->recordWord(0), browser->recordWord(1)));
  ASSERT_TRUE(browser->Create(nullptr, "TBookBrowser", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 700), &host_, 0));
  browser->SendMessage(WM_BROWSER_VIEW_MODE, 4, 0);
  browser->setBook(bare);
  tomelo::test::pumpMessages();
  TTabsViewer* left = browser->getTabsViewer(0);
  TTabsViewer* right = browser->getTabsViewer(1);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->getSide(), 0);
  EXPECT_EQ(right->getSide(), 1);
  EXPECT_TRUE(left->IsWindowVisible());
  EXPECT_TRUE(right->IsWindowVisible());
  EXPECT_EQ(left->getTabTotal(), 2);
  EXPECT_EQ(right->getTabTotal(), 2);
  const size_t shown = left->getDrawnTabs().size() + right->getDrawnTabs().size();
  EXPECT_EQ(shown, 2u);
  ASSERT_FALSE(right->getDrawnTabs().empty());
  EXPECT_TRUE(right->getDrawnTabs().back().isIndex());
  const TChapterTab& summary = left->getDrawnTabs().empty() ? right->getDrawnTabs().front() : left->getDrawnTabs()[0];
  EXPECT_TRUE(summary.isSummary());
  EXPECT_EQ(summary.rect.top, 15);
  EXPECT_EQ(right->getDrawnTabs().back().rect.bottom, browser->recordWord(1) - 15);

  // A chapter added below the summary gets its tab, in the first chapter style.
  TModelPtr<TSummaryModel> bareSummary;
  bareSummary.Attach(bare->getSummary());
  TModelPtr<TChapterModel> added = newChapter("Added");
  bareSummary->addPage(added, true);
  tomelo::test::pumpMessages();
  EXPECT_EQ(right->getTabTotal(), 3);
  std::vector<int> colours;
  for (TTabsViewer* column : {left, right})
    for (const TChapterTab& tab : column->getDrawnTabs()) colours.push_back(tab.colour);
  EXPECT_EQ(colours, (std::vector<int>{-1, 0, -1}));
  browser->DestroyWindow();
}

}  // namespace
}  // namespace modes::test
