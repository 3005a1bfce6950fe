// The tables of contents' tree control: selection rules, expanding, deleting, drag zones, drop placement and auto-scroll.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "Interface/System/Pagelet/CTlTreeCtrl.h"
#include "Platform/Com/DataObject.h"
#include "Platform/Gui/Clock.h"
#include "tests/Os/UserInterface/Canvas.h"
#include "tests/support/HeldKeys.h"
#include "tests/support/MessageLog.h"

namespace tomelo::test {
namespace {

// A tree control counting the scroll requests it receives.
class CountingTree : public CTlTreeCtrl {
 public:
  // Notes the scroll code (the low word of wParam) before passing the message on, so the tree
  // still scrolls as usual while the test counts.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_VSCROLL) scrolls.push_back(LOWORD(wParam));
    return CTlTreeCtrl::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> scrolls;
};

class Holder : public CWnd, public ITlTreeHolder {
 public:
  bool IsReadOnly() override { return readOnly; }
  // Takes a double click on an item's icon, label or right of it, as the tree windows do (opening the page);
  // records what the tree sends.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // Notification codes such as NM_DBLCLK are negative numbers kept in an unsigned field, so
      // they are stored as int to compare directly with the constants in the tests.
      notified.push_back(static_cast<int>(header->code));
      auto* tree = static_cast<CTlTreeCtrl*>(CWnd::FromHandle(header->hwndFrom));
      if (header->code == static_cast<UINT>(NM_DBLCLK) && tree->GetButtonDownItem() &&
          (tree->GetHitFlags() & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT)))
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  COLORREF GetTreeBkColor() override { return RGB(250, 240, 200); }
  HPALETTE GetTreePalette() override { return palette; }
  HPALETTE palette = nullptr;
  std::vector<TlTreeColumn> GetTreeColumns() override { return columns; }
  bool readOnly = false;
  std::vector<int> notified;
  std::vector<TlTreeColumn> columns;
  bool DeleteItemModel(HTREEITEM item) override {
    // The item is recorded before the answer is worked out, so a refused item is in the list too.
    // With refuseAfter = 1 the first call sees size 1 and agrees, the second sees size 2 and
    // refuses; a negative value never refuses.
    deleted.push_back(item);
    return refuseAfter < 0 || static_cast<int>(deleted.size()) <= refuseAfter;
  }
  std::vector<HTREEITEM> deleted;
  int refuseAfter = -1;
};

// A holding window with the tree
//   A (A1, A2) expanded, B (B1) collapsed, C
struct TreeFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(holder.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 300, nullptr, nullptr));
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS, CRect(0, 0, 200, 300), &holder, 100));
    add("A", TVI_ROOT);
    add("A1", item["A"]);
    add("A2", item["A"]);
    add("B", TVI_ROOT);
    add("B1", item["B"]);
    add("C", TVI_ROOT);
    // Calls the base class directly, so the starting state does not depend on the control's own
    // Expand, which is itself under test.
    tree.CTreeCtrl::Expand(item["A"], TVE_EXPAND);
  }
  void TearDown() override {
    // The switch is shared by the class, not held per tree, so it is put back here even when a
    // test fails halfway; otherwise later tests would run without timers.
    CTlTreeCtrl::RefuseTimers() = false;
    tree.DestroyWindow();
    holder.DestroyWindow();
  }
  // Inserts an item the way the control expects: the label lives in the record passed through
  // lParam, and the native item gets no text. The closing assertion checks that inserting wrote
  // the new handle back into the record. A fatal failure here leaves add() but does not by itself
  // end SetUp.
  void add(const std::string& name, HTREEITEM parent) {
    auto* record = new CTlTreeItem(&tree);
    record->SetText(0, name.c_str());
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_PARAM;
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    item[name] = tree.InsertItem(&insert);
    name_[item[name]] = name;
    ASSERT_EQ(record->GetHandle(), item[name]);
  }
  std::string names(const std::vector<HTREEITEM>& items) {
    std::string got;
    // Looking up a handle that is not in the map, nullptr included, adds an empty name. Tests use
    // this to read "no item" as "".
    for (HTREEITEM at : items) got += (got.empty() ? "" : " ") + name_[at];
    return got;
  }
  // The selection in tree order, checked against the native selected bits.
  std::string selected() {
    // Builds two lists in one preorder walk, one from the control's own selection and one from the
    // native state bits. Both must agree, since the control keeps its multiple selection apart
    // from the native single caret.
    std::string got, native;
    for (HTREEITEM at = tree.GetRootItem(); at; at = tree.GetNextPreorderItem(at)) {
      if (tree.IsSelected(at)) got += (got.empty() ? "" : " ") + name_[at];
      if (tree.CTreeCtrl::GetItemState(at, TVIS_SELECTED) & TVIS_SELECTED) native += (native.empty() ? "" : " ") + name_[at];
    }
    EXPECT_EQ(got, native);
    return got;
  }
  // Gives a client point a number of eighths down the item's full row, for hitting drop zones
  // without knowing the font. In a row 16 pixels high, eighth 3 lies 16 * 3 / 8 = 6 pixels below
  // its top.
  CPoint rowPoint(const std::string& name, int eighth) {
    CRect row;
    tree.GetItemRect(item[name], &row, FALSE);
    return CPoint(row.left + 40, row.top + row.Height() * eighth / 8);
  }
  Holder holder;
  CountingTree tree;
  std::map<std::string, HTREEITEM> item;
  std::map<HTREEITEM, std::string> name_;
};

TEST_F(TreeFixture, ClicksWithShiftAndCtrlFollowTheSelectionRules) {
  struct Click {
    std::vector<UINT> keys;
    const char* target;  // nullptr: a click on nothing
  };
  // Clicks run in order and the selection is compared once, after the last. In the final case the
  // click on A selects A, A1 and A2; the Ctrl click on A1 then drops A1 together with its chapter
  // A, leaving A2.
  struct Case {
    const char* what;
    std::vector<Click> clicks;
    const char* selection;
  } cases[] = {
      {"a plain click", {{{}, "C"}}, "C"},
      {"a plain click on an expanded chapter takes its pages", {{{}, "A"}}, "A A1 A2"},
      {"a click on nothing clears", {{{}, "C"}, {{}, nullptr}}, ""},
      {"shift selects the visible range from the anchor", {{{}, "A2"}, {{VK_SHIFT}, "C"}}, "A2 B C"},
      {"shift upwards, the first item deselected outside", {{{}, "A"}, {{}, "C"}, {{VK_SHIFT}, "A2"}}, "A2 B C"},
      {"shift leaves the hidden page alone", {{{}, "B1"}, {{VK_CONTROL}, "A1"}, {{VK_SHIFT}, "C"}}, "A1 A2 B B1 C"},
      {"ctrl adds", {{{}, "A2"}, {{VK_CONTROL}, "C"}}, "A2 C"},
      {"ctrl deselecting a page deselects its chapter", {{{}, "A"}, {{VK_CONTROL}, "A1"}}, "A2"},
  };
  for (const Case& c : cases) {
    tree.ClearSelection();
    for (const Click& click : c.clicks) {
      // Lives for one pass of the loop, so the modifier keys belong to this click and not to the
      // next one.
      HeldKeys held(click.keys);
      // The result 1 refuses the native selection change; the control applies its own rules
      // instead, which is why the native caret stays empty at the end. The null check matters
      // because a map key cannot be built from a null string.
      EXPECT_EQ(tree.OnSelChanging(TVC_BYMOUSE, click.target ? item[click.target] : nullptr), 1) << c.what;
    }
    EXPECT_EQ(selected(), c.selection) << c.what;
  }
  EXPECT_EQ(tree.GetSelectedItem(), nullptr) << "the native caret never moves";
}

TEST_F(TreeFixture, UpAndDownMoveFromTheFocusItemAndStopAtTheEnds) {
  tree.SetFocus();
  tree.OnSelChanging(TVC_BYMOUSE, item["A2"]);
  struct Case {
    UINT key;
    const char* selection;
  } cases[] = {{VK_DOWN, "B"}, {VK_DOWN, "C"}, {VK_DOWN, "C"}, {VK_UP, "B"}};
  // The steps build on one another, so their order matters: from A2 down to B, down to C, a third
  // down stays on C at the end, and up returns to B.
  for (const Case& c : cases) {
    tree.SendMessage(WM_KEYDOWN, c.key, 0);  // the native keyboard change comes back to the control's rules
    EXPECT_EQ(selected(), c.selection);
  }
  // An ignored change also answers 1, so the return value cannot tell it from a handled one; the
  // unchanged selection does.
  EXPECT_EQ(tree.OnSelChanging(TVC_BYKEYBOARD | 0x1000, item["A"]), 1);
  EXPECT_EQ(selected(), "B") << "a change flagged 0x1000 is ignored";
}

TEST_F(TreeFixture, ARightClickOnAnUnselectedItemMakesItTheOnlySelection) {
  tree.OnSelChanging(TVC_BYMOUSE, item["A2"]);
  { HeldKeys ctrl({VK_CONTROL}); tree.OnSelChanging(TVC_BYMOUSE, item["C"]); }
  // C already belongs to the selection, so a right click keeps both items and a menu can act on
  // them together. B below does not, so it replaces them.
  tree.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(rowPoint("C", 4).x, rowPoint("C", 4).y));
  EXPECT_EQ(selected(), "A2 C");
  tree.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(rowPoint("B", 4).x, rowPoint("B", 4).y));
  EXPECT_EQ(selected(), "B");
}

TEST_F(TreeFixture, PagesFollowTheirChapterOpeningAndClosingAndALeafCannotExpand) {
  // B is still collapsed, so its page stays out of the selection. Compare the plain click on the
  // expanded A, which takes the pages along.
  tree.OnSelChanging(TVC_BYMOUSE, item["B"]);
  EXPECT_EQ(selected(), "B");
  tree.Expand(item["B"], TVE_EXPAND);  // never expanded: the native expand, which notifies
  EXPECT_EQ(selected(), "B B1");
  tree.Expand(item["B"], TVE_COLLAPSE);
  EXPECT_EQ(selected(), "B");
  tree.Expand(item["B"], TVE_TOGGLE);
  EXPECT_EQ(selected(), "B B1");

  // Gives C an expand button though it has no children. Expanding then finds nothing to show, so C
  // must not end up expanded and the flag is taken back.
  tree.SetChildrenFlag(item["C"], true);
  tree.Expand(item["C"], TVE_EXPAND);
  EXPECT_FALSE(tree.CTreeCtrl::GetItemState(item["C"], TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_FALSE(tree.ItemHasChildren(item["C"])) << "the button goes";
}

TEST_F(TreeFixture, ADeletedItemIsForgottenEverywhere) {
  tree.OnSelChanging(TVC_BYMOUSE, item["C"]);
  tree.OnDragEnter();
  // The middle of a collapsed chapter's row both highlights it as the drop target and schedules it
  // to open, so two more references to B exist before it is deleted.
  tree.OnDragOver(rowPoint("B", 4));
  ASSERT_EQ(tree.GetPendingToggle(), item["B"]);
  ASSERT_EQ(tree.GetDropHighlightItem(), item["B"]);
  // Moves the focus, the Shift anchor and the selection to B while the drag is still under way, so
  // the deletion has to clear each of them.
  tree.OnSelChanging(TVC_BYMOUSE, item["B"]);
  HTREEITEM b = item["B"];
  // The fixture's item map keeps the old handles of B and B1 after this, so the rest of the test
  // must not look them up.
  tree.DeleteBranch(b);
  EXPECT_EQ(tree.GetFocusItem(), nullptr);
  EXPECT_EQ(tree.GetShiftAnchor(), nullptr);
  EXPECT_EQ(tree.GetPendingToggle(), nullptr);
  EXPECT_EQ(tree.GetDropHighlightItem(), nullptr);
  EXPECT_TRUE(tree.GetSelection().empty());
  tree.SendMessage(WM_TIMER, CTlTreeCtrl::TIMER_TOGGLE, 0);  // must not touch the deleted item
  { HeldKeys shift({VK_SHIFT}); tree.OnSelChanging(TVC_BYMOUSE, item["C"]); }
  EXPECT_EQ(selected(), "C") << "a Shift click without anchor selects the clicked item";
  // TVI_ROOT and TVI_LAST are special constants, not real items, and have no record behind them.
  // These calls must recognise them before reading item data.
  EXPECT_FALSE(tree.DeleteItem(TVI_ROOT));
  EXPECT_EQ(tree.GetItemLabel(TVI_ROOT), "TVI_ROOT");
  EXPECT_EQ(tree.GetItemValue(TVI_LAST, 0), 0);

  // C is selected at this point, so the dragged list is not empty and the deletion of the whole
  // tree has something to forget there.
  tree.SetDraggedSelection();
  tree.DeleteBranch(TVI_ROOT);
  EXPECT_EQ(tree.GetCount(), 0u);
  EXPECT_TRUE(tree.GetSelection().empty());
  EXPECT_TRUE(tree.GetDraggedSelection().empty());
  EXPECT_EQ(tree.GetFocusItem(), nullptr);
}

TEST_F(TreeFixture, DragZonesGiveMarksHighlightsAndDropPlaces) {
  // A chapter's row has three zones: near the top means before it, the middle means into it, near
  // the bottom means after it. A page's row has just before and after, so 3/8 of A2 still counts
  // as before. Position is 1 for before, 0 for into and -1 for after. Before A2 becomes "after A1"
  // under A; before A has no earlier sibling and becomes TVI_FIRST.
  struct Case {
    const char* row;
    int eighth;
    const char* markName;
    bool after;
    const char* highlight;
    int position;
    const char* parent;
    const char* afterItem;
  } cases[] = {
      {"A", 1, "A", false, "", 1, "TVI_ROOT", "TVI_FIRST"},
      {"A", 4, "", false, "A", 0, "A", "TVI_FIRST"},
      {"A", 7, "A", true, "", -1, "TVI_ROOT", "A"},
      {"A2", 1, "A2", false, "", 1, "A", "A1"},
      {"A2", 3, "A2", false, "", 1, "A", "A1"},
      {"A2", 6, "A2", true, "", -1, "A", "A2"},
      {"C", 7, "C", true, "", -1, "TVI_ROOT", "C"},
  };
  // The special constants are compared first because they are not in name_ and would otherwise
  // read as an empty name.
  auto label = [&](HTREEITEM at) { return at == TVI_ROOT ? "TVI_ROOT" : at == TVI_FIRST ? "TVI_FIRST" : at == TVI_LAST ? "TVI_LAST" : name_[at]; };
  for (const Case& c : cases) {
    tree.OnDragEnter();
    tree.OnDragOver(rowPoint(c.row, c.eighth));
    std::string where = std::string(c.row) + " at " + std::to_string(c.eighth) + "/8";
    EXPECT_EQ(name_[tree.GetInsertMarkItem()], c.markName) << where;
    EXPECT_EQ(name_[tree.GetDropHighlightItem()], c.highlight) << where;
    EXPECT_EQ(tree.GetDropPosition(), c.position) << where;
    // The drop ends the drag, so each case has to begin again with OnDragEnter. The place it
    // settled on stays readable afterwards.
    EXPECT_TRUE(tree.OnDrop(rowPoint(c.row, c.eighth)));
    EXPECT_EQ(label(tree.GetDropParent()), c.parent) << where;
    EXPECT_EQ(label(tree.GetDropAfter()), c.afterItem) << where;
    EXPECT_FALSE(tree.IsDragging());
  }
  CRect last;
  tree.GetItemRect(item["C"], &last, FALSE);
  tree.OnDragEnter();
  // Below the last row there is no item to hit. The mark stays at C, the last item, but the drop
  // goes to the end of the root level rather than after a named item.
  EXPECT_EQ(tree.OnDragOver(CPoint(40, last.bottom + 20)), DROPEFFECT_SCROLL);
  EXPECT_EQ(tree.GetInsertMarkItem(), item["C"]);
  tree.OnDrop(CPoint(40, last.bottom + 20));
  EXPECT_EQ(label(tree.GetDropParent()), "TVI_ROOT");
  EXPECT_EQ(label(tree.GetDropAfter()), "TVI_LAST");
}

TEST_F(TreeFixture, WithoutTimersAContainerOpensAtOnce) {
  CTlTreeCtrl::RefuseTimers() = true;
  tree.OnDragEnter();
  // The delayed opening of a collapsed chapter needs a timer. When none can be had, B opens during
  // this very call instead of staying shut.
  tree.OnDragOver(rowPoint("B", 4));
  EXPECT_TRUE(tree.CTreeCtrl::GetItemState(item["B"], TVIS_EXPANDED) & TVIS_EXPANDED);
  // Pointer moves keep arriving while the mouse rests on one row. Toggling on each of them would
  // close B again.
  tree.OnDragOver(rowPoint("B", 4));
  EXPECT_TRUE(tree.CTreeCtrl::GetItemState(item["B"], TVIS_EXPANDED) & TVIS_EXPANDED) << "toggled once per new item";
}

TEST_F(TreeFixture, AutoScrollRunsFasterFartherBeyondTheEdge) {
  CRect client;
  tree.GetClientRect(&client);
  // ScrollTick takes the pointer in screen coordinates, unlike OnDragOver, so the client edges are
  // converted before the points are built.
  tree.ClientToScreen(&client);
  struct Case {
    const char* what;
    CPoint pointer;
    size_t scrolls;  // in 30 ticks
    UINT code;
  } cases[] = {
      {"15 pixels above the top (d = 25): every fifth tick", {client.left + 5, client.top - 15}, 6, SB_LINEUP},
      {"d = 100: every tick", {client.left + 5, client.top - 90}, 30, SB_LINEUP},
      {"just inside the top: every sixth tick", {client.left + 5, client.top + 9}, 5, SB_LINEUP},
      {"just inside the bottom: every sixth tick", {client.left + 5, client.bottom - 9}, 5, SB_LINEDOWN},
      {"the middle: none", {client.left + 5, client.CenterPoint().y}, 0, 0},
  };
  for (const Case& c : cases) {
    tree.OnDragEnter();
    tree.scrolls.clear();
    // Thirty is a multiple of both 5 and 6, so the expected counts hold wherever in its cycle a
    // regular count of ticks begins.
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(tree.ScrollTick(c.pointer)) << c.what;
    EXPECT_EQ(tree.scrolls.size(), c.scrolls) << c.what;
    // With no scrolls recorded this loop checks nothing, so the code 0 of the middle case is a
    // filler, although SB_LINEUP has the same value.
    for (UINT code : tree.scrolls) EXPECT_EQ(code, c.code) << c.what;
  }
  EXPECT_FALSE(tree.ScrollTick(CPoint(client.right + 3, client.top))) << "sideways out stops the timer";
}

TEST_F(TreeFixture, DraggedSelectionKeepsRootsAndDeletionStopsAtTheFirstRefusal) {
  tree.OnSelChanging(TVC_BYMOUSE, item["A"]);
  { HeldKeys ctrl({VK_CONTROL}); tree.OnSelChanging(TVC_BYMOUSE, item["C"]); }
  // The click on the expanded A also selected A1 and A2. They travel with their chapter, so of the
  // four selected items just A and C are kept as dragged.
  EXPECT_EQ(tree.SetDraggedSelection(), 2);
  EXPECT_EQ(names(tree.GetDraggedSelection()), "A C");
  std::vector<HTREEITEM> pages{item["A1"], item["B1"]};
  // An explicit list takes the place of the selection. Neither page has its parent in the list, so
  // both stay.
  EXPECT_EQ(tree.SetDraggedSelection(&pages), 2);
  holder.refuseAfter = 1;
  // Works from the end of the list: B1 is accepted, A1 is refused and the run stops. The accepted
  // item still has its row, now marked with overlay 1, while the refused one keeps no overlay.
  tree.DeleteDraggedItems();
  EXPECT_EQ(names(holder.deleted), "B1 A1") << "last first, stopping at the refusal";
  EXPECT_EQ(tree.CTreeCtrl::GetItemState(item["B1"], TVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(1u));
  EXPECT_EQ(tree.CTreeCtrl::GetItemState(item["A1"], TVIS_OVERLAYMASK), 0u);
}

// A tree item whose label may not be edited.
class SpecialItem : public CTlTreeItem {
 public:
  using CTlTreeItem::CTlTreeItem;
  bool IsSpecial() override { return true; }
};

// Adds a clock that moves only when the test moves it, so that delays can be checked to the
// millisecond. The real clock must come back in TearDown, or later tests would wait on a clock
// that stands still.
struct LabelEdit : TreeFixture {
  void SetUp() override {
    TreeFixture::SetUp();
    tomelo::gui::useManualClock(1000);
  }
  void TearDown() override {
    tomelo::gui::useRealClock();
    TreeFixture::TearDown();
  }
  CPoint label(const std::string& name) {
    CRect text;
    tree.GetItemRect(item[name], &text, TRUE);
    // The native label is empty and the visible text is drawn by the control, so the point 20
    // pixels right of the native text rectangle is where the label appears. The native hit test
    // reports it as TVHT_ONITEMRIGHT.
    return CPoint(text.right + 20, text.CenterPoint().y);
  }
  void click(CPoint at) {
    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  void wait(DWORD ms) {
    // The clock moves first and the queue is emptied after it, so timers that have become due are
    // dispatched before wait returns. wait(0) just handles what is already queued.
    tomelo::gui::advanceClock(ms);
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  }
};

TEST_F(LabelEdit, AClickOnTheFocusLabelStartsTheEditLateUnlessSomethingIntervenes) {
  const DWORD delay = GetDoubleClickTime() + 250;
  struct Case {
    const char* what;
    std::function<void(LabelEdit&)> between;
    bool edits;
  } cases[] = {
      {"nothing", [](LabelEdit&) {}, true},
      {"a double click", [](LabelEdit& f) {
         CPoint at = f.label("C");
         f.tree.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
         f.tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
       }, false},
      {"a drag coming in", [](LabelEdit& f) { f.tree.OnDragEnter(); }, false},
      {"read-only", [](LabelEdit& f) { f.holder.readOnly = true; }, false},
  };
  // Each interruption happens after the candidate is set. The read-only case therefore shows that
  // arming the edit is not enough: the state after the click still decides whether it starts.
  for (const Case& c : cases) {
    holder.readOnly = false;
    // Ends the drag that an earlier case may have left running, which would otherwise hold back
    // the edit here.
    tree.OnDragLeave();
    // Takes the focus away from C, so that the next click on C selects it and does not count as a
    // second click on the focus label.
    click(label("A2"));
    click(label("C"));
    ASSERT_EQ(selected(), "C") << "a click on another item only selects";
    ASSERT_EQ(tree.GetEditCandidate(), nullptr) << c.what;
    // Drops what the selecting clicks sent, so that the list compared below holds the
    // notifications of the second click alone.
    holder.notified.clear();
    click(label("C"));
    EXPECT_EQ(tree.GetEditCandidate(), item["C"]) << c.what;
    // One single click sends these three in this order, with NM_DBLCLK first although no double
    // click took place.
    EXPECT_EQ(holder.notified, (std::vector<int>{int(NM_DBLCLK), int(NM_CLICK), int(TVN_SELCHANGING)})) << c.what;
    c.between(*this);
    // Stops one millisecond short and then adds the last one, which pins the delay exactly: with a
    // double-click time of 500 it is 750, so nothing may open at 749.
    wait(delay - 1);
    EXPECT_FALSE(tree.IsEditing()) << c.what;
    wait(1);
    EXPECT_EQ(tree.IsEditing(), c.edits) << c.what;
    if (!tree.IsEditing()) continue;
    EXPECT_EQ(tree.GetItemText(item["C"], 0), "") << "the drawn label is hidden under the box";
    CString box;
    tree.GetEditControl()->GetWindowText(box);
    EXPECT_EQ(box, "C");
    tree.EndEditLabelNow(TRUE);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(tree.GetItemText(item["C"], 0), "C") << "a cancel restores the label";
  }
}

TEST_F(LabelEdit, AnEditEndsWithTheNewLabelAndTheSpecialItemAloneIsNotEdited) {
  click(label("C"));
  click(label("C"));
  wait(GetDoubleClickTime() + 250);
  ASSERT_TRUE(tree.IsEditing());
  tree.GetEditControl()->SetWindowText("Sea");
  // FALSE keeps the typed text, TRUE cancels. The new label goes into the record and not into the
  // native item, as the next two checks show.
  tree.EndEditLabelNow(FALSE);
  EXPECT_EQ(tree.GetItemText(item["C"], 0), "Sea");
  EXPECT_EQ(tree.CTreeCtrl::GetItemText(item["C"]), "") << "the native label stays empty";
  UINT flags = 0;
  tree.HitTest(label("C"), &flags);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMRIGHT));

  // Inserted by hand because add() creates plain records. The item is in neither name map, so
  // selected() and names() could not name it.
  auto* special = new SpecialItem(&tree);
  special->SetText(0, "S");
  TVINSERTSTRUCT insert{};
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_PARAM;
  insert.item.lParam = reinterpret_cast<LPARAM>(special);
  HTREEITEM s = tree.InsertItem(&insert);
  tree.ClearSelection();
  tree.SelectItem(s);
  EXPECT_EQ(tree.EditLabel(s), nullptr);
  EXPECT_FALSE(tree.IsEditing());
  // SelectItem adds to the selection instead of replacing it, so the same call on the same item
  // now meets two selected items and opens the box.
  tree.SelectItem(item["C"]);
  EXPECT_NE(tree.EditLabel(s), nullptr) << "only a lone special selection is refused";
  tree.EndEditLabelNow(TRUE);
}

TEST_F(LabelEdit, TheEditBoxTakesEveryKeyAndEnterKeepsWhatEscapeCancels) {
  struct Case {
    WPARAM key;
    const char* label;
  } cases[] = {{VK_RETURN, "Sea"}, {VK_ESCAPE, "Sea"}};
  // The second pass starts from the label the first one left. Return stores "Sea"; Escape then
  // discards "Lake", so "Sea" is expected both times.
  for (const Case& c : cases) {
    click(label("C"));
    click(label("C"));
    wait(GetDoubleClickTime() + 250);
    ASSERT_TRUE(tree.IsEditing()) << c.key;
    CEdit* box = tree.GetEditControl();
    EXPECT_EQ(box->SendMessage(WM_GETDLGCODE), DLGC_WANTALLKEYS);
    box->SetWindowText(c.key == VK_RETURN ? "Sea" : "Lake");
    // The holding window hands the box's keys to the tree's pre-translation while editing.
    MSG msg{box->m_hWnd, WM_KEYDOWN, c.key, 0, 0, {}};
    // TRUE means the key was used up here and must not be dispatched to the box as well.
    EXPECT_TRUE(tree.PreTranslateMessage(&msg)) << c.key;
    wait(0);
    EXPECT_FALSE(tree.IsEditing()) << c.key;
    EXPECT_EQ(tree.GetItemText(item["C"], 0), c.label) << c.key;
  }
}

TEST_F(LabelEdit, WithoutATimerNoEditStarts) {
  click(label("C"));
  // Set after the first click, so C is already selected and the next click would normally arm an
  // edit. Without a timer the edit is dropped, unlike a chapter under a drag or a label tip, which
  // then act at once.
  CTlTreeCtrl::RefuseTimers() = true;
  click(label("C"));
  EXPECT_EQ(tree.GetEditCandidate(), nullptr);
  wait(GetDoubleClickTime() + 250);
  EXPECT_FALSE(tree.IsEditing());
}

TEST_F(LabelEdit, ALabelWiderThanItsColumnShowsItsTipAfterASecond) {
  struct Case {
    const char* what;
    int width;
    bool refuseTimers;
    DWORD wait;
    bool shown;
  } cases[] = {
      {"a fitting label", 200, false, 1000, false},
      {"a wide label, before the second", 5, false, 999, false},
      {"a wide label, after the second", 5, false, 1000, true},
      {"no timer: at once", 5, true, 0, true},
  };
  HWND tip = tree.GetTipWindow();
  ASSERT_TRUE(::IsWindow(tip));
  for (const Case& c : cases) {
    // The single column decides whether the label fits: 200 pixels hold "C", 5 do not.
    holder.columns = {{true, 0, 0, c.width, nullptr}};
    CTlTreeCtrl::RefuseTimers() = c.refuseTimers;
    tree.SendMessage(WM_SIZE, 0, MAKELPARAM(200, 300));  // labels are measured again
    // The pointer visits A first, so that reaching C is a change of item in each case and starts a
    // new delay, even though the previous case also ended at C.
    CPoint away = label("A"), over = label("C");
    tree.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(away.x, away.y));
    tree.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
    wait(c.wait);
    EXPECT_EQ(::IsWindowVisible(tip) != FALSE, c.shown) << c.what;
    if (c.shown) {
      char text[32] = {};
      ::GetWindowText(tip, text, sizeof text);
      EXPECT_STREQ(text, "C") << c.what;
    }
    CPoint below(over.x, over.y + 100);  // on no item: no edit is armed
    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(below.x, below.y));
    EXPECT_FALSE(::IsWindowVisible(tip)) << "a press hides the tip: " << c.what;
    tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(below.x, below.y));
  }
}

// A COLORREF holds blue in its high byte and red in its low byte, so the digits read backwards:
// RGB(250, 240, 200) prints as C8F0FA and pure red as 0000FF.
std::string hex(COLORREF c) {
  char text[16];
  snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c));
  return text;
}

TEST_F(TreeFixture, RowsAreDrawnAsColumnsOfLabelNumberAndIcon) {
  holder.columns = {{true, 0, TlTreeColumn::LEADER, 120, nullptr},
                    {false, 0, 0, 30, nullptr},
                    {true, 1, TlTreeColumn::NUMERIC | TlTreeColumn::FIXED, 40, nullptr},
                    {true, TlTreeColumn::IMAGE, TlTreeColumn::FIXED, 20, nullptr}};
  for (auto [name, value, image] : {std::tuple{"A", 12, 3}, {"A2", -1, -1}, {"C", 0, 0}}) {
    // Values are addressed by the column's position in the list, hidden columns included, which is
    // why the number is at 2 and the icon at 3.
    tree.SetItemValue(item[name], 2, value);
    tree.SetItemValue(item[name], 3, image);
  }
  // The flag of the icon column chooses the overlay, so A's icon is expected as 3/1 while the
  // others show overlay 0.
  tree.GetRecord(item["A"])->SetFlag(3, 1);
  tree.SelectItem(item["A"]);
  tree.CTreeCtrl::SetItemState(item["A2"], TVIS_CUT, TVIS_CUT);
  CClientDC dc(&tree);
  const int three = dc.GetTextExtent("...").cx;
  ASSERT_GT(three, 0);
  std::string dump;
  for (const char* name : {"A", "A2", "C"}) {
    CRect text;
    tree.GetItemRect(item[name], &text, TRUE);
    dump += std::string(name) + " from " + std::to_string(text.left) + "\n";
    for (const TlTreeCell& c : tree.LayoutRow(dc, item[name])) {
      dump += "  " + std::to_string(c.column) + " [" + std::to_string(c.rect.left) + "," + std::to_string(c.rect.right) +
              ") \"" + std::string(c.text) + "\" " + hex(c.textColour) + " on " + hex(c.backColour);
      // The number of leader dots depends on the font, so the dump records just whether it is
      // right: as many whole groups of "..." as fit the cell, times three. A cell 101 wide with
      // groups of 9 would need 11 * 3 = 33.
      if (c.leaderCount) dump += " leader " + std::to_string(c.leaderCount == (c.rect.Width() / three) * 3 ? 1 : 0);
      if (c.column == 3) dump += " icon " + std::to_string(c.image) + "/" + std::to_string(c.overlay);
      else dump += " flags " + hex(c.drawFlags);
      dump += "\n";
    }
  }
  // Column 0 ends at its width from the control's edge plus 4; the hidden column takes no room; the selected label
  // is in the highlight colours, the cut one red; -1 draws no number and no icon.
  EXPECT_EQ(dump,
            "A from 19\n"
            "  0 [23,124) \"A\" " + hex(GetSysColor(COLOR_HIGHLIGHTTEXT)) + " on " + hex(GetSysColor(COLOR_HIGHLIGHT)) +
                " leader 1 flags 008834\n"
            "  2 [124,164) \"12 \" 000000 on C8F0FA flags 008836\n"
            "  3 [164,184) \"\" 000000 on C8F0FA icon 3/1\n"
            "A2 from 38\n"
            "  0 [42,124) \"A2\" 0000FF on C8F0FA leader 1 flags 008834\n"
            "  2 [124,164) \"\" 000000 on C8F0FA flags 008836\n"
            "  3 [164,184) \"\" 000000 on C8F0FA icon -1/0\n"
            "C from 19\n"
            "  0 [23,124) \"C\" 000000 on C8F0FA leader 1 flags 008834\n"
            "  2 [124,164) \"0 \" 000000 on C8F0FA flags 008836\n"
            "  3 [164,184) \"\" 000000 on C8F0FA icon 0/0\n");

  // Goes through the stages as the native control would. Each answer asks for the next one: item
  // notifications, then a call after the item is painted, where the row is drawn into the given
  // device context.
  NMTVCUSTOMDRAW draw{};
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  EXPECT_EQ(tree.OnCustomDraw(draw), CDRF_NOTIFYITEMDRAW);
  draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  EXPECT_EQ(tree.OnCustomDraw(draw), CDRF_NOTIFYPOSTPAINT);
  EXPECT_EQ(draw.clrTextBk, RGB(250, 240, 200));
  draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
  draw.nmcd.hdc = dc.GetSafeHdc();
  draw.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item["C"]);
  EXPECT_EQ(tree.OnCustomDraw(draw), CDRF_SKIPDEFAULT);
  tree.Invalidate();
  tree.UpdateWindow();  // the native paint runs the same steps
}

TEST_F(TreeFixture, WithAPaletteTheWindowColourBecomesTheBackgroundInOneCopyWithinTheClip) {
  // Laid out like a LOGPALETTE with a single entry, since that structure ends in a variable array.
  // The entry is the holder's background colour.
  struct {
    WORD version = 0x300, count = 1;
    PALETTEENTRY entry{250, 240, 200, 0};
  } logical;
  holder.palette = ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
  ASSERT_NE(holder.palette, nullptr);
  holder.columns = {{true, 0, 0, 120, nullptr}};
  const COLORREF untouched = RGB(1, 2, 3);
  Canvas canvas(200, 300, untouched);
  // The clip covers the left 100 of 200 pixels. Of the two points tested below the rows, x = 50
  // must therefore be painted and x = 150 must keep its first colour.
  tree.PaintOffScreen(canvas.dc, CRect(0, 0, 100, 300), holder.palette);
  EXPECT_EQ(canvas.at(50, 280), RGB(250, 240, 200)) << "the empty area in the background colour";
  EXPECT_EQ(canvas.at(150, 280), untouched) << "nothing outside the clip";
  bool drawn = false;
  CRect row;
  tree.GetItemRect(item["C"], &row, FALSE);
  // Looks for one pixel in the text colour within C's row and stops at the first, so the test does
  // not depend on the shape of the letter.
  for (int x = 0; x < 100 && !drawn; ++x)
    for (int y = row.top; y < row.bottom && !drawn; ++y) drawn = canvas.at(x, y) == GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_TRUE(drawn) << "the rows are drawn into the copy";
  EXPECT_TRUE(tree.SendMessage(WM_ERASEBKGND, 0, 0)) << "no separate erasing";
  tree.Invalidate();
  tree.UpdateWindow();
  ::DeleteObject(reinterpret_cast<HGDIOBJ>(holder.palette));
  // The tree asks the holder for its palette, so the deleted handle must not stay here for a later
  // paint.
  holder.palette = nullptr;
}

TEST(TreeItem, CellsGrowAndChangeKindAndOutsideColumnsReadEmpty) {
  CTlTreeItem record(nullptr);
  // Column 5 does not exist yet; writing to it makes the record grow. A cell holds either a number
  // or a text, so setting one kind makes the other read as 0 or empty.
  record.SetValue(5, 42);
  EXPECT_EQ(record.GetValue(5), 42);
  record.SetText(5, "five");
  EXPECT_EQ(record.GetText(5), "five");
  EXPECT_EQ(record.GetValue(5), 0);
  record.SetValue(5, -1);
  EXPECT_EQ(record.GetText(5), "");
  // Stands for a finished measurement, so that the reset to -1 by the new label can be seen.
  record.m_truncation = 1;
  record.SetText(0, "label");
  EXPECT_EQ(record.m_truncation, -1) << "a new label is measured again";
  EXPECT_EQ(record.GetLabel(), "label");
  EXPECT_EQ(record.GetText(-1), "");
  EXPECT_EQ(record.GetText(9), "");
  EXPECT_EQ(record.GetFlag(9), 0);
}

}  // namespace
}  // namespace tomelo::test
