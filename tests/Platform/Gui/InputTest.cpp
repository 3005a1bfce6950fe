// Input: mouse sequences and double clicks, activation by clicks, capture, focus, keys, wheel, cursors and dropped files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/WinUser.h"
#include "tests/support/MessageLog.h"

using tomelo::gui::injectKey;
using tomelo::gui::injectMouseButton;
using tomelo::gui::injectMouseMove;
using tomelo::gui::MouseButton;
using tomelo::test::Expect;
using tomelo::test::MessageLog;
using tomelo::test::pumpMessages;

namespace {

// Injects mouse, key, wheel, text and drop input, and compares the messages the windows receive
// with an expected list. Windows from make() report to the shared log. A test usually makes its
// windows, pumps the messages of their creation away, clears and filters the log, injects input
// and pumps again, since queued input reaches a window when it is taken from the queue. The clock
// is manual, so the time between two presses is what the test sets. TearDown destroys what is left
// and drains the queue before the real clock returns.
class Input : public testing::Test {
 protected:
  MessageLog log;
  std::vector<HWND> tops;

  void SetUp() override { tomelo::gui::useManualClock(10000); }
  void TearDown() override {
    // Some tests destroy their windows themselves, and owned windows go with their owners, so a
    // handle here may already be dead.
    for (HWND h : tops)
      if (IsWindow(h)) DestroyWindow(h);
    pumpMessages();
    tomelo::gui::useRealClock();
  }
  // The rectangle holds edges while CreateWindowEx wants a size: {10, 10, 110, 60} makes a window
  // of 100 by 50 at (10, 10), in the parent's client area for a child.
  HWND make(const char* name, DWORD style, HWND parent, RECT r, UINT classStyle = 0) {
    HWND h = CreateWindowEx(0, MessageLog::windowClass(classStyle), name, style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    // A popup with a parent is owned, not a child, so it is kept as well. Children are destroyed
    // with their parents.
    if (!parent || !(style & WS_CHILD)) tops.push_back(h);
    return h;
  }
  // Press and release are queued together and then pumped, so the clock doesn't move between them.
  // No mouse move is injected.
  static void click(POINT p, MouseButton b = MouseButton::Left) {
    injectMouseButton(b, true, p);
    injectMouseButton(b, false, p);
    pumpMessages();
  }
  // Does not pump, so a caller can queue a modifier's press and release around the key.
  static void key(UINT vk) {
    injectKey(vk, true);
    injectKey(vk, false);
  }
};

TEST_F(Input, ClickOnAChild) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 300, 250});
  HWND child = make("child", WS_CHILD | WS_VISIBLE, top, {10, 10, 110, 60});
  pumpMessages();
  log.clear();
  log.only({WM_SETCURSOR, WM_MOUSEACTIVATE, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  injectMouseMove({120, 125});
  click({120, 125});
  // The child's client area starts at (110, 110) on the screen, so (120, 125) is (10, 15) inside
  // it.
  const LPARAM at = MAKELPARAM(10, 15);
  // The move, the press and the release each ask for the cursor first, child before parent. The
  // press also asks about activation, again passed up to the parent, before the button message
  // comes. Rows without parameters leave them unchecked.
  EXPECT_TRUE(log.matches({
      {"child", WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
      {"top", WM_SETCURSOR},  // the default handling asks the parent first
      {"child", WM_MOUSEMOVE, 0, at},
      {"child", WM_SETCURSOR, {}, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
      {"top", WM_SETCURSOR},
      {"child", WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
      {"top", WM_MOUSEACTIVATE},
      {"child", WM_LBUTTONDOWN, MK_LBUTTON, at},
      {"child", WM_SETCURSOR},
      {"top", WM_SETCURSOR},
      {"child", WM_LBUTTONUP, 0, at},
  }));
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 120);
  MSG last{};
  // This is the screen position of the last message taken, not the client position that its lParam
  // carried.
  EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELONG(120, 125)));
  (void)last;
}

TEST_F(Input, DoubleClicks) {
  struct Case {
    UINT classStyle;
    DWORD gap;
    int dx;
    std::vector<UINT> presses;
  };
  // The second press is a double click if it comes within 500 milliseconds, close enough and to a
  // class with CS_DBLCLKS. The third is a plain press again, because a double click uses up the
  // pair. The other rows break one condition each: 501 milliseconds, 3 pixels aside, no class
  // style.
  const Case cases[] = {
      {CS_DBLCLKS, 100, 0, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}},
      {CS_DBLCLKS, 501, 0, {WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
      {CS_DBLCLKS, 100, 3, {WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
      {0, 100, 0, {WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
  };
  for (const Case& c : cases) {
    // A new window for each row also starts a new sequence: the first press of the second row
    // comes 100 milliseconds after the last one at the same spot, yet counts as a first press.
    HWND w = make("w", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 100, 100}, c.classStyle);
    pumpMessages();
    log.clear();
    log.only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    for (size_t i = 0; i < c.presses.size(); ++i) {
      click({10 + static_cast<int>(i) * c.dx, 10});
      tomelo::gui::advanceClock(c.gap);
    }
    std::vector<Expect> expected;
    for (UINT m : c.presses) expected.push_back({"w", m});
    EXPECT_TRUE(log.matches(expected)) << "style " << c.classStyle << " gap " << c.gap << " dx " << c.dx;
    DestroyWindow(w);
  }
}

TEST_F(Input, MouseActivation) {
  HWND first = make("first", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 100, 100});
  HWND second = make("second", WS_POPUP | WS_VISIBLE, nullptr, {200, 0, 300, 100});
  pumpMessages();
  // The window shown last is the active one, so a click on first would normally change the
  // activation.
  EXPECT_EQ(GetActiveWindow(), second);
  log.clear();
  log.only({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  // A value returned here answers the message; nullopt leaves it to the usual handling.
  log.onMessage([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == first && m == WM_MOUSEACTIVATE) return MA_NOACTIVATEANDEAT;
    return std::nullopt;
  });
  click({50, 50});
  EXPECT_TRUE(log.matches({{"first", WM_MOUSEACTIVATE}, {"first", WM_LBUTTONUP}}));  // the press was eaten
  EXPECT_EQ(GetActiveWindow(), second);

  // Without the hook the default answer activates the window and lets the press through.
  log.onMessage(nullptr);
  log.clear();
  click({50, 50});
  // The window losing the activation hears of it first, and each lParam names the other window.
  // The press arrives after both.
  EXPECT_TRUE(log.matches({
      {"first", WM_MOUSEACTIVATE},
      {"second", WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(first)},
      {"first", WM_ACTIVATE, WA_CLICKACTIVE, reinterpret_cast<LPARAM>(second)},
      {"first", WM_LBUTTONDOWN},
      {"first", WM_LBUTTONUP},
  }));
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetTopWindow(nullptr), first);
}

TEST_F(Input, DisabledWindowsTakeNoMouseInput) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 200, 200});
  make("off", WS_CHILD | WS_VISIBLE | WS_DISABLED, top, {10, 10, 60, 60});
  pumpMessages();
  log.only({WM_LBUTTONDOWN});
  // The point lies over the disabled child, which the search for a target passes over.
  click({20, 30});
  EXPECT_TRUE(log.matches({{"top", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30)}}));  // the parent takes it
  log.clear();
  // With the parent disabled too, neither the point over the child nor the one beside it has a
  // taker.
  EnableWindow(top, FALSE);
  click({20, 30});
  click({150, 150});
  EXPECT_TRUE(log.matches({}));
}

TEST_F(Input, Capture) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 300, 300});
  HWND child = make("child", WS_CHILD | WS_VISIBLE, top, {10, 10, 60, 60});
  pumpMessages();
  // WM_SETCURSOR is let through to show that none comes: a captured mouse does not ask for the
  // cursor.
  log.only({WM_MOUSEMOVE, WM_CAPTURECHANGED, WM_SETCURSOR});
  EXPECT_EQ(SetCapture(child), nullptr);
  EXPECT_EQ(GetCapture(), child);
  // The child's client area starts at (110, 110), so (50, 40) becomes (-60, -70). Code that
  // unpacks the coordinates must keep the sign.
  injectMouseMove({50, 40});
  pumpMessages();
  // The loser learns the new holder from lParam; a plain release passes 0.
  EXPECT_EQ(SetCapture(top), child);
  ReleaseCapture();
  EXPECT_TRUE(log.matches({
      {"child", WM_MOUSEMOVE, 0, MAKELPARAM(-60, -70)},  // outside, relative to the capturing window
      {"child", WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(top)},
      {"top", WM_CAPTURECHANGED, 0, 0},
  }));
  SetCapture(child);
  // Destroying the holder must free the capture, or the mouse would stay bound to a dead handle.
  DestroyWindow(child);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, FocusMovesWithKillBeforeSet) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 200, 200});
  HWND a = make("a", WS_CHILD | WS_VISIBLE, top, {0, 0, 10, 10});
  HWND b = make("b", WS_CHILD | WS_VISIBLE, top, {20, 0, 30, 10});
  // The first focus is set before the log is cleared, so its messages stay out of the list.
  SetFocus(a);
  log.clear();
  log.only({WM_SETFOCUS, WM_KILLFOCUS});
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  ShowWindow(b, SW_HIDE);  // a hidden child hands the focus to its parent
  SetFocus(a);
  DestroyWindow(a);
  // Four changes of two messages each: a to b, b to top by hiding, top to a, and a to top by
  // destroying. The kill names the window that gains the focus, the set the one that loses it.
  EXPECT_TRUE(log.matches({
      {"a", WM_KILLFOCUS, reinterpret_cast<WPARAM>(b)},
      {"b", WM_SETFOCUS, reinterpret_cast<WPARAM>(a)},
      {"b", WM_KILLFOCUS, reinterpret_cast<WPARAM>(top)},
      {"top", WM_SETFOCUS, reinterpret_cast<WPARAM>(b)},
      {"top", WM_KILLFOCUS, reinterpret_cast<WPARAM>(a)},
      {"a", WM_SETFOCUS, reinterpret_cast<WPARAM>(top)},
      {"a", WM_KILLFOCUS, reinterpret_cast<WPARAM>(top)},
      {"top", WM_SETFOCUS, reinterpret_cast<WPARAM>(a)},
  }));
  EXPECT_EQ(GetFocus(), top);
}

TEST_F(Input, ActivationSequence) {
  HWND first = make("first", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10});
  HWND second = make("second", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10});
  log.clear();
  log.only({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
  // No pump is needed before the match, because these messages are sent directly and not queued.
  EXPECT_EQ(SetActiveWindow(first), second);
  // The old window hears both of its messages before the new one hears any, and the focus follows
  // once the activation is done. WA_ACTIVE tells a call from a click, which gives WA_CLICKACTIVE.
  EXPECT_TRUE(log.matches({
      {"second", WM_NCACTIVATE, FALSE},
      {"second", WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(first)},
      {"first", WM_NCACTIVATE, TRUE},
      {"first", WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(second)},
      {"second", WM_KILLFOCUS, reinterpret_cast<WPARAM>(first)},
      {"first", WM_SETFOCUS, reinterpret_cast<WPARAM>(second)},
  }));
  // Closing an owned window gives the activation back to its owner.
  HWND owned = make("owned", WS_POPUP | WS_VISIBLE, second, {0, 0, 10, 10});
  EXPECT_EQ(GetActiveWindow(), owned);
  // The window first was active before the owned one appeared, yet second gets the activation:
  // ownership decides, not the order of use.
  DestroyWindow(owned);
  EXPECT_EQ(GetActiveWindow(), second);
}

TEST_F(Input, KeyStateFollowsTheMessagesTaken) {
  HWND w = make("w", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10});
  SetFocus(w);
  // The asynchronous state changes with the injection, while GetKeyState follows the messages, so
  // a program sees the keys as they were for the message it handles.
  injectKey(VK_SHIFT, true);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not yet taken from the queue
  pumpMessages();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  // The down bit is the top one of 16, worth 32768 when read without a sign, so a comparison with
  // 256 must also see the key as down.
  EXPECT_GE(static_cast<USHORT>(GetKeyState(VK_SHIFT)), 256);
  injectKey(VK_SHIFT, false);
  pumpMessages();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // Exactly 0: neither the down bit nor the bit for a press since the last call may remain, as the
  // call above has used that one up.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(Input, TranslateMessageMakesCharacters) {
  HWND w = make("w", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10});
  SetFocus(w);
  struct Case {
    UINT modifier;  // 0: none
    UINT vk;
    UINT message;   // WM_CHAR or WM_SYSCHAR, 0 for none
    WPARAM character;
  };
  // Ctrl with a letter gives its place in the alphabet, so C gives 3. A function key has no
  // character, and Alt turns WM_CHAR into WM_SYSCHAR.
  const Case cases[] = {
      {0, 'A', WM_CHAR, 'a'},          {VK_SHIFT, 'A', WM_CHAR, 'A'},         {0, '5', WM_CHAR, '5'},
      {VK_SHIFT, '5', WM_CHAR, '%'},   {0, VK_RETURN, WM_CHAR, 13},           {VK_CONTROL, 'C', WM_CHAR, 3},
      {0, VK_OEM_MINUS, WM_CHAR, '-'}, {VK_SHIFT, VK_OEM_2, WM_CHAR, '?'},    {0, VK_F5, 0, 0},
      {VK_MENU, 'F', WM_SYSCHAR, 'f'}, {0, VK_ESCAPE, WM_CHAR, 27},           {0, VK_NUMPAD7, WM_CHAR, '7'},
  };
  log.only({WM_CHAR, WM_SYSCHAR});
  for (const Case& c : cases) {
    log.clear();
    // The release may be queued before anything is pumped: translation uses the key state at the
    // message taken, when the modifier is still down.
    if (c.modifier) injectKey(c.modifier, true);
    key(c.vk);
    if (c.modifier) injectKey(c.modifier, false);
    pumpMessages();
    std::vector<Expect> expected;
    if (c.message) expected.push_back({"w", c.message, c.character});
    EXPECT_TRUE(log.matches(expected)) << "key " << c.vk << " with " << c.modifier;
  }
  // Caps Lock toggles the case of letters.
  key(VK_CAPITAL);
  log.clear();
  key('B');
  pumpMessages();
  EXPECT_TRUE(log.matches({{"w", WM_CHAR, 'B'}}));
  // The toggle outlives the key press, so a second press switches it off for the checks that
  // follow.
  key(VK_CAPITAL);
  pumpMessages();
  // A character from the presenter's keyboard layout wins over the built-in one.
  log.clear();
  // The last argument is the character the presenter supplies; it comes out unchanged.
  injectKey(VK_OEM_7, true, 0, 0xE9);
  pumpMessages();
  EXPECT_TRUE(log.matches({{"w", WM_CHAR, 0xE9}}));
  injectKey(VK_OEM_7, false);
  pumpMessages();
}

// Keys whose characters come from the presenter's text input (any layout, dead keys, compose): a key brings the
// text it typed, its control characters still come from the key, and text without a key comes on its own.
TEST_F(Input, TextInputTypesTheLayoutsCharacters) {
  HWND w = make("w", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 10, 10});
  SetFocus(w);
  log.only({WM_KEYDOWN, WM_CHAR, WM_SYSCHAR});
  // Types one key with the text it produced, with a modifier held around it if given, and pumps.
  // The log is cleared first, so it then holds what this call pumped.
  auto typed = [&](UINT modifier, UINT vk, const char* text) {
    log.clear();
    if (modifier) tomelo::gui::injectKeyWithText(modifier, 0, "");
    tomelo::gui::injectKeyWithText(vk, 0, text);
    injectKey(vk, false, 0, tomelo::gui::kCharacterFromText);
    if (modifier) injectKey(modifier, false, 0, tomelo::gui::kCharacterFromText);
    pumpMessages();
  };
  // A German layout: the key the US table calls Y types "z", and its own letters.
  typed(0, 'Z', "z");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, 'Z'}, {"w", WM_CHAR, 'z'}}));
  // The two UTF-8 bytes C3 A4 decode to the single character E4.
  typed(0, VK_OEM_7, "\xC3\xA4");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, VK_OEM_7}, {"w", WM_CHAR, 0xE4}}));
  // A dead key types nothing; the next key types the composed character.
  typed(0, VK_OEM_6, "");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, VK_OEM_6}}));
  typed(0, 'E', "\xC3\xA9");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, 'E'}, {"w", WM_CHAR, 0xE9}}));
  // Beyond the basic plane: a surrogate pair, the second half after the first.
  typed(0, 'G', "\xF0\x9D\x84\x9E");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, 'G'}, {"w", WM_CHAR, 0xD834}, {"w", WM_CHAR, 0xDD1E}}));
  // Control characters come from their keys, Ctrl with a letter too, and Alt with a key is a mnemonic.
  typed(0, VK_RETURN, "");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, VK_RETURN}, {"w", WM_CHAR, 13}}));
  // Z is the 26th letter, hence character 26. The empty text does not suppress it.
  typed(VK_CONTROL, 'Z', "");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, VK_CONTROL}, {"w", WM_KEYDOWN, 'Z'}, {"w", WM_CHAR, 26}}));
  // With Alt down the keys arrive as WM_SYSKEYDOWN, which the filter leaves out, so the character
  // stands alone.
  typed(VK_MENU, 'F', "f");
  EXPECT_TRUE(log.matches({{"w", WM_SYSCHAR, 'f'}}));
  // AltGr is Ctrl with Alt: a key types the layout's character, not a control character nor a mnemonic.
  tomelo::gui::injectKeyWithText(VK_RMENU, 0, "");
  // Both modifiers are still queued when typed() clears the log, so Ctrl's key-down leads the list
  // below. It arrives as VK_CONTROL, without its side.
  injectKey(VK_LCONTROL, true);
  typed(0, 'Q', "@");
  EXPECT_TRUE(log.matches({{"w", WM_KEYDOWN, VK_CONTROL}, {"w", WM_KEYDOWN, 'Q'}, {"w", WM_CHAR, '@'}}));
  injectKey(VK_LCONTROL, false);
  injectKey(VK_RMENU, false, 0, tomelo::gui::kCharacterFromText);
  // The character is there as soon as the key is translated, as menus read it.
  tomelo::gui::injectKeyWithText('Q', 0, "q");
  MSG msg{}, ch{};
  // Taken and translated by hand, because pumpMessages() would also dispatch the character. The
  // range passes over the releases still waiting in the queue.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  TranslateMessage(&msg);
  EXPECT_TRUE(PeekMessage(&ch, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(ch.wParam, WPARAM('q'));
  injectKey('Q', false, 0, tomelo::gui::kCharacterFromText);
  // Text of an input method without a key; text that is not UTF-8 stops where it breaks.
  pumpMessages();
  log.clear();
  // E2 82 AC is the character 20AC. FF can't occur in UTF-8, so the text ends there and b is lost.
  // The literal is split because a hex escape would take in the following a or b as another digit.
  tomelo::gui::injectText("\xE2\x82\xAC" "a\xFF" "b");
  pumpMessages();
  EXPECT_TRUE(log.matches({{"w", WM_CHAR, 0x20AC}, {"w", WM_CHAR, 'a'}}));
}

TEST_F(Input, WheelGoesToTheFocus) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 200, 200});
  HWND edit = make("edit", WS_CHILD | WS_VISIBLE, top, {0, 0, 50, 50});
  SetFocus(edit);
  log.only({WM_MOUSEWHEEL});
  // The mouse is over top, outside edit, so the position can't be what sends the wheel to edit.
  tomelo::gui::injectMouseWheel(-WHEEL_DELTA, {150, 160});
  pumpMessages();
  // The high word of wParam holds the signed distance, cast to WORD to keep the -120; the low word
  // holds the keys, none here.
  EXPECT_TRUE(log.matches({
      {"edit", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(150, 160)},
      {"top", WM_MOUSEWHEEL},  // passed up by the default handling
  }));
}

TEST_F(Input, CursorOfTheClass) {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), beam = LoadCursor(nullptr, IDC_IBEAM);
  ASSERT_TRUE(arrow);
  EXPECT_NE(arrow, beam);
  // The number behind IDC_IBEAM, by which a stock cursor can be told from its handle.
  EXPECT_EQ(tomelo::gui::stockCursorId(beam), 32513);
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = beam;
  wc.lpszClassName = "WithBeam";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "WithBeam", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  tops.push_back(w);
  // Starting from the arrow shows that it is the move that brings the beam: the default handling
  // of WM_SETCURSOR sets the class cursor.
  SetCursor(arrow);
  injectMouseMove({5, 5});
  pumpMessages();
  EXPECT_EQ(GetCursor(), beam);
}

TEST_F(Input, MovingAndSizingByTheFrame) {
  // A drag of the frame. The caption moves both corners by (30, 30), the corner adds (20, 10) to
  // the right and bottom, and the left edge follows x alone, so its 50 pixels downwards change
  // nothing. Escape restores the start.
  struct Case {
    const char* what;
    POINT press, release;
    bool escape;
    // The low four bits carry the part that was hit, or the edge being sized.
    UINT command;
    RECT after;
  };
  // Caption from y 104 to 122, frame 4 pixels wide.
  const Case cases[] = {
      {"caption", {200, 110}, {230, 140}, false, SC_MOVE | HTCAPTION, {130, 130, 430, 330}},
      {"corner", {398, 298}, {418, 308}, false, SC_SIZE | WMSZ_BOTTOMRIGHT, {100, 100, 420, 310}},
      {"left edge", {101, 200}, {91, 250}, false, SC_SIZE | WMSZ_LEFT, {90, 100, 400, 300}},
      {"escape", {200, 110}, {260, 160}, true, SC_MOVE | HTCAPTION, {100, 100, 400, 300}},
  };
  for (const Case& c : cases) {
    HWND w = make("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {100, 100, 400, 300});
    pumpMessages();
    log.clear();
    log.only({WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_MOVING, WM_SIZING, WM_EXITSIZEMOVE, WM_CAPTURECHANGED});
    // The whole drag is queued before the pump, because handling the press enters a loop that
    // takes the move and the release from the queue itself. Pumped alone, the press would leave
    // that loop without the events that end it.
    injectMouseButton(MouseButton::Left, true, c.press);
    injectMouseMove(c.release);
    if (c.escape) key(VK_ESCAPE);
    injectMouseButton(MouseButton::Left, false, c.release);
    pumpMessages();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, &c.after)) << c.what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // The mask removes those four bits, leaving the plain command to compare.
    UINT tracking = (c.command & 0xFFF0) == SC_MOVE ? WM_MOVING : WM_SIZING;
    // One move gives one tracking message, also in the row that escape ends. The capture is given
    // up before WM_EXITSIZEMOVE.
    EXPECT_TRUE(log.matches({
        {"frame", WM_SYSCOMMAND, c.command},
        {"frame", WM_ENTERSIZEMOVE},
        {"frame", tracking},
        {"frame", WM_CAPTURECHANGED},
        {"frame", WM_EXITSIZEMOVE},
    })) << c.what;
    DestroyWindow(w);
  }
}

TEST_F(Input, DroppedFiles) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE, nullptr, {100, 100, 300, 300});
  make("child", WS_CHILD | WS_VISIBLE, top, {0, 0, 50, 50});
  // No window accepts files yet, so the drop is refused.
  EXPECT_FALSE(tomelo::gui::injectDroppedFiles({110, 110}, {"/tmp/a.txt"}));
  DragAcceptFiles(top, TRUE);
  std::vector<std::string> got;
  POINT at{};
  BOOL inClient = FALSE;
  log.onMessage([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_DROPFILES) return std::nullopt;
    HDROP drop = reinterpret_cast<HDROP>(wp);
    // This index asks for the number of files instead of a name.
    UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char buf[260];
      // Without a buffer the call returns the length a name needs, not counting the closing zero,
      // which must equal the length copied.
      EXPECT_EQ(DragQueryFile(drop, i, nullptr, 0), DragQueryFile(drop, i, buf, sizeof buf));
      got.push_back(buf);
    }
    inClient = DragQueryPoint(drop, &at);
    // This frees the drop, so the names and the point have to be read before it.
    DragFinish(drop);
    return 0;
  });
  EXPECT_TRUE(tomelo::gui::injectDroppedFiles({110, 120}, {"/tmp/a.txt", "/tmp/b c.png"}));  // over the child
  pumpMessages();
  EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.png"}));
  // The child does not accept files, so its parent gets the drop, with (110, 120) given from its
  // own corner at (100, 100).
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 20);
  EXPECT_TRUE(inClient);
}

}  // namespace

// TME_LEAVE: one WM_MOUSELEAVE when the mouse goes to another window or off the client area, before that
// window hears the move; at once for a window the mouse is not over.
TEST_F(Input, TrackedWindowHearsTheMouseLeaveOnce) {
  HWND a = make("a", WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 100, 100});
  HWND b = make("b", WS_POPUP | WS_VISIBLE, nullptr, {200, 0, 300, 100});
  // The mouse has to be over the window before it asks; otherwise the leave message would come at
  // once.
  injectMouseMove({10, 10});
  pumpMessages();
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&track));
  // A query fills in the request that is pending instead of making one.
  TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.hwndTrack, a);
  log.clear();
  log.only({WM_MOUSEMOVE, WM_MOUSELEAVE});
  injectMouseMove({20, 20});
  pumpMessages();
  injectMouseMove({210, 10});
  pumpMessages();
  // The request was used up by the first leave, so a further move outside brings no second one.
  injectMouseMove({220, 10});
  pumpMessages();
  EXPECT_TRUE(log.matches({{"a", WM_MOUSEMOVE}, {"a", WM_MOUSELEAVE}, {"b", WM_MOUSEMOVE}, {"b", WM_MOUSEMOVE}}))
      << log.dump();

  log.clear();
  // The mouse is over b by now, so this request is answered without any move.
  TRACKMOUSEEVENT away{sizeof(TRACKMOUSEEVENT), TME_LEAVE, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&away));
  pumpMessages();
  EXPECT_TRUE(log.matches({{"a", WM_MOUSELEAVE}})) << "the mouse is not over it: " << log.dump();

  log.clear();
  TRACKMOUSEEVENT onB{sizeof(TRACKMOUSEEVENT), TME_LEAVE, b, 0};
  ASSERT_TRUE(TrackMouseEvent(&onB));
  // Cancelling repeats the flag and the window of the request. Leaving b then brings nothing but
  // the move in a.
  TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_CANCEL, b, 0};
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  injectMouseMove({10, 10});
  pumpMessages();
  EXPECT_TRUE(log.matches({{"a", WM_MOUSEMOVE}})) << "cancelled: " << log.dump();
}
