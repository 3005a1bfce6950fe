// Window hooks in chains, and the menu manager: conversion during the menu loop, key names, mnemonics, measuring and drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Os/UserInterface/CCoolMenuManager.h"
#include "Platform/Gui/MenuTracking.h"
#include "tests/Os/UserInterface/UiTestIds.h"
#include "tests/support/MessageLog.h"

namespace tomelo::test {
namespace {

// A hook that writes its name for every message it sees and passes it on.
class NamedHook : public CSubclassWnd {
 public:
  // The list is borrowed, not owned, and must outlive the hook.
  NamedHook(std::string name, std::vector<std::string>* seen) : name_(std::move(name)), seen_(seen) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Only these two messages are written down, so other window traffic cannot disturb the
    // expected lists.
    if (message == WM_USER || message == WM_NCDESTROY) seen_->push_back(name_ + (message == WM_USER ? "" : " destroy"));
    // Passing the message to the base class carries it on to the next older hook and finally to
    // the window; without this call the chain would end here.
    return CSubclassWnd::WindowProc(message, wParam, lParam);
  }

 private:
  std::string name_;
  std::vector<std::string>* seen_;
};

class HookChain : public testing::Test {
 protected:
  void SetUp() override {
    hwnd = ::CreateWindowEx(0, MessageLog::windowClass(), "target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Remembered before any hook is set, so the tests can tell whether the very same procedure is
    // back at the end.
    original = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC));
    log.only({WM_USER, WM_NCDESTROY});
  }
  void TearDown() override {
    // One test destroys the window itself, so the handle may already be dead.
    if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  }
  // Who saw one WM_USER, in order, the window's own procedure last as "window".
  std::vector<std::string> send() {
    seen.clear();
    log.clear();
    ::SendMessage(hwnd, WM_USER, 0, 0);
    // The window's name is appended after the send, whenever its procedure logged the message. The
    // list therefore proves that the message arrived, and the order only among the hooks.
    if (!log.messages().empty()) seen.push_back("window");
    return seen;
  }
  using Names = std::vector<std::string>;
  MessageLog log;
  HWND hwnd = nullptr;
  WNDPROC original = nullptr;
  std::vector<std::string> seen;
};

TEST_F(HookChain, TheNewestHookSeesMessagesFirstAndEitherMayGo) {
  NamedHook older("older", &seen), newer("newer", &seen);
  older.HookWindow(hwnd);
  newer.HookWindow(hwnd);
  EXPECT_EQ(send(), (Names{"newer", "older", "window"}));
  // A null handle unhooks. The older hook sits in the middle of the chain, so the newer one must
  // then pass its messages straight to the window.
  older.HookWindow(static_cast<HWND>(nullptr));
  EXPECT_EQ(send(), (Names{"newer", "window"}));
  EXPECT_FALSE(older.IsHooked());
  newer.HookWindow(static_cast<HWND>(nullptr));
  EXPECT_EQ(send(), (Names{"window"}));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC)), original);
}

// Here the hooks leave in the reverse order of their arrival, and the window's procedure returns
// only with the last one.
TEST_F(HookChain, RemovingTheNewestFirstKeepsTheOlderAndThenRestoresTheProcedure) {
  NamedHook older("older", &seen), newer("newer", &seen);
  older.HookWindow(hwnd);
  newer.HookWindow(hwnd);
  newer.HookWindow(static_cast<HWND>(nullptr));
  EXPECT_EQ(send(), (Names{"older", "window"}));
  older.HookWindow(static_cast<HWND>(nullptr));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC)), original);
}

TEST_F(HookChain, DestroyingTheWindowUnhooksEveryHookBeforeItsProcedureHearsOfIt) {
  NamedHook older("older", &seen), newer("newer", &seen);
  older.HookWindow(hwnd);
  newer.HookWindow(hwnd);
  seen.clear();
  log.clear();
  ::DestroyWindow(hwnd);
  // A hook still in the chain would have added its name with " destroy", so the empty list shows
  // that both were taken out before the message was passed on.
  EXPECT_TRUE(seen.empty());  // no hook sees WM_NCDESTROY
  EXPECT_TRUE(log.matches({{"target", WM_NCDESTROY}}));
  EXPECT_FALSE(older.IsHooked());
  EXPECT_FALSE(newer.IsHooked());
}

// ---- the menu manager ----

class CoolMenu : public testing::Test {
 protected:
  void SetUp() override {
    frame = new CFrameWnd;  // a frame deletes itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    // The open command has two entries, which lets the tests see how several keys are joined. The
    // last entry has no FVIRTKEY and so stands for the character q, not for a virtual key.
    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'O', ID_TEST_OPEN},
        {FVIRTKEY | FCONTROL | FSHIFT, 'S', ID_TEST_SAVE},
        {FVIRTKEY | FALT, VK_F4, ID_TEST_OPEN},
        {0, 'q', ID_TEST_PLAIN},
    };
    frame->m_hAccelTable = ::CreateAcceleratorTable(keys, 4);
    manager.Install(frame);
    ASSERT_TRUE(manager.LoadToolbar(IDR_TEST_TOOLBAR));
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_TEST_OPEN, "&Open");
    popup.AppendMenu(MF_SEPARATOR);
    // The text after the tab is there to be replaced by the real accelerator.
    popup.AppendMenu(MF_STRING, ID_TEST_SAVE, "&Save\tOld keys");
    popup.AppendMenu(MF_STRING, ID_TEST_PLAIN, "\tPlain");
    for (UINT i = 0; i < 4; ++i) {
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_DATA;
      // Each item gets a value of its own, so the tests can check that the manager keeps it during
      // the menu loop and puts it back.
      info.dwItemData = 1000 + i;
      popup.SetMenuItemInfo(i, &info, TRUE);
    }
  }
  void TearDown() override {
    // The manager unhooks while the frame still exists, and the frame goes last because it deletes
    // itself with its window.
    manager.HookWindow(static_cast<HWND>(nullptr));
    popup.DestroyMenu();
    ::DestroyAcceleratorTable(frame->m_hAccelTable);
    frame->m_hAccelTable = nullptr;
    frame->DestroyWindow();
  }
  // Reads an item's type and data, and its text only when a buffer is given. That buffer must hold
  // the 256 characters announced in cch; the callers pass 257.
  MENUITEMINFO item(UINT position, char* text = nullptr) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | (text ? MIIM_STRING : 0);
    info.dwTypeData = text;
    info.cch = 256;
    popup.GetMenuItemInfo(position, &info, TRUE);
    return info;
  }
  // The messages are sent straight to the hooked frame, so the manager converts the items without
  // a real menu loop, which would block the test.
  void open() { frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), MAKELPARAM(0, 0)); }
  // Flags of 0xFFFF with a null menu are how Windows announces that a menu has closed; on this the
  // manager turns the items back.
  void close() { frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0); }

  CFrameWnd* frame = nullptr;
  CCoolMenuManager manager;
  CMenu popup;
};

TEST_F(CoolMenu, ItemsAreOwnerDrawnOnlyDuringTheMenuLoop) {
  open();
  for (UINT i = 0; i < 4; ++i) {
    MENUITEMINFO info = item(i);
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << i;
    // While the popup is open, the item data points to the manager's own record, which holds the
    // program's value in originalData. The signature is asserted before anything else in the
    // record is relied on.
    auto* data = reinterpret_cast<CCoolMenuManager::CMyItemData*>(info.dwItemData);
    ASSERT_EQ(data->magicNum, CCoolMenuManager::CMyItemData::kSignature);
    EXPECT_EQ(data->originalData, 1000u + i);
  }
  // The test toolbar has a picture for the open command but none for the plain one.
  EXPECT_NE(reinterpret_cast<CCoolMenuManager::CMyItemData*>(item(0).dwItemData)->pImage, nullptr);
  EXPECT_EQ(reinterpret_cast<CCoolMenuManager::CMyItemData*>(item(3).dwItemData)->pImage, nullptr);
  close();
  for (UINT i = 0; i < 4; ++i) {
    char text[257] = {};
    MENUITEMINFO info = item(i, text);
    EXPECT_FALSE(info.fType & MFT_OWNERDRAW) << i;
    EXPECT_EQ(info.dwItemData, 1000u + i) << i;
  }
  char text[257] = {};
  item(0, text);
  // The type and data are restored, but the key names added to the text remain after the menu
  // closes.
  EXPECT_STREQ(text, "&Open\tAlt+F4, Ctrl+O");
}

TEST_F(CoolMenu, KeyNames) {
  open();
  close();
  struct Case {
    UINT command;
    const char* before;
    const char* after;
    BOOL appended;
  } cases[] = {
      {ID_TEST_OPEN, "&Open", "&Open\tAlt+F4, Ctrl+O", TRUE},  // the later entry first
      {ID_TEST_OPEN, "&Open\tanything", "&Open\tAlt+F4, Ctrl+O", TRUE},
      {ID_TEST_SAVE, "Save", "Save\tCtrl+Shift+S", TRUE},
      {ID_TEST_PLAIN, "\tPlain", "\tPlain\tq", TRUE},  // a leading tab is kept
      {12345, "None\tx", "None", FALSE},
  };
  open();  // the accelerators are loaded while a popup opens
  // The old text from the tab on gives way to the key names, unless the tab is the first
  // character. The return value tells whether keys were added, not whether the text changed:
  // "None\tx" is shortened and still yields FALSE.
  for (const Case& c : cases) {
    CString text = c.before;
    EXPECT_EQ(manager.AppendAccelName(text, c.command), c.appended) << c.before;
    EXPECT_STREQ(text, c.after);
  }
  close();
}

TEST_F(CoolMenu, Mnemonics) {
  CMenu menu;
  menu.CreatePopupMenu();
  // Items 0, 2 and 4 share the letter a, item 1 alone has b, and "Other" has no mnemonic. The
  // common command id does not matter, as the answers are positions.
  for (const char* text : {"&Alpha", "&Beta", "&apple", "Other", "&Avocado"}) menu.AppendMenu(MF_STRING, 1, text);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
  // Highlights one position and clears the others, so no state is left over from the case before;
  // -1 highlights nothing.
  auto hilite = [&](int position) {
    for (UINT i = 0; i < 5; ++i) {
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STATE;
      info.fState = int(i) == position ? MFS_HILITE : 0;
      menu.SetMenuItemInfo(i, &info, TRUE);
    }
  };
  // The low word of an answer is the position, the high word the action. A single match is
  // executed; among several, the next one after the highlighted item is selected, whatever the
  // letter's case. No match gives 0.
  struct Case {
    char key;
    int highlighted;
    LRESULT answer;
  } cases[] = {
      {'b', -1, MAKELONG(1, MNC_EXECUTE)},
      {'a', -1, MAKELONG(0, MNC_SELECT)},
      {'a', 0, MAKELONG(2, MNC_SELECT)},
      {'A', 2, MAKELONG(4, MNC_SELECT)},
      {'a', 4, MAKELONG(0, MNC_SELECT)},  // wrapping
      {'z', -1, 0},
  };
  for (const Case& c : cases) {
    hilite(c.highlighted);
    EXPECT_EQ(manager.OnMenuChar(UINT(c.key), MF_POPUP, &menu), c.answer) << c.key << " after " << c.highlighted;
  }
  // The manager gives the items back while the menu still exists; only then is it destroyed.
  close();
  menu.DestroyMenu();
}

TEST_F(CoolMenu, ToolbarsOfAnotherImageSizeOrMissingAreRefused) {
  EXPECT_EQ(manager.m_szBitmap, CSize(16, 15));
  // A button is the image plus 4 pixels each way: 16 + 4 by 15 + 4. The first toolbar fixes the
  // image size, and one with larger images is then refused.
  EXPECT_EQ(manager.m_szButton, CSize(20, 19));
  EXPECT_FALSE(manager.LoadToolbar(IDR_TEST_TOOLBAR_BIG));
  EXPECT_FALSE(manager.LoadToolbar(999));
}

TEST_F(CoolMenu, SeparatorsAndTextsAreMeasured) {
  open();
  // The popup has to be open at this point, because the item data must be the manager's record.
  MEASUREITEMSTRUCT separator{ODT_MENU, 0, 0, 0, 0, item(1).dwItemData};
  EXPECT_TRUE(manager.OnMeasureItem(&separator));
  EXPECT_EQ(separator.itemHeight, UINT(::GetSystemMetrics(SM_CYMENU) / 2));
  EXPECT_EQ(separator.itemWidth, 0u);
  MEASUREITEMSTRUCT text{ODT_MENU, 0, ID_TEST_OPEN, 0, 0, item(0).dwItemData};
  EXPECT_TRUE(manager.OnMeasureItem(&text));
  EXPECT_GE(text.itemHeight, UINT(::GetSystemMetrics(SM_CYMENU)));
  // More than two button widths: one for the image on the left, one kept free on the right, and
  // the text between them.
  EXPECT_GT(text.itemWidth, UINT(2 * manager.m_szButton.cx));
  // Item data that the manager did not make is turned down, which leaves the item to others.
  MEASUREITEMSTRUCT foreign{ODT_MENU, 0, 0, 0, 0, 1234};
  EXPECT_FALSE(manager.OnMeasureItem(&foreign));
  close();
}

// One selected item drawn into a bitmap: the highlight starts one pixel right of the button, the image
// is in the button, and the key names end near the right edge.
TEST_F(CoolMenu, ASelectedItemIsDrawnWithItsImageHighlightAndKeys) {
  open();
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bits;
  // Created with 32 bits explicitly, because a bitmap compatible with a fresh memory DC would be
  // monochrome and lose the colours under test.
  bits.CreateBitmap(200, 22, 1, 32, nullptr);
  CBitmap* old = mem.SelectObject(&bits);
  // The backdrop lets untouched pixels be told from the highlight.
  mem.FillSolidRect(0, 0, 200, 22, RGB(0, 255, 0));
  // For a menu, the window field carries the menu handle, hence the cast.
  DRAWITEMSTRUCT draw{ODT_MENU, 0, ID_TEST_OPEN, ODA_DRAWENTIRE, ODS_SELECTED, reinterpret_cast<HWND>(popup.m_hMenu),
                      mem.m_hDC, RECT{0, 0, 200, 22}, item(0).dwItemData};
  ASSERT_TRUE(manager.OnDrawItem(&draw));
  const int buttonRight = manager.m_szButton.cx;
  // The button is centred in the 22 pixel row: (22 - 19) / 2 = 1.
  const int top = (22 - manager.m_szButton.cy) / 2;
  EXPECT_EQ(mem.GetPixel(buttonRight + 1, 1), ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(mem.GetPixel(buttonRight - 1, 11), ::GetSysColor(COLOR_HIGHLIGHT));
  // The red square of the image, centred in the button (image pixels 3..12 across, rows 3..12 down).
  const int imageLeft = (manager.m_szButton.cx - manager.m_szBitmap.cx) / 2;
  const int imageTop = top + (manager.m_szButton.cy - manager.m_szBitmap.cy) / 2;
  // With the image starting at (2, 3), this reads pixel (10, 10), well within the square.
  EXPECT_EQ(mem.GetPixel(imageLeft + 8, imageTop + 7), RGB(200, 0, 0));
  // The text is right-aligned: the last column of text ink lies within the right margin of one button.
  int rightmostInk = -1;
  for (int x = buttonRight + 1; x < 200; ++x)
    for (int y = 0; y < 22; ++y)
      if (mem.GetPixel(x, y) != ::GetSysColor(COLOR_HIGHLIGHT) && x > rightmostInk) rightmostInk = x;
  // One button width of 20 stays free on the right, so the last ink must lie between columns 169
  // and 179.
  EXPECT_GT(rightmostInk, 200 - manager.m_szButton.cx - 12);
  EXPECT_LT(rightmostInk, 200 - manager.m_szButton.cx);
  // The bitmap is taken out of the DC first, since it is declared later and therefore destroyed
  // before it.
  mem.SelectObject(old);
  close();
}

TEST(RadioMark, CheckedRadioItemsShareTheProgramWideDot) {
  HBITMAP dot = CCoolMenuManager::GetMFCDotBitmap();
  ASSERT_NE(dot, nullptr);
  // The second call returns the same handle, so the bitmap is shared and the test must not delete
  // it.
  EXPECT_EQ(CCoolMenuManager::GetMFCDotBitmap(), dot);
  // The handle fetched earlier stays in use: the dot is drawn into the existing bitmap, white at
  // the corner and black in the middle.
  CCoolMenuManager::FixMFCDotBitmap();
  BITMAP bm{};
  ::GetObject(dot, sizeof bm, &bm);
  HDC mem = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(mem, dot);
  EXPECT_EQ(::GetPixel(mem, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(::GetPixel(mem, bm.bmWidth / 2, bm.bmHeight / 2), RGB(0, 0, 0));
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

}  // namespace
}  // namespace tomelo::test
