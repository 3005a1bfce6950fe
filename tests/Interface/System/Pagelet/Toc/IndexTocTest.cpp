// The index tree: filled from the book's index and following it, which drops it takes into the book's summary, and
// its delete commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "Data/Models/TIndexModel.h"
#include "Interface/System/Pagelet/CTlIndexToc.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/Utils/TRemoveChoiceDlg.h"
#include "tests/Interface/System/Pagelet/Toc/TocSession.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"

namespace tlgui::test {
namespace {

// Answers the read-only question from a plain flag, so a test can switch it for one case and back
// without protecting the book.
class ReadOnlyIndex : public CTlIndexToc {
 public:
  using CTlIndexToc::CTlIndexToc;
  bool IsReadOnly() override { return readOnly; }
  bool readOnly = false;
};

// The index of the two-chapter book lists p3 and p1.
class IndexToc : public TocSession {
 protected:
  IndexToc() {
    // The base fixture has already built the book. The pages are added before the window exists,
    // so their rows come from filling the tree and not from following changes.
    index_.Attach(book_->getIndex());
    index_->addIndexPage(p3_);
    index_->addIndexPage(p1_);
    wnd_ = new ReadOnlyIndex(index_);  // deletes itself with its window
    EXPECT_TRUE(wnd_->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    pump();
  }
  // The window goes first, then the messages it left are delivered, and the index is released
  // last, while the base fixture is still whole.
  ~IndexToc() override {
    if (::IsWindow(wnd_->GetSafeHwnd())) wnd_->DestroyWindow();
    pump();
    index_.Release();
  }
  std::string rows() {
    std::string got;
    CTlTreeCtrl& tree = wnd_->GetTree();
    // Visits the rows in tree order whether or not they could be seen, unlike a walk over visible
    // rows.
    for (HTREEITEM at = tree.GetRootItem(); at; at = tree.GetNextPreorderItem(at))
      got += (got.empty() ? "" : ", ") + std::string(static_cast<LPCSTR>(tree.GetItemLabel(at))) + " " +
             std::to_string(tree.GetItemValue(at, 1));
    return got;
  }

  TModelPtr<TIndexModel> index_;
  ReadOnlyIndex* wnd_ = nullptr;
};

TEST_F(IndexToc, ListsTheIndexInItsOrderAndFollowsItsPages) {
  // The label starts with the page's place in its own chapter: p3 is first in c2 and p1 first in
  // c1, so both read "1.", while p4 is "2.". The last number is the page number in the book.
  EXPECT_EQ(rows(), "1.  p3 6, 1.  p1 3");
  EXPECT_FALSE(wnd_->GetTree().GetStyle() & (TVS_HASBUTTONS | TVS_EDITLABELS));
  EXPECT_TRUE(wnd_->GetTree().GetStyle() & TVS_HASLINES);
  std::vector<int> widths;
  for (const TlTreeColumn& column : wnd_->GetHeader().GetColumns()) widths.push_back(column.width);
  // The two narrow columns take 32 each and the first gets what is left of the window's width: 300
  // - 64 = 236.
  EXPECT_EQ(widths, (std::vector<int>{236, 32, 32}));

  // Taken before anything is posted, so a reference held for the message must have been given back
  // when the count is compared at the end.
  const int heldOther = countOf(p2_);
  post(wnd_, WM_TOC_ADD_PAGE, index_, p4_);
  pump();
  EXPECT_EQ(rows(), "1.  p3 6, 1.  p1 3, 2.  p4 7");
  post(wnd_, WM_TOC_REMOVE_PAGE, nullptr, p3_);
  post(wnd_, WM_TOC_REMOVE_PAGE, nullptr, p2_);
  pump();
  EXPECT_EQ(rows(), "1.  p1 3, 2.  p4 7") << "the other rows keep their positions";
  EXPECT_EQ(countOf(p2_), heldOther) << "a page without a row is only released";
}

TEST_F(IndexToc, FilesAndWebAddressesAreTakenAndAnythingElseRefusedWithItsSound) {
  struct Case {
    const char* what;
    std::function<void(Dropped&)> fill;
    bool readOnly;
    DROPEFFECT effect;
  } cases[] = {
      {"files", [](Dropped& d) { d.files({"/nowhere"}); }, false, DROPEFFECT_COPY},
      {"a Web address", [](Dropped& d) { d.add(TInterfaceUtils::gURLFormat, "x").text("http://example.org/"); }, false,
       DROPEFFECT_COPY},
      {"a bookmark", [](Dropped& d) { d.add(TInterfaceUtils::gNBookmarkFormat, "x").text("http://a/"); }, false,
       DROPEFFECT_COPY},
      {"a mail address", [](Dropped& d) { d.add(TInterfaceUtils::gURLFormat, "x").text("mailto:ann@example.org"); },
       false, DROPEFFECT_NONE},
      {"a script", [](Dropped& d) { d.add(TInterfaceUtils::gURLFormat, "x").text("javascript:alert(1)"); }, false,
       DROPEFFECT_NONE},
      {"files on a read-only tree", [](Dropped& d) { d.files({"/nowhere"}); }, true, DROPEFFECT_NONE},
      {"plain text", [](Dropped& d) { d.text("http://example.org/"); }, false, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    Dropped dropped;
    c.fill(dropped);
    // Set for each case, so the read-only one doesn't carry over to the next.
    wnd_->readOnly = c.readOnly;
    EXPECT_EQ(wnd_->OnDragEnter(&dropped.data, 0, CPoint(5, 5)), c.effect) << c.what;
    EXPECT_EQ(wnd_->OnDragOver(&dropped.data, 0, CPoint(5, 50)), c.effect) << c.what << ": kept while dragging";
    wnd_->OnDragLeave();
  }
  Dropped text;
  text.text("http://example.org/");
  soundsAsked();
  // The drop is made without a drag before it, so OnDrop() has to refuse plain text by itself: it
  // returns false and asks for the refusal sound.
  EXPECT_FALSE(wnd_->OnDrop(&text.data, DROPEFFECT_COPY, CPoint(5, 5)));
  EXPECT_EQ(soundsAsked(), std::vector<int>{122});
}

TEST_F(IndexToc, ADroppedFolderBecomesAChapterOfTheSummaryAndABookFileIsSkipped) {
  namespace fs = std::filesystem;
  const fs::path files = tomelo::test::makeTempDir("drop");
  const fs::path folder = files / "Notes";
  fs::create_directories(folder);
  std::ofstream(folder / "a.txt") << "a";
  // The upper-case extension must be recognised as a book file too; its contents are no book, and
  // the test expects no page from it.
  const fs::path book = files / "Old.PLX";
  std::ofstream(book) << "not read";
  tomelo::test::FakeProgressControl progress;
  tomelo::test::FakeProgressFactory factory(&progress);
  Dropped dropped;
  dropped.files({folder.string(), book.string()});
  EXPECT_TRUE(wnd_->OnDrop(&dropped.data, DROPEFFECT_COPY, CPoint(5, 5)));
  // The folder goes to the end of the summary, although the drop was made on the index tree.
  EXPECT_EQ(titles(summary_), (std::vector<std::string>{"c1", "c2", "Notes"}));
  bool folderComment = false, bookComment = false;
  for (const std::string& call : progress.calls) {
    // The full path is part of the text searched for, so each flag can be set by its own item
    // alone.
    folderComment |= call.find("Adding the folder " + folder.string()) != std::string::npos;
    bookComment |= call.find("Adding the file " + book.string()) != std::string::npos;
  }
  EXPECT_TRUE(folderComment);
  EXPECT_TRUE(bookComment) << "the skipped book file is still a step";
  tomelo::test::removeTree(files.string());
}

TEST_F(IndexToc, ADroppedAddressIsAddedToTheSummaryTitledByItsShortcut) {
  // A file group descriptor: the count, then the first descriptor whose name starts 76 bytes in.
  auto descriptor = [](const std::string& name) {
    // 76 bytes come before the name and the name's field is padded to 260, so the block is 336
    // bytes however long the name is.
    std::string block(76, '\0');
    block[0] = 1;
    return block + name + std::string(260 - name.size(), '\0');
  };
  struct Case {
    const char* what;
    std::string descriptor;  // empty: none offered
    std::string title;
  } cases[] = {
      {"a shortcut's name", descriptor("Example site.url"), "Example site"},
      {"a block too short for a name", std::string(60, '\x41'), "http://example.org/"},
      {"no shortcut", "", "http://example.org/"},
  };
  // The cases share one book and each adds a page at the end of the summary, so back() is the page
  // just dropped. A block of 60 bytes ends before byte 76, where the name would start, and the
  // address becomes the title.
  for (const Case& c : cases) {
    Dropped dropped;
    dropped.add(TInterfaceUtils::gURLFormat, "x").text("http://example.org/");
    if (!c.descriptor.empty()) dropped.add(TOleDataObject::CF_SHELL_LINK_NAME, c.descriptor);
    soundsAsked();
    EXPECT_TRUE(wnd_->OnDrop(&dropped.data, DROPEFFECT_COPY, CPoint(5, 5))) << c.what;
    EXPECT_EQ(titles(summary_).back(), c.title) << c.what;
    EXPECT_EQ(soundsAsked(), (std::vector<int>{106, 110})) << c.what;
  }
}

TEST_F(IndexToc, TheDeleteCommandsTrashWhatTheDialogChose) {
  struct Case {
    UINT command;
    int choose;
    std::vector<std::string> trash;
  } cases[] = {{40012, TRemoveChoiceDlg::IDC_PAGE, {"p2"}}, {32851, TRemoveChoiceDlg::IDC_ITEM, {"p2", "Two chapters"}}};
  for (const Case& c : cases) {
    // Done for each case, so both commands start from the same current page.
    makeCurrent(book_, p2_);
    // Answers the dialog in place of a user. Both choices are set explicitly, so the result
    // doesn't depend on which one the dialog preselects, and IDOK then closes it.
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      for (int id : {int(TRemoveChoiceDlg::IDC_ITEM), int(TRemoveChoiceDlg::IDC_PAGE)})
        ::CheckDlgButton(dialog, id, id == c.choose ? BST_CHECKED : BST_UNCHECKED);
      ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    wnd_->SendMessage(WM_COMMAND, c.command);
    pump();
    // The trash isn't emptied between the cases: p2 from the first is still there when the second
    // adds "Two chapters".
    EXPECT_EQ(titles(trash_), c.trash) << c.command;
  }
}

}  // namespace
}  // namespace tlgui::test
