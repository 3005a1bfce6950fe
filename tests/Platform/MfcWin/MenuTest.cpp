// Menus: templates of both forms, items by position and command, owner-drawn items and the order of a tracked popup's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/MfcWin/AfxWin.h"
#include "tests/Platform/MfcWin/TestIds.h"

namespace {

// Checks menus by reading them back and by logging what a popup sends its owner window. Owner's
// message map routes the menu messages to handlers that append to this list, so one comparison
// covers both their order and their values. No user is needed: a chooser callback draws the items,
// selects one and types a letter in the user's place.
std::vector<std::string> seen;

class Owner : public CWnd {
 public:
  // Both items get the same size, 80 by 20, which is why the second one is drawn at top 20.
  void OnMeasureItem(int, LPMEASUREITEMSTRUCT m) {
    seen.push_back("measure " + std::to_string(m->itemData));
    m->itemHeight = 20;
    m->itemWidth = 80;
  }
  void OnDrawItem(int, LPDRAWITEMSTRUCT d) {
    seen.push_back("draw " + std::to_string(d->itemData) + " at " + std::to_string(d->rcItem.top) +
                   ((d->itemState & ODS_CHECKED) ? " checked" : ""));
  }
  void OnInitMenuPopup(CMenu*, UINT index, BOOL) { seen.push_back("init-popup " + std::to_string(index)); }
  // Flags of 0xFFFF mean that the menu has closed; the item number then says nothing and is left
  // out.
  void OnMenuSelect(UINT item, UINT flags, HMENU) {
    seen.push_back(flags == 0xFFFF ? std::string("select end") : "select " + std::to_string(item));
  }
  // The low word is an item's position and the high word what to do with it: 1 is the second item,
  // and MNC_EXECUTE chooses it.
  LRESULT OnMenuChar(UINT ch, UINT, CMenu*) {
    seen.push_back(std::string("char ") + static_cast<char>(ch));
    return MAKELRESULT(1, MNC_EXECUTE);
  }
  void OnPicked() { seen.push_back("command"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Owner, CWnd)
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_WM_MENUCHAR()
ON_COMMAND(ID_CMD_VIEW, OnPicked)
END_MESSAGE_MAP()

TEST(Menus, TemplatesOfBothFormsLoad) {
  CMenu classic;
  ASSERT_TRUE(classic.LoadMenu(IDR_MAIN));
  EXPECT_EQ(classic.GetMenuItemCount(), 2u);
  CMenu* file = classic.GetSubMenu(0);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetMenuItemCount(), 7u);
  EXPECT_EQ(file->GetMenuItemID(2), 0u);  // the separator
  EXPECT_EQ(file->GetMenuItemID(6), UINT(-1));  // a submenu
  EXPECT_EQ(classic.GetMenuItemID(1), static_cast<UINT>(ID_CMD_FRAME));
  CString text;
  file->GetMenuString(0, text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&View command");
  EXPECT_NE(classic.GetMenuState(ID_CMD_APP, MF_BYCOMMAND), UINT(-1));  // found inside the nested popup

  CMenu extended;
  ASSERT_TRUE(extended.LoadMenu(IDR_EXMENU));
  CMenu* edit = extended.GetSubMenu(0);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->GetMenuItemCount(), 3u);
  EXPECT_EQ(edit->GetMenuState(ID_CMD_BOTH, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(edit->GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
}

TEST(Menus, ItemInfoByPositionAndCommand) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 10, "Ten");
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_DATA;
  info.wID = 5;
  info.dwTypeData = const_cast<LPSTR>("Five");
  info.dwItemData = 55;
  // TRUE makes the first argument a position: the new item goes before "Ten", which moves to
  // position 1.
  ASSERT_TRUE(menu.InsertMenuItem(0, &info, TRUE));
  EXPECT_EQ(menu.GetMenuItemID(0), 5u);
  // With only the text in the mask, the wID and dwItemData left from the insertion are ignored and
  // item 10 keeps its own.
  info.fMask = MIIM_STRING;
  info.dwTypeData = const_cast<LPSTR>("Ten!");
  ASSERT_TRUE(menu.SetMenuItemInfo(10, &info, FALSE));
  char buffer[16];
  MENUITEMINFO read{};
  read.cbSize = sizeof read;
  read.fMask = MIIM_STRING | MIIM_DATA;
  read.dwTypeData = buffer;
  read.cch = sizeof buffer;
  ASSERT_TRUE(menu.GetMenuItemInfo(1, &read, TRUE));
  EXPECT_STREQ(buffer, "Ten!");
  // The call before put the text's length, 4, into cch, so the buffer's size has to be set again.
  read.cch = sizeof buffer;
  ASSERT_TRUE(menu.GetMenuItemInfo(5, &read, FALSE));
  EXPECT_EQ(read.dwItemData, 55u);
  EXPECT_FALSE(menu.SetMenuItemInfo(99, &info, FALSE));
}

TEST(Menus, ATrackedOwnerDrawnPopupAsksItsOwnerInOrder) {
  seen.clear();
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  CMenu popup;
  popup.CreatePopupMenu();
  // For an owner-drawn item the last argument is no text but the value that comes back as
  // itemData.
  popup.AppendMenu(MF_OWNERDRAW, ID_CMD_DOC, reinterpret_cast<LPCSTR>(1));
  popup.AppendMenu(MF_OWNERDRAW | MF_CHECKED, ID_CMD_VIEW, reinterpret_cast<LPCSTR>(2));
  tomelo::gui::SetMenuChooser([](HMENU menu, HWND owner) {
    HDC dc = CreateCompatibleDC(nullptr);
    tomelo::gui::DrawMenuItems(menu, owner, dc, 80);
    DeleteDC(dc);
    tomelo::gui::MenuSelect(menu, 0);
    return tomelo::gui::MenuChar(menu, 'x');  // the owner answers with the second item
  });
  ASSERT_TRUE(popup.TrackPopupMenu(TPM_LEFTBUTTON, 10, 10, &owner));
  tomelo::gui::SetMenuChooser(nullptr);
  // The chosen command is posted, not sent, so OnPicked runs only when this loop empties the
  // queue; that puts "command" after "select end".
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(seen, (std::vector<std::string>{"init-popup 0", "measure 1", "measure 2", "measure 1", "draw 1 at 0",
                                            "measure 2", "draw 2 at 20 checked", "select " + std::to_string(ID_CMD_DOC),
                                            "char x", "select " + std::to_string(ID_CMD_VIEW), "select end", "command"}));
  owner.DestroyWindow();
}

TEST(Menus, AcceleratorKeysHaveNames) {
  struct Case {
    UINT scan;
    const char* name;
  } cases[] = {{0x1E, "A"}, {0x3F, "F5"}, {0x1D, "Ctrl"}, {0x53, "Delete"}, {0x02, "1"}, {0x7E, ""}};
  for (const Case& c : cases) {
    char name[32];
    // The scan code sits in bits 16 to 23, as in a key message's lParam.
    GetKeyNameText(static_cast<LONG>(c.scan << 16), name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.scan;
  }
  ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'S', 7}, {0, 'q', 8}};
  HACCEL table = CreateAcceleratorTable(entries, 2);
  ACCEL copy[4];
  EXPECT_EQ(CopyAcceleratorTable(table, copy, 4), 2);
  EXPECT_EQ(copy[1].cmd, 8);
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // Without a buffer the call returns the number of entries, so 0 shows that the table is gone.
  EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), 0);
}

}  // namespace
