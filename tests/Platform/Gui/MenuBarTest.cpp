// The menu bar in a window's frame: the client area it takes, hit tests, painting, and the menu loop by mouse and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Gui/Painting.h"
#include "tests/support/MessageLog.h"

using tomelo::gui::injectKey;
using tomelo::gui::injectMouseButton;
using tomelo::gui::injectMouseMove;
using tomelo::gui::MouseButton;
using tomelo::test::Expect;
using tomelo::test::MessageLog;
using tomelo::test::pumpMessages;

namespace {

// The hundreds digit follows the popup: 1xx under File, 2xx under Edit, 3xx under Help. With UINT
// as the underlying type the ids go to AppendMenu and into the expected command lists without
// casts.
enum : UINT { kOpen = 101, kGrayed = 102, kExit = 103, kCopy = 201, kPaste = 202, kAbout = 301 };

// A frame at (100, 100) of 400 x 300: a 4-pixel frame and a 19-pixel caption above the bar.
constexpr RECT kFrame{100, 100, 500, 400};
// Screen y of the bar's first pixel row: 123. A client area without a menu starts at this row too,
// which the test that removes the bar relies on.
constexpr int kBarTop = 100 + 4 + 19;
// In bar order. SetUp appends these strings and itemRect measures the same ones, so a changed
// title moves the expected rectangles with it.
const char* const kTitles[] = {"&File", "&Edit", "&Help"};

// Builds a new frame and menu for each test. The input tests queue their mouse and key events
// first and then call pumpMessages, which dispatches them and so runs the menu loop; the outcome
// is read from log, from commands or from the frame's pixels.
class MenuBar : public testing::Test {
 protected:
  MessageLog log;
  HWND frame = nullptr;
  HMENU bar = nullptr, file = nullptr, edit = nullptr;
  std::vector<UINT> commands;

  void SetUp() override {
    // Time stands still until a test calls advanceClock, so double-click timing does not depend on
    // how fast the test runs.
    tomelo::gui::useManualClock(10000);
    // Set before any text is measured: itemRect works out the item widths again with DrawText, and
    // they have to agree with the bar's own layout.
    tomelo::gdi::setDeterministicText(true);
    bar = CreateMenu();
    file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, kOpen, "&Open\tCtrl+O");
    AppendMenu(file, MF_STRING | MF_GRAYED, kGrayed, "&Grayed");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING, kExit, "E&xit");
    edit = CreatePopupMenu();
    AppendMenu(edit, MF_STRING, kCopy, "&Copy");
    AppendMenu(edit, MF_STRING, kPaste, "&Paste");
    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, kAbout, "&About");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), kTitles[0]);
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), kTitles[1]);
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), kTitles[2]);
    frame = CreateWindowEx(0, MessageLog::windowClass(), "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, kFrame.left,
                           kFrame.top, kFrame.right - kFrame.left, kFrame.bottom - kFrame.top, nullptr, bar, nullptr,
                           nullptr);
    // Installed once the frame exists, because it compares against that handle. It returns no
    // result for any message, so it observes commands without answering them.
    log.onMessage([this](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (hwnd == frame && message == WM_COMMAND) commands.push_back(LOWORD(wParam));
      return std::nullopt;
    });
    SetFocus(frame);
    pumpMessages();
    // Drops what creation and focusing logged, so that the exact comparisons with log.matches see
    // just what the test causes.
    log.clear();
  }
  void TearDown() override {
    if (IsWindow(frame)) DestroyWindow(frame);
    DestroyMenu(bar);
    pumpMessages();
    // Text mode and clock are set outside the fixture object and would outlast it, so both are put
    // back for the tests that follow.
    tomelo::gdi::setDeterministicText(false);
    tomelo::gui::useRealClock();
  }

  // Where the bar lays its items out: the text's width and 7 pixels on either side, from the frame's edge.
  static RECT itemRect(int index) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    int left = kFrame.left + 4, right = left;
    // Each item starts where the one before it ended. With text widths of 20 and 25, item 0 spans
    // x 104 to 138 and item 1 spans 138 to 177. DT_CALCRECT measures without drawing and does not
    // count the & as a character. The result is in screen coordinates and holds for a bar laid out
    // in one row.
    for (int i = 0; i <= index; ++i) {
      RECT extent{0, 0, 0, 0};
      DrawText(dc, kTitles[i], -1, &extent, DT_SINGLELINE | DT_CALCRECT);
      left = right;
      right = left + extent.right + 14;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return RECT{left, kBarTop, right, kBarTop + GetSystemMetrics(SM_CYMENU)};
  }
  static POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // A popup opens under its item; its rows are 18 pixels high from 2 pixels down.
  static POINT row(int barItem, int index) {
    const RECT r = itemRect(barItem);
    // The 9 aims at the middle of an 18-pixel row: index 1 lies 2 + 18 + 9 = 29 pixels below the
    // bar item. Rows before the separator can be found this way, since the sum gives every row the
    // same height.
    return POINT{r.left + 20, r.bottom + 2 + 18 * index + 9};
  }
  static void key(UINT vk) {
    injectKey(vk, true);
    injectKey(vk, false);
  }
  // Alt stays down around the whole key press, so the key arrives as an Alt combination and the
  // release of Alt afterwards does not count as Alt alone.
  static void alt(UINT vk) {
    injectKey(VK_MENU, true);
    key(vk);
    injectKey(VK_MENU, false);
  }
  static void click(POINT p) {
    // The pointer is moved there first, so that the press finds it already at the point. Press and
    // release share that point, so nothing is dragged.
    injectMouseMove(p);
    injectMouseButton(MouseButton::Left, true, p);
    injectMouseButton(MouseButton::Left, false, p);
  }
  // Records the popups that open and the commands that arrive from now on.
  void recordPopupsAndCommands(std::vector<HMENU>& opened) {
    commands.clear();
    // Takes the place of the handler from SetUp, which is why a command is recorded once and not
    // twice. The vector is held by reference and must stay alive while messages are pumped.
    log.onMessage([this, &opened](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (hwnd != frame) return std::nullopt;
      if (message == WM_INITMENUPOPUP) opened.push_back(reinterpret_cast<HMENU>(wParam));
      if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
      return std::nullopt;
    });
  }
  // Limits the log to these messages, so that the exact sequences need not name the input, paint
  // and activation traffic around them. Call it before the input is injected.
  void onlyMenuMessages() {
    log.only({WM_SYSCOMMAND, WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT,
              WM_MENUCHAR, WM_COMMAND});
  }
  int clientTop() const {
    POINT origin{0, 0};
    // The client origin in screen coordinates. It moves down by SM_CYMENU for each row of the bar,
    // which lets the tests count rows.
    ClientToScreen(frame, &origin);
    return origin.y;
  }
};

TEST_F(MenuBar, TheBarTakesItsRowsFromTheClientArea) {
  const int row = GetSystemMetrics(SM_CYMENU);
  RECT client;
  GetClientRect(frame, &client);
  EXPECT_EQ(clientTop(), kBarTop + row);
  // The height of 300 less the top border, the caption, the bottom border and one bar row.
  EXPECT_EQ(client.bottom, 300 - 4 - 19 - 4 - row);
  // What AdjustWindowRectEx reserves for a menu is what the frame gives up for its bar.
  RECT adjusted = client;
  // The rectangle grows outwards from a client area at (0, 0), so its top turns negative; the
  // height is what can be compared. TRUE reserves one menu row.
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, TRUE, 0);
  EXPECT_EQ(adjusted.bottom - adjusted.top, 300);

  struct Case {
    const char* what;
    POINT at;
    LRESULT hit;
  } cases[] = {
      {"caption", {200, 110}, HTCAPTION},
      {"bar", centre(itemRect(1)), HTMENU},
      {"bar past its items", {480, kBarTop + 5}, HTMENU},
      {"client", {200, kBarTop + row + 1}, HTCLIENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(c.at.x, c.at.y)), c.hit) << c.what;

  // Taking the menu away gives the row back at once, with the size notices of a frame change.
  log.only({WM_NCCALCSIZE, WM_SIZE});
  ASSERT_TRUE(SetMenu(frame, nullptr));
  EXPECT_TRUE(log.matches({{"frame", WM_NCCALCSIZE, TRUE}, {"frame", WM_SIZE}}));
  EXPECT_EQ(clientTop(), kBarTop);
  EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(200, kBarTop + 5)), HTCLIENT);

  // Too narrow for its items the bar wraps onto a second row; a new item needs DrawMenuBar.
  SetMenu(frame, bar);
  // The width that just holds File and Edit: the offset of Edit's right edge, 4 for the right
  // border and 1 to spare. If Edit ends at x 200 that is 105. A window cannot be made narrower
  // than SM_CXMINTRACK, so that is the lower limit, and the assertion below makes sure that Help
  // still does not fit.
  const int twoItems = std::max(static_cast<int>(itemRect(1).right - kFrame.left + 4 + 1), GetSystemMetrics(SM_CXMINTRACK));
  ASSERT_GT(itemRect(2).right - kFrame.left + 4, twoItems);
  SetWindowPos(frame, nullptr, 0, 0, twoItems, 300, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(clientTop(), kBarTop + 2 * row);
  SetWindowPos(frame, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(clientTop(), kBarTop + row);
  // Appending changes the menu but not the frame's layout: the client area stays put until
  // DrawMenuBar measures the bar again and finds that it needs two rows.
  for (int i = 0; i < 8; ++i) AppendMenu(bar, MF_STRING, 400 + i, "&Another");
  EXPECT_EQ(clientTop(), kBarTop + row);
  DrawMenuBar(frame);
  EXPECT_EQ(clientTop(), kBarTop + 2 * row);
  // A value that is no menu handle is refused.
  EXPECT_FALSE(SetMenu(frame, reinterpret_cast<HMENU>(0x1234)));
}

TEST_F(MenuBar, AClickOpensThePopupUnderItsItemAndAChoiceEndsTheLoop) {
  onlyMenuMessages();
  const RECT fileItem = itemRect(0);
  click(centre(fileItem));
  // Queued before the popup exists. The point is computed from the layout, and by the time the
  // menu loop takes this click the first one has opened the popup there.
  click(row(0, 0));
  pumpMessages();
  EXPECT_EQ(commands, std::vector<UINT>{kOpen});
  const LPARAM barMenu = reinterpret_cast<LPARAM>(bar);
  // WM_COMMAND comes last, after the loop has ended. The low word of WM_MENUSELECT is a position
  // for an item with a popup (0 for File) and a command id for a plain item (kOpen); 0xFFFF with
  // no menu reports that the menu has closed.
  EXPECT_TRUE(log.matches({
      {"frame", WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, MAKELPARAM(centre(fileItem).x, centre(fileItem).y)},
      {"frame", WM_ENTERMENULOOP, FALSE},
      {"frame", WM_INITMENU, reinterpret_cast<WPARAM>(bar)},
      {"frame", WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP | MF_HILITE | MF_MOUSESELECT), barMenu},
      {"frame", WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE)},
      {"frame", WM_MENUSELECT, MAKEWPARAM(kOpen, 0), reinterpret_cast<LPARAM>(file)},
      {"frame", WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0},
      {"frame", WM_EXITMENULOOP, FALSE},
      {"frame", WM_COMMAND, MAKEWPARAM(kOpen, 0), 0},
  })) << log.dump();
}

TEST_F(MenuBar, TheMouseMovesAlongTheBarAndClosesIt) {
  struct Step {
    POINT at;
    bool click;  // else a move
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<HMENU> opened;
    std::vector<UINT> commands;
  };
  const Case cases[] = {
      {"sliding onto the next item opens its popup", {{centre(itemRect(0)), true}, {centre(itemRect(1)), false}},
       {file, edit}, {}},
      {"a click on the open item closes the menu", {{centre(itemRect(0)), true}, {centre(itemRect(0)), true}}, {file}, {}},
      {"a click elsewhere closes it", {{centre(itemRect(0)), true}, {{300, 350}, true}}, {file}, {}},
      {"a click on a grayed item chooses nothing", {{centre(itemRect(0)), true}, {row(0, 1), true}}, {file}, {}},
      {"another item, then a choice there", {{centre(itemRect(0)), true}, {centre(itemRect(1)), false}, {row(1, 1), true}},
       {file, edit}, {kPaste}},
  };
  // The cases share one frame and one bar. Calling recordPopupsAndCommands for each of them
  // empties commands and points the handler at the new vector.
  for (const Case& c : cases) {
    std::vector<HMENU> opened;
    recordPopupsAndCommands(opened);
    for (const Step& step : c.steps) {
      if (step.click) {
        click(step.at);
        continue;
      }
      injectMouseMove(step.at);
      key(VK_SHIFT);  // queued moves in a row would merge into the last one
    }
    tomelo::gui::advanceClock(1000);  // no double click with the next case
    pumpMessages();
    EXPECT_EQ(opened, c.opened) << c.what;
    EXPECT_EQ(commands, c.commands) << c.what;
  }
}

TEST_F(MenuBar, TheKeysEnterTheBarMoveAlongItAndChoose) {
  struct Case {
    const char* what;
    std::vector<std::vector<UINT>> keys;  // one key, or Alt with a key
    std::vector<HMENU> opened;
    std::vector<UINT> commands;
  };
  // Opening a popup by key selects its first item. So F10, Right and Enter open Edit on Copy, and
  // the second Enter chooses it; after Alt+E one Down is needed to reach Paste. The two Escapes at
  // the end of the grayed case close the popup and then leave the bar, so that the next case
  // starts outside the menu.
  const Case cases[] = {
      {"Alt alone, then Down and Enter", {{VK_MENU}, {VK_DOWN}, {VK_RETURN}}, {file}, {kOpen}},
      {"F10, Right to the second item, Enter and Enter", {{VK_F10}, {VK_RIGHT}, {VK_RETURN}, {VK_RETURN}}, {edit}, {kCopy}},
      {"Alt with a mnemonic opens its popup", {{VK_MENU, 'E'}, {VK_DOWN}, {VK_RETURN}}, {edit}, {kPaste}},
      {"a mnemonic inside the popup", {{VK_MENU, 'F'}, {'X'}}, {file}, {kExit}},
      {"Right and Left move between open popups", {{VK_MENU, 'F'}, {VK_RIGHT}, {VK_LEFT}, {VK_RETURN}},
       {file, edit, file}, {kOpen}},
      {"Left wraps to the last item", {{VK_F10}, {VK_LEFT}, {VK_RETURN}, {VK_RETURN}}, {GetSubMenu(bar, 2)}, {kAbout}},
      {"Escape closes the popup and keeps the bar", {{VK_MENU, 'F'}, {VK_ESCAPE}, {VK_RIGHT}, {VK_DOWN}, {VK_RETURN}},
       {file, edit}, {kCopy}},
      {"Escape on the bar leaves it", {{VK_MENU}, {VK_ESCAPE}, {VK_DOWN}, {VK_RETURN}}, {}, {}},
      {"Alt again leaves it", {{VK_MENU}, {VK_MENU}, {VK_DOWN}}, {}, {}},
      {"Enter on a grayed item chooses nothing", {{VK_MENU, 'F'}, {VK_DOWN}, {VK_RETURN}, {VK_ESCAPE}, {VK_ESCAPE}},
       {file}, {}},
      {"a key between Alt going down and up is not Alt alone", {{VK_MENU, VK_SHIFT}, {VK_DOWN}}, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<HMENU> opened;
    recordPopupsAndCommands(opened);
    for (const std::vector<UINT>& k : c.keys) {
      // In an entry of two keys the first is there for the reader: alt presses VK_MENU itself and
      // is given the second.
      if (k.size() == 2) alt(k[1]);
      else key(k[0]);
    }
    pumpMessages();
    EXPECT_EQ(opened, c.opened) << c.what;
    EXPECT_EQ(commands, c.commands) << c.what;
  }
}

TEST_F(MenuBar, KeyboardEntryAndAnUnknownMnemonicInOrder) {
  onlyMenuMessages();
  key(VK_F10);
  key(VK_ESCAPE);
  alt('Q');
  pumpMessages();
  const LPARAM barMenu = reinterpret_cast<LPARAM>(bar);
  // F10 sends SC_KEYMENU with 0 and highlights File, without the MF_MOUSESELECT that a click adds.
  // Alt+Q sends the character, in lower case because Shift is up, and no item is highlighted, yet
  // the closing WM_MENUSELECT still comes before WM_EXITMENULOOP.
  EXPECT_TRUE(log.matches({
      {"frame", WM_SYSCOMMAND, SC_KEYMENU, 0},
      {"frame", WM_ENTERMENULOOP, FALSE},
      {"frame", WM_INITMENU, reinterpret_cast<WPARAM>(bar)},
      {"frame", WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP | MF_HILITE), barMenu},
      {"frame", WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0},
      {"frame", WM_EXITMENULOOP, FALSE},
      // No item has the mnemonic: the owner is asked, and the loop ends when it has no answer.
      {"frame", WM_SYSCOMMAND, SC_KEYMENU, 'q'},
      {"frame", WM_ENTERMENULOOP, FALSE},
      {"frame", WM_INITMENU, reinterpret_cast<WPARAM>(bar)},
      {"frame", WM_MENUCHAR, MAKEWPARAM('q', 0), barMenu},
      {"frame", WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0},
      {"frame", WM_EXITMENULOOP, FALSE},
  })) << log.dump();
}

TEST_F(MenuBar, TheOpenItemIsHighlightedAndGrayedItemsAreGray) {
  EnableMenuItem(bar, 2, MF_BYPOSITION | MF_GRAYED);
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The colours of an item's area on the frame, counted.
  auto count = [this](const RECT& screen, COLORREF colour) {
    // The bar lies outside the client area, so a window DC is needed. Its origin is the frame's
    // top-left corner: screen point (104, 123) is read at (4, 23).
    HDC dc = GetWindowDC(frame);
    int n = 0;
    for (int y = screen.top; y < screen.bottom; ++y)
      for (int x = screen.left; x < screen.right; ++x)
        if (GetPixel(dc, x - kFrame.left, y - kFrame.top) == colour) ++n;
    ReleaseDC(frame, dc);
    return n;
  };
  const RECT fileItem = itemRect(0), helpItem = itemRect(2);
  EXPECT_GT(count(fileItem, GetSysColor(COLOR_MENUTEXT)), 0);
  EXPECT_EQ(count(fileItem, GetSysColor(COLOR_HIGHLIGHT)), 0);
  EXPECT_EQ(count(helpItem, GetSysColor(COLOR_MENUTEXT)), 0);
  EXPECT_GT(count(helpItem, GetSysColor(COLOR_GRAYTEXT)), 0);

  // -1 means that no popup opened, which differs from 0, a popup opened with no highlighted pixel.
  int lit = -1;
  // The highlight has to be counted from inside the loop, because it is gone once pumpMessages
  // returns. The strip is 3 pixels wide and lies in the 7-pixel margin left of the text, so every
  // pixel in it must have the highlight colour.
  log.onMessage([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (hwnd == frame && message == WM_INITMENUPOPUP) lit = count(RECT{fileItem.left, fileItem.top, fileItem.left + 3, fileItem.bottom}, GetSysColor(COLOR_HIGHLIGHT));
    return std::nullopt;
  });
  alt('F');
  pumpMessages();
  EXPECT_EQ(lit, 3 * (fileItem.bottom - fileItem.top));
  EXPECT_EQ(count(fileItem, GetSysColor(COLOR_HIGHLIGHT)), 0);  // the loop is over
  // A grayed popup of the bar is selected but never opens.
  lit = -1;
  alt('H');
  key(VK_DOWN);
  pumpMessages();
  EXPECT_EQ(lit, -1);
}

}  // namespace
