// The list view, list and combo boxes, tab, tooltip, progress and scroll bars, image lists, and the clipboard with edits and global blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/Menu.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Platform/Gui/ControlHarness.h"

using tomelo::test::Command;
using tomelo::test::ControlHarness;
using tomelo::test::Note;

namespace {

class Controls : public ControlHarness {
 protected:
  // Queues a click in screen coordinates without pumping: a popup menu reads it later from its own
  // message loop.
  static void injectMouseAt(POINT screen) {
    tomelo::gui::injectMouseMove(screen);
    tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, true, screen);
    tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, false, screen);
  }
};

// ---- list view ----

void addColumn(HWND list, int index, const char* title, int width) {
  LVCOLUMN c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  // The structure wants a writable pointer even though inserting only reads the text.
  c.pszText = const_cast<LPSTR>(title);
  c.cx = width;
  SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
}

// Returns where the row landed. In a sorted list that need not be the end: "Apple" added after
// "pear" comes back as 0, so the size has to be set through the returned index.
int addRow(HWND list, const char* name, const char* size, LPARAM data) {
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // An index past the end appends when the list is not sorted.
  item.iItem = 1000;
  item.pszText = const_cast<LPSTR>(name);
  item.lParam = data;
  const int at = static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEM sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<LPSTR>(size);
  SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  return at;
}

// Gives an empty string when the list writes nothing, since the buffer starts zeroed.
std::string cell(HWND list, int item, int sub) {
  char buffer[64] = {};
  LVITEM info{};
  info.iSubItem = sub;
  info.pszText = buffer;
  info.cchTextMax = sizeof buffer;
  SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info));
  return buffer;
}

// The rows sort to Apple 0, fig 1, pear 2, and the searches below count on those indexes.
TEST_F(Controls, ReportListHoldsColumnsAndSubItems) {
  HWND list = makeControl(WC_LISTVIEW, LVS_REPORT | LVS_SORTASCENDING);
  addColumn(list, 0, "Name", 120);
  addColumn(list, 1, "Size", 60);
  addRow(list, "pear", "3", 30);
  addRow(list, "Apple", "12", 10);
  addRow(list, "fig", "1", 20);
  EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(cell(list, 0, 0), "Apple");
  EXPECT_EQ(cell(list, 0, 1), "12");
  EXPECT_EQ(cell(list, 2, 0), "pear");
  auto header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 1, 0), 60);

  // The second column's cell lies after the first column, on its item's row.
  RECT r{};
  // The rectangle carries the question in: `top` is the column and `left` says which part is
  // wanted. Both are overwritten by the answer.
  r.top = 1;
  r.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessage(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  // The first column is 120 wide and the second 60, so the cell runs from 120 to 180.
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.right, 180);
  LVHITTESTINFO hit{};
  // 130 lies inside 120 to 180, and the height is the middle of row 1.
  hit.pt = POINT{130, (r.top + r.bottom) / 2};
  EXPECT_EQ(SendMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.iSubItem, 1);

  // `start` is the index the search begins after, so -1 includes the first item. "a" from 0 looks
  // at fig and pear and gives -1; with wrapping it comes back round to Apple at 0.
  struct Find {
    UINT flags;
    const char* text;
    LPARAM data;
    int start;
    int found;
  } finds[] = {
      {LVFI_STRING, "FIG", 0, -1, 1},       // whole text, any case
      {LVFI_STRING, "fi", 0, -1, -1},       // not a prefix search
      {LVFI_PARTIAL, "p", 0, -1, 2},
      {LVFI_PARTIAL, "a", 0, 0, -1},        // after the only match, without wrapping
      {LVFI_PARTIAL | LVFI_WRAP, "a", 0, 0, 0},
      {LVFI_PARAM, nullptr, 30, -1, 2},
  };
  for (const Find& f : finds) {
    LVFINDINFO info{f.flags, f.text, f.data, {}, 0};
    EXPECT_EQ(SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(f.start), reinterpret_cast<LPARAM>(&info)), f.found)
        << (f.text ? f.text : "param");
  }
}

TEST_F(Controls, ListSelectionNotifiesEachChange) {
  HWND list = makeControl(WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS);
  addColumn(list, 0, "Name", 150);
  for (const char* n : {"a", "b", "c", "d"}) addRow(list, n, "", 0);
  // Only the bits in the mask are changed. An index of -1 means every item.
  auto select = [&](int i, UINT state, UINT mask) {
    LVITEM item{};
    item.state = state;
    item.stateMask = mask;
    return SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  };
  // Adding the rows has notified too, and those notes are not wanted here.
  notes.clear();
  select(1, LVIS_SELECTED, LVIS_SELECTED);
  select(1, LVIS_SELECTED, LVIS_SELECTED);  // no change, no notification
  // Two calls but one pair: LVN_ITEMCHANGING asks first, and LVN_ITEMCHANGED follows once the
  // change is made.
  EXPECT_EQ(notes, (std::vector<Note>{{LVN_ITEMCHANGING, LVIS_SELECTED, "1"}, {LVN_ITEMCHANGED, LVIS_SELECTED, "1"}}));
  // A refused change stays undone.
  answer = [](const NMHDR* h) -> LRESULT { return h->code == LVN_ITEMCHANGING ? 1 : 0; };
  select(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 2, LVIS_SELECTED), 0);
  // The refusal must be lifted first, or selecting the whole list would be turned down as well.
  answer = nullptr;
  select(-1, LVIS_SELECTED, LVIS_SELECTED);
  // Item 1 was selected already, and the call adds the other three.
  EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 4);
  std::vector<int> walked;
  // Each call searches after `i`, so starting from -1 can find item 0; the loop ends when -1 comes
  // back.
  for (int i = -1; (i = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
    walked.push_back(i);
  EXPECT_EQ(walked, (std::vector<int>{0, 1, 2, 3}));

  // A click selects one item alone; with LVS_SINGLESEL a second selection drops the first.
  RECT r{};
  r.left = LVIR_LABEL;
  SendMessage(list, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
  clickClient(list, POINT{r.left + 2, (r.top + r.bottom) / 2});
  // The click takes the count from four to one.
  EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 3);
  // treeNotes() serves the list view too: it only drops painting and focus codes, which could
  // otherwise come last.
  ASSERT_FALSE(treeNotes().empty());
  EXPECT_EQ(treeNotes().back().code, NM_CLICK);
  SetWindowLong(list, GWL_STYLE, GetWindowLong(list, GWL_STYLE) | LVS_SINGLESEL);
  select(0, LVIS_SELECTED, LVIS_SELECTED);
  // Item 3 was left selected by the click, and selecting item 0 drops it under the new style.
  EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 3, LVIS_SELECTED), 0);
  // Deleting every item reports each one unless the parent declines.
  notes.clear();
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  // With `answer` empty the parent returns 0 to the question about the whole list, so the four
  // rows are reported one by one.
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return n.code == LVN_DELETEITEM; }), 4);
}

// The item's check box as the parent reads it: 1 checked, 0 empty, -1 no box.
std::vector<int> checks(HWND list) {
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); ++i) out.push_back(ListView_GetCheckState(list, i));
  return out;
}

// The box is 16 pixels square at the left edge of the row, centred in its height. A row from 20 to
// 38 gives 20 + 1 = 21 for the top and 20 + 17 = 37 for the bottom.
RECT boxOf(HWND list, int item) {
  RECT label{};
  label.left = LVIR_BOUNDS;
  SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&label));
  return RECT{label.left, label.top + (label.bottom - label.top - 16) / 2, label.left + 16, label.top + (label.bottom - label.top + 16) / 2};
}

TEST_F(Controls, ListCheckBoxesFollowClicksSpaceAndTheirSetters) {
  HWND list = makeControl(WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS);
  addColumn(list, 0, "Name", 150);
  for (const char* n : {"a", "b", "c"}) addRow(list, n, "", 0);
  EXPECT_EQ(checks(list), (std::vector<int>{-1, -1, -1}));
  ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
  addRow(list, "d", "", 0);
  EXPECT_EQ(checks(list), (std::vector<int>{0, 0, 0, 0}));  // old and new items show an empty box
  // The test gives the list no pictures; it makes its own when the check box style is set.
  auto states = reinterpret_cast<HIMAGELIST>(SendMessage(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(states), 2);

  // A state image number counts from 1 and sits in the state bits above the selection and focus
  // bits. The check state is that number less one, which is why an item without a picture reads as
  // -1.
  const UINT empty = INDEXTOSTATEIMAGEMASK(1), checked = INDEXTOSTATEIMAGEMASK(2);
  enum Act { ClickBox, ClickLabel, DoubleClickBox, Space, SetCheck };
  // The steps build on each other: `after` is the state of the whole list so far, and Space acts
  // on item 2 because the label click before it moved the focus there.
  struct Step {
    Act act;
    int item;
    std::vector<Note> seen;  // the state notifications, in order
    std::vector<int> after;
  } steps[] = {
      {ClickBox, 1, {{LVN_ITEMCHANGING, checked, "1"}, {LVN_ITEMCHANGED, checked, "1"}}, {0, 1, 0, 0}},
      {ClickBox, 1, {{LVN_ITEMCHANGING, empty, "1"}, {LVN_ITEMCHANGED, empty, "1"}}, {0, 0, 0, 0}},
      // A click beside the box selects and focuses, and leaves the box alone.
      {ClickLabel, 2,
       {{LVN_ITEMCHANGING, empty | LVIS_SELECTED | LVIS_FOCUSED, "2"}, {LVN_ITEMCHANGED, empty | LVIS_SELECTED | LVIS_FOCUSED, "2"}},
       {0, 0, 0, 0}},
      {Space, 2,
       {{LVN_ITEMCHANGING, checked | LVIS_SELECTED | LVIS_FOCUSED, "2"},
        {LVN_ITEMCHANGED, checked | LVIS_SELECTED | LVIS_FOCUSED, "2"}},
       {0, 0, 1, 0}},
      // The second click of a quick pair toggles again.
      {DoubleClickBox, 0,
       {{LVN_ITEMCHANGING, checked, "0"}, {LVN_ITEMCHANGED, checked, "0"}, {LVN_ITEMCHANGING, empty, "0"}, {LVN_ITEMCHANGED, empty, "0"}},
       {0, 0, 1, 0}},
      {SetCheck, 3, {{LVN_ITEMCHANGING, checked, "3"}, {LVN_ITEMCHANGED, checked, "3"}}, {0, 0, 1, 1}},
  };
  for (const Step& step : steps) {
    // Leaves only this step's notifications to compare.
    notes.clear();
    const RECT box = boxOf(list, step.item);
    const POINT inBox{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    switch (step.act) {
      case ClickBox: clickClient(list, inBox); break;
      // Eight pixels to the right of the box is on the row but outside the box.
      case ClickLabel: clickClient(list, POINT{box.right + 8, inBox.y}); break;
      case DoubleClickBox: {
        const POINT s = toScreen(list, inBox);
        // Both clicks are queued at the same clock time, so they pair into a double click.
        // clickClient() moves the clock after each click and could not produce one.
        for (int k = 0; k < 2; ++k) {
          tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, true, s);
          tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, false, s);
        }
        tomelo::test::pumpMessages();
        // Keeps the next step's click from pairing with these.
        tomelo::gui::advanceClock(2000);
        break;
      }
      case Space: keyTo(list, VK_SPACE); break;
      case SetCheck: ListView_SetCheckState(list, step.item, TRUE); break;
    }
    // Clicks and keys bring other codes as well; only the state changes are compared.
    std::vector<Note> seen;
    for (const Note& n : notes)
      if (n.code == LVN_ITEMCHANGING || n.code == LVN_ITEMCHANGED) seen.push_back(n);
    EXPECT_EQ(seen, step.seen) << "step on item " << step.item;
    EXPECT_EQ(checks(list), step.after) << "step on item " << step.item;
  }

  // The boxes are painted with state images 1 and 2: an empty and a checked picture.
  InvalidateRect(list, nullptr, TRUE);
  // Paints now, so that GetPixel below reads the finished boxes.
  UpdateWindow(list);
  HDC dc = GetDC(list);
  // After the steps item 2 is checked and item 1 is empty, so both pictures are compared.
  for (const int item : {2, 1}) {
    std::vector<uint32_t> picture;
    std::vector<bool> mask;
    // The check state, 0 or 1, serves as the index of the picture, since images count from 0 here.
    ASSERT_TRUE(tomelo::gui::imageListPixels(states, ListView_GetCheckState(list, item), picture, mask));
    const RECT box = boxOf(list, item);
    int same = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The picture holds red in its high byte, as 0xRRGGBB, while GetPixel gives red in the low
        // one. The bytes are swapped before comparing.
        const uint32_t p = picture[static_cast<size_t>(y * 16 + x)];
        same += GetPixel(dc, box.left + x, box.top + y) == RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      }
    // 256 is 16 times 16: the whole box has to match, and item 2 is still selected while it is
    // read.
    EXPECT_EQ(same, 256) << "item " << item;
  }
  ReleaseDC(list, dc);
  std::vector<uint32_t> off, on;
  std::vector<bool> mask;
  ASSERT_TRUE(tomelo::gui::imageListPixels(states, 0, off, mask));
  ASSERT_TRUE(tomelo::gui::imageListPixels(states, 1, on, mask));
  // Guards the loop above, which would also pass if the two pictures were the same.
  EXPECT_NE(off, on);

  // Turning the boxes off takes the list's own pictures away.
  ListView_SetExtendedListViewStyleEx(list, LVS_EX_CHECKBOXES, 0);
  EXPECT_EQ(SendMessage(list, LVM_GETIMAGELIST, LVSIL_STATE, 0), 0);
  EXPECT_EQ(checks(list), (std::vector<int>{-1, -1, -1, -1}));
}

TEST_F(Controls, ListTrackingSelectsTheItemTheMouseRestsOn) {
  HWND list = makeControl(WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS);
  addColumn(list, 0, "Name", 150);
  for (const char* n : {"a", "b", "c"}) addRow(list, n, "", 0);
  ListView_SetExtendedListViewStyle(list, LVS_EX_TRACKSELECT | LVS_EX_CHECKBOXES);
  EXPECT_EQ(ListView_GetHoverTime(list), HOVER_DEFAULT);
  // Setting the time returns the one before it.
  EXPECT_EQ(ListView_SetHoverTime(list, 60000), HOVER_DEFAULT);
  EXPECT_EQ(ListView_GetHoverTime(list), 60000u);
  // The point is four pixels into the label, at half the row's height.
  auto rowCentre = [&](int item) {
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 4, (r.top + r.bottom) / 2};
  };
  // The rests run in order on one list. The first stops at 59000 of the 60000 ms. Item 2 then gets
  // 30000 + 31000 = 61000, and the repeated move to the same point between them must not start the
  // time again. The last row shows that exactly 60000 is enough.
  struct Rest {
    int item;        // where the mouse goes; -1 below the items
    DWORD wait;      // how long it rests there
    int selected;    // the selected item after it
  } rests[] = {
      {1, 59000, -1},  // not long enough
      {2, 30000, -1},  // moving on starts the time again
      {2, 31000, 2},
      {-1, 61000, 2},  // resting on no item selects nothing
      {0, 60000, 0},
  };
  for (const Rest& r : rests) {
    // 140 lies below the three rows but still inside the list, which is 150 high.
    const POINT at = r.item >= 0 ? rowCentre(r.item) : POINT{20, 140};
    tomelo::gui::injectMouseMove(toScreen(list, at));
    // The list must see the move before the clock goes on, since that is when its waiting starts;
    // the second pump delivers what came due.
    tomelo::test::pumpMessages();
    tomelo::gui::advanceClock(r.wait);
    tomelo::test::pumpMessages();
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), r.selected) << r.item << " " << r.wait;
  }
}

// ---- list and combo boxes ----

TEST_F(Controls, ComboFindStringCases) {
  HWND combo = makeControl("ComboBox", CBS_DROPDOWNLIST | CBS_SORT, {10, 10, 160, 34}, 7);
  for (const char* s : {"banana", "Apple", "apricot", "cherry"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Sorted without regard to case: Apple, apricot, banana, cherry.
  struct Case {
    // A search starts after `after` and wraps. "AP" after 0 finds apricot at 1, and "ap" after 1
    // goes past cherry and finds Apple at 0.
    UINT message;
    int after;
    const char* text;
    int found;
  } cases[] = {
      {CB_FINDSTRING, -1, "ap", 0},      {CB_FINDSTRING, 0, "AP", 1},    {CB_FINDSTRING, 1, "ap", 0},  // wraps round
      {CB_FINDSTRING, -1, "", 0},        {CB_FINDSTRING, -1, "kiwi", CB_ERR},
      {CB_FINDSTRINGEXACT, -1, "APPLE", 0}, {CB_FINDSTRINGEXACT, -1, "app", CB_ERR},
      {CB_FINDSTRING, 99, "c", 3},       // a start past the end searches from the top
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessage(combo, c.message, static_cast<WPARAM>(c.after), reinterpret_cast<LPARAM>(c.text)), c.found)
        << c.text << " after " << c.after;

  // A prefix is enough here: "ban" selects banana, at 2.
  EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ban")), 2);
  char text[32];
  GetWindowText(combo, text, sizeof text);
  EXPECT_STREQ(text, "banana");
  // Keys change the selection with CBN_SELCHANGE; programmatic changes do not notify.
  commands.clear();
  // Moves from banana at 2 to cherry at 3. The second key changes nothing, so only one
  // notification is counted.
  keyTo(combo, VK_DOWN);
  keyTo(combo, VK_DOWN);  // already at the last item
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Command{7, 1 /* CBN_SELCHANGE */}), 1);
  commands.clear();
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const Command& c) { return c.code == 1; }));
  // An index past the end fails and also clears the selection, as the next line shows.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

// A drop-down combo's window is its field: the height it was made with is the field and its list together, so
// the controls laid out under the closed combo take their own clicks; the list opens as tall as it was given.
TEST_F(Controls, ADropDownCombosWindowIsItsFieldAndItsListTakesTheRestOfItsHeight) {
  for (DWORD type : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWN)}) {
    HWND combo = makeControl("ComboBox", type, {10, 10, 160, 130}, 9);
    // The button's top, 50, lies inside the 120 pixels the combo was made with but below its
    // field. If the combo kept its full height the two would overlap.
    HWND below = makeControl("Button", BS_PUSHBUTTON, {10, 50, 80, 70}, 10);
    for (const char* s : {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"})
      SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    RECT field;
    GetClientRect(combo, &field);
    EXPECT_LT(field.bottom, 40) << type << ": the field only";
    // A point of the parent that lies on the button, turned into screen coordinates below because
    // WindowFromPoint wants those.
    POINT at{20, 60};
    ClientToScreen(GetParent(below), &at);
    EXPECT_EQ(WindowFromPoint(at), below) << type;
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    RECT dropped;
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    // The limit holds although nine items have been added, and it covers the field and the list
    // together.
    EXPECT_LE(dropped.bottom - dropped.top, 130 - 10) << type << ": the list keeps within the height it was given";
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // Both windows go before the next turn puts another pair in the same place.
    DestroyWindow(combo);
    DestroyWindow(below);
  }
}

TEST_F(Controls, ComboDropsDownAndAPickClosesIt) {
  HWND combo = makeControl("ComboBox", CBS_DROPDOWN, {10, 10, 160, 34}, 8);
  for (const char* s : {"one", "two", "three"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Drops what came in before the list opens, so that `codes` below starts with the opening.
  commands.clear();
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  RECT dropped;
  SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  // The test has no handle of the dropped list, so it takes the window just inside the lower left
  // corner. The class check below makes sure that it is the list.
  HWND popup = WindowFromPoint(POINT{dropped.left + 5, dropped.bottom - 5});
  ASSERT_NE(popup, nullptr);
  char cls[32];
  GetClassName(popup, cls, sizeof cls);
  ASSERT_STREQ(cls, "ListBox");
  RECT row;
  // The rectangle is in the list's own client coordinates, as clickClient() expects.
  SendMessage(popup, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  clickClient(popup, POINT{row.left + 3, (row.top + row.bottom) / 2});
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  char text[32];
  GetWindowText(combo, text, sizeof text);  // the edit of a drop-down combo shows the pick
  EXPECT_STREQ(text, "two");
  std::vector<WORD> codes;
  for (const Command& c : commands)
    if (c.id == 8) codes.push_back(c.code);
  // The order is part of the check: the pick is reported as a change and confirmed before the list
  // closes, and no other code may come between.
  EXPECT_EQ(codes, (std::vector<WORD>{7 /* DROPDOWN */, 1 /* SELCHANGE */, 9 /* SELENDOK */, 8 /* CLOSEUP */}));
}

TEST_F(Controls, ListBoxSelectionModes) {
  HWND single = makeControl("ListBox", LBS_NOTIFY, {10, 10, 110, 110}, 5);
  HWND extended = makeControl("ListBox", LBS_EXTENDEDSEL, {120, 10, 220, 110}, 6);
  for (HWND l : {single, extended})
    for (const char* s : {"a", "b", "c", "d"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The list for one selection refuses the message meant for many, and the extended list refuses
  // the reverse.
  EXPECT_EQ(SendMessage(single, LB_SETSEL, TRUE, 1), LB_ERR);  // one selection only: LB_SETCURSEL
  EXPECT_EQ(SendMessage(extended, LB_SETCURSEL, 1, 0), LB_ERR);
  RECT r;
  SendMessage(single, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  commands.clear();
  clickClient(single, POINT{r.left + 2, r.top + 2});
  EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), Command{5, 1 /* LBN_SELCHANGE */}), 1);
  // Takes the first and last index, both included, so items 1 to 3 are selected.
  SendMessage(extended, LB_SELITEMRANGEEX, 1, 3);
  int selected[4] = {};
  EXPECT_EQ(SendMessage(extended, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 3);
  EXPECT_EQ(selected[0], 1);
  EXPECT_EQ(selected[2], 3);
  // Removes an item that was not selected. The others move down by one and have to take their
  // selection with them, so the count stays 3.
  SendMessage(extended, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessage(extended, LB_GETSELCOUNT, 0, 0), 3);
  // Three items are left, so 7 is out of range.
  EXPECT_EQ(SendMessage(extended, LB_GETTEXTLEN, 7, 0), LB_ERR);
}

// ---- tab, progress, scroll bars ----

TEST_F(Controls, TabAdjustRectRoundTripsAndClicksSelect) {
  HWND tab = makeControl(WC_TABCONTROL, 0, {10, 10, 310, 210});
  for (const char* s : {"One", "Two", "Three"}) {
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(s);
    // Index 9 is past the end, so the tabs are added in the order of the loop.
    SendMessage(tab, TCM_INSERTITEM, 9, reinterpret_cast<LPARAM>(&item));
  }
  RECT client;
  GetClientRect(tab, &client);
  RECT display = client;
  // FALSE turns the control's rectangle into the page area and TRUE goes the other way, so doing
  // both must give back the client rectangle exactly.
  SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  RECT row;
  SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  EXPECT_GT(display.top, row.bottom - 1);  // the pages lie below the row of tabs
  EXPECT_LT(display.right, client.right);
  RECT back = display;
  SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_TRUE(EqualRect(&back, &client));

  SendMessage(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  notes.clear();
  clickClient(tab, POINT{row.left + 4, row.top + 4});
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
  // These two are the only notes the click may leave; the question comes before the change.
  EXPECT_EQ(notes, (std::vector<Note>{{TCN_SELCHANGING}, {TCN_SELCHANGE}}));
  // Nonzero refuses the change, so the click on the first tab leaves the third selected.
  answer = [](const NMHDR* h) -> LRESULT { return h->code == TCN_SELCHANGING ? 1 : 0; };
  SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  clickClient(tab, POINT{row.left + 4, row.top + 4});
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
  // The result is the tab selected before, 2. `answer` is still refusing at this point and is not
  // consulted.
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 0, 0), 2);  // the message itself never asks
}

// The steps share one bar. `result` is the old value the message returns, and `posAfter` the
// position it leaves: a limit of 10 to 50 turns 70 into 50 and 5 into 10. The last step goes from
// 45 to 65, and the 15 beyond the end are counted from the low limit, giving 25.
TEST_F(Controls, ProgressPositionsTable) {
  HWND bar = makeControl(PROGRESS_CLASS, 0, {10, 10, 210, 30});
  struct Step {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    int posAfter;
  } steps[] = {
      {PBM_SETRANGE32, 10, 50, MAKELRESULT(0, 100), 10},  // the position follows into the new range
      {PBM_SETPOS, 70, 0, 10, 50},
      {PBM_SETPOS, 5, 0, 50, 10},
      {PBM_DELTAPOS, 15, 0, 10, 25},
      {PBM_SETSTEP, 20, 0, 10, 25},
      {PBM_STEPIT, 0, 0, 25, 45},
      {PBM_STEPIT, 0, 0, 45, 25},  // past the end it starts over
  };
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessage(bar, s.message, s.wParam, s.lParam), s.result) << std::hex << s.message;
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), s.posAfter) << std::hex << s.message;
  }
  PBRANGE range{};
  // FALSE asks for the high limit as the result; the structure receives both limits either way.
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 50);
  EXPECT_EQ(range.iLow, 10);
}

// The cases act on one window in turn. With 0 to 99 and a page of 10 the last position is 99 - 10
// + 1 = 90, so 95 becomes 90. A page of 500 leaves nothing to scroll and hides the bar;
// SIF_DISABLENOSCROLL keeps it visible in the same situation.
TEST_F(Controls, ScrollInfoKeepsThePositionInRange) {
  HWND window = makeControl(tomelo::test::MessageLog::windowClass(), 0);
  struct Case {
    SCROLLINFO in;
    int pos;
    bool shown;
  } cases[] = {
      {{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0}, 90, true},  // max - page + 1
      {{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, -5, 0}, 0, true},
      {{sizeof(SCROLLINFO), SIF_PAGE, 0, 0, 500, 0, 0}, 0, false},  // the page holds everything
      {{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 20, 0, 0}, 0, true},
  };
  for (const Case& c : cases) {
    SetScrollInfo(window, SB_VERT, &c.in, TRUE);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), c.pos);
    // Whether the bar is shown is read from the window's style, which changes along with it.
    EXPECT_EQ((GetWindowLong(window, GWL_STYLE) & WS_VSCROLL) != 0, c.shown);
  }
  HWND bar = makeControl("ScrollBar", SBS_VERT, {300, 10, 316, 200}, 9);
  SetScrollRange(bar, SB_CTL, 0, 4, FALSE);
  // The result is the position before the call. No page was set, so 9 is cut to the maximum
  // itself, 4.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 9, FALSE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4);
  EXPECT_FALSE(GetScrollInfo(window, SB_CTL, nullptr));
}

// ---- tooltip ----

TEST_F(Controls, TooltipShowsAfterTheDelayAndTracks) {
  HWND tool = makeControl(tomelo::test::MessageLog::windowClass(), 0, {10, 10, 110, 60}, 42);
  // Made with no size: the tooltip sizes and places itself when it shows.
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent, nullptr,
                            nullptr, nullptr);
  SendMessage(tip, TTM_ACTIVATE, TRUE, 0);
  SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(50, 0));
  SendMessage(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(32767, 0));
  EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 50);
  // With TTF_IDISHWND the id is the tool's window handle, and the rectangle can stay empty.
  TOOLINFO ti{sizeof ti, TTF_IDISHWND, parent, reinterpret_cast<UINT_PTR>(tool), {}, nullptr, const_cast<LPSTR>("Hello"),
              0, nullptr};
  ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  // This message is never sent to the tool. The tooltip learns of the mouse only because it is
  // relayed to it.
  MSG move{tool, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {15, 15}};
  SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  // Pumped before the clock moves, to show that nothing appears early.
  tomelo::test::pumpMessages();
  EXPECT_FALSE(IsWindowVisible(tip));
  // 60 ms passes the initial delay of 50.
  tomelo::gui::advanceClock(60);
  tomelo::test::pumpMessages();
  EXPECT_TRUE(IsWindowVisible(tip));
  char text[32];
  GetWindowText(tip, text, sizeof text);
  EXPECT_STREQ(text, "Hello");
  MSG press{tool, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0, {15, 15}};
  SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&press));
  // Checked without pumping: the relayed press hides the tooltip at once.
  EXPECT_FALSE(IsWindowVisible(tip));

  // A tracked tool asks its window for the text and shows where it is put.
  TOOLINFO track{sizeof track, TTF_TRACK | TTF_ABSOLUTE, parent, 7, {}, nullptr, LPSTR_TEXTCALLBACK, 0, nullptr};
  SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&track));
  answer = [](const NMHDR* h) -> LRESULT {
    // The text is written into the notification's own buffer, which outlasts the call. The cast is
    // needed because the harness hands its notifications over as const.
    if (h->code == TTN_GETDISPINFO) strcpy(reinterpret_cast<NMTTDISPINFO*>(const_cast<NMHDR*>(h))->szText, "Tracked");
    return 0;
  };
  // The position is set first, so the tooltip is in place when it appears.
  SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(200, 220));
  SendMessage(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&track));
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 220);
  GetWindowText(tip, text, sizeof text);
  EXPECT_STREQ(text, "Tracked");
  EXPECT_TRUE(SendMessage(tip, TTM_GETCURRENTTOOL, 0, 0));
  SendMessage(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&track));
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
}

// ---- image lists ----

HBITMAP solidStrip(int width, int height, const std::vector<COLORREF>& columns) {
  // A strip in which column x takes colour x modulo the number of colours, so one colour fills the
  // whole bitmap. `columns` must not be empty.
  BITMAPINFO info{};
  // The negative height puts the top row first in memory. At 32 bits a pixel the rows have no
  // padding, so y * width + x finds a pixel.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = columns[static_cast<size_t>(x) % columns.size()];
      // A COLORREF has red in the low byte and the bitmap's pixel has it third, so the parts are
      // put together anew.
      px[y * width + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  return b;
}

TEST_F(Controls, ImageListMasksAndDrawsWithOverlays) {
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 2, 2);
  const COLORREF key = RGB(255, 0, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  HBITMAP strip = solidStrip(4, 2, {key, red, blue, key});  // image 0: key|red, image 1: blue|key
  // The strip is four wide and an image two, so one call adds two images and returns the index of
  // the first.
  EXPECT_EQ(ImageList_AddMasked(list, strip, key), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  std::vector<uint32_t> pixels;
  std::vector<bool> mask;
  ASSERT_TRUE(tomelo::gui::imageListPixels(list, 0, pixels, mask));
  // Row by row, with true for a transparent pixel: the left column of image 0 has the key colour.
  EXPECT_EQ(mask, (std::vector<bool>{true, false, true, false}));

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = solidStrip(2, 2, {RGB(0, 255, 0)});
  HGDIOBJ old = SelectObject(dc, target);
  // Image 1 becomes overlay number 1, which the draw below asks for.
  ImageList_SetOverlayImage(list, 1, 1);
  ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  // Column 0: transparent in image 0, blue from the overlay; column 1: red, the overlay is transparent there.
  EXPECT_EQ(GetPixel(dc, 0, 0), blue);
  EXPECT_EQ(GetPixel(dc, 1, 1), red);
  ImageList_SetBkColor(list, RGB(1, 2, 3));
  ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL);
  // The key pixel now takes the list's background colour, because ILD_NORMAL fills what the mask
  // leaves out once such a colour is set.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3));
  // The target has to leave the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);
  DeleteObject(strip);

  // The list has two images, so index 5 starts no drag.
  EXPECT_FALSE(ImageList_BeginDrag(list, 5, 0, 0));
  // The hot spot is taken from the mouse position: 120 - 16 = 104, and 90 + 16 = 106 because the
  // second part is negative.
  ASSERT_TRUE(ImageList_BeginDrag(list, 1, 16, -16));
  ImageList_DragEnter(nullptr, 100, 100);
  ImageList_DragMove(120, 90);
  POINT at{};
  ASSERT_TRUE(tomelo::gui::dragImageShown(&at));
  EXPECT_EQ(at.x, 104);
  EXPECT_EQ(at.y, 106);
  ImageList_DragLeave(nullptr);
  EXPECT_FALSE(tomelo::gui::dragImageShown(nullptr));
  ImageList_EndDrag();
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  EXPECT_TRUE(ImageList_Destroy(list));
  // A list that has been destroyed is refused, and its count reads as 0.
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST_F(Controls, TheDragImageIsShownOverTheWindowsItCovers) {
  const COLORREF key = RGB(255, 0, 255), red = RGB(255, 0, 0);
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP strip = solidStrip(2, 2, {key, red});  // the left column is transparent
  ImageList_AddMasked(list, strip, key);
  DeleteObject(strip);
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The pixel of the parent's picture as last shown, at a point of the parent's window.
  auto shown = [this](int x, int y) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!tomelo::gui::lastPresentedPixels(parent, pixels, width, height)) return ~0u;
    return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
  };
  const uint32_t background = shown(50, 50);
  const uint32_t image = 0xFF0000;
  // The checks below could not tell the image from the window if these two were equal.
  ASSERT_NE(background, image);

  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 1, 1));
  EXPECT_EQ(shown(50, 50), background);  // begun, not yet shown
  // The parent's corner is at 100, 100 on the screen and the hot spot is 1, 1. Entering at 151
  // puts the image's left edge at 151 - 1 - 100 = 50, so its red column is at 51 and its rows are
  // 50 and 51. Entering on the window counts from the window itself: 21 gives 20 for the edge and
  // 21 for the red column.
  struct Step {
    const char* what;
    std::function<void()> act;
    POINT opaque;  // where the image's red column is now, in the parent's window; {-1, -1} when hidden
  } steps[] = {
      {"entered on the desktop", [] { ImageList_DragEnter(nullptr, 151, 151); }, {51, 50}},
      {"moved", [] { ImageList_DragMove(161, 151); }, {61, 50}},
      {"hidden", [] { ImageList_DragShowNolock(FALSE); }, {-1, -1}},
      {"shown again", [] { ImageList_DragShowNolock(TRUE); }, {61, 50}},
      {"entered on the window, from its upper-left corner", [this] { ImageList_DragEnter(parent, 21, 31); }, {21, 30}},
      {"left", [] { ImageList_DragLeave(nullptr); }, {-1, -1}},
  };
  POINT before{-1, -1};
  for (const Step& s : steps) {
    s.act();
    // Skipped when the image was hidden before the step, as there is then no old place to look at.
    if (before.x >= 0) {
      EXPECT_EQ(shown(before.x, before.y), background) << s.what << ": the old place is clean";
    }
    if (s.opaque.x >= 0) {
      EXPECT_EQ(shown(s.opaque.x, s.opaque.y), image) << s.what;
      EXPECT_EQ(shown(s.opaque.x, s.opaque.y + 1), image) << s.what;
      // The image's left column has the key colour, so the window must show through.
      EXPECT_EQ(shown(s.opaque.x - 1, s.opaque.y), background) << s.what << ": the masked column";
    }
    before = s.opaque;
  }
  ImageList_DragEnter(nullptr, 151, 151);
  // Ends the drag without leaving first; the image must still disappear.
  ImageList_EndDrag();
  EXPECT_EQ(shown(51, 50), background);
  // The window's own pixels never held the image.
  HDC dc = GetWindowDC(parent);
  // No step put the image over 40, 40, so that point gives the window's plain colour to compare
  // with.
  EXPECT_EQ(GetPixel(dc, 51, 50) & 0xFFFFFF, GetPixel(dc, 40, 40) & 0xFFFFFF);
  ReleaseDC(parent, dc);
  ImageList_Destroy(list);
}

// ---- clipboard, global blocks, edits ----

TEST_F(Controls, GlobalBlocksRefuseHandlesTheyDidNotMake) {
  HGLOBAL moveable = GlobalAlloc(GHND, 4);
  auto* p = static_cast<char*>(GlobalLock(moveable));
  ASSERT_NE(p, nullptr);
  // GHND also zeroes the block.
  EXPECT_EQ(p[3], 0);
  // Four bytes, so the closing zero is copied as well.
  memcpy(p, "abc", 4);
  EXPECT_FALSE(GlobalUnlock(moveable));  // the count is back at 0
  // Growing the block keeps its contents, which the string check below reads back.
  EXPECT_EQ(GlobalReAlloc(moveable, 4096, GMEM_MOVEABLE), moveable);  // a moveable block keeps its handle
  EXPECT_EQ(GlobalSize(moveable), 4096u);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(moveable)), "abc");
  GlobalUnlock(moveable);
  EXPECT_EQ(GlobalFree(moveable), nullptr);
  int local = 0;
  // One handle that has been freed and one address that GlobalAlloc never gave out. Both must be
  // turned away without being followed.
  for (HGLOBAL bad : {moveable, static_cast<HGLOBAL>(&local)}) {
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GlobalSize(bad), 0u);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(bad), bad);
  }
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
  // A fixed block's handle is its address, so locking gives the same value back.
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(GlobalHandle(fixed), fixed);
  GlobalFree(fixed);
}

TEST_F(Controls, ClipboardOwnershipAndFormats) {
  const UINT url = RegisterClipboardFormat("UniformResourceLocator");
  EXPECT_GE(url, 0xC000u);
  // Names are compared without regard to case, and the format keeps the spelling it was first
  // given.
  EXPECT_EQ(RegisterClipboardFormat("uniformresourcelocator"), url);
  char name[64];
  EXPECT_GT(GetClipboardFormatName(url, name, sizeof name), 0);
  EXPECT_STREQ(name, "UniformResourceLocator");

  EXPECT_EQ(SetClipboardData(CF_TEXT, GlobalAlloc(GMEM_MOVEABLE, 1)), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(parent));
  // Emptying the clipboard is also what makes the window that opened it the owner.
  EmptyClipboard();
  // Makes a moveable block and leaves it unlocked, as the clipboard needs it. Once
  // SetClipboardData has taken it the clipboard owns it, and the test must not free it.
  auto block = [](const char* text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(GlobalLock(h), text, strlen(text) + 1);
    GlobalUnlock(h);
    return h;
  };
  // The handle is kept only to find out later that the block is gone.
  HGLOBAL first = block("first");
  SetClipboardData(url, block("http://x/"));
  SetClipboardData(CF_TEXT, first);
  SetClipboardData(CF_TEXT, block("second"));  // replaces and frees the first block
  EXPECT_EQ(GlobalSize(first), 0u);
  std::vector<UINT> formats;
  // 0 both starts the walk and ends it. The expected list has CF_TEXT first although `url` was
  // placed before it.
  for (UINT f = 0; (f = EnumClipboardFormats(f)) != 0;) formats.push_back(f);
  EXPECT_EQ(formats, (std::vector<UINT>{CF_TEXT, url}));
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "second");
  // The block still belongs to the clipboard, so it is unlocked and not freed.
  GlobalUnlock(GetClipboardData(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  // Closing does not give up the ownership.
  EXPECT_EQ(GetClipboardOwner(), parent);
  EXPECT_TRUE(IsClipboardFormatAvailable(url));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // reading needs the clipboard open
}

TEST_F(Controls, EditCutCopyPaste) {
  HWND edit = makeControl("Edit", 0, {10, 10, 200, 30}, 3, "hello world");
  HWND secret = makeControl("Edit", ES_PASSWORD, {10, 40, 200, 60}, 4, "pw");
  HWND multi = makeControl("Edit", ES_MULTILINE, {10, 70, 200, 120}, 5);
  // The end is not included: 6 to 11 is "world", which the cut removes and puts on the clipboard.
  SendMessage(edit, EM_SETSEL, 6, 11);
  SendMessage(edit, WM_CUT, 0, 0);
  char text[64];
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "hello ");
  // 0 to -1 selects the whole text.
  SendMessage(secret, EM_SETSEL, 0, -1);
  SendMessage(secret, WM_COPY, 0, 0);  // a password is never copied
  SendMessage(edit, WM_CHAR, 0x16, 0);  // Ctrl+V
  GetWindowText(edit, text, sizeof text);
  // The pasted "world" shows that the copy from the password field left the clipboard alone. It
  // goes in where the cut left the caret.
  EXPECT_STREQ(text, "hello world");

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Six characters and the closing zero.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 7);
  memcpy(GlobalLock(h), "a\r\nb\nc", 7);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  SendMessage(multi, WM_PASTE, 0, 0);
  GetWindowText(multi, text, sizeof text);
  // In the field of several lines both kinds of line end come out as one line feed.
  EXPECT_STREQ(text, "a\nb\nc");
  // Selects everything, so the paste replaces the old text instead of adding to it.
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, WM_PASTE, 0, 0);  // one line: the line ends go
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "abc");
}

}  // namespace

namespace {

// ---- popup menus drawn on a display ----

TEST_F(Controls, APopupMenuFollowsTheKeysAndTheMouse) {
  HMENU menu = CreatePopupMenu();
  // The ampersand marks the mnemonic, and the part after the tab is the shortcut's label.
  AppendMenu(menu, MF_STRING, 11, "&Open\tCtrl+O");
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING | MF_GRAYED, 12, "&Grayed");
  AppendMenu(menu, MF_STRING, 13, "&Close");
  using tomelo::gui::injectKey;
  // Tracked as TrackPopupMenu does on a display: the drawn menu is the chooser.
  tomelo::gui::SetMenuChooser([](HMENU m, HWND owner) { return tomelo::gui::RunPopupMenu(m, owner, POINT{150, 150}); });
  // TPM_RETURNCMD makes the chosen id the result, with 0 when nothing is chosen.
  auto track = [&] { return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, parent, nullptr)); };
  // The first Down lands on item 11 and the second skips the separator to the grayed 12. Enter
  // does nothing there, so Escape has to end the menu with 0. A third Down reaches 13.
  struct Case {
    const char* what;
    std::vector<UINT> keys;
    UINT chosen;
  } cases[] = {
      {"Enter on a grayed item keeps the menu open", {VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},
      {"Down past the separator", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 13},
      {"Up wraps to the last item", {VK_UP, VK_RETURN}, 13},
      {"Escape", {VK_DOWN, VK_ESCAPE}, 0},
      {"a mnemonic", {'C'}, 13},
  };
  for (const Case& c : cases) {
    // The keys are queued before the menu opens, because tracking does not return until the menu
    // has closed.
    for (UINT k : c.keys) {
      injectKey(k, true);
      injectKey(k, false);
    }
    const UINT chosen = track();
    EXPECT_EQ(chosen, c.chosen) << c.what;
  }
  // A click on an item chooses it; a click elsewhere closes the menu.
  injectMouseAt(POINT{160, 152});
  // The click was 10 right of the menu's corner and 2 below it, which is on the first item.
  EXPECT_EQ(track(), 11u);
  // Far outside the menu, whose corner is at 150, 150.
  injectMouseAt(POINT{20, 20});
  EXPECT_EQ(track(), 0u);
  // With an empty queue the menu gives up with 0 instead of waiting.
  EXPECT_EQ(track(), 0u);  // no input at all
  // The chooser is not tied to this fixture, so it would otherwise stay set for later tests.
  tomelo::gui::SetMenuChooser(nullptr);
  DestroyMenu(menu);
}

}  // namespace

namespace {

TEST_F(Controls, TheDrawnMessageBoxAnswersWithItsButtons) {
  // IDCANCEL and IDOK have no button in a box of Yes and No, so they leave it open and IDYES
  // answers it. With no press the result is the default button, which MB_DEFBUTTON2 moves to No.
  struct Case {
    UINT style;
    std::vector<int> presses;  // WM_COMMAND ids the user gives, in order
    int answer;
    int defaultButton;
  } cases[] = {
      {MB_YESNOCANCEL, {IDNO}, IDNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {IDCANCEL, IDOK, IDYES}, IDYES, IDNO},  // no way out but a button
      {MB_OKCANCEL, {IDCANCEL}, IDCANCEL, IDOK},
      {MB_YESNO | MB_DEFBUTTON2, {}, IDNO, IDNO},  // nobody answers: the default button
  };
  for (const Case& c : cases) {
    int defId = 0;
    // Called with the box while ShowMessageBox runs, in place of a user. It holds references to
    // `c` and `defId`, so it must not be called after this turn of the loop.
    tomelo::gui::SetDialogDriver([&](HWND box) {
      // The default button's id is in the low word only; the high word holds a flag.
      defId = static_cast<int>(LOWORD(SendMessage(box, DM_GETDEFID, 0, 0)));
      for (int id : c.presses) SendMessage(box, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
    EXPECT_EQ(tomelo::gui::ShowMessageBox(parent, "Replace the file?\nIt exists.", "Title", c.style), c.answer) << c.style;
    EXPECT_EQ(defId, c.defaultButton) << c.style;
  }
  // Takes out the last driver, whose references end with the loop.
  tomelo::gui::SetDialogDriver(nullptr);
}

}  // namespace

namespace {

// With TTF_SUBCLASS the tooltip watches the tool's own messages, so the injected move is enough
// and no TTM_RELAYEVENT is sent.
TEST_F(Controls, ASubclassingToolNeedsNoRelay) {
  HWND tool = makeControl(tomelo::test::MessageLog::windowClass(), 0, {10, 10, 110, 60}, 43);
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent, nullptr,
                            nullptr, nullptr);
  SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(10, 0));
  TOOLINFO ti{sizeof ti, TTF_IDISHWND | TTF_SUBCLASS, parent, reinterpret_cast<UINT_PTR>(tool), {}, nullptr,
              const_cast<LPSTR>("By itself"), 0, nullptr};
  SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  tomelo::gui::injectMouseMove(toScreen(tool, POINT{20, 20}));
  // Delivers the move to the tool, which starts the delay of 10 ms; moving the clock by 20 then
  // brings it due.
  tomelo::test::pumpMessages();
  tomelo::gui::advanceClock(20);
  tomelo::test::pumpMessages();
  EXPECT_TRUE(IsWindowVisible(tip));
  DestroyWindow(tip);
  // The tool's window keeps working once its tooltip is gone.
  SendMessage(tool, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  // The message above went through the tool's window procedure after the tooltip was destroyed, so
  // the tooltip's hook must have been taken out by then.
  EXPECT_TRUE(IsWindow(tool));
}

}  // namespace
