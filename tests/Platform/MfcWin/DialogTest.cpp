// Dialogs from templates: data exchange both ways, validation, Tab order, Enter and Escape, the owner disabled while modal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Gui/Input.h"
#include "Platform/MfcWin/AfxDialog.h"
#include "tests/Platform/MfcWin/TestIds.h"

namespace {

// Runs a template dialog without a user. Each dialog test installs a driver that is called with
// the window while DoModal runs; it reads or works the controls, and the test then checks
// DoModal's result and the members. When the driver leaves the dialog open, the run presses the
// default button itself, and cancels if that is refused. The last test needs no dialog and sends
// messages straight to an edit control.
class FormDialog : public CDialog {
 public:
  explicit FormDialog(CWnd* parent = nullptr) : CDialog(IDD_FORM, parent) {}
  CString m_name = "Ann";
  int m_count = 3;
  int m_share = 1;
  int m_kind = 1;
  bool ownerDisabled = false;
  // Runs in both directions, with dx deciding whether members go to controls or come back. Each
  // DDV call must directly follow the DDX call of its own field, because a failed check puts the
  // focus on the control exchanged last.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_NAME, m_name);
    DDV_MaxChars(dx, m_name, 10);
    DDX_Text(dx, IDC_COUNT, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 99);
    DDX_Check(dx, IDC_SHARE, m_share);
    // Named by the first button of the group, the member is a zero-based index into it: the
    // initial 1 means IDC_KIND_B is checked.
    DDX_Radio(dx, IDC_KIND_A, m_kind);
  }
};

// Sends the key through IsDialogMessage, as a modal loop does, so that Tab, Enter and Escape get
// their dialog meaning. The dialog is taken to be the parent of the focused control, or the window
// itself if it has no parent.
void press(HWND focus, UINT vk) {
  MSG msg{focus, WM_KEYDOWN, vk, 0, 0, {}};
  ::IsDialogMessage(::GetParent(focus) ? ::GetParent(focus) : focus, &msg);
}

class Dialogs : public testing::Test {
 protected:
  // Both hooks are global, and the drivers capture locals of the test by reference, so none may
  // survive into the next test.
  void TearDown() override {
    tomelo::gui::SetDialogDriver(nullptr);
    tomelo::headless::SetAnswerer(nullptr);
  }
};

TEST_F(Dialogs, DataGoesIntoTheControlsAndBackOnOK) {
  FormDialog dlg;
  // Called inside DoModal after the members have gone into the controls, so the starting values
  // can be read here first.
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    char text[64];
    ::GetDlgItemText(hwnd, IDC_NAME, text, sizeof text);
    EXPECT_STREQ(text, "Ann");
    ::GetDlgItemText(hwnd, IDC_COUNT, text, sizeof text);
    EXPECT_STREQ(text, "3");
    EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_SHARE), 1u);
    EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_KIND_B), 1u);
    ::SetDlgItemText(hwnd, IDC_NAME, "Bob");
    ::SetDlgItemText(hwnd, IDC_COUNT, "42");
    ::SendDlgItemMessage(hwnd, IDC_SHARE, BM_CLICK, 0, 0);
    ::SendDlgItemMessage(hwnd, IDC_KIND_A, BM_CLICK, 0, 0);
    EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_KIND_B), 0u);  // the group has one checked button
  });
  // The driver presses no closing button. The run's own OK is what carries the edited values back
  // into the members.
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.m_name, "Bob");
  EXPECT_EQ(dlg.m_count, 42);
  EXPECT_EQ(dlg.m_share, 0);
  EXPECT_EQ(dlg.m_kind, 0);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(Dialogs, AFailedValidationKeepsTheDialogAndTheMembers) {
  // Each row fails in its own way: "abc" is not a number, 100 is above the limit of 99, and the
  // name has 19 characters where 10 are allowed.
  struct Case {
    const char* name;
    const char* count;
    int focus;  // the control that failed gets the focus back
  } cases[] = {{"Bob", "abc", IDC_COUNT}, {"Bob", "100", IDC_COUNT}, {"A name far too long", "5", IDC_NAME}};
  for (const Case& c : cases) {
    FormDialog dlg;
    bool stayed = false;
    int focus = 0;
    tomelo::gui::SetDialogDriver([&](HWND hwnd) {
      ::SetDlgItemText(hwnd, IDC_NAME, c.name);
      ::SetDlgItemText(hwnd, IDC_COUNT, c.count);
      ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
      // Window and focus must be looked at here, because the dialog is gone once DoModal returns.
      stayed = ::IsWindow(hwnd) && ::IsWindowVisible(hwnd);
      focus = ::GetDlgCtrlID(::GetFocus());
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.count;  // refused OK, then cancelled by the run without a user
    EXPECT_TRUE(stayed);
    EXPECT_EQ(focus, c.focus);
  }
}

TEST_F(Dialogs, TabWalksTheTabStopsEnterAndEscapeEnd) {
  FormDialog dlg;
  std::vector<int> order;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    ::SetFocus(::GetDlgItem(hwnd, IDC_NAME));
    // There are seven tab stops, so the eighth entry shows the walk wrapping round to the first.
    for (int i = 0; i < 8; ++i) {
      order.push_back(::GetDlgCtrlID(::GetFocus()));
      press(::GetFocus(), VK_TAB);
    }
    ::SetFocus(::GetDlgItem(hwnd, IDC_NAME));
    press(::GetFocus(), VK_ESCAPE);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(order, (std::vector<int>{IDC_NAME, IDC_COUNT, IDC_SHARE, IDC_KIND_A, IDC_KIND_B, IDOK, IDCANCEL, IDC_NAME}));

  FormDialog again;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) { press(::GetDlgItem(hwnd, IDC_NAME), VK_RETURN); });
  EXPECT_EQ(again.DoModal(), IDOK);  // Enter presses the default button
}

// A shown dialog has its first tab stop focused, so that typing goes there; one activated again gives the
// focus back to the control that had it.
TEST_F(Dialogs, TheFocusStaysWithTheControls) {
  FormDialog dlg;
  int first = 0, afterActivation = 0;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    first = ::GetDlgCtrlID(::GetFocus());
    ::SetFocus(::GetDlgItem(hwnd, IDC_COUNT));
    // Another top-level window takes the activation away, so that the dialog can be activated
    // again while IDC_COUNT is the control to be restored.
    HWND other = ::CreateWindowEx(0, AfxRegisterWndClass(0), "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    ::SetActiveWindow(other);
    ::SetActiveWindow(hwnd);
    afterActivation = ::GetDlgCtrlID(::GetFocus());
    ::DestroyWindow(other);
  });
  dlg.DoModal();
  EXPECT_EQ(first, IDC_NAME);
  EXPECT_EQ(afterActivation, IDC_COUNT);
}

TEST_F(Dialogs, TheOwnerIsDisabledWhileModal) {
  HWND owner = ::CreateWindowEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
  // The owner is made with the plain API, and the dialog's constructor wants a CWnd, hence the
  // wrapper.
  CWnd* ownerWnd = CWnd::FromHandle(owner);
  FormDialog dlg(ownerWnd);
  bool enabledDuring = true;
  HWND dialogOwner = nullptr;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    // Sampled while the dialog is up, as the owner is enabled again by the time DoModal returns.
    enabledDuring = ::IsWindowEnabled(owner);
    dialogOwner = ::GetWindow(hwnd, GW_OWNER);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);  // the default button answers a run without a user
  EXPECT_FALSE(enabledDuring);
  EXPECT_EQ(dialogOwner, owner);
  EXPECT_TRUE(::IsWindowEnabled(owner));
  // The run also leaves a record of each dialog it answered, and the newest one is last.
  auto records = tomelo::headless::Recorded();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().kind, "Dialog");
  EXPECT_EQ(records.back().caption, "Form");
  ::DestroyWindow(owner);
}

TEST_F(Dialogs, ControlsSitInDialogUnits) {
  FormDialog dlg;
  tomelo::gui::SetDialogDriver([&](HWND hwnd) {
    // This is the name field's place in dialog units: left 50, top 5, width 150 - 50 = 100.
    // MapDialogRect turns it into pixels in place.
    RECT r{50, 5, 150, 17};
    ::MapDialogRect(hwnd, &r);
    RECT edit;
    ::GetWindowRect(::GetDlgItem(hwnd, IDC_NAME), &edit);
    // GetWindowRect gives screen coordinates while the mapped rectangle is relative to the client
    // area, so the corner has to be converted. The width is the same in both.
    POINT topLeft{edit.left, edit.top};
    ::ScreenToClient(hwnd, &topLeft);
    EXPECT_EQ(topLeft.x, r.left);
    EXPECT_EQ(topLeft.y, r.top);
    EXPECT_EQ(edit.right - edit.left, r.right - r.left);
  });
  dlg.DoModal();
}

TEST(Edits, SelectionAndReplacement) {
  // No dialog has to have run before this test, so it makes sure the Edit class exists before
  // creating one.
  tomelo::gui::RegisterBasicControls();
  HWND edit = ::CreateWindowEx(0, "Edit", "hello world", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ::SendMessage(edit, EM_SETSEL, 6, 11);
  ::SendMessage(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("there"));
  // The selection from 6 up to but not including 11 is "world", and only that is replaced.
  char text[64];
  ::GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "hello there");
  DWORD from = 0, to = 0;
  ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // After the replacement the selection is empty and the caret stands behind the new text, at 6 +
  // 5 = 11.
  EXPECT_EQ(from, 11u);
  EXPECT_EQ(to, 11u);
  ::SendMessage(edit, EM_LIMITTEXT, 12, 0);
  ::SendMessage(edit, WM_CHAR, '!', 0);
  ::SendMessage(edit, WM_CHAR, '?', 0);  // over the limit
  ::GetWindowText(edit, text, sizeof text);
  // The text had 11 characters and the limit is 12, so '!' still fits and '?' is dropped.
  EXPECT_STREQ(text, "hello there!");
  ::SendMessage(edit, WM_CHAR, '\b', 0);
  ::GetWindowText(edit, text, sizeof text);
  // Backspace works on a full control too, as the limit only stops text from being added.
  EXPECT_STREQ(text, "hello there");
  ::DestroyWindow(edit);
}

}  // namespace
