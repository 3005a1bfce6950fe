// The panel's frame, view and tab row: creation and layout, the stored tab, folding in steps, moving the panel and
// keys handed to the main window.
#include <gtest/gtest.h>

#include "Data/Models/TPageModel.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Input.h"
#include "Platform/Help/HtmlHelp.h"
#include "tests/Interface/System/Panel/PanelSession.h"

namespace {

using panel::test::PanelSession;

// Drives a live panel, opened by the main window, through window messages and direct calls, and
// judges it by rectangles, visibility and button checks. Each test of this fixture calls open(),
// which fills in panel_, view_ and frame_; the helpers ask the windows anew at each call, so they
// follow a change of tab or height. The two tests after the namespace do without the fixture: one
// builds a session of its own to list the tool texts, the other passes plain rectangles to a
// static function and needs no window.
class PanelFrameTest : public PanelSession {
 protected:
  // Gives screen coordinates, so frame, view and tab row can be compared directly; anything
  // measured inside the view needs ScreenToClient first.
  CRect windowRect(CWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    return r;
  }
  HWND shown() { return view_->GetTabCtrl().GetShownPage(); }
  // The client height of the page now shown. It runs from 1 when folded to 63 when full and does
  // not reach 0.
  int shownHeight() {
    CRect r;
    ::GetClientRect(shown(), &r);
    return r.Height();
  }
  // Reads the fold button's check, not the height. The two can differ (a page 1 high with the
  // check cleared), which is why the tests look at both.
  bool folded() { return button(small(), 40011)->GetCheck() != FALSE; }
};

TEST_F(PanelFrameTest, FirstRunLaysTheViewTabsAndSmallPageOutAndFitsTheFrameRoundThem) {
  open();
  char title[32] = "", className[64] = "";
  ::GetWindowText(panel_->m_hWnd, title, sizeof title);
  ::GetClassName(panel_->m_hWnd, className, sizeof className);
  EXPECT_STREQ(title, "Panel");
  EXPECT_STREQ(className, "TomeloPopClassName");
  // The panel is owned by the main window and is not its child, so Windows keeps it above the main
  // window while it can still lie outside it.
  EXPECT_EQ(::GetWindow(panel_->m_hWnd, GW_OWNER), frameWindow_);
  EXPECT_TRUE(::GetWindowLong(panel_->m_hWnd, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);

  CRect frame = windowRect(panel_), view = windowRect(view_), tabs = windowRect(&view_->GetTabCtrl());
  // The frame keeps 2 pixels on each side of the view, so it is 4 wider and 4 higher: a 516 x 100
  // frame holds a 512 x 96 view.
  EXPECT_EQ(frame.left, view.left - 2);
  EXPECT_EQ(frame.top, view.top - 2);
  EXPECT_EQ(frame.right, view.right + 2);
  EXPECT_EQ(frame.bottom, view.bottom + 2);
  EXPECT_EQ(view.Height(), tabs.Height() + 3);
  EXPECT_EQ(view.Width(), tabs.Width());

  // The tab row ends level with the small page's bottom; the small page sits at the top right.
  CRect item;
  // The item's rectangle is in the tab control's own coordinates, but only its height is used
  // below, so it needs no conversion.
  view_->GetTabCtrl().GetItemRect(0, &item);
  CRect small = windowRect(view_->GetSmallPage());
  view_->ScreenToClient(&small);
  // Overwrites the screen rectangle with one relative to the view. From here on tabs must not be
  // compared with frame or view.
  view_->ScreenToClient(&tabs);
  EXPECT_EQ(tabs.top + item.Height(), small.bottom);
  CRect client;
  view_->GetClientRect(&client);
  // 217 is the page's width of 216 plus 1 pixel of margin at the right: in a client area 512 wide
  // the page runs from 295 to 511.
  EXPECT_EQ(small.TopLeft(), CPoint(client.Width() - 217, 1));
  EXPECT_EQ(small.Size(), CSize(216, 20));

  // The first page is shown at its full size; the tabs carry the pages and their texts.
  EXPECT_EQ(shown(), page(0)->m_hWnd);
  EXPECT_EQ(shownHeight(), 63);
  // Fatal on purpose, because the loop below reads five tabs and five pages by index.
  ASSERT_EQ(view_->GetTabCtrl().GetItemCount(), 5);
  const char* texts[] = {"Books", "Page tools", "Shelves", "Navigation", "Share"};
  const int ids[] = {131, 132, 133, 134, 180};
  for (int i = 0; i < 5; ++i) {
    char text[64] = "";
    TCITEM info{};
    info.mask = TCIF_TEXT | TCIF_PARAM;
    // GetItem copies the text into the caller's buffer, so the pointer and the size must be set
    // before the call; a null pointer would leave it nowhere to write.
    info.pszText = text;
    info.cchTextMax = sizeof text;
    view_->GetTabCtrl().GetItem(i, &info);
    EXPECT_STREQ(text, texts[i]);
    // Each tab carries its page's window handle in lParam; this ties tab i to page i, so a swapped
    // order would show here.
    EXPECT_EQ(reinterpret_cast<HWND>(info.lParam), page(i)->m_hWnd);
    EXPECT_EQ(page(i)->GetDlgCtrlID(), ids[i]);
  }
  EXPECT_FALSE(folded());
}

// Each row is a whole run of the program: store a tab, open, pick another tab, close, read back.
// Stored values 2 and 4 are taken as they are, while 5 and -3 lie outside the five pages and give
// page 0.
TEST_F(PanelFrameTest, TheStoredTabIsShownAndTheChosenOneStoredAtTheEnd) {
  struct Case {
    const char* name;
    bool stored;
    LONG value;
    int shownPage;
  } cases[] = {
      {"missing", false, 0, 0}, {"share page", true, 4, 4}, {"past the last", true, 5, 0}, {"negative", true, -3, 0},
      {"shelves", true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before open(), because the tab is chosen while the panel is made. The row without a
    // value has to come first: each run ends by storing 3, so later the field is no longer
    // missing.
    if (c.stored) putContextLong("Panel_Page", c.value);
    open();
    EXPECT_EQ(shown(), page(c.shownPage)->m_hWnd);
    EXPECT_EQ(view_->GetTabCtrl().GetCurSel(), c.shownPage);
    EXPECT_TRUE(::IsWindowVisible(shown()));
    // The user picks the navigation tab: its page replaces the other and is kept for the next run.
    view_->GetTabCtrl().SetCurSel(3);
    // Setting the selection by code sends no TCN_SELCHANGE in Win32, so the notification that a
    // user's click would cause is sent by hand.
    NMHDR change{view_->GetTabCtrl().m_hWnd, CPanelTabView::kTabId, TCN_SELCHANGE};
    view_->SendMessage(WM_NOTIFY, CPanelTabView::kTabId, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(shown(), page(3)->m_hWnd);
    // The page shown before must be hidden, unless it is the very page just picked.
    EXPECT_FALSE(::IsWindowVisible(page(c.shownPage)->m_hWnd) && c.shownPage != 3);
    ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
    tomelo::test::pumpMessages();
    // The window is closed already; with a null frame_ the destructor does not try to close it a
    // second time. The next open() sets it again.
    frame_ = nullptr;
    // Starts at a value no run stores, so a failed read cannot pass for the expected 3.
    LONG stored = -1;
    EXPECT_TRUE(contextLong("Panel_Page", stored));
    EXPECT_EQ(stored, 3);
    // Clears the stored placements so that the next row does not start from one left by this run.
    tomelo::test::removeMainWindowPlacements();
  }
}

// The saved frame is 516 wide. At 100 high the view gets 512 x 96 and the fold button stays
// unchecked; at 40 high it gets 512 x 36 and the button is checked.
TEST_F(PanelFrameTest, ARestoredPlacementGivesTheViewItsSizeAndTheFoldButtonItsCheck) {
  struct Case {
    int height;
    bool folded;
  } cases[] = {{100, false}, {40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    WINDOWPLACEMENT saved{};
    // Win32 expects length to hold the structure's size, so it is filled in before the bytes are
    // stored.
    saved.length = sizeof saved;
    saved.showCmd = SW_SHOWNORMAL;
    saved.rcNormalPosition = RECT{30, 40, 30 + 516, 40 + c.height};
    // The structure is stored as raw bytes under the panel's name, and before open(), since the
    // frame takes its place from it when it is made.
    TPreferences(CWindowPlacement::SectionName())
        .SetBinary("Panel", reinterpret_cast<const BYTE*>(&saved), sizeof saved);
    open();
    CRect view;
    view_->GetClientRect(&view);
    // The 4 pixels are the frame's border of 2, above and below.
    EXPECT_EQ(view.Size(), CSize(512, c.height - 4));
    EXPECT_EQ(folded(), c.folded);
    ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
    tomelo::test::pumpMessages();
    frame_ = nullptr;
    tomelo::test::removeMainWindowPlacements();
  }
}

// As the rows show, how 1 opens to the full 63, 2 folds to 1, 3 grows by 2 and 4 shrinks by 2,
// held within 1 to 63: 30 becomes 32 or 28, 62 grows only to 63, and 2 shrinks only to 1.
// StepPages answers whether the height changed.
TEST_F(PanelFrameTest, StepsChangeTheShownPagesHeightAndTheFoldCheck) {
  open();
  struct Case {
    int from, how;
    bool changed;
    int to;
    bool folded;
  } cases[] = {
      {63, 1, false, 63, false}, {1, 1, true, 63, false}, {63, 2, true, 1, true},   {1, 2, false, 1, true},
      {30, 3, true, 32, false},  {62, 3, true, 63, false}, {63, 3, false, 63, false}, {30, 4, true, 28, false},
      {2, 4, true, 1, false},    {1, 4, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " how " << c.how);
    ::SetWindowPos(shown(), nullptr, 0, 0, 504, c.from, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    // Cleared before each step, so a check found afterwards was set by the step itself. Folding a
    // page that is already 1 high answers false but still sets it.
    button(small(), 40011)->SetCheck(FALSE);
    EXPECT_EQ(view_->StepPages(c.how), c.changed);
    EXPECT_EQ(shownHeight(), c.to);
    // A single step that changed the height says nothing here about the check, so the folded
    // column of those rows is not read. A step stopped at a limit is compared: at 63 unchecked, at
    // 1 checked.
    if ((c.how != 3 && c.how != 4) || !c.changed) {
      EXPECT_EQ(folded(), c.folded);
    }
    // The frame follows the page: still 2 pixels round the view, the view 3 pixels taller than the tabs.
    CRect frame = windowRect(panel_), view = windowRect(view_), tabs = windowRect(&view_->GetTabCtrl());
    EXPECT_EQ(frame.Height(), view.Height() + 4);
    EXPECT_EQ(view.Height(), tabs.Height() + 3);
  }
}

// One wheel message runs the whole way, not one step: a negative delta unfolds and a positive one
// folds. The page is hidden at height 1 and shown again on the way up.
TEST_F(PanelFrameTest, TheWheelUnfoldsAndFoldsInTwoPixelStepsAndALowPageHidesItself) {
  open();
  view_->FoldPages(2);
  EXPECT_EQ(shownHeight(), 1);
  EXPECT_FALSE(::IsWindowVisible(shown()));
  EXPECT_TRUE(folded());
  std::vector<int> heights;
  log_.watch(shown(), "page");
  // WM_SIZE carries the new client height in the high word of lParam, so each intermediate height
  // is caught and not just the last. The empty answer lets the message go on to the page.
  log_.onMessage([&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (hwnd == shown() && message == WM_SIZE) heights.push_back(HIWORD(lParam));
    return std::nullopt;
  });
  // The delta sits in the high word as a signed 16-bit number; the WORD cast keeps the bits of
  // -120 and leaves the key flags in the low word at 0.
  view_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
  std::vector<int> up;
  // From 1 the steps give 3, 5 and so on up to 63, which is 31 sizes. Folding gives 31 as well,
  // from 61 down to 1.
  for (int h = 3; h <= 63; h += 2) up.push_back(h);
  EXPECT_EQ(heights, up);
  EXPECT_TRUE(::IsWindowVisible(shown()));
  EXPECT_FALSE(folded());

  heights.clear();
  view_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(120)), 0);
  std::vector<int> down;
  for (int h = 61; h >= 1; h -= 2) down.push_back(h);
  EXPECT_EQ(heights, down);
  EXPECT_FALSE(::IsWindowVisible(shown()));
  EXPECT_TRUE(folded());

  // A double click on the view's background unfolds what is folded; the fold button folds again.
  view_->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(shownHeight(), 63);
  EXPECT_FALSE(folded());
  // click() sends the command alone and leaves the button's check as it was, so the check is set
  // first to ask for folding.
  button(small(), 40011)->SetCheck(TRUE);
  click(small(), button(small(), 40011));
  EXPECT_EQ(shownHeight(), 1);
  // A press on the tab row and an OLE drag over it unfold at once.
  view_->GetTabCtrl().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(500, 2));
  view_->GetTabCtrl().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 2));
  EXPECT_EQ(shownHeight(), 63);
  // Folded again, so that the full height after the notification can only come from the
  // notification.
  view_->FoldPages(2);
  NMHDR drag{view_->GetTabCtrl().m_hWnd, CPanelTabView::kTabId, TCN_GETOBJECT};
  view_->SendMessage(WM_NOTIFY, CPanelTabView::kTabId, reinterpret_cast<LPARAM>(&drag));
  EXPECT_EQ(shownHeight(), 63);
}

TEST_F(PanelFrameTest, AnOleDragEnteringTheTabRowUnfoldsThePages) {
  open();
  view_->FoldPages(2);
  ASSERT_EQ(shownHeight(), 1);
  CRect row;
  view_->GetTabCtrl().GetWindowRect(&row);
  // Files dragged from the desktop enter the row's own drop target, which asks the view for TCN_GETOBJECT.
  tomelo::gui::injectDroppedFiles(POINT{row.left + 270, row.top + 3}, {"/tmp/a.htm"});
  tomelo::test::pumpMessages();
  EXPECT_EQ(shownHeight(), 63);
  // With this extended style the tab control registers itself as a drop target and sends
  // TCN_GETOBJECT; the mask tests that one bit whatever other styles are set.
  EXPECT_EQ(view_->GetTabCtrl().SendMessage(TCM_GETEXTENDEDSTYLE) & TCS_EX_REGISTERDROP, TCS_EX_REGISTERDROP);
}

TEST_F(PanelFrameTest, DraggingTheBackgroundsMovesThePanelButNotTheSmallPages) {
  open();
  // The press point is in the client coordinates of wnd. The cursor column is separate from moves:
  // the tab row drags the panel too, yet shows the plain arrow.
  struct Case {
    const char* name;
    CWnd* wnd;
    CPoint press;
    bool moves;
    HCURSOR cursor;
  } cases[] = {
      {"view", view_, CPoint(2, 2), true, ::LoadCursor(nullptr, IDC_SIZEALL)},
      {"tab row", &view_->GetTabCtrl(), CPoint(500, 3), true, ::LoadCursor(nullptr, IDC_ARROW)},
      {"file page", page(0), CPoint(490, 55), true, ::LoadCursor(nullptr, IDC_SIZEALL)},
      {"small page", small(), CPoint(214, 19), false, ::LoadCursor(nullptr, IDC_ARROW)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each row, because the earlier rows have already moved the panel.
    const CRect before = windowRect(panel_);
    // The window directly above the main window in the stacking order. It must be the same after
    // the drag, so moving the panel may not restack the main window.
    const HWND mainBefore = ::GetWindow(frameWindow_, GW_HWNDPREV);
    c.wnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.press.x, c.press.y));
    c.wnd->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.press.x + 20, c.press.y + 10));
    c.wnd->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.press.x + 20, c.press.y + 10));
    // The panel follows the mouse by exactly 20 across and 10 down; the release at the same point
    // adds nothing.
    CRect expected = before;
    if (c.moves) expected.OffsetRect(20, 10);
    EXPECT_EQ(windowRect(panel_), expected);
    EXPECT_EQ(::GetWindow(frameWindow_, GW_HWNDPREV), mainBefore);
    // WM_SETCURSOR is sent by hand with the client-area hit code, since the mouse messages above
    // went straight to the window and brought none with them.
    c.wnd->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(c.wnd->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), c.cursor);
  }
}

TEST_F(PanelFrameTest, KeysPressedInThePanelRunTheMainWindowsAccelerators) {
  open();
  ASSERT_TRUE(panel_->IsWindowVisible());
  // F9 shows and hides the panel.
  MSG key{view_->m_hWnd, WM_KEYDOWN, VK_F9, 0, 0, {0, 0}};
  // True means the key was used up and is not dispatched any further; F9 reaches the main window's
  // command although the message names the panel's view.
  EXPECT_TRUE(panel_->PreTranslateMessage(&key));
  EXPECT_FALSE(panel_->IsWindowVisible());
  MSG other{view_->m_hWnd, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
  // A key without an accelerator is not held back, so the view would still receive it.
  EXPECT_FALSE(panel_->PreTranslateMessage(&other));
}

TEST_F(PanelFrameTest, MouseMessagesButDoubleClicksAreRelayedToTheTooltip) {
  open();
  ASSERT_NE(panel_->GetToolTip(), nullptr);
  std::vector<UINT> relayed;
  log_.watch(panel_->GetToolTip()->m_hWnd, "tooltip");
  log_.onMessage([&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    // TTM_RELAYEVENT passes a pointer to the MSG, so its message number is copied during the call
    // and the pointer is not kept.
    if (hwnd == panel_->GetToolTip()->m_hWnd && message == TTM_RELAYEVENT)
      relayed.push_back(reinterpret_cast<const MSG*>(lParam)->message);
    return std::nullopt;
  });
  // Walks from 0x1FF to 0x209, one beyond the wanted range at each end. Of these 11 numbers seven
  // are relayed; the three double clicks and the one below WM_MOUSEMOVE are not.
  for (UINT m = WM_MOUSEMOVE - 1; m <= WM_MBUTTONUP + 1; ++m) {
    MSG msg{page(0)->m_hWnd, m, 0, MAKELPARAM(3, 3), 0, {0, 0}};
    panel_->PreTranslateMessage(&msg);
  }
  const std::vector<UINT> expected = {WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                      WM_RBUTTONUP,   WM_MBUTTONDOWN, WM_MBUTTONUP};
  EXPECT_EQ(relayed, expected);
}

TEST_F(PanelFrameTest, TheColoursComeFromThePageToolsButtonsAndTheSelectionReachesEveryPage) {
  // Stored before open(), so that the buttons find their colours when the pages are made.
  putContextLong("Highlighter_Color", 3);
  putContextLong("Sticker_Color", 2);
  open();
  EXPECT_EQ(panel_->GetFilterFromID(40038), 3);
  EXPECT_EQ(panel_->GetFilterFromID(40039), 2);
  // A button that has no colour to offer answers 0.
  EXPECT_EQ(panel_->GetFilterFromID(40041), 0);
  // With a current book and one selected book the share page publishes; two selected books only send.
  TModelPtr<TBookModel> atlas = makeBook("Atlas");
  context()->setBook(atlas, false);
  // With nothing selected the current book alone decides: Atlas enables publishing and export, and
  // no book disables sending and export.
  panel_->ChangeBookSelection(0);
  EXPECT_TRUE(button(page(4), 22014)->IsEnabled());
  EXPECT_TRUE(button(page(0), 22008)->IsEnabled());
  context()->setBook(nullptr, false);
  panel_->ChangeBookSelection(0);
  EXPECT_FALSE(button(page(4), 22013)->IsEnabled());
  EXPECT_FALSE(button(page(0), 22008)->IsEnabled());
}

// The small page's "What's this?" button starts help mode: the next click on a panel button shows its pop-up.
TEST_F(PanelFrameTest, WhatsThisShowsThePopupOfTheNextClickedButton) {
  open();
  CIconView* fold = button(small(), 40011);
  ASSERT_NE(fold, nullptr);
  // Emptied first, so that the single pop-up counted below comes from this test.
  tomelo::help::ClearRecordedPopups();
  CRect r;
  fold->GetWindowRect(&r);
  // The press and release are queued before help mode starts. MFC runs help mode in a message loop
  // of its own inside the command, so a click injected after click() would come too late.
  tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, true, r.CenterPoint());
  tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, false, r.CenterPoint());
  click(small(), button(small(), 22011));
  const auto popups = tomelo::help::RecordedPopups();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].caller, fold->m_hWnd);
  tomelo::help::ClearRecordedPopups();
}

}  // namespace

// Every button of the panel with the tool text it shows (from the English pack), page by page; the keys of the
// commands that have one follow their text.
TEST(PanelToolTexts, EveryButtonOfThePanelHasItsToolText) {
  // Loaded as a data file, the pack gives its resources without running any code.
  HMODULE english = LoadLibraryEx((tomelo::test::binDir() + "/Languages/English.plr").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(english, nullptr);
  // The count before adding is the index the English pack gets. The session adds its own packs
  // behind it and takes them out again, so the index still fits at the end.
  const long at = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(english);
  std::string dump;
  {
    // PanelSession does its work in its constructor and destructor, so it can be used as a plain
    // object here. TestBody must be defined because it is pure virtual in testing::Test, and
    // deriving gives access to the protected members.
    struct Session : PanelSession {
      void TestBody() override {}
      std::string dumpButtons() {
        open();
        std::string out;
        auto each = [&](CPanelView* page) {
          out += "page " + std::to_string(page->GetDlgCtrlID()) + "\n";
          // Walks the children in stacking order, so the order of the lines within a page is part
          // of what the test fixes.
          for (HWND child = ::GetWindow(page->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            CString text;
            panel_->GetToolTip()->GetText(text, CWnd::FromHandle(child));
            out += "  " + std::to_string(::GetDlgCtrlID(child)) + " " + static_cast<LPCSTR>(text) + "\n";
          }
        };
        each(small());
        for (int i = 0; i < 5; ++i) each(page(i));
        return out;
      }
    } session;
    // The text is copied out before the block ends; the session's windows and packs are then gone
    // before the English pack is removed.
    dump = session.dumpButtons();
  }
  TGlobalResource().RemoveLibrary(at);
  FreeLibrary(english);
  EXPECT_EQ(dump,
            "page 139\n"
            "  40027 Previous page\n"
            "  40026 Next page\n"
            "  22034 Online or offline\n"
            "  40041 Online or offline\n"
            "  40011 Fold or unfold the panel\n"
            "  22011 What's this?\n"
            "  40004 Hide the panel\n"
            "  22045 Library\n"
            "  22046 Book stand\n"
            "  22047 Open book\n"
            "  22048 Page on its own\n"
            "page 131\n"
            "  40003 New book\n"
            "  22007 Import a book\n"
            "  22008 Export the book\n"
            "  22049 Add a Web page\n"
            "  22006 New document\n"
            "  40002 Print the book\n"
            "page 132\n"
            "  40012 Trash: remove the selection (double-click: show the trash)\n"
            "  40015 Index of the library\n"
            "  40038 Highlight the selected text\n"
            "  40039 Add a sticker\n"
            "  40040 Keyword sticker: drag it onto a page\n"
            "  40041 Online or offline\n"
            "page 133\n"
            "  22009 System books\n"
            "  22010 Books read last\n"
            "page 134\n"
            "  40041 Online or offline\n"
            "  22045 Library\n"
            "  22046 Book stand\n"
            "  22047 Open book\n"
            "  22048 Page on its own\n"
            "page 180\n"
            "  22013 Send the book by mail\n"
            "  22014 Publish the book on the Web\n");
}

// The first start's place: beside the main window where the screen has room, never over its caption or menu bar
// (the 40 pixels at its top here), always on the screen.
TEST(PanelFirstPlacement, BesideTheMainWindowOrBelowItsMenuBarOnTheScreen) {
  const SIZE panel{520, 104};
  // In the first row both right and below have room, and right wins: 680 + 520 = 1200 fits in
  // 1920. The next three rows leave room on one side only. In the last two no side is free, so the
  // panel takes the lower right corner of the visible part of the main window: 900 - 520 = 380 and
  // 768 - 104 = 664.
  struct Case {
    const char* name;
    RECT main, screen, expected;
  } cases[] = {
      {"right of it on a wide screen", {40, 40, 680, 520}, {0, 0, 1920, 1080}, {680, 40, 1200, 144}},
      {"below it at 1024 x 768", {40, 40, 680, 520}, {0, 0, 1024, 768}, {40, 520, 560, 624}},
      {"left of it when it stands right", {530, 40, 1020, 700}, {0, 0, 1024, 768}, {10, 40, 530, 144}},
      {"above it when it stands low", {300, 300, 1020, 760}, {0, 0, 1024, 768}, {300, 196, 820, 300}},
      {"over its lower part when it fills the screen", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {504, 664, 1024, 768}},
      {"on the screen for a window partly off it", {-300, -20, 900, 900}, {0, 0, 1024, 768}, {380, 664, 900, 768}},
  };
  for (const Case& c : cases) {
    const RECT r = CPanelFrame::FirstPlacement(c.main, panel, c.screen, 40);
    EXPECT_EQ(r.right - r.left, panel.cx) << c.name;
    EXPECT_EQ(r.bottom - r.top, panel.cy) << c.name;
    EXPECT_TRUE(r.left >= c.screen.left && r.top >= c.screen.top && r.right <= c.screen.right &&
                r.bottom <= c.screen.bottom)
        << c.name;
    const RECT header{c.main.left, c.main.top, c.main.right, c.main.top + 40};
    RECT overlap;
    // Rectangles that only touch do not intersect: in the row placed above, the panel ends at 300,
    // where the caption begins.
    EXPECT_FALSE(IntersectRect(&overlap, &r, &header)) << c.name << ": over the caption or the menu bar";
    if (c.expected.right) {
      EXPECT_EQ(r.left, c.expected.left) << c.name;
      EXPECT_EQ(r.top, c.expected.top) << c.name;
    }
  }
}
