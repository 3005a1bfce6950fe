// Context-help mode of a frame: a click asks the window under it for its help context; Escape, or no input at all, ends it without.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Gui/Input.h"
#include "Platform/MfcWin/AfxWin.h"
#include "tests/support/MessageLog.h"

namespace {

// Runs a frame's help mode on injected input. The test queues a click, an Escape or nothing, then
// calls OnContextHelp. For a click, the window under it is sent WM_HELPHITTEST, and a context it
// returns reaches the frame's WinHelp override. The child answers with a fixed context and the
// frame records what it is given, so one comparison shows both whether help was asked for and for
// what.
class HelpChild : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  LRESULT OnHelpHitTest(WPARAM, LPARAM) { return 0x20077; }
};
BEGIN_MESSAGE_MAP(HelpChild, CWnd)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

class HelpFrame : public CFrameWnd {
 public:
  std::vector<DWORD_PTR> asked;
  void WinHelp(DWORD_PTR context, UINT) override { asked.push_back(context); }
};

TEST(ContextHelp, AClickAsksTheWindowUnderItAndEscapeCancels) {
  auto* framePtr = new HelpFrame;  // a frame deletes itself when its window goes
  HelpFrame& frame = *framePtr;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "frame", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  HelpChild child;
  ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(10, 10, 110, 60), &frame, 5));
  tomelo::test::pumpMessages();
  // The child covers x 10 to 110 and y 10 to 60, so {20, 20} hits it, while {200, 150} is still
  // inside the 300 by 200 frame but on no child.
  struct Case {
    const char* what;
    bool click;
    POINT at;
    bool escape;
    std::vector<DWORD_PTR> asked;
  } cases[] = {
      {"a click on the child", true, {20, 20}, false, {0x20077}},
      {"a click where nobody answers", true, {200, 150}, false, {}},
      {"Escape", false, {}, true, {}},
      {"no input at all", false, {}, false, {}},
  };
  for (const Case& c : cases) {
    // One frame serves all the cases, so the previous record has to go first.
    frame.asked.clear();
    if (c.click) {
      tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, true, c.at);
      tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, false, c.at);
    }
    if (c.escape) tomelo::gui::injectKey(VK_ESCAPE, true);
    frame.OnContextHelp();
    tomelo::test::pumpMessages();
    EXPECT_EQ(frame.asked, c.asked) << c.what;
    EXPECT_FALSE(frame.m_bHelpMode) << c.what;
    EXPECT_EQ(::GetCapture(), nullptr) << c.what;
  }
  child.DestroyWindow();
  frame.DestroyWindow();
}

}  // namespace
