// The in-place edit's endings and font: Escape empties the caller's text, Return or a click elsewhere keeps the edit's, its own click goes on.
#include <gtest/gtest.h>

#include <string>

#include "Interface/Utils/TInPlaceEdit.h"
#include "Platform/MfcWin/AfxWin.h"
#include "tests/support/MessageLog.h"

namespace {

// Runs a TInPlaceEdit in real windows and checks when it ends and what it leaves in the caller's
// CString. Each test opens an edit through open(), which also replaces its text with "edited", so
// the string shows whether the old, the new or no text came back. Keys go through key(), while a
// focus change stands for a click; both then pump messages, and only after that is the window
// expected to be gone.
class InPlaceEdit : public testing::Test {
 protected:
  InPlaceEdit() {
    parent_.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0);
    other_.Create(AfxRegisterWndClass(0), "other", WS_CHILD | WS_VISIBLE, CRect(0, 100, 50, 150), &parent_, 2);
  }
  ~InPlaceEdit() override { parent_.DestroyWindow(); }

  // A new edit over the text; its window.
  HWND open(CString* text) {
    // The tests hold only the window handle. The caller's string has to outlive the edit, because
    // the result arrives through this pointer when the edit ends.
    auto* edit = new TInPlaceEdit(text);
    EXPECT_TRUE(edit->Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), &parent_, 1));
    HWND hwnd = edit->GetSafeHwnd();
    ::SetWindowText(hwnd, "edited");
    return hwnd;
  }
  static void key(HWND edit, WPARAM code) {
    MSG msg{edit, WM_KEYDOWN, code, 0, 0, {}};
    // PreTranslateMessage is called directly because no message loop would pass the key through it
    // here.
    CWnd::FromHandlePermanent(edit)->PreTranslateMessage(&msg);
    tomelo::test::pumpMessages();
  }

  CWnd parent_, other_;
};

TEST_F(InPlaceEdit, EachEndingLeavesTheCallersStringAsItShould) {
  struct Case {
    const char* what;
    std::function<void(HWND edit, CWnd& other)> end;
    const char* result;
  } cases[] = {
      {"Escape", [](HWND edit, CWnd&) { key(edit, VK_ESCAPE); }, ""},
      {"Return", [](HWND edit, CWnd&) { key(edit, VK_RETURN); }, "edited"},
      {"a click elsewhere", [](HWND, CWnd& other) { other.SetFocus(); tomelo::test::pumpMessages(); }, "edited"},
  };
  for (const Case& c : cases) {
    CString text = "old name";
    HWND edit = open(&text);
    EXPECT_EQ(std::string(text), "") << c.what << ": the text moves into the edit";
    c.end(edit, other_);
    EXPECT_FALSE(::IsWindow(edit)) << c.what;
    EXPECT_EQ(std::string(text), c.result) << c.what;
  }
}

TEST_F(InPlaceEdit, ItsOwnClickDoesNotEndItAndTheFontFollowsItsHeight) {
  CString text = "old name";
  HWND edit = open(&text);
  ::SendMessage(edit, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent_.GetSafeHwnd()), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  // This same focus change ended the edit in the test above; here the edit's own WM_MOUSEACTIVATE
  // came first, so it must survive.
  other_.SetFocus();
  tomelo::test::pumpMessages();
  ASSERT_TRUE(::IsWindow(edit));
  auto* object = static_cast<TInPlaceEdit*>(CWnd::FromHandlePermanent(edit));
  RECT client;
  struct Case {
    int height;
    LONG font;
  } cases[] = {{24, 0}, {2, 1}, {1, 1}};
  for (const Case& c : cases) {
    ::MoveWindow(edit, 10, 10, 100, c.height, TRUE);
    ::GetClientRect(edit, &client);
    // A font of 0 means the value is worked out: a client height of 24 gives 22. Heights 2 and 1
    // would give 0 and -1, so 1 is the floor.
    const LONG expected = c.font ? c.font : client.bottom - 2;
    EXPECT_EQ(object->fontHeight(), expected > 0 ? expected : 1) << c.height;
  }
  ::SetFocus(edit);
  key(edit, VK_RETURN);
  EXPECT_FALSE(::IsWindow(edit));
  EXPECT_EQ(std::string(text), "edited");
}

}  // namespace
