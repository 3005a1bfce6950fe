// The arrow band and the binder of the open book: arrows marked while their direction cannot be turned, clicks,
// tooltips and help ids; the binder's picture by the book's protection and its tool-bar buttons.
#include <gtest/gtest.h>

#include "Interface/Book/TArrowBand.h"
#include "Interface/Book/TBinderView.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TTabsViewer.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Main/TTavuFrame.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TPreferences.h"
#include "Resources/Skins/HiTechIds.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/Interface/Modes/ShownBrowser.h"
#include "tests/Interface/Utils/Library/RecordingControler.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestPagelet.h"

namespace modes::test {
namespace {

using tomelo::test::TestPagelet;

constexpr COLORREF kPreviousColour = RGB(0x70, 0x90, 0xB0), kNextColour = RGB(0xB0, 0x90, 0x70);
constexpr COLORREF kWritableColour = RGB(0x50, 0x80, 0x40), kProtectedColour = RGB(0x90, 0x40, 0x40);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The band at half its logical size in a host, with the frame's tooltips and the English texts; a recording
// controller answers the arrows.
class ArrowBandTest : public LibrarySession {
 protected:
  ArrowBandTest() : images_{TBackGround(IDB_HITECH_ARROW_PREVIOUS), TBackGround(IDB_HITECH_ARROW_NEXT)} {
    english_ = LoadLibraryEx((tomelo::test::binDir() + "/Languages/English.plr").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    englishIndex_ = TGlobalResource().GetLibraryCount();
    TGlobalResource().AddLibrary(english_);
    buildTwoChapterBook();
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 480, 35, nullptr, nullptr);
    frame_ = new TipFrame(&host_);
    AfxGetApp()->m_pMainWnd = frame_;
    controler_ = new tlgui::test::RecordingControler;
    tlgui::test::gRecording = &recording_;
  }
  ~ArrowBandTest() override {
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    tomelo::test::pumpMessages();
    AfxGetApp()->m_pMainWnd = nullptr;
    delete frame_;
    controler_->Release();
    tlgui::test::gRecording = nullptr;
    TContextModel::gContext->setBook(nullptr, false);
    TGlobalResource().RemoveLibrary(englishIndex_);
    FreeLibrary(english_);
  }
  TArrowBand* band() {
    auto* made = new TArrowBand;
    for (int arrow = 0; arrow < 2; ++arrow) {
      made->setArrowImage(arrow, &images_[arrow]);
      made->setArrowRect(arrow, kArrows[arrow]);
    }
    made->setBookControler(controler_);
    made->setLogicalSpace(960, 70);
    made->setLogicalSize(CSize(960, 70));
    made->setLogicalPoint(CPoint(0, 0));
    EXPECT_TRUE(made->Create(nullptr, "TArrowBand", WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 35), &host_, 0));
    return made;
  }
  // What the band draws at the middle of each arrow.
  static std::pair<COLORREF, COLORREF> drawn(TArrowBand* shown) {
    Canvas canvas(shown, 480, 35);
    shown->OnPrepareDC(&canvas.dc);
    shown->OnDraw(&canvas.dc);
    canvas.dc.SetMapMode(MM_TEXT);
    const CPoint left = shown->LPtoDP(kArrows[0].CenterPoint()), right = shown->LPtoDP(kArrows[1].CenterPoint());
    return {canvas.dc.GetPixel(left.x, left.y), canvas.dc.GetPixel(right.x, right.y)};
  }
  // The part of the band waiting to be painted, in device units.
  static CRect pending(TArrowBand* shown) {
    CRect r;
    ::GetUpdateRect(shown->m_hWnd, &r, FALSE);
    return r;
  }

  inline static const CRect kArrows[2] = {CRect(10, 10, 70, 60), CRect(890, 10, 950, 60)};
  HINSTANCE english_ = nullptr;
  long englishIndex_ = 0;
  TBackGround images_[2];
  CWnd host_;
  TipFrame* frame_ = nullptr;
  tlgui::test::RecordingControler* controler_ = nullptr;
  tlgui::test::Recording recording_;
};

// An arrow's picture stands exactly while the book cannot be turned that way; each page-present event redraws only
// its own arrow, and the band follows a new current book.
TEST_F(ArrowBandTest, AnArrowIsMarkedWhileItsDirectionIsUnavailableAndFollowsTheCurrentBook) {
  TArrowBand* shown = band();
  EXPECT_EQ(drawn(shown), std::make_pair(kPreviousColour, kNextColour));  // no book: both marked
  TContextModel::gContext->setBook(book_, true);
  ASSERT_EQ(shown->getBook(), static_cast<TBookModel*>(book_));
  struct Case {
    bool previous, next;
    COLORREF left, right;
  } cases[] = {
      {false, true, kPreviousColour, kWhite},
      {true, true, kWhite, kWhite},
      {true, false, kWhite, kNextColour},
      {false, false, kPreviousColour, kNextColour},
  };
  for (const Case& c : cases) {
    book_->setPagePresent(TBookModel::PREV_PAGE, c.previous);
    book_->setPagePresent(TBookModel::NEXT_PAGE, c.next);
    EXPECT_EQ(drawn(shown), std::make_pair(c.left, c.right)) << c.previous << c.next;
  }
  tomelo::test::pumpMessages();
  shown->ValidateRect(nullptr);
  book_->setPagePresent(TBookModel::PREV_PAGE, true);
  EXPECT_EQ(pending(shown), shown->LPtoDP(kArrows[0]));
  shown->ValidateRect(nullptr);
  book_->setPagePresent(TBookModel::NEXT_PAGE, true);
  EXPECT_EQ(pending(shown), shown->LPtoDP(kArrows[1]));

  TModelPtr<TBookModel> other = newBook("Other");
  TContextModel::gContext->setBook(other, true);
  EXPECT_EQ(shown->getBook(), static_cast<TBookModel*>(other));
  EXPECT_EQ(drawn(shown), std::make_pair(kPreviousColour, kNextColour));
  shown->ValidateRect(nullptr);
  book_->setPagePresent(TBookModel::PREV_PAGE, false);  // the old book is no longer heard
  EXPECT_TRUE(pending(shown).IsRectEmpty());
  other->setPagePresent(TBookModel::NEXT_PAGE, true);
  EXPECT_EQ(pending(shown), shown->LPtoDP(kArrows[1]));
  EXPECT_EQ(drawn(shown), std::make_pair(kPreviousColour, kWhite));
}

TEST_F(ArrowBandTest, OnlyAReleaseOnThePressedArrowTurnsThePage) {
  TArrowBand* shown = band();
  const CPoint previous = shown->LPtoDP(kArrows[0].CenterPoint()), next = shown->LPtoDP(kArrows[1].CenterPoint());
  const CPoint between(240, 17);
  struct Case {
    const char* what;
    CPoint down, up;
    std::vector<std::string> calls;
  } cases[] = {
      {"the previous arrow", previous, previous, {"execute 3 0 other"}},
      {"the next arrow", next, next, {"execute 5 1 other"}},
      {"pressed on one arrow, released on the other", previous, next, {}},
      {"pressed on an arrow, released beside it", next, between, {}},
      {"pressed beside the arrows, released on one", between, previous, {}},
  };
  for (const Case& c : cases) {
    recording_.calls.clear();
    shown->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.down.x, c.down.y));
    shown->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.up.x, c.up.y));
    EXPECT_EQ(recording_.calls, c.calls) << c.what;
  }
}

// Tool 1 covers the band's left 75 pixels and tool 2 its right 75; the help ids name the arrow under the point.
TEST_F(ArrowBandTest, TheEndsAreToolsOfTheFramesTooltipsAndTheArrowsAnswerHelpIds) {
  TArrowBand* shown = band();
  CToolTipCtrl* tip = frame_->GetToolTip();
  struct Tool {
    UINT id;
    CRect rect;
    const char* text;
  } tools[] = {{1, CRect(0, 0, 75, 35), "Previous page"}, {2, CRect(405, 0, 480, 35), "Next page"}};
  for (const Tool& t : tools) {
    TOOLINFO info;
    ASSERT_TRUE(tip->GetToolInfo(info, shown, t.id)) << t.id;
    EXPECT_EQ(CRect(info.rect), t.rect) << t.id;
    CString text;
    tip->GetText(text, shown, t.id);
    EXPECT_EQ(std::string(text), t.text) << t.id;
  }
  shown->SetWindowPos(nullptr, 0, 0, 300, 35, SWP_NOZORDER | SWP_NOMOVE);
  TOOLINFO info;
  ASSERT_TRUE(tip->GetToolInfo(info, shown, 2));
  EXPECT_EQ(CRect(info.rect), CRect(225, 0, 300, 35));  // moved with the right end
  shown->SetWindowPos(nullptr, 0, 0, 480, 35, SWP_NOZORDER | SWP_NOMOVE);

  const struct {
    CPoint at;
    UINT id;
  } help[] = {{shown->LPtoDP(kArrows[0].CenterPoint()), 22033},
              {shown->LPtoDP(kArrows[1].CenterPoint()), 22032},
              {CPoint(240, 17), 0}};
  for (const auto& h : help) {
    EXPECT_EQ(UINT(shown->SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(h.at.x, h.at.y))), h.id) << h.at.x;
    EXPECT_EQ(UINT(shown->GetDlgCtrlID()), h.id) << h.at.x;
  }
  shown->DestroyWindow();
  EXPECT_EQ(tip->GetToolCount(), 0);
}

// The book browser over the two-chapter book, its pages hosted by the test pagelet.
class BinderTest : public ArrowBandTest {
 protected:
  BinderTest() {
    AfxEnableControlContainer(&occ_);
    TestPagelet::Register();
    for (const char* type : {"default", "chapter", "index"})
      TPreferences("Interface\\Display").SetString(type, tomelo::test::kTestPageletProgId);
    host_.SetWindowPos(nullptr, 0, 0, 801, 561, SWP_NOZORDER | SWP_NOMOVE);
  }
  ~BinderTest() override {
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    tomelo::test::pumpMessages();
    for (const char* type : {"default", "chapter", "index"}) TPreferences("Interface\\Display").Remove(type);
    TestPagelet::Unregister();
    AfxGetModuleState()->m_pOccManager = nullptr;
  }
  TBookBrowser* browser(int mode, bool toolBar) {
    TestPagelet::nextParts().toolBar = toolBar;
    return showBrowser(host_, book_, mode);
  }
  static TestPagelet* pageletOf(TBookBrowser* shown, int side) {
    TPageEditor* editor = shown->getPageEditor(side);
    for (TestPagelet* p : TestPagelet::live())
      if (editor->GetControlUnknown() == static_cast<IUnknown*>(&p->m_xOleObject)) return p;
    return nullptr;
  }
  std::string tipOf(TBinderView* binder, int side) {
    TOOLINFO info;
    if (!frame_->GetToolTip()->GetToolInfo(info, binder, TBinderView::kFirstTool + UINT(side))) return "none";
    CString text;
    frame_->GetToolTip()->GetText(text, binder, TBinderView::kFirstTool + UINT(side));
    return static_cast<LPCSTR>(text);
  }
  static COLORREF middleOf(TBinderView* binder) {
    CRect client;
    binder->GetClientRect(&client);
    Canvas canvas(binder, client.Width(), client.Height());
    binder->OnPrepareDC(&canvas.dc);
    binder->OnDraw(&canvas.dc);
    canvas.dc.SetMapMode(MM_TEXT);
    // Beside the centre line, below the buttons: both halves of the picture.
    const int y = client.bottom - 4;
    EXPECT_EQ(canvas.dc.GetPixel(client.CenterPoint().x - 2, y), canvas.dc.GetPixel(client.CenterPoint().x + 2, y));
    EXPECT_EQ(canvas.dc.GetPixel(0, y), canvas.dc.GetPixel(client.right - 1, y));
    return canvas.dc.GetPixel(client.CenterPoint().x, y);
  }
  CPoint buttonPoint(TBinderView* binder, int side) { return binder->LPtoDP(binder->getButtonRect(side).CenterPoint()); }

  TOccManager occ_;
};

TEST_F(BinderTest, TheBinderShowsTheWritableOrProtectedPictureAtEachRedraw) {
  TBookBrowser* shown = browser(4, false);
  TBinderView* binder = shown->getBinder();
  EXPECT_EQ(middleOf(binder), kWritableColour);
  book_->setWritable(false);
  EXPECT_EQ(middleOf(binder), kProtectedColour);
  book_->setWritable(true);
  EXPECT_EQ(middleOf(binder), kWritableColour);
}

// A side's button stands only for a pagelet with a tool bar; in book mode the tool bar is shown and the button is
// off ("hide"), a click on it hides the bar and turns it on ("show"); the frame's tooltip follows.
TEST_F(BinderTest, AButtonStandsForAPageletsToolBarAndAClickSwitchesIt) {
  {
    TBookBrowser* plain = browser(4, false);
    EXPECT_FALSE(plain->getBinder()->isButtonShown(0));
    EXPECT_FALSE(plain->getBinder()->isButtonShown(1));
    EXPECT_EQ(tipOf(plain->getBinder(), 0), "none");
    plain->DestroyWindow();
    tomelo::test::pumpMessages();
  }
  TBookBrowser* shown = browser(4, true);
  TBinderView* binder = shown->getBinder();
  TestPagelet* left = pageletOf(shown, 0);
  ASSERT_NE(left, nullptr);
  for (int side = 0; side < 2; ++side) {
    EXPECT_TRUE(binder->isButtonShown(side)) << side;
    EXPECT_FALSE(binder->isButtonOn(side)) << side;
    EXPECT_EQ(tipOf(binder, side), "Hide the page's tool bar") << side;
  }
  EXPECT_EQ(left->toolBarVisible, 1);
  // The right button mirrors the left one.
  const CRect l = binder->getButtonRect(0), r = binder->getButtonRect(1);
  EXPECT_EQ(l.left, binder->getLogicalSpace().cx - r.right);
  EXPECT_EQ(l.Size(), r.Size());

  shown->setBookControler(controler_);
  const CPoint button = buttonPoint(binder, 0);
  binder->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button.x, button.y));
  EXPECT_EQ(recording_.calls, std::vector<std::string>{"execute 16 0 other"});  // the side is selected too
  EXPECT_EQ(left->toolBarVisible, 0);
  EXPECT_TRUE(binder->isButtonOn(0));
  EXPECT_FALSE(binder->isButtonOn(1));
  EXPECT_EQ(tipOf(binder, 0), "Show the page's tool bar");
  binder->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button.x, button.y));
  EXPECT_EQ(left->toolBarVisible, 1);
  EXPECT_EQ(tipOf(binder, 0), "Hide the page's tool bar");
  shown->setBookControler(nullptr);

  // The book stand hides the tool bars: the buttons turn on.
  shown->SendMessage(WM_BROWSER_VIEW_MODE, 2, 0);
  EXPECT_EQ(left->toolBarVisible, 0);
  EXPECT_TRUE(binder->isButtonOn(0));
  EXPECT_EQ(tipOf(binder, 1), "Show the page's tool bar");
  binder->DestroyWindow();
  // What stays are the chapter tabs' tools.
  EXPECT_EQ(frame_->GetToolTip()->GetToolCount(),
            shown->getTabsViewer(0)->getTabCount() + shown->getTabsViewer(1)->getTabCount());
}

// Beside the buttons a click selects the side of the binder's half; in page mode it selects nothing, while a click
// on a button still switches it.
TEST_F(BinderTest, AClickSelectsTheSideOfItsHalfExceptInPageModeWhereOnlyTheButtonsAnswer) {
  TBookBrowser* shown = browser(4, true);
  TBinderView* binder = shown->getBinder();
  shown->setBookControler(controler_);
  CRect client;
  binder->GetClientRect(&client);
  const CPoint leftHalf(client.CenterPoint().x - 3, client.bottom - 4), rightHalf(client.CenterPoint().x + 3, client.bottom - 4);
  struct Case {
    int mode;
    CPoint at;
    std::vector<std::string> calls;
  } cases[] = {
      {4, leftHalf, {"execute 16 0 other"}},
      {4, rightHalf, {"execute 16 1 other"}},
      {8, leftHalf, {}},
      {8, rightHalf, {}},
  };
  for (const Case& c : cases) {
    shown->SendMessage(WM_BROWSER_VIEW_MODE, WPARAM(c.mode), 0);
    recording_.calls.clear();
    binder->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.at.x, c.at.y));
    EXPECT_EQ(recording_.calls, c.calls) << c.mode << " " << c.at.x;
  }
  // Page mode: the selected page's button still switches its tool bar.
  const int side = shown->getPageEditor(0)->isSelected() ? 0 : 1;
  ASSERT_TRUE(binder->isButtonShown(side));
  const bool before = binder->isButtonOn(side);
  recording_.calls.clear();
  const CPoint button = buttonPoint(binder, side);
  binder->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button.x, button.y));
  EXPECT_TRUE(recording_.calls.empty());
  EXPECT_NE(binder->isButtonOn(side), before);
  shown->setBookControler(nullptr);
}

}  // namespace
}  // namespace modes::test
