// The thesaurus tree: pages grouped under their books, going to a page or a book's summary, books leaving with their
// last page, no drops, and drags of pages only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Interface/System/Pagelet/CTlThesaurusToc.h"
#include "tests/Interface/System/Pagelet/Toc/TocSession.h"

namespace tlgui::test {
namespace {

// The result chapter holds, in this order, a1 and b1, a2, c1 of the books A, B and C.
class ThesaurusToc : public TocSession {
 protected:
  // Every page gets its book before it joins the chapter, and the window is created last, so it
  // builds its rows from a finished chapter.
  ThesaurusToc() {
    result_ = newChapter("result");
    for (const char* name : {"A", "B", "C"}) books_.push_back(newBook(name));
    // Each number is an index into books_, so pages_ ends up as a1, b1, a2, c1 at indexes 0 to 3.
    const std::pair<const char*, int> pages[] = {{"a1", 0}, {"b1", 1}, {"a2", 0}, {"c1", 2}};
    for (const auto& [title, book] : pages) {
      TModelPtr<TPageModel> page = newPage(title);
      page->setBook(books_[book], false);
      result_->addPage(page, false);
      pages_.push_back(page);
    }
    wnd_ = new CTlThesaurusToc(result_);  // deletes itself with its window
    EXPECT_TRUE(wnd_->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    pump();
  }
  // The window goes first, while its models are still held. The pump then runs what its
  // destruction left in the queue, and the test's own references are dropped last.
  ~ThesaurusToc() override {
    if (::IsWindow(wnd_->GetSafeHwnd())) wnd_->DestroyWindow();
    pump();
    pages_.clear();
    books_.clear();
    result_.Release();
  }
  CTlTreeCtrl& tree() { return wnd_->GetTree(); }
  // "A+(a1 a2)": the books, "+" when open, with their pages.
  std::string rows() {
    std::string got;
    for (HTREEITEM book = tree().GetRootItem(); book; book = tree().GetNextSiblingItem(book)) {
      got += (got.empty() ? "" : " ") + std::string(static_cast<LPCSTR>(tree().GetItemLabel(book)));
      if (tree().GetItemState(book, TVIS_EXPANDED) & TVIS_EXPANDED) got += "+";
      got += "(";
      for (HTREEITEM page = tree().GetChildItem(book); page; page = tree().GetNextSiblingItem(page))
        got += std::string(page == tree().GetChildItem(book) ? "" : " ") +
               static_cast<LPCSTR>(tree().GetItemText(page, 0));
      got += ")";
    }
    return got;
  }
  HTREEITEM book(int i) { return wnd_->GroupMap()[books_[i]]; }
  HTREEITEM page(int i) { return wnd_->FindItem(pages_[i]); }
  // Sends one press and release 20 pixels to the right of the item's text, at mid height. The
  // sends are synchronous, and the pump then runs whatever they caused to be posted.
  void clickLabel(HTREEITEM item) {
    CRect text;
    tree().GetItemRect(item, &text, TRUE);
    const CPoint at(text.right + 20, text.CenterPoint().y);
    tree().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    tree().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    pump();
  }

  TModelPtr<TChapterModel> result_;
  std::vector<TModelPtr<TBookModel>> books_;
  std::vector<TModelPtr<TPageModel>> pages_;
  CTlThesaurusToc* wnd_ = nullptr;
};

TEST_F(ThesaurusToc, PagesStandUnderOpenBookRowsInTheModelsOrder) {
  EXPECT_EQ(rows(), "A+(a1 a2) B+(b1) C+(c1)");
  // A book row has no position of its own, so its value column holds -1.
  EXPECT_EQ(tree().GetItemValue(book(0), 1), -1);
  EXPECT_EQ(tree().GetRecord(book(0))->m_leader, ' ');
  EXPECT_FALSE(tree().GetStyle() & TVS_EDITLABELS);
}

TEST_F(ThesaurusToc, ADoubleClickGoesToThePageOrTheBooksSummaryAndMakesItsBookCurrent) {
  TModelPtr<TBookModel> current;
  // Page 3 is c1, which belongs to book C, so books_[2] must be the current book afterwards.
  clickLabel(page(3));
  EXPECT_EQ(executed(pages_[3]), "it");
  TContextModel::gContext->getBook(&current);
  EXPECT_EQ(current, books_[2]);

  clickLabel(book(1));
  TModelPtr<TPageModel> summary;
  // Attach takes over the reference that getSummary returned, without adding another.
  summary.Attach(books_[1]->getSummary());
  EXPECT_EQ(executed(summary), "it");
  // Gives back the first book's reference before the pointer is passed by address again.
  current.Release();
  TContextModel::gContext->getBook(&current);
  EXPECT_EQ(current, books_[1]);
}

TEST_F(ThesaurusToc, ABookRowLeavesWithItsLastPageAndNewPagesFindTheirBook) {
  // b1 is the last page of B, so the B row goes with it. A loses a1 but keeps its row because a2
  // is still there.
  post(wnd_, WM_TOC_REMOVE_PAGE, nullptr, pages_[1]);
  post(wnd_, WM_TOC_REMOVE_PAGE, nullptr, pages_[0]);
  pump();
  EXPECT_EQ(rows(), "A+(a2) C+(c1)");
  TModelPtr<TPageModel> b2 = newPage("b2");
  // The book is set before the message is posted because the window groups a new page by its book.
  b2->setBook(books_[1], false);
  post(wnd_, WM_TOC_ADD_PAGE, result_, b2);
  post(wnd_, WM_TOC_ADD_PAGE, result_, pages_[0]);
  pump();
  // a1 returns behind a2, and B gets a new row behind C: returning pages and books are appended,
  // not put back in their old places.
  EXPECT_EQ(rows(), "A+(a2 a1) C+(c1) B+(b2)");
}

TEST_F(ThesaurusToc, NothingCanBeDroppedAndADragTakesOnlyPages) {
  Dropped dropped;
  dropped.files({"/nowhere"});
  EXPECT_EQ(wnd_->OnDragEnter(&dropped.data, 0, CPoint(5, 5)), DROPEFFECT_NONE);
  EXPECT_EQ(wnd_->OnDragOver(&dropped.data, 0, CPoint(5, 5)), DROPEFFECT_NONE);
  EXPECT_FALSE(wnd_->OnDrop(&dropped.data, DROPEFFECT_COPY, CPoint(5, 5)));

  tree().ClearSelection();
  // The selection mixes a book row with the pages a1, a2 and c1, so the drag has something to
  // filter out.
  for (HTREEITEM item : {book(0), page(0), page(2), page(3)}) tree().SelectItem(item);
  NMTREEVIEW info{};
  info.hdr.hwndFrom = tree().m_hWnd;
  info.hdr.idFrom = CTlTreeWnd::ID_TREE;
  info.hdr.code = static_cast<UINT>(TVN_BEGINDRAG);
  // The drag starts on the book row itself, and even then the book is not among the dragged items.
  info.itemNew.hItem = book(0);
  wnd_->SendMessage(WM_NOTIFY, CTlTreeWnd::ID_TREE, reinterpret_cast<LPARAM>(&info));
  std::vector<HTREEITEM> dragged = tree().GetDraggedSelection();
  // Both lists are sorted by handle value, so the comparison ignores the order in which the drag
  // lists its pages.
  std::sort(dragged.begin(), dragged.end());
  std::vector<HTREEITEM> pages = {page(0), page(2), page(3)};
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(dragged, pages);
}

}  // namespace
}  // namespace tlgui::test
