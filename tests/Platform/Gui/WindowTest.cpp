// Windows: creation and destruction sequences, SetWindowPos, the tree, geometry, window data and subclassing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Gui/WinUser.h"
#include "Platform/Win32/LastError.h"
#include "tests/support/MessageLog.h"

using tomelo::test::Expect;
using tomelo::test::MessageLog;

namespace {

// Fixture for the window tests: make creates windows of the class that log records, and TearDown
// destroys whatever a test leaves behind. TearDown runs before the members are destroyed, so log
// still exists while the last windows receive their destruction messages.
class Windows : public testing::Test {
 protected:
  MessageLog log;
  // Holds top-level windows created without a parent. Children and owned popups are left out
  // because they go when their parent or owner is destroyed.
  std::vector<HWND> made;

  // Takes edges rather than a size: the default {10, 20, 110, 70} gives a window 100 wide and 50
  // high at (10, 20). For a WS_CHILD window the menu argument of CreateWindowEx carries the
  // control id, which is why id is cast to HMENU; an id of 0 on a popup means no menu.
  HWND make(const char* name, DWORD style, HWND parent = nullptr, RECT r = {10, 20, 110, 70}, DWORD exStyle = 0,
            int id = 0) {
    HWND h = CreateWindowEx(exStyle, MessageLog::windowClass(), name, style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    // A refused creation returns null and must not enter the list.
    if (h && !parent) made.push_back(h);
    return h;
  }
  void TearDown() override {
    // Tests may have destroyed a recorded window themselves, so each handle is checked before it
    // is destroyed.
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
  }
};

// Covers three creations: a hidden popup, a child with a border, and a visible top-level window.
// The expected lists fix the order of the messages and, where parameters are given, their values
// as well.
TEST_F(Windows, CreationSendsTheMessagesInOrder) {
  // Painting and mouse messages are left out of the log so that the lists hold just the creation
  // sequence. The later calls to clear() drop the recorded messages, while the test relies on this
  // filter staying in force.
  log.ignore({WM_NCHITTEST, WM_SETCURSOR, WM_NCPAINT, WM_ERASEBKGND, WM_PAINT});
  HWND main = make("main", WS_POPUP);
  ASSERT_TRUE(main);
  // A popup without a border has a client area as large as the window, so WM_SIZE carries the full
  // 100 by 50 and WM_MOVE the window's own corner.
  EXPECT_TRUE(log.matches({
      {"main", WM_GETMINMAXINFO},
      {"main", WM_NCCREATE},
      {"main", WM_NCCALCSIZE, FALSE},
      {"main", WM_CREATE},
      {"main", WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50)},
      {"main", WM_MOVE, 0, MAKELPARAM(10, 20)},
  }));
  log.clear();
  // The edges {5, 6, 45, 36} make a 40 by 30 window. One border pixel on each side leaves a 38 by
  // 28 client area starting at (6, 7) in the parent's client coordinates. The id 7 comes back in
  // the high word of the parent's WM_PARENTNOTIFY.
  HWND child = make("child", WS_CHILD | WS_VISIBLE | WS_BORDER, main, {5, 6, 45, 36}, 0, 7);
  ASSERT_TRUE(child);
  EXPECT_TRUE(log.matches({
      {"child", WM_NCCREATE},
      {"child", WM_NCCALCSIZE, FALSE},
      {"child", WM_CREATE},
      {"child", WM_SIZE, SIZE_RESTORED, MAKELPARAM(38, 28)},  // inside the one-pixel border
      {"child", WM_MOVE, 0, MAKELPARAM(6, 7)},
      {"main", WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 7), reinterpret_cast<LPARAM>(child)},
  }));
  char text[32];
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(GetWindowText(child, text, sizeof text), 5);
  EXPECT_STREQ(text, "child");

  // A visible top-level window is shown, activated and focused once created.
  log.clear();
  HWND shown = make("shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Entries without parameters check just the window and the message: the size and position of a
  // framed window depend on the frame metrics, so they are not spelled out here.
  EXPECT_TRUE(log.matches({
      {"shown", WM_GETMINMAXINFO},
      {"shown", WM_NCCREATE},
      {"shown", WM_NCCALCSIZE},
      {"shown", WM_CREATE},
      {"shown", WM_SIZE},
      {"shown", WM_MOVE},
      {"shown", WM_SHOWWINDOW, TRUE},
      {"shown", WM_WINDOWPOSCHANGING},
      {"shown", WM_WINDOWPOSCHANGED},
      {"shown", WM_NCACTIVATE, TRUE},
      {"shown", WM_ACTIVATE, WA_ACTIVE},
      {"shown", WM_SETFOCUS},
  }));
  EXPECT_TRUE(IsWindowVisible(shown));
  EXPECT_EQ(GetActiveWindow(), shown);
  EXPECT_EQ(GetFocus(), shown);
}

// A window procedure can refuse creation at two points, and the clean-up differs. Refusal in
// WM_NCCREATE is followed by WM_NCDESTROY alone; refusal in WM_CREATE gets WM_DESTROY first and
// then WM_NCDESTROY.
TEST_F(Windows, CreationRefusedByTheWindowProcedure) {
  struct Case {
    UINT refusing;
    LRESULT answer;
    std::vector<Expect> sequence;
  };
  // WM_NCCREATE refuses with FALSE, but WM_CREATE refuses with -1; a 0 from WM_CREATE would let
  // the creation go on.
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {{"w", WM_NCCREATE}, {"w", WM_NCDESTROY}}},
      {WM_CREATE, -1,
       {{"w", WM_NCCREATE}, {"w", WM_NCCALCSIZE}, {"w", WM_CREATE}, {"w", WM_DESTROY}, {"w", WM_NCDESTROY}}},
  };
  // Created before the refusing handler is installed, since the handler does not look at the
  // window and would refuse the parent too.
  HWND parent = make("parent", WS_POPUP);
  for (const Case& c : cases) {
    log.clear();
    // An empty optional lets the message take its normal course; a value becomes the answer of the
    // window procedure.
    log.onMessage([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == c.refusing) return c.answer;
      return std::nullopt;
    });
    log.only({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY});
    EXPECT_EQ(make("w", WS_CHILD, parent), nullptr);
    EXPECT_TRUE(log.matches(c.sequence)) << "refused by " << tomelo::test::messageName(c.refusing);
    // The refused window must also be unlinked from its parent, or the tree would keep a dead
    // handle.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
  }
}

// The tree is top with children a and b, a1 below a, and a popup owned by top. The owned popup is
// destroyed completely first. WM_DESTROY then runs from the parent down, and WM_NCDESTROY runs
// from the deepest child back up, so top gets its WM_NCDESTROY last.
TEST_F(Windows, DestructionGoesParentFirstThenChildrenFirst) {
  HWND top = make("top", WS_POPUP);
  HWND a = make("a", WS_CHILD, top);
  make("a1", WS_CHILD, a);
  make("b", WS_CHILD, top);
  // Without WS_CHILD the parent argument names an owner, so the popup is not part of the child
  // tree but still dies with top.
  HWND owned = make("owned", WS_POPUP, top);
  log.only({WM_DESTROY, WM_NCDESTROY});
  log.onMessage([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The nested call arrives while a is already being destroyed. The expected list holds one
    // WM_DESTROY and one WM_NCDESTROY for a, so the nested call must not start a second round.
    if (m == WM_DESTROY && h == a) DestroyWindow(a);  // re-entry changes nothing
    return std::nullopt;
  });
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_TRUE(log.matches({
      {"owned", WM_DESTROY},
      {"owned", WM_NCDESTROY},
      {"top", WM_DESTROY},
      {"a", WM_DESTROY},
      {"a1", WM_DESTROY},
      {"b", WM_DESTROY},
      {"a1", WM_NCDESTROY},
      {"a", WM_NCDESTROY},
      {"b", WM_NCDESTROY},
      {"top", WM_NCDESTROY},
  }));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(owned));
  // The handle is no longer valid, so a second call fails. The error code has to be read at once,
  // before another call can replace it.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// The cases run in order on one window, and each starts from the rectangle the previous one left:
// 100 by 50 at (10, 20), moved to (30, 40), resized to 60 by 20, then set to 3 by 4 at (1, 2).
// Inserting or reordering a case changes the rectangles expected after it.
TEST_F(Windows, SetWindowPosSequences) {
  struct Case {
    const char* what;
    int x, y, cx, cy;
    UINT flags;
    std::vector<Expect> sequence;
    RECT after;  // window rectangle in the parent's client coordinates
  };
  // With SWP_NOSIZE or SWP_NOMOVE the matching numbers are ignored, hence the zeros. When both
  // position and size change, WM_MOVE comes before WM_SIZE. The last case keeps the 3 by 4 size,
  // so moving to (5, 5) ends at (8, 9).
  const Case cases[] = {
      {"move", 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER,
       {{"c", WM_WINDOWPOSCHANGING}, {"c", WM_NCCALCSIZE, TRUE}, {"c", WM_WINDOWPOSCHANGED}, {"c", WM_MOVE, 0, MAKELPARAM(30, 40)}},
       {30, 40, 130, 90}},
      {"size", 0, 0, 60, 20, SWP_NOMOVE | SWP_NOZORDER,
       {{"c", WM_WINDOWPOSCHANGING}, {"c", WM_NCCALCSIZE, TRUE}, {"c", WM_WINDOWPOSCHANGED}, {"c", WM_SIZE, SIZE_RESTORED, MAKELPARAM(60, 20)}},
       {30, 40, 90, 60}},
      {"both", 1, 2, 3, 4, SWP_NOZORDER,
       {{"c", WM_WINDOWPOSCHANGING},
        {"c", WM_NCCALCSIZE, TRUE},
        {"c", WM_WINDOWPOSCHANGED},
        {"c", WM_MOVE, 0, MAKELPARAM(1, 2)},
        {"c", WM_SIZE, SIZE_RESTORED, MAKELPARAM(3, 4)}},
       {1, 2, 4, 6}},
      {"nothing", 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
       {{"c", WM_WINDOWPOSCHANGING}, {.window = "c", .message = WM_NCCALCSIZE, .optional = true}, {"c", WM_WINDOWPOSCHANGED}},
       {1, 2, 4, 6}},
      {"no changing notice", 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOSENDCHANGING,
       {{"c", WM_NCCALCSIZE, TRUE}, {"c", WM_WINDOWPOSCHANGED}, {"c", WM_MOVE}},
       {5, 5, 8, 9}},
  };
  HWND top = make("top", WS_POPUP, nullptr, {0, 0, 300, 200});
  HWND c = make("c", WS_CHILD, top, {10, 20, 110, 70});
  log.ignore({WM_NCHITTEST, WM_ERASEBKGND, WM_PAINT, WM_GETMINMAXINFO});
  for (const Case& k : cases) {
    log.clear();
    // A failure stops the test, because the later cases build on this position.
    ASSERT_TRUE(SetWindowPos(c, nullptr, k.x, k.y, k.cx, k.cy, k.flags));
    EXPECT_TRUE(log.matches(k.sequence)) << k.what;
    RECT r;
    GetWindowRect(c, &r);
    // The rectangle is passed as two points, its top left and bottom right corners. A null source
    // window means screen coordinates, so the result is relative to the client area of top.
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_TRUE(EqualRect(&r, &k.after)) << k.what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// WM_WINDOWPOSCHANGING passes a pointer to the live WINDOWPOS, so the window procedure can change
// the request before it is carried out.
TEST_F(Windows, WindowPosChangingMayEditThePosition) {
  HWND top = make("top", WS_POPUP, nullptr, {0, 0, 300, 200});
  HWND c = make("c", WS_CHILD, top, {0, 0, 10, 10});
  log.onMessage([&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    // The message still goes on to normal handling; the edited structure is what takes effect. The
    // call asks for 50 by 50, and the window ends up 77 by 50.
    if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(l)->cx = 77;
    return std::nullopt;
  });
  log.only({WM_SIZE});
  log.clear();
  SetWindowPos(c, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(log.matches({{"c", WM_SIZE, SIZE_RESTORED, MAKELPARAM(77, 50)}}));
  RECT r;
  GetClientRect(c, &r);
  // A client rectangle starts at (0, 0), so its right edge is the width.
  EXPECT_EQ(r.right, 77);

  // Size and move notices come from the default handling of WM_WINDOWPOSCHANGED.
  log.clear();
  log.onMessage([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Answering here keeps the message from the default handling, so the new size below produces
    // no WM_SIZE.
    if (m == WM_WINDOWPOSCHANGED) return 0;
    return std::nullopt;
  });
  SetWindowPos(c, nullptr, 3, 3, 20, 20, SWP_NOZORDER);
  EXPECT_TRUE(log.matches({}));
}

// ShowWindow returns whether the window was visible before the call, not whether the call
// succeeded. The four calls in the first part therefore give false, true, true, false.
TEST_F(Windows, ShowAndHide) {
  HWND top = make("top", WS_POPUP, nullptr, {0, 0, 300, 200});
  HWND c = make("c", WS_CHILD, top);
  log.clear();
  log.only({WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED});
  EXPECT_FALSE(ShowWindow(c, SW_SHOW));  // it was hidden
  EXPECT_TRUE(ShowWindow(c, SW_SHOW));
  EXPECT_TRUE(ShowWindow(c, SW_HIDE));
  EXPECT_FALSE(ShowWindow(c, SW_HIDE));
  // Four calls give just two sequences: showing a shown window or hiding a hidden one sends none
  // of these messages.
  EXPECT_TRUE(log.matches({
      {"c", WM_SHOWWINDOW, TRUE},
      {"c", WM_WINDOWPOSCHANGING},
      {"c", WM_WINDOWPOSCHANGED},
      {"c", WM_SHOWWINDOW, FALSE},
      {"c", WM_WINDOWPOSCHANGING},
      {"c", WM_WINDOWPOSCHANGED},
  }));
  ShowWindow(c, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(c));  // its parent is hidden
  // IsWindowVisible also looks at the ancestors, so showing top makes c visible without touching
  // c.
  ShowWindow(top, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(c));

  log.clear();
  log.only({WM_SIZE});
  ShowWindow(top, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(top));
  RECT r;
  GetWindowRect(top, &r);
  // The maximized window spans the screen width, and restoring brings back the 300 by 200 it had
  // before.
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  ShowWindow(top, SW_RESTORE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_TRUE(log.matches({
      {"top", WM_SIZE, SIZE_MAXIMIZED},
      {"top", WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)},
  }));
  WINDOWPLACEMENT wp{};
  ASSERT_TRUE(GetWindowPlacement(top, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  // The normal rectangle starts at (0, 0), so its right edge equals the width of 300.
  EXPECT_EQ(wp.rcNormalPosition.right, 300);
}

// The saved placement outlives its window and is applied to another one with a different
// rectangle.
TEST_F(Windows, PlacementRoundTrip) {
  // A window maximized when it goes comes back maximized, and restores to its normal rectangle.
  HWND before = make("before", WS_OVERLAPPEDWINDOW, nullptr, {30, 40, 330, 240});
  ShowWindow(before, SW_SHOWMAXIMIZED);
  WINDOWPLACEMENT saved{};
  ASSERT_TRUE(GetWindowPlacement(before, &saved));
  DestroyWindow(before);
  // The structure was passed in zeroed, so the call itself fills in the length: three 4-byte
  // fields, two 8-byte points and a 16-byte rectangle make 44.
  EXPECT_EQ(saved.length, 44u);
  EXPECT_EQ(saved.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));

  HWND after = make("after", WS_OVERLAPPEDWINDOW, nullptr, {0, 0, 200, 100});
  ASSERT_TRUE(SetWindowPlacement(after, &saved));
  EXPECT_TRUE(IsZoomed(after));
  // The window was created without WS_VISIBLE; applying a maximized placement also shows it.
  EXPECT_TRUE(IsWindowVisible(after));
  ShowWindow(after, SW_RESTORE);
  RECT r;
  GetWindowRect(after, &r);
  EXPECT_TRUE(EqualRect(&r, &saved.rcNormalPosition));

  log.clear();
  log.only({WM_SIZE});
  ShowWindow(after, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(after));
  EXPECT_TRUE(log.matches({{"after", WM_SIZE, SIZE_MINIMIZED, 0}}));
}

// Walks parent, owner and sibling links, changes the Z order, and looks windows up by class, title
// and id. Later checks depend on the order the earlier SetWindowPos calls leave.
TEST_F(Windows, TreeAndZOrder) {
  HWND top = make("top", WS_POPUP, nullptr, {0, 0, 300, 200});
  HWND first = make("first", WS_CHILD | WS_VISIBLE, top, {0, 0, 10, 10}, 0, 101);
  HWND second = make("second", WS_CHILD | WS_VISIBLE, top, {0, 0, 10, 10}, 0, 102);
  HWND inner = make("inner", WS_CHILD, second, {0, 0, 5, 5}, 0, 103);
  HWND owned = make("owned", WS_POPUP, second);

  EXPECT_EQ(GetWindow(top, GW_CHILD), first);  // creation order is Z order, top first
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDLAST), second);
  EXPECT_EQ(GetParent(inner), second);
  EXPECT_EQ(GetParent(owned), top);  // a popup's owner is the top-level window of the given parent
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  // GetParent gives the owner for a popup and null when it has none, while GetAncestor with
  // GA_PARENT reports the desktop as parent of a top-level window.
  EXPECT_EQ(GetParent(top), nullptr);
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  EXPECT_TRUE(IsChild(top, inner));
  EXPECT_FALSE(IsChild(top, owned));
  EXPECT_EQ(GetDlgItem(top, 102), second);
  EXPECT_EQ(GetDlgItem(top, 103), nullptr);  // only direct children
  EXPECT_EQ(GetDlgCtrlID(inner), 103);

  // HWND_TOP is the null handle. That is why the calls in other tests that pass null as the second
  // argument also pass SWP_NOZORDER; otherwise they would raise the window.
  SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), first);
  SetWindowPos(first, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), second);
  // The window goes directly below the one named, so the order stays second, first.
  SetWindowPos(first, second, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), first);

  // Topmost windows stay above the others.
  HWND onTop = make("onTop", WS_POPUP, nullptr, {0, 0, 10, 10}, WS_EX_TOPMOST);
  // Unlike a new child, a new top-level window is placed above its older siblings, so later lies
  // above top but still below the topmost window.
  HWND later = make("later", WS_POPUP);
  EXPECT_EQ(GetTopWindow(nullptr), onTop);
  EXPECT_EQ(GetWindow(onTop, GW_HWNDNEXT), later);

  EXPECT_EQ(FindWindow(MessageLog::windowClass(), "later"), later);
  EXPECT_EQ(FindWindow("NoSuchClass", nullptr), nullptr);
  EXPECT_EQ(FindWindowEx(top, nullptr, nullptr, "first"), first);
  // The search starts after the given child. The order is now second, first, so it finds first; a
  // null class or title matches anything.
  EXPECT_EQ(FindWindowEx(top, second, nullptr, nullptr), first);

  HWND old = SetParent(inner, top);
  EXPECT_EQ(old, second);
  EXPECT_EQ(GetParent(inner), top);
  // inner lies below top, so making it the parent of top would close a loop; the call is refused
  // with null.
  EXPECT_EQ(SetParent(top, inner), nullptr);  // no cycles
}

// The children sit in separate areas of top, so each point tests one rule. Hit testing by screen
// point and by client point treat hidden, disabled and transparent windows differently.
TEST_F(Windows, CoordinatesAndHitTests) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE, nullptr, {100, 50, 400, 250});
  HWND panel = make("panel", WS_CHILD | WS_VISIBLE | WS_BORDER, top, {10, 10, 110, 110});
  HWND button = make("button", WS_CHILD | WS_VISIBLE, panel, {20, 20, 60, 40});
  HWND hidden = make("hidden", WS_CHILD, top, {200, 10, 250, 60});
  HWND disabled = make("disabled", WS_CHILD | WS_VISIBLE | WS_DISABLED, top, {200, 100, 250, 150});
  HWND clear = make("clear", WS_CHILD | WS_VISIBLE, top, {120, 100, 150, 150}, WS_EX_TRANSPARENT);

  POINT p{0, 0};
  ClientToScreen(button, &p);
  EXPECT_EQ(p.x, 100 + 10 + 1 + 20);  // the panel's border lies outside its client area
  EXPECT_EQ(p.y, 50 + 10 + 1 + 20);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 31);
  POINT pts[2] = {{0, 0}, {5, 5}};
  // The return value packs the shift, x in the low word and y in the high word. Both are signed,
  // so they are read through SHORT. The shift of 31 is 10 for the panel, 1 for its border and 20
  // for the button.
  int offset = MapWindowPoints(button, top, pts, 2);
  EXPECT_EQ(pts[1].x, 36);
  EXPECT_EQ(static_cast<SHORT>(LOWORD(offset)), 31);
  EXPECT_EQ(static_cast<SHORT>(HIWORD(offset)), 31);

  struct Case {
    POINT screen;
    HWND expected;
  };
  // Hidden and disabled windows are passed over: (310, 70) lies over hidden and (310, 160) over
  // disabled, yet both give top. WS_EX_TRANSPARENT does not hide a window here. The left edge
  // belongs to the window, so (100, 50) hits and (99, 50) misses.
  const Case fromPoint[] = {
      {{135, 85}, button},   {{115, 65}, panel},  {{111, 61}, panel},   {{310, 70}, top},
      {{310, 160}, top},     {{230, 160}, clear}, {{99, 50}, nullptr},  {{100, 50}, top},
  };
  for (auto& c : fromPoint)
    EXPECT_EQ(WindowFromPoint(c.screen), c.expected) << c.screen.x << "," << c.screen.y;

  struct ChildCase {
    POINT client;
    UINT flags;
    HWND expected;
  };
  // The points are client coordinates of top, and only its direct children are considered. A
  // skipped child gives top itself, while a point outside top, such as (-1, 5), gives null.
  const ChildCase children[] = {
      {{30, 30}, CWP_ALL, panel},           {{220, 20}, CWP_ALL, hidden},
      {{220, 20}, CWP_SKIPINVISIBLE, top},  {{220, 120}, CWP_ALL, disabled},
      {{220, 120}, CWP_SKIPDISABLED, top},  {{130, 120}, CWP_SKIPTRANSPARENT, top},
      {{130, 120}, CWP_ALL, clear},         {{-1, 5}, CWP_ALL, nullptr},
  };
  for (auto& c : children)
    EXPECT_EQ(ChildWindowFromPointEx(top, c.client, c.flags), c.expected) << c.client.x << "," << c.client.y;
}

// Covers the values a window can carry: user data, style, extra class bytes, text and named
// properties.
TEST_F(Windows, WindowDataTextAndProperties) {
  HWND w = make("w", WS_POPUP);
  // The call returns the previous value, 0 for a new window. The number needs more than 32 bits,
  // so a truncated store would show up in the next check.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 0x123456789AB), 0);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 0x123456789AB);
  EXPECT_EQ(GetWindowLong(w, GWLP_USERDATA), 0);  // a pointer never goes through the 32-bit form

  log.only({WM_STYLECHANGING, WM_STYLECHANGED});
  log.clear();
  SetWindowLongPtr(w, GWL_STYLE, WS_POPUP | WS_BORDER);
  EXPECT_TRUE(log.matches({{"w", WM_STYLECHANGING, static_cast<WPARAM>(GWL_STYLE)},
                           {"w", WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE)}}));
  EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_BORDER, WS_BORDER);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  // Sixteen extra bytes hold two 8-byte values, at offsets 0 and 8. An 8-byte read at offset 9
  // would need byte 16, one past the end, and gives 0.
  wc.cbWndExtra = 16;
  wc.lpszClassName = "ExtraBytes";
  ASSERT_TRUE(RegisterClass(&wc));
  EXPECT_FALSE(RegisterClass(&wc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // Class names are compared without regard to case. The window is created directly rather than
  // through make, so the test has to destroy it itself before the class can be unregistered.
  HWND e = CreateWindowEx(0, "extrabytes", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(e);
  SetWindowLongPtr(e, 8, -5);
  EXPECT_EQ(GetWindowLongPtr(e, 8), -5);
  EXPECT_EQ(GetWindowLongPtr(e, 9), 0);  // past the end
  EXPECT_FALSE(UnregisterClass("ExtraBytes", nullptr));  // a window still uses it
  DestroyWindow(e);
  EXPECT_TRUE(UnregisterClass("ExtraBytes", nullptr));

  EXPECT_TRUE(SetWindowText(w, "Hello"));
  EXPECT_EQ(GetWindowTextLength(w), 5);
  char small[3];
  // Three bytes leave room for two characters and the terminating zero.
  EXPECT_EQ(GetWindowText(w, small, sizeof small), 2);
  EXPECT_STREQ(small, "He");
  EXPECT_EQ(FindWindow(nullptr, "Hello"), w);

  int a = 1, b = 2;
  EXPECT_TRUE(SetProp(w, "A", &a));
  // A property key can be a string or a small integer passed in pointer form; the two keep
  // separate entries.
  EXPECT_TRUE(SetProp(w, MAKEINTRESOURCE(7), &b));
  EXPECT_EQ(GetProp(w, "A"), &a);
  EXPECT_EQ(GetProp(w, MAKEINTRESOURCE(7)), &b);
  EXPECT_EQ(RemoveProp(w, "A"), &a);
  EXPECT_EQ(GetProp(w, "A"), nullptr);
}

// EnableWindow returns whether the window was disabled before the call, so the first call gives
// false and the next two true.
TEST_F(Windows, EnableWindow) {
  HWND top = make("top", WS_POPUP | WS_VISIBLE);
  HWND c = make("c", WS_CHILD | WS_VISIBLE, top);
  // Gives c the focus first, so that disabling it has a focus to take away.
  SetFocus(c);
  log.clear();
  log.only({WM_ENABLE, WM_CANCELMODE, WM_KILLFOCUS});
  EXPECT_FALSE(EnableWindow(c, FALSE));  // was enabled
  EXPECT_TRUE(EnableWindow(c, FALSE));
  EXPECT_TRUE(EnableWindow(c, TRUE));
  // The second call changes nothing and adds no message. On disabling, WM_CANCELMODE and
  // WM_KILLFOCUS come before WM_ENABLE.
  EXPECT_TRUE(log.matches({
      {"c", WM_CANCELMODE},
      {"c", WM_KILLFOCUS},
      {"c", WM_ENABLE, FALSE},
      {"c", WM_ENABLE, TRUE},
  }));
  // Enabling the window again does not give the focus back.
  EXPECT_NE(GetFocus(), c);
}

// Three procedures chained by subclassing: each records, then calls the one it replaced.
std::vector<char> gCalls;
// The procedures each replaced. A window procedure has no parameter for such context, so it is
// kept in globals, which must be set before a message reaches procB or procC.
WNDPROC gBeforeB = nullptr, gBeforeC = nullptr;
LRESULT CALLBACK procA(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) gCalls.push_back('A');
  return DefWindowProc(h, m, w, l);
}
LRESULT CALLBACK procB(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) gCalls.push_back('B');
  return CallWindowProc(gBeforeB, h, m, w, l);
}
LRESULT CALLBACK procC(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) gCalls.push_back('C');
  return CallWindowProc(gBeforeC, h, m, w, l);
}

// Each replacement returns the procedure it displaced, which makes a chain from C to B to A.
// Undoing them newest first shortens the chain by one link each time.
TEST(Subclassing, ChainRemovedInReverseOrder) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = procA;
  wc.lpszClassName = "ChainBase";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND w = CreateWindowEx(0, "ChainBase", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  gBeforeB = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procB)));
  gBeforeC = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procC)));
  EXPECT_EQ(gBeforeB, procA);
  EXPECT_EQ(gBeforeC, procB);

  struct Step {
    WNDPROC restore;  // null: no change before sending
    const char* calls;
  };
  // Built after the subclassing, because it copies gBeforeB and gBeforeC. Restoring gBeforeC puts
  // procB back in front, and restoring gBeforeB leaves procA alone. Restoring gBeforeB first would
  // drop B and C together.
  const Step steps[] = {{nullptr, "CBA"}, {gBeforeC, "BA"}, {gBeforeB, "A"}};
  for (const Step& s : steps) {
    if (s.restore) SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.restore));
    gCalls.clear();
    SendMessage(w, WM_USER, 0, 0);
    EXPECT_EQ(std::string(gCalls.begin(), gCalls.end()), s.calls);
  }
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(procA));
  // Zero here reports failure; the next check shows that procA is still installed.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_WNDPROC, 0), 0);  // a null procedure is refused
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(procA));
  DestroyWindow(w);
}

// Watching replaces the window's procedure for as long as the log lives. The window and its
// original procedure are declared outside the inner block so they can be checked once the log is
// gone.
TEST(Subclassing, WatchedWindowGetsItsProcedureBack) {
  HWND w;
  LONG_PTR original;
  {
    MessageLog log;
    w = CreateWindowEx(0, MessageLog::windowClass(), "w", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Has to be read before watch, which installs another procedure.
    original = GetWindowLongPtr(w, GWLP_WNDPROC);
    log.watch(w, "watched");
    EXPECT_NE(GetWindowLongPtr(w, GWLP_WNDPROC), original);
    log.clear();
    SendMessage(w, WM_USER + 5, 1, 2);
    // Both the watching and the class procedure record it.
    EXPECT_TRUE(log.matches({{"watched", WM_USER + 5, 1, 2}, {"watched", WM_USER + 5, 1, 2}}));
  }
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), original);
  DestroyWindow(w);
}

}  // namespace
