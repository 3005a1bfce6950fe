// The table of contents over page models: rows following model messages with every reference given back, deletes,
// drags, opening pages, the shared image lists, the context menu and the sticker.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Interface/System/Pagelet/CTlStickerWnd.h"
#include "Interface/Utils/TRemoveChoiceDlg.h"
#include "Platform/Gui/Menu.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "tests/support/HeldKeys.h"
#include "tests/Interface/System/Pagelet/Toc/TocSession.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"

namespace tlgui::test {
namespace {

// The tree of the two-chapter book:
//   c1 (p1, p2) expanded, c2 (p3); p4 has no row.
class TreeToc : public TocSession {
 protected:
  // p4_ is deliberately not inserted, which gives the tests a page of the book without a row. c1
  // is expanded after its pages are in, since an item without children has nothing to expand.
  TreeToc() {
    wnd_ = new CTlTreeTocWnd;  // deletes itself with its window
    EXPECT_TRUE(wnd_->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    HTREEITEM c1 = wnd_->InsertModelItem(c1_, TVI_ROOT, TVI_LAST);
    wnd_->InsertModelItem(p1_, c1, TVI_LAST);
    wnd_->InsertModelItem(p2_, c1, TVI_LAST);
    HTREEITEM c2 = wnd_->InsertModelItem(c2_, TVI_ROOT, TVI_LAST);
    wnd_->InsertModelItem(p3_, c2, TVI_LAST);
    tree().Expand(c1, TVE_EXPAND);
    pump();
  }
  // The menu chooser is global and may hold a lambda that captured a test's locals, so it is
  // cleared first. A test may also have destroyed the window and set wnd_ to null; GetSafeHwnd
  // then yields null and IsWindow turns it down.
  ~TreeToc() override {
    tomelo::gui::SetMenuChooser(nullptr);
    if (::IsWindow(wnd_->GetSafeHwnd())) wnd_->DestroyWindow();
    pump();
  }
  CTlTreeCtrl& tree() { return wnd_->GetTree(); }
  HTREEITEM item(TObjectModel* model) { return wnd_->FindItem(model); }
  void select(std::initializer_list<TObjectModel*> models) {
    tree().ClearSelection();
    for (TObjectModel* model : models) tree().SelectItem(item(model));
  }
  std::string rowOf(TObjectModel* model) { return row(*wnd_, model); }

  CTlTreeTocWnd* wnd_ = nullptr;
};

TEST_F(TreeToc, RowsShowTitlePositionAndMarksAndAPageWithoutBookHasNone) {
  // Read as label, position, mark and overlay: c1 stands at position 2, has no annotation mark
  // (-1) and no overlay (0). Its pages follow at 3 and 4.
  EXPECT_EQ(rowOf(c1_), "I.  c1 | 2 | -1 | 0");
  EXPECT_EQ(rowOf(p2_), "2.  p2 | 4 | -1 | 0");
  EXPECT_EQ(tree().GetItemText(item(p2_), 0), "p2") << "the number is only a prefix of the label";
  EXPECT_TRUE(tree().ItemHasChildren(item(c1_)));
  EXPECT_FALSE(tree().ItemHasChildren(item(p1_)));
  int image = -1, selected = -1;
  tree().GetItemImage(item(p1_), image, selected);
  EXPECT_EQ(image, CTlTocImageLists::PAGE);
  EXPECT_EQ(tree().CTreeCtrl::GetItemText(item(p1_)), "") << "the native text stays empty";
  EXPECT_EQ(rowOf(p4_), "none");

  // A page that belongs to no book is refused: the insert returns null and leaves no row behind.
  TModelPtr<TPageModel> loose = newPage("loose");
  EXPECT_EQ(wnd_->InsertModelItem(loose, TVI_ROOT, TVI_LAST), nullptr);
  EXPECT_EQ(rowOf(loose), "none");
}

TEST_F(TreeToc, ModelMessagesChangeTheirRowsAndGiveEveryReferenceBack) {
  // Fetches the page's default properties, taking over the returned reference so that the helper
  // does not disturb the counts compared below.
  auto properties = [](TObjectModel* page) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(page->getDefaultProperty(true));
    return defaults;
  };
  TModelPtr<TStickerModel> notes[2];
  for (auto& note : notes) TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &note, true);
  // The cases run in order on one window, and each builds on the rows the earlier ones left. The
  // mark of p1, for example, stays 3 while one of its two annotations remains and falls back to -1
  // with the last.
  struct Case {
    const char* what;
    std::function<void(CTlTreeTocWnd*)> act;  // posts, or changes the model whose listeners post
    TPageModel* page;
    std::string row;
  } cases[] = {
      {"two annotations added", [&](CTlTreeTocWnd*) { p1_->addAnnotation(notes[0]), p1_->addAnnotation(notes[1]); },
       p1_, "1.  p1 | 3 | 3 | 0"},
      {"one of two removed", [&](CTlTreeTocWnd*) { p1_->removeAnnotation(notes[0]); }, p1_, "1.  p1 | 3 | 3 | 0"},
      {"the last one removed", [&](CTlTreeTocWnd*) { p1_->removeAnnotation(notes[1]); }, p1_, "1.  p1 | 3 | -1 | 0"},
      {"a message alone", [&](CTlTreeTocWnd* w) { post(w, WM_TOC_ADD_ANNOTATION, nullptr, p1_); }, p1_,
       "1.  p1 | 3 | 3 | 0"},
      {"and its removal", [&](CTlTreeTocWnd* w) { post(w, WM_TOC_REMOVE_ANNOTATION, nullptr, p1_); }, p1_,
       "1.  p1 | 3 | -1 | 0"},
      {"annotations hidden", [&](CTlTreeTocWnd*) { properties(p1_)->putBool("Annotation_Visibility", false); }, p1_,
       "1.  p1 | 3 | -1 | 1"},
      {"another field leaves the overlay",
       [&](CTlTreeTocWnd* w) {
         // A change to some other property must not clear the overlay that hiding the annotations
         // set on p1. The visibility message goes to p2, a different row, so p1 must again stay as
         // it is.
         properties(p1_)->putLong("Other", 1);
         post(w, WM_TOC_ANNOTATION_VISIBILITY, nullptr, p2_);
       },
       p1_, "1.  p1 | 3 | -1 | 1"},
      {"annotations shown again", [&](CTlTreeTocWnd*) { properties(p1_)->putBool("Annotation_Visibility", true); },
       p1_, "1.  p1 | 3 | -1 | 0"},
      {"renamed, keeping the number", [&](CTlTreeTocWnd*) { p2_->setTitle("renamed"); }, p2_,
       "2.  renamed | 4 | -1 | 0"},
      {"book events change nothing",
       [&](CTlTreeTocWnd* w) {
         for (UINT m : {WM_TOC_BOOK_ADD_PAGE, WM_TOC_BOOK_REMOVE_PAGE, WM_TOC_BOOK_DESTROYED}) post(w, m, nullptr, p2_);
         // Adding and removing a page are posted too, and this window leaves the row of p2 alone
         // for both. The references that came with the messages still have to be given back.
         post(w, WM_TOC_ADD_PAGE, c1_, p2_);
         post(w, WM_TOC_REMOVE_PAGE, nullptr, p2_);
       },
       p2_, "2.  renamed | 4 | -1 | 0"},
      {"a page without a row",
       [&](CTlTreeTocWnd* w) {
         // With no row to update, a handler could easily return early and keep the reference it
         // was posted. The count check below would then find p4 held once too often.
         for (UINT m : {WM_TOC_ADD_ANNOTATION, WM_TOC_REMOVE_ANNOTATION, WM_TOC_SET_TITLE, WM_TOC_PAGE_DESTROYED,
                        WM_TOC_ANNOTATION_VISIBILITY})
           post(w, m, nullptr, p4_);
       },
       p4_, "none"},
      {"a page that wants to be destroyed", [&](CTlTreeTocWnd* w) { post(w, WM_TOC_PAGE_DESTROYED, nullptr, p3_); },
       p3_, "none"},
  };
  for (const Case& c : cases) {
    // p3 is the page whose row disappears. The row's own reference goes with it, so its count has
    // to fall instead of staying level.
    const bool leaves = c.page == p3_;
    // The counts are read before the action and compared after the pump, when the posted messages
    // have been handled.
    const int held = countOf(c.page), chapterHeld = countOf(c1_);
    c.act(wnd_);
    pump();
    EXPECT_EQ(rowOf(c.page), c.row) << c.what;
    if (!leaves) EXPECT_EQ(countOf(c.page), held) << c.what;
    if (leaves) EXPECT_LT(countOf(c.page), held) << c.what << ": the row held the page";
    EXPECT_EQ(countOf(c1_), chapterHeld) << c.what;
  }
}

// Nothing is pumped between the posts and DestroyWindow, so both messages are still waiting when
// the window goes. Each carries a reference to p4, and the count returns to its old value only if
// both are released.
TEST_F(TreeToc, MessagesStillQueuedWhenTheWindowGoesGiveTheirReferencesBack) {
  const int held = countOf(p4_);
  post(wnd_, WM_TOC_SET_TITLE, nullptr, p4_);
  post(wnd_, WM_TOC_ADD_PAGE, c1_, p4_);
  wnd_->DestroyWindow();
  // Keeps the fixture's destructor from touching an object that has already deleted itself.
  wnd_ = nullptr;  // it went with its window
  pump();
  EXPECT_EQ(countOf(p4_), held);
}

TEST_F(TreeToc, DeleteRemovesTheSelectedPagesInIncreasingPositionUntilCancelled) {
  // With -1 nothing is cancelled and both pages are removed. With 1 the progress reports a cancel
  // after the first page, so p2 is never asked for.
  struct Case {
    int cancelAfter;
    std::vector<std::string> calls;
  } cases[] = {{-1, {"remove p1", "remove p2"}}, {1, {"remove p1"}}};
  for (const Case& c : cases) {
    // Declared before the factory that holds its address, so it outlives the factory.
    tomelo::test::FakeProgressControl progress;
    tomelo::test::FakeProgressFactory factory(&progress);
    progress.cancelAfter = c.cancelAfter;
    // p2 is selected before p1, yet the calls come as p1, p2: the order follows position in the
    // book, not selection.
    select({p2_, p1_});
    recording_.calls.clear();
    wnd_->SendMessage(WM_COMMAND, 15807);
    EXPECT_EQ(recording_.calls, c.calls) << c.cancelAfter;
    // The recording controller notes the removal without carrying it out, so the row is still
    // there to inspect and the second case can use the same pages.
    EXPECT_EQ(tree().GetItemState(item(p1_), TVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(1)) << "shown deleted until it goes";
  }
}

TEST_F(TreeToc, DeleteWithNothingSelectedTrashesWhatTheDialogChose) {
  // press is the command sent to the dialog, and choose is the button to check, with 0 leaving the
  // buttons untouched. The trash fills up across the cases, which is why p4 is still listed when
  // the book follows it.
  struct Case {
    const char* what;
    int press, choose;
    std::vector<std::string> trash;
    std::vector<int> sounds;
  } cases[] = {
      {"cancelled", IDCANCEL, 0, {}, {}},
      {"the page", IDOK, TRemoveChoiceDlg::IDC_PAGE, {"p4"}, {102}},
      {"the book", IDOK, TRemoveChoiceDlg::IDC_ITEM, {"p4", "Two chapters"}, {105}},
  };
  for (const Case& c : cases) {
    // With an empty selection the command falls back on the current book and page, so both are set
    // again for each case.
    makeCurrent(book_, p4_);
    tree().ClearSelection();
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      // CheckDlgButton does not clear the other button of a group, so both are set explicitly.
      if (c.choose)
        for (int id : {int(TRemoveChoiceDlg::IDC_ITEM), int(TRemoveChoiceDlg::IDC_PAGE)})
          ::CheckDlgButton(dialog, id, id == c.choose ? BST_CHECKED : BST_UNCHECKED);
      ::SendMessage(dialog, WM_COMMAND, c.press, 0);
    });
    // Discards the sounds asked for so far, so that the comparison below sees those of this case.
    soundsAsked();
    wnd_->SendMessage(WM_COMMAND, 15807);
    pump();
    EXPECT_EQ(titles(trash_), c.trash) << c.what;
    EXPECT_EQ(soundsAsked(), c.sounds) << c.what;
  }
}

TEST_F(TreeToc, ADragTakesTheItemUnlessSelectedAndAChapterWithoutItsPages) {
  // Sends the tree's begin-drag notification by hand, as if the mouse had started on the model's
  // row, and returns the items the window chose. SendMessage is synchronous, so the choice is made
  // when it returns.
  auto drag = [&](TObjectModel* model) {
    NMTREEVIEW info{};
    info.hdr.hwndFrom = tree().m_hWnd;
    info.hdr.idFrom = CTlTreeWnd::ID_TREE;
    info.hdr.code = static_cast<UINT>(TVN_BEGINDRAG);
    info.itemNew.hItem = item(model);
    wnd_->SendMessage(WM_NOTIFY, CTlTreeWnd::ID_TREE, reinterpret_cast<LPARAM>(&info));
    std::vector<HTREEITEM> got = tree().GetDraggedSelection();
    return got;
  };
  select({p2_});
  EXPECT_EQ(drag(p1_), std::vector<HTREEITEM>{item(p1_)});
  EXPECT_EQ(tree().GetSelection(), std::vector<HTREEITEM>{item(p1_)}) << "the unselected item replaced the selection";
  // p1 lies under c1 and travels with it, so listing it as well would take it twice. p3 belongs to
  // c2, which is not selected, so it stays in the list.
  select({c1_, p1_, p3_});
  EXPECT_EQ(drag(c1_), (std::vector<HTREEITEM>{item(p3_), item(c1_)})) << "by decreasing position, without p1";
}

TEST_F(TreeToc, ADoubleClickOnTheIconOrLabelOpensThePageAndOnTheButtonOrIndentDoesNot) {
  // Keeps the shared lists alive while the tree draws from them. Without an image list the rows
  // would have no icon area to hit.
  CTlTocImageLists::Reference lists;
  tree().SetImageList(CTlTocImageLists::GetSmall(), TVSIL_NORMAL);
  // The first point of the row that hits `flag`.
  auto at = [&](TObjectModel* model, UINT flag) {
    // Scans the full row from left to right at mid height, so the test does not depend on exact
    // indents or icon widths. If nothing matches, the failure is recorded and the point (0, 0) is
    // returned.
    CRect row;
    tree().GetItemRect(item(model), &row, FALSE);
    for (int x = row.left; x < row.right; ++x) {
      UINT hit = 0;
      if (tree().HitTest(CPoint(x, row.CenterPoint().y), &hit) && (hit & flag)) return CPoint(x, row.CenterPoint().y);
    }
    ADD_FAILURE() << "nothing hits " << flag;
    return CPoint();
  };
  // The button case uses c2 because it has a child and therefore a button, while the other cases
  // use the page p1.
  struct Case {
    TObjectModel* model;
    UINT flag;
    bool opens;
  } cases[] = {{p1_, TVHT_ONITEMICON, true},  {p1_, TVHT_ONITEMRIGHT, true}, {c2_, TVHT_ONITEMBUTTON, false},
               {p1_, TVHT_ONITEMINDENT, false}};
  for (const Case& c : cases) {
    CPoint point = at(c.model, c.flag);
    // Called for its side effect: it empties the recorded executions left by the previous case.
    executed(nullptr);
    // Windows delivers a plain press before the double-click message, so the test sends the same
    // pair.
    tree().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    tree().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    pump();
    const std::string opened = executed(c.model);
    EXPECT_EQ(!opened.empty(), c.opens) << c.flag << " " << opened;
    // Opening the right page is what counts, so any handle in the record that is not this model's
    // is a failure.
    if (c.opens) EXPECT_EQ(opened.find("other"), std::string::npos) << c.flag;
  }
}

TEST_F(TreeToc, TheImageListsLiveFromTheFirstReferenceToTheLast) {
  // The count starts at 0 although the fixture's window already exists, so the window holds no
  // reference at this point.
  EXPECT_EQ(CTlTocImageLists::GetReferences(), 0);
  {
    CTlTocImageLists::Reference first;
    CImageList* small = CTlTocImageLists::GetSmall();
    ASSERT_NE(small, nullptr);
    {
      CTlTocImageLists::Reference second;
      // The second reference shares the list that is already loaded. The same pointer proves that
      // nothing was built again.
      EXPECT_EQ(CTlTocImageLists::GetSmall(), small);
    }
    EXPECT_EQ(small->GetImageCount(), 8) << "every icon is in the look pack";
    EXPECT_EQ(CTlTocImageLists::GetLarge()->GetImageCount(), 8);
    // The inner reference has gone out of scope, and the lists live on through the outer one.
    EXPECT_EQ(CTlTocImageLists::GetReferences(), 1);
  }
  EXPECT_EQ(CTlTocImageLists::GetReferences(), 0);
  EXPECT_EQ(CTlTocImageLists::GetSmall(), nullptr);
}

TEST_F(TreeToc, TheContextMenuOffersTheRowCommandsToTheWindow) {
  std::vector<UINT> offered;
  // Stands in for the user when the menu pops up. It collects the enabled entries, skipping
  // separators (id 0) and submenus (id -1), and returns 0 so that no command is run.
  tomelo::gui::SetMenuChooser([&](HMENU menu, HWND owner) -> UINT {
    EXPECT_EQ(owner, wnd_->m_hWnd);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      const UINT id = ::GetMenuItemID(menu, i);
      if (id && id != UINT(-1) && !(::GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED)) offered.push_back(id);
    }
    return 0;
  });
  select({p1_});
  CRect row;
  tree().GetItemRect(item(p1_), &row, FALSE);
  CPoint screen = row.CenterPoint();
  // WM_CONTEXTMENU carries screen coordinates, so the middle of the row is converted first.
  tree().ClientToScreen(&screen);
  wnd_->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree().m_hWnd), MAKELPARAM(screen.x, screen.y));
  EXPECT_EQ(offered, (std::vector<UINT>{32841, 15862, 15852, 15853, 15854, 15807}));
}

// The main frame whose active view gets the keys the tree does not keep.
class Frame : public CFrameWnd {
 public:
  // Notes the window each message is addressed to by the time it arrives, then answers with take,
  // so a case can decide whether the frame handles the key.
  BOOL PreTranslateMessage(MSG* msg) override {
    seen.push_back(msg->hwnd);
    return take;
  }
  std::vector<HWND> seen;
  BOOL take = FALSE;
};

class View : public CView {
 public:
  // CView leaves OnDraw pure virtual, so even a view that draws nothing has to define it.
  void OnDraw(CDC*) override {}
};

// Records the commands the key translation sends it.
class KeyedToc : public CTlTreeTocWnd {
 public:
  // Notes the command and still passes it on, so the window behaves as it would without the
  // recording.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return CTlTreeTocWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> commands;
};

TEST_F(TreeToc, AProhibitedKeyIsLeftAloneATocKeyTranslatedOnceAndOthersGoToTheActiveView) {
  auto* made = new Frame;  // deletes itself with its window
  Frame& frame = *made;
  ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW));
  auto* view = new View;  // deletes itself with its window
  ASSERT_TRUE(view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &frame, AFX_IDW_PANE_FIRST));
  frame.SetActiveView(view, FALSE);
  // The window forwards keys through the application's main window, so the frame is installed
  // there for the length of the test.
  app_->m_pMainWnd = &frame;
  auto* toc = new KeyedToc;  // deletes itself with its window
  ASSERT_TRUE(toc->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  // finished is the expected result of PreTranslateMessage. In the prohibited case the frame is
  // willing to take the key, yet it must not see it, and the result is FALSE so that normal
  // dispatch goes on.
  struct Case {
    const char* what;
    std::vector<UINT> held;
    WPARAM key;
    BOOL frameTakes, finished;
    std::vector<UINT> commands;
    std::vector<HWND> frameSaw;
  } cases[] = {
      {"prohibited", {VK_CONTROL}, 'N', TRUE, FALSE, {}, {}},
      {"a table-of-contents key", {}, VK_HOME, TRUE, TRUE, {32825}, {}},
      {"another key taken by the frame", {}, 'A', TRUE, TRUE, {}, {view->m_hWnd}},
      {"another key left by the frame", {}, 'B', FALSE, FALSE, {}, {view->m_hWnd}},
  };
  for (const Case& c : cases) {
    tomelo::test::HeldKeys held(c.held);
    frame.seen.clear();
    frame.take = c.frameTakes;
    toc->commands.clear();
    // The message starts out addressed to the tree. When it is offered to the frame its hwnd
    // becomes the view's, which the last check of the loop looks for.
    MSG msg{toc->GetTree().m_hWnd, WM_KEYDOWN, c.key, 0, 0, {}};
    EXPECT_EQ(toc->PreTranslateMessage(&msg), c.finished) << c.what;
    pump();
    EXPECT_EQ(toc->commands, c.commands) << c.what;
    EXPECT_EQ(frame.seen, c.frameSaw) << c.what;
    EXPECT_EQ(msg.hwnd, c.frameSaw.empty() ? toc->GetTree().m_hWnd : view->m_hWnd) << c.what << ": readdressed";
  }
  // Cleared before the frame is destroyed, since the frame deletes itself and the application
  // would keep a dangling pointer.
  app_->m_pMainWnd = nullptr;
  toc->DestroyWindow();
  frame.DestroyWindow();
}

TEST_F(TreeToc, TheStickerTakesTheLookRecordAndCentresItself) {
  auto* sticker = new CTlStickerWnd(65);  // the neutral pack's "Cancel"; deletes itself with its window
  ASSERT_TRUE(sticker->Create(CRect(0, 0, 100, 50), wnd_, 7));
  EXPECT_EQ(sticker->GetBackColor(), COLORREF(0xC0F8FF));
  EXPECT_EQ(sticker->GetOpacity(), 64);
  EXPECT_FALSE(sticker->HasBackBitmap());
  EXPECT_FALSE(sticker->HasMaskBitmap());
  EXPECT_EQ(sticker->GetText(), "Cancel");
  CRect placed;
  sticker->GetWindowRect(&placed);
  wnd_->ScreenToClient(&placed);
  // The 100 x 50 sticker is centred in the 300 x 200 parent: (300 - 100) / 2 = 100 and (200 - 50)
  // / 2 = 75. The corner (0, 0) passed to Create is not used as its place.
  EXPECT_EQ(placed, CRect(100, 75, 200, 125));
  EXPECT_EQ(sticker->GetDlgCtrlID(), 7);
}

}  // namespace
}  // namespace tlgui::test
