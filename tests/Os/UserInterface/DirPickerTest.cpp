// The folder picker: its captions, the initial selection or none, OK only on file-system folders, and a cancel emptying the choice.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Os/UserInterface/CDirPickerDlg.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Win32/ShellFolders.h"

namespace tomelo::test {
namespace {

// The buffer starts zeroed, so a caption that cannot be read gives an empty string; at most 127
// characters fit beside the terminator.
std::string text(HWND hwnd) {
  char buffer[128] = {};
  ::GetWindowText(hwnd, buffer, sizeof buffer);
  return buffer;
}

// Returns the label of the selected tree item, not its full path: for a folder "/tmp/x/chosen" the
// answer is "chosen". The root is recognised by comparing handles, so an empty tree, where both
// are null, also answers "(root)".
std::string caretPath(HWND dialog) {
  HWND tree = ::GetDlgItem(dialog, IDC_BROWSE_TREE);
  auto item = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  auto root = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (item == root) return "(root)";
  char label[128] = {};
  TVITEM ti{};
  ti.mask = TVIF_TEXT;
  ti.hItem = item;
  ti.pszText = label;
  ti.cchTextMax = sizeof label;
  ::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&ti));
  return label;
}

// SendMessage returns only after the dialog has handled the click, so whatever a driver wants to
// read must be read before it presses a closing button.
void press(HWND dialog, UINT id) { ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

class DirPicker : public ::testing::Test {
 protected:
  // mkdtemp writes the generated name over the X's, so the pattern has to be a writable array and
  // is copied to folder only afterwards.
  void SetUp() override {
    char pattern[] = "/tmp/dirpickerXXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = pattern;
    ::mkdir((folder + "/chosen").c_str(), 0700);
  }
  // The drivers capture locals of the test by reference and must not outlive it. The inner folder
  // goes first because rmdir removes only empty ones.
  void TearDown() override {
    tomelo::gui::SetDialogDriver(nullptr);
    ::rmdir((folder + "/chosen").c_str());
    ::rmdir(folder.c_str());
  }
  std::string folder;
};

// The driver runs while AskDir is showing the dialog and only collects texts; they are compared
// once AskDir has returned.
TEST_F(DirPicker, CaptionsInitialSelectionAndAnswerThenACancelEmptiesIt) {
  CDirPickerDlg picker;
  picker.SetTitle("Where should the pages go?");
  picker.SetInitPath((folder + "/chosen").c_str());
  std::string caption, ok, cancel, title, selected;
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    caption = text(dialog);
    ok = text(::GetDlgItem(dialog, IDOK));
    cancel = text(::GetDlgItem(dialog, IDCANCEL));
    title = text(::GetDlgItem(dialog, IDC_BROWSE_TITLE));
    selected = caretPath(dialog);
    press(dialog, IDOK);
  });
  ASSERT_TRUE(picker.AskDir());
  EXPECT_EQ(caption, "Choose a folder");
  EXPECT_EQ(ok, "OK");
  EXPECT_EQ(cancel, "Cancel");
  EXPECT_EQ(title, "Where should the pages go?");
  EXPECT_EQ(selected, "chosen");
  // The tree showed just the last component, but the answer has to be the full path.
  EXPECT_EQ(std::string(picker.GetSelectedPath()), folder + "/chosen");

  // Copied while the choice is still set, since the cancel below empties the original.
  CDirPickerDlg copy = picker;
  EXPECT_EQ(std::string(copy.GetSelectedPath()), folder + "/chosen");
  tomelo::gui::SetDialogDriver([&](HWND dialog) { press(dialog, IDCANCEL); });
  EXPECT_FALSE(picker.AskDir());
  EXPECT_EQ(std::string(picker.GetSelectedPath()), "");
}

TEST_F(DirPicker, WithoutAnInitialPathTheProgramSelectsNothing) {
  CDirPickerDlg picker;
  std::string selected;
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    selected = caretPath(dialog);
    press(dialog, IDCANCEL);
  });
  EXPECT_FALSE(picker.AskDir());
  EXPECT_EQ(selected, "(root)") << "the browser's own starting point, nothing of the program's";
}

// Calls the callback directly on a hand-made window, without AskDir, so that both kinds of
// selection can be sent at will.
TEST_F(DirPicker, OkIsEnabledOnlyForASelectionWithAFileSystemPath) {
  // A stand-in browser window: it answers BFFM_ENABLEOK by enabling its OK button, as the shell's does.
  WNDCLASS wc{};
  wc.lpszClassName = "DirPickerBrowser";
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == BFFM_ENABLEOK) {
      ::EnableWindow(::GetDlgItem(hwnd, IDOK), lParam != 0);
      return 0;
    }
    return ::DefWindowProc(hwnd, message, wParam, lParam);
  };
  ::RegisterClass(&wc);
  tomelo::gui::RegisterBasicControls();
  HWND dialog = ::CreateWindowEx(0, "DirPickerBrowser", "d", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dialog);
  // Created disabled, so the first check can pass only if the callback enabled it. The menu
  // argument of a child window is its identifier, which GetDlgItem looks up.
  HWND ok = ::CreateWindowEx(0, "Button", "OK", WS_CHILD | WS_DISABLED, 0, 0, 5, 5, dialog, reinterpret_cast<HMENU>(IDOK),
                             nullptr, nullptr);
  ASSERT_TRUE(ok);
  LPITEMIDLIST real = ILCreateFromPath(folder.c_str());
  CDirPickerDlg::BrowseCallback(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(real), 0);
  EXPECT_TRUE(::IsWindowEnabled(ok));
  // The button is enabled at this point, so the check below shows that a null item list disables
  // it again.
  CDirPickerDlg::BrowseCallback(dialog, BFFM_SELCHANGED, 0, 0);
  EXPECT_FALSE(::IsWindowEnabled(ok)) << "a selection without a path";
  ILFree(real);
  ::DestroyWindow(dialog);
}

}  // namespace
}  // namespace tomelo::test
