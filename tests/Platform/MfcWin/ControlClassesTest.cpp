// The control classes over the window core's controls: the members that pack or unpack more than one message.
#include <gtest/gtest.h>

#include "Platform/MfcWin/AfxCmn.h"
#include "tests/support/MessageLog.h"

namespace {

// Checks the tree, list, image list, combo and tooltip wrappers by writing through one member and
// reading back through another. The fixture makes a visible popup parent before each test and
// destroys it afterwards, and the controls are created as its children. Wrapper objects are locals
// of the test, while the windows and image lists behind them have lifetimes of their own, which
// the image list test follows by handle.
class ControlClasses : public testing::Test {
 protected:
  CWnd parent;
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  }
  void TearDown() override { parent.DestroyWindow(); }
};

TEST_F(ControlClasses, TreeMembersReadWhatTheyWrote) {
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 200, 200), &parent, 10));
  HTREEITEM root = tree.InsertItem("Root");
  // The mask makes only the text and the 77 count, so the zeros for images and state are ignored.
  // The 77 is what GetItemData returns below.
  HTREEITEM child = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "Child", 0, 0, 0, 0, 77, root, TVI_LAST);
  EXPECT_TRUE(tree.ItemHasChildren(root));
  EXPECT_FALSE(tree.ItemHasChildren(child));
  EXPECT_STREQ(tree.GetItemText(child), "Child");
  EXPECT_EQ(tree.GetItemData(child), 77u);
  EXPECT_EQ(tree.GetParentItem(child), root);
  EXPECT_TRUE(tree.SetItemText(child, "Renamed"));
  EXPECT_STREQ(tree.GetItemText(child), "Renamed");
  CRect rect;
  EXPECT_FALSE(tree.GetItemRect(child, &rect, TRUE));  // hidden in a collapsed branch
  tree.Expand(root, TVE_EXPAND);
  // TRUE asks for the rectangle of the text alone, so a point one pixel inside its corner hits the
  // label and not the button or the indent.
  ASSERT_TRUE(tree.GetItemRect(child, &rect, TRUE));
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(CPoint(rect.left + 1, rect.top + 1), &flags), child);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMLABEL));
  EXPECT_TRUE(tree.SelectItem(child));
  EXPECT_EQ(tree.GetSelectedItem(), child);
  EXPECT_TRUE(tree.GetItemState(child, TVIS_SELECTED));
  CImageList* drag = tree.CreateDragImage(child);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->GetImageCount(), 1);
  delete drag;  // the caller's, with the list it holds
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(ControlClasses, ListWalksTheSelectionByPosition) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 11));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  list.InsertColumn(1, "Size", LVCFMT_RIGHT, 50);
  for (int i = 0; i < 4; ++i) {
    // InsertItem returns the row the item really got, and the following setters use that index.
    // Row 2 reads "item 2" and row 3 carries 100 + 3 = 103.
    const int at = list.InsertItem(i, CString("item ") + CString(static_cast<char>('0' + i)));
    list.SetItemText(at, 1, "n");
    list.SetItemData(at, 100 + i);
  }
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<int> picked;
  // GetNextSelectedItem returns the item at pos and moves pos to the next selected one, or to null
  // after the last. That is why the loop has no step of its own.
  for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;) picked.push_back(list.GetNextSelectedItem(pos));
  EXPECT_EQ(picked, (std::vector<int>{1, 3}));
  EXPECT_STREQ(list.GetItemText(2, 0), "item 2");
  EXPECT_STREQ(list.GetItemText(2, 1), "n");
  EXPECT_EQ(list.GetItemData(3), 103u);
  CRect cell;
  // Column 1 begins where the 100 wide column 0 ends, hence a left edge of 100.
  ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell));
  EXPECT_EQ(cell.left, 100);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
}

TEST_F(ControlClasses, ListCheckBoxesReadAndSetThroughTheWrapper) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 11));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  list.InsertItem(0, "plain");
  EXPECT_EQ(list.GetCheck(0), -1);  // no box before the style
  list.SetExtendedStyle(LVS_EX_CHECKBOXES);
  list.InsertItem(1, "boxed");
  // Row 0 was inserted before the style was set and still gets an unchecked box, so its answer
  // changes from -1 to 0.
  EXPECT_EQ(list.GetCheck(0), 0);
  EXPECT_EQ(list.GetCheck(1), 0);
  EXPECT_TRUE(list.SetCheck(1));
  EXPECT_EQ(list.GetCheck(1), 1);
  EXPECT_TRUE(list.SetCheck(1, FALSE));
  EXPECT_EQ(list.GetCheck(1), 0);
  // Only rows 0 and 1 exist, so there is nothing to check at 5.
  EXPECT_FALSE(list.SetCheck(5));
  // The setter returns the previous time, which is the default as none was set before.
  EXPECT_EQ(list.SetHoverTime(60000), HOVER_DEFAULT);
  EXPECT_EQ(list.GetHoverTime(), 60000u);
}

TEST_F(ControlClasses, ImageListWrappersOwnOnlyWhatTheyMade) {
  CImageList own;
  ASSERT_TRUE(own.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1));
  HIMAGELIST handle = own.GetSafeHandle();
  // A handle that already has a wrapper gives back that same object, not a second one.
  EXPECT_EQ(CImageList::FromHandle(handle), &own);
  HIMAGELIST other = ImageList_Create(8, 8, ILC_COLOR24, 1, 1);
  CImageList* temp = CImageList::FromHandle(other);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->GetSafeHandle(), other);
  // This ends the life of temp, so only the raw handle may be used from here on.
  CImageList::DeleteTempMap();
  EXPECT_TRUE(ImageList_Destroy(other));  // the temporary wrapper did not take the list with it
  EXPECT_TRUE(own.DeleteImageList());
  // Failure is the expected result: DeleteImageList has already destroyed the list behind this
  // handle.
  EXPECT_FALSE(ImageList_Destroy(handle));
}

TEST_F(ControlClasses, ComboAndToolTipMembers) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 150, 24), &parent, 12));
  combo.AddString("alpha");
  combo.AddString("beta");
  CString text;
  combo.GetLBText(1, text);
  EXPECT_STREQ(text, "beta");
  // The search ignores case and matches prefixes, and -1 starts it at the top, so "B" finds "beta"
  // at index 1.
  EXPECT_EQ(combo.FindString(-1, "B"), 1);
  EXPECT_EQ(combo.SelectString(-1, "al"), 0);
  // With two entries, index 5 is out of range. The string still holds "beta" from above, so
  // finding it empty shows that a failed read clears it.
  combo.GetLBText(5, text);
  EXPECT_TRUE(text.IsEmpty());

  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&parent, TTS_ALWAYSTIP));
  EXPECT_TRUE(tip.AddTool(&combo, "Pick one"));
  EXPECT_EQ(tip.GetToolCount(), 1);
  CString shown;
  tip.GetText(shown, &combo);
  EXPECT_STREQ(shown, "Pick one");
  tip.UpdateTipText("Choose", &combo);
  tip.GetText(shown, &combo);
  EXPECT_STREQ(shown, "Choose");
  TOOLINFO info;
  ASSERT_TRUE(tip.GetToolInfo(info, &combo));
  // The tool was added as a window without an id, so the window handle itself serves as the id,
  // and this flag says so.
  EXPECT_EQ(info.uFlags & TTF_IDISHWND, static_cast<UINT>(TTF_IDISHWND));
  tip.DestroyWindow();
}

}  // namespace
