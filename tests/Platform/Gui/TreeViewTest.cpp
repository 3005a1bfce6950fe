// The tree view: selection by mouse and keys, expansion, label editing, deletion and hit tests as sequences of notifications.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "tests/Platform/Gui/ControlHarness.h"

using tomelo::test::ControlHarness;
using tomelo::test::Note;

namespace {

// Runs a real tree view under a recording parent and checks its state together with the order of
// its notifications. Each test starts from the same small tree, sends it messages, keys or clicks,
// and compares what the parent heard with a list. Two members inherited from the harness tie this
// together: the parent's notifications collect in notes, and answer decides what the parent
// replies, which is how vetoes are tried. Tests clear notes after their preparation, because the
// preparation notifies too. The helpers wrap the message casts, so item handles travel through
// them as plain values.
class TreeView : public ControlHarness {
 protected:
  HWND tree = nullptr;
  // The starting tree: Alpha with the children Alpha one and Alpha two, then Beta without
  // children, both at the root.
  HTREEITEM a = nullptr, a1 = nullptr, a2 = nullptr, b = nullptr;

  // Nothing is expanded here, so only Alpha and Beta are visible until a test expands a. The notes
  // are cleared last, so a test does not see those of the building.
  void SetUp() override {
    ControlHarness::SetUp();
    tree = makeControl(WC_TREEVIEW, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS);
    a = insert("Alpha", TVI_ROOT);
    a1 = insert("Alpha one", a);
    a2 = insert("Alpha two", a);
    b = insert("Beta", TVI_ROOT);
    notes.clear();
  }

  // The text pointer is stored as the item's lParam as well. Callers pass literals, which outlive
  // the tree, so the pointer stays good even in a deletion notice.
  HTREEITEM insert(const char* text, HTREEITEM parent, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCT in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = const_cast<LPSTR>(text);
    in.item.lParam = reinterpret_cast<LPARAM>(text);
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
  }
  HTREEITEM caret() const { return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)); }
  // A handle the tree refuses reads as "<gone>", which lets a test tell a deleted item from one
  // with an empty label.
  std::string text(HTREEITEM item) const {
    char buffer[64] = {};
    TVITEM info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = buffer;
    info.cchTextMax = sizeof buffer;
    return SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info)) ? std::string(buffer) : "<gone>";
  }
  // The mask 0xFFFF asks for all sixteen low state bits; callers pick out the ones they need.
  UINT state(HTREEITEM item) const { return static_cast<UINT>(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), 0xFFFF)); }
  RECT labelRect(HTREEITEM item) const {
    RECT r{};
    memcpy(&r, &item, sizeof item);  // the item goes in, the rectangle comes out
    // TRUE asks for the rectangle of the text alone; FALSE would give the whole row, and the
    // points computed from it would miss the label.
    SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // A point just inside the left edge at half height, so it hits the label however short the text
  // is.
  POINT labelPoint(HTREEITEM item) const {
    RECT r = labelRect(item);
    return POINT{r.left + 3, (r.top + r.bottom) / 2};
  }
  // Goes by message, which follows other notification rules than a key or a click: see the test of
  // expanding once.
  void expand(HTREEITEM item, UINT code = TVE_EXPAND) { SendMessage(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)); }
};

// The steps build on one another: each starts with the caret and the expansion the one before
// left, so their order cannot be changed freely.
TEST_F(TreeView, SelectionByMouseAndKeysAsNotificationSequences) {
  // With Alpha open the rows are Alpha, Alpha one, Alpha two, Beta. Closed, Up from Beta would
  // land on Alpha.
  expand(a);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<Note> expected;  // code, action, new item's text
    const char* caretAfter;
  };
  const std::vector<Step> steps = {
      {"click on Beta's label", [&] { clickClient(tree, labelPoint(b)); },
       {{TVN_SELCHANGING, TVC_BYMOUSE, "Beta"}, {TVN_SELCHANGED, TVC_BYMOUSE, "Beta"}, {NM_CLICK, 0, ""}}, "Beta"},
      {"Up goes to the last visible item above", [&] { keyTo(tree, VK_UP); },
       {{TVN_KEYDOWN, 0, ""}, {TVN_SELCHANGING, TVC_BYKEYBOARD, "Alpha two"}, {TVN_SELCHANGED, TVC_BYKEYBOARD, "Alpha two"}},
       "Alpha two"},
      {"Left on a leaf goes to its parent", [&] { keyTo(tree, VK_LEFT); },
       {{TVN_KEYDOWN, 0, ""}, {TVN_SELCHANGING, TVC_BYKEYBOARD, "Alpha"}, {TVN_SELCHANGED, TVC_BYKEYBOARD, "Alpha"}}, "Alpha"},
      {"Left on an expanded item collapses it", [&] { keyTo(tree, VK_LEFT); },
       {{TVN_KEYDOWN, 0, ""}, {TVN_ITEMEXPANDING, TVE_COLLAPSE, "Alpha"}, {TVN_ITEMEXPANDED, TVE_COLLAPSE, "Alpha"}}, "Alpha"},
      {"Up at the first item changes nothing", [&] { keyTo(tree, VK_UP); }, {{TVN_KEYDOWN, 0, ""}}, "Alpha"},
      {"a click on the button toggles without selecting", [&] {
         // The sum puts the click 10 pixels left of the label, on the button. The item is
         // collapsed by now, so the toggle expands it.
         RECT r = labelRect(a);
         clickClient(tree, POINT{r.left - 19 + 9, (r.top + r.bottom) / 2});
       },
       {{TVN_ITEMEXPANDING, TVE_EXPAND, "Alpha"}, {TVN_ITEMEXPANDED, TVE_EXPAND, "Alpha"}, {NM_CLICK, 0, ""}}, "Alpha"},
  };
  for (const Step& s : steps) {
    notes.clear();
    s.act();
    // The whole list is compared, so an extra notification fails the step as surely as a missing
    // one.
    EXPECT_EQ(treeNotes(), s.expected) << s.what;
    EXPECT_EQ(text(caret()), s.caretAfter) << s.what;
  }
  EXPECT_TRUE(state(a) & TVIS_SELECTED);
  EXPECT_FALSE(state(b) & TVIS_SELECTED);
}

TEST_F(TreeView, AParentThatRefusesSelectionKeepsTheCaret) {
  // Selected before the veto is installed, since the veto would refuse this selection too.
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  // A nonzero answer to TVN_SELCHANGING refuses the change; other notifications get 0 and go on as
  // usual.
  answer = [](const NMHDR* h) -> LRESULT { return h->code == TVN_SELCHANGING ? 1 : 0; };
  notes.clear();
  clickClient(tree, labelPoint(b));
  EXPECT_EQ(caret(), a);
  EXPECT_TRUE(state(a) & TVIS_SELECTED);
  EXPECT_FALSE(state(b) & TVIS_SELECTED);
  // The selected bit set directly does not move the caret: a control may keep its own selection.
  TVITEM info{};
  info.mask = TVIF_STATE;
  info.hItem = b;
  // The mask limits the write to the selected bit, so the rest of the item's state stays.
  info.state = info.stateMask = TVIS_SELECTED;
  SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_TRUE(state(b) & TVIS_SELECTED);
  EXPECT_EQ(caret(), a);
}

// By message, a parent hears of an expansion only while TVIS_EXPANDEDONCE is not set. Keys and
// button clicks still notify after that, as the selection test shows with an Alpha already
// expanded.
TEST_F(TreeView, ExpandNotifiesOnlyUntilExpandedOnce) {
  expand(a);
  EXPECT_EQ(treeNotes(), (std::vector<Note>{{TVN_ITEMEXPANDING, TVE_EXPAND, "Alpha"}, {TVN_ITEMEXPANDED, TVE_EXPAND, "Alpha"}}));
  EXPECT_EQ(state(a) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE), static_cast<UINT>(TVIS_EXPANDED | TVIS_EXPANDEDONCE));
  notes.clear();
  expand(a, TVE_COLLAPSE);
  // Toggling the collapsed item opens it again, still without a notification, so the expanded bit
  // is back at the end.
  expand(a, TVE_TOGGLE);
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(state(a) & TVIS_EXPANDED);

  // A veto keeps the item as it was; an item known to have no children cannot expand at all.
  answer = [](const NMHDR* h) -> LRESULT { return h->code == TVN_ITEMEXPANDING ? 1 : 0; };
  TVITEM info{};
  info.mask = TVIF_CHILDREN;
  info.hItem = b;
  // Beta has no children, but the count of 1 claims some, so the expansion gets as far as asking
  // the parent and meets the veto.
  info.cChildren = 1;
  SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_FALSE(SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b)));
  EXPECT_FALSE(state(b) & TVIS_EXPANDED);
  info.cChildren = 0;
  SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&info));
  // With a count of 0 the refusal comes before the parent is asked, so the list must stay empty
  // even though the veto is still installed.
  notes.clear();
  EXPECT_FALSE(SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b)));
  EXPECT_TRUE(notes.empty());
}

TEST_F(TreeView, CollapsingMovesAHiddenCaretToTheCollapsedItem) {
  expand(a);
  // The caret is put on a child on purpose: collapsing the parent would leave it on a row that is
  // no longer visible.
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a2));
  expand(a, TVE_COLLAPSE);
  EXPECT_EQ(caret(), a);
  EXPECT_FALSE(state(a2) & TVIS_SELECTED);
}

// Each case runs one edit of Beta from beginning to end. The parent's two answers, to the
// beginning and to the ending, decide whether there is an edit and whether its text becomes the
// label.
TEST_F(TreeView, LabelEditSequences) {
  struct Case {
    const char* what;
    bool refuseBegin;
    const char* typed;
    UINT endKey;  // VK_RETURN, VK_ESCAPE, or 0 for TVM_ENDEDITLABELNOW(FALSE)
    // What the parent answers to TVN_ENDLABELEDIT: TRUE takes the new text, FALSE leaves the old
    // label.
    LRESULT acceptEnd;
    const char* ending;  // the text TVN_ENDLABELEDIT carries ("<null>" for a cancel)
    const char* label;   // the label afterwards
  } cases[] = {
      {"Enter keeps the new text", false, "Gamma", VK_RETURN, TRUE, "Gamma", "Gamma"},
      {"the parent may refuse the new text", false, "Gamma", VK_RETURN, FALSE, "Gamma", "Beta"},
      {"Escape cancels", false, "Gamma", VK_ESCAPE, TRUE, "<null>", "Beta"},
      {"ending by message keeps the text", false, "Delta", 0, TRUE, "Delta", "Delta"},
      {"a refused beginning makes no edit", true, nullptr, 0, TRUE, nullptr, "Beta"},
  };
  for (const Case& c : cases) {
    TVITEM reset{};
    reset.mask = TVIF_TEXT;
    reset.hItem = b;
    reset.pszText = const_cast<LPSTR>("Beta");
    // An earlier case may have renamed the item, so every case starts from "Beta" again.
    SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&reset));
    HWND editDuringBegin = nullptr;
    std::string ending = "<none>";
    answer = [&](const NMHDR* h) -> LRESULT {
      if (h->code == TVN_BEGINLABELEDIT) {
        // Asked for inside the notification, which proves the edit exists before the parent has
        // agreed to it.
        editDuringBegin = reinterpret_cast<HWND>(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0));
        return c.refuseBegin ? 1 : 0;
      }
      if (h->code == TVN_ENDLABELEDIT) {
        const auto* d = reinterpret_cast<const NMTVDISPINFO*>(h);
        // A cancelled edit carries a null text, and a std::string must not be built from null.
        ending = d->item.pszText ? d->item.pszText : "<null>";
        return c.acceptEnd;
      }
      return 0;
    };
    HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(b)));
    EXPECT_NE(editDuringBegin, nullptr) << c.what;  // the parent can subclass the edit while it decides
    if (c.refuseBegin) {
      EXPECT_EQ(edit, nullptr) << c.what;
      // The edit made for the question has to be destroyed again when the parent refuses.
      EXPECT_FALSE(IsWindow(editDuringBegin)) << c.what;
    } else {
      ASSERT_NE(edit, nullptr) << c.what;
      char buffer[32];
      GetWindowText(edit, buffer, sizeof buffer);
      EXPECT_STREQ(buffer, "Beta") << c.what;
      SetWindowText(edit, c.typed);
      // Return and Escape go to the edit, which has the keyboard during an edit; the message goes
      // to the tree, where FALSE means keep the text and not cancel.
      if (c.endKey) SendMessage(edit, WM_KEYDOWN, c.endKey, 0);
      else SendMessage(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
      EXPECT_EQ(ending, c.ending) << c.what;
      EXPECT_FALSE(IsWindow(edit)) << c.what;
      // The tree must forget the edit as well, not only destroy it.
      EXPECT_EQ(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0), 0) << c.what;
    }
    EXPECT_EQ(text(b), c.label) << c.what;
  }
}

TEST_F(TreeView, HitTestFlagsAcrossARow) {
  expand(a);
  // A child's row is used because it has indentation left of its label; a point at x 2 falls into
  // it.
  const RECT label = labelRect(a1);
  const int mid = (label.top + label.bottom) / 2;
  RECT client;
  GetClientRect(tree, &client);
  struct Case {
    POINT pt;
    UINT flags;
    HTREEITEM item;
  } cases[] = {
      {{label.left + 2, mid}, TVHT_ONITEMLABEL, a1},
      {{label.right + 5, mid}, TVHT_ONITEMRIGHT, a1},
      {{2, mid}, TVHT_ONITEMINDENT, a1},
      {{labelRect(a).left - 10, (labelRect(a).top + labelRect(a).bottom) / 2}, TVHT_ONITEMBUTTON, a},
      {{5, client.bottom - 2}, TVHT_NOWHERE, nullptr},
      {{5, -3}, TVHT_ABOVE, nullptr},
      {{client.right + 4, mid}, TVHT_TORIGHT, nullptr},
  };
  // The last three points lie off every row: below the last one, above the client area and right
  // of it. They must give no item but still say on which side they are.
  for (const Case& c : cases) {
    TVHITTESTINFO info{};
    info.pt = c.pt;
    // This call also fills in info.flags, so it has to come before the check of the flags.
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))), c.item)
        << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(info.flags, c.flags) << c.pt.x << "," << c.pt.y;
  }
}

TEST_F(TreeView, DeletionNotifiesChildrenFirstAndRefusesStaleHandles) {
  expand(a);
  // The caret and the drop highlight both sit inside the branch to be deleted, so the deletion has
  // to let go of both.
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1));
  SendMessage(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(a2));
  notes.clear();
  EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
  // Children go from last to first and their parent after them, so the parent of an item still
  // exists when its notice arrives.
  EXPECT_EQ(treeNotes(), (std::vector<Note>{{TVN_DELETEITEM, 0, "Alpha two", true},
                                            {TVN_DELETEITEM, 0, "Alpha one", true},
                                            {TVN_DELETEITEM, 0, "Alpha", true}}));
  EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 1);
  // The caret is not handed on to Beta; it is simply gone.
  EXPECT_EQ(caret(), nullptr);
  EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0), 0);
  EXPECT_EQ(text(a1), "<gone>");
  // Deleted with its parent, so the handle is stale although this test never deleted it by itself.
  EXPECT_FALSE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a1)));
  EXPECT_FALSE(SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
  // An item inserted after a deleted one goes last, not into freed memory.
  HTREEITEM c = insert("Gamma", TVI_ROOT, a2);
  EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(b)), reinterpret_cast<LRESULT>(c));
}

// TVI_FIRST puts Zulu before Alpha; TVI_SORT then puts Able before the first root item that sorts
// after it, which is Zulu. The full sort gives Able, Alpha, Beta, Zulu.
TEST_F(TreeView, InsertionOrderAndSorting) {
  HTREEITEM first = insert("Zulu", TVI_ROOT, TVI_FIRST);
  HTREEITEM sorted = insert("Able", TVI_ROOT, TVI_SORT);
  std::vector<std::string> order;
  for (auto i = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i;
       i = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i))))
    order.push_back(text(i));
  EXPECT_EQ(order, (std::vector<std::string>{"Able", "Zulu", "Alpha", "Beta"}));
  SendMessage(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(TVI_ROOT));
  EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), reinterpret_cast<LRESULT>(sorted));
  // Nothing is expanded, so the last visible item is the last root item, now Zulu.
  EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_LASTVISIBLE, 0), reinterpret_cast<LRESULT>(first));
}

// Later drawing stages are reported only when an earlier answer asks for them, so the recorded
// list shows that both answers were followed.
TEST_F(TreeView, CustomDrawStagesFollowTheAnswers) {
  expand(a);
  std::vector<DWORD> stages;
  answer = [&](const NMHDR* h) -> LRESULT {
    if (h->code != NM_CUSTOMDRAW) return 0;
    const auto* cd = reinterpret_cast<const NMTVCUSTOMDRAW*>(h);
    stages.push_back(cd->nmcd.dwDrawStage);
    // Asks for a notice per item; without it the list would end after this first stage.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      // The level counts from the root: 1 for the two children, 0 for Alpha and Beta.
      EXPECT_EQ(cd->iLevel, cd->nmcd.dwItemSpec == reinterpret_cast<DWORD_PTR>(a1) ||
                                    cd->nmcd.dwItemSpec == reinterpret_cast<DWORD_PTR>(a2) ? 1 : 0);
      return CDRF_NOTIFYPOSTPAINT;
    }
    return 0;
  };
  InvalidateRect(tree, nullptr, TRUE);
  // Paints at once, so the stages are complete before they are compared.
  UpdateWindow(tree);
  std::vector<DWORD> expected{CDDS_PREPAINT};
  // Four visible rows with two stages each, after the one for the control: nine entries. The
  // control's own CDDS_POSTPAINT is absent because the first answer did not ask for it.
  for (int i = 0; i < 4; ++i) {
    expected.push_back(CDDS_ITEMPREPAINT);
    expected.push_back(CDDS_ITEMPOSTPAINT);
  }
  EXPECT_EQ(stages, expected);
}

TEST_F(TreeView, ADragStartsPastTheDragDistanceAndHasAnImage) {
  const POINT p = labelPoint(b);
  pressAndMove(tree, p, POINT{p.x + 20, p.y + 2});
  // Taking back() of an empty list is undefined, so this check has to stop the test first.
  ASSERT_FALSE(treeNotes().empty());
  EXPECT_EQ(treeNotes().back().code, TVN_BEGINDRAG);
  EXPECT_EQ(treeNotes().back().text, "Beta");
  auto list = reinterpret_cast<HIMAGELIST>(SendMessage(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(b)));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  // The image must hold about the whole label; 4 pixels less than its rectangle are allowed.
  EXPECT_GE(cx, labelRect(b).right - labelRect(b).left - 4);
  // The image list from TVM_CREATEDRAGIMAGE belongs to the caller, who has to destroy it.
  ImageList_Destroy(list);
}

}  // namespace
