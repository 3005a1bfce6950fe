// A fixture for control tests: a visible parent that records the notifications and commands of its controls and answers them as a test says.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Input.h"
#include "tests/support/MessageLog.h"

namespace tomelo::test {

// One notification as the parent saw it: the code, the action of a tree notification and the
// text of its item (the new item, or the old one when `old`).
struct Note {
  // The defaults let an expected list name a code alone, as {TCN_SELCHANGE} does.
  Note(UINT c = 0, UINT a = 0, std::string t = "", bool o = false) : code(c), action(a), text(std::move(t)), old(o) {}
  UINT code;
  // For list view notifications this holds the new state bits instead, and `text` the item's
  // index.
  UINT action;
  std::string text;
  bool old;
  bool operator==(const Note& o) const { return code == o.code && action == o.action && text == o.text && old == o.old; }
};
// GoogleTest finds this by its argument's type. The code is printed as signed because the common
// controls' codes are negative numbers kept in a UINT.
inline void PrintTo(const Note& n, std::ostream* os) {
  *os << "{" << static_cast<int>(n.code) << ", " << n.action << ", \"" << n.text << "\"" << (n.old ? ", old" : "") << "}";
}

struct Command {
  int id;
  WORD code;
  bool operator==(const Command& o) const { return id == o.id && code == o.code; }
};
inline void PrintTo(const Command& c, std::ostream* os) { *os << "{" << c.id << ", " << c.code << "}"; }

// The parent's handler fills `notes` and `commands` as messages arrive, and neither empties
// itself: a test clears them before the step it wants to look at. A derived fixture must call
// SetUp and TearDown of this class.
class ControlHarness : public testing::Test {
 protected:
  MessageLog log;
  HWND parent = nullptr;
  std::vector<Note> notes;
  std::vector<Command> commands;
  // Its result goes back to the control, where nonzero refuses a change that can be refused. While
  // it is empty the parent answers 0.
  std::function<LRESULT(const NMHDR*)> answer;

  void SetUp() override {
    // Comes before the windows are made, so that the controls' timers run on the clock the test
    // moves.
    gui::useManualClock(100000);
    gui::RegisterCommonControls();
    parent = CreateWindowEx(0, MessageLog::windowClass(), "parent", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
    log.onMessage([this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (hwnd != parent) return std::nullopt;
      // A zero lParam means a menu or an accelerator; only commands from controls are recorded.
      if (message == WM_COMMAND && lParam) {
        commands.push_back(Command{LOWORD(wParam), HIWORD(wParam)});
        return 0;
      }
      if (message != WM_NOTIFY) return std::nullopt;
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      // Recorded before `answer` runs, and while the item still exists, so the text of an item
      // being deleted can be read.
      notes.push_back(noteOf(h));
      return answer ? answer(h) : 0;
    });
    pumpMessages();
  }
  void TearDown() override {
    // Destroying the controls can notify the parent once more, and `answer` may refer to locals of
    // a test body that has ended.
    answer = nullptr;
    if (IsWindow(parent)) DestroyWindow(parent);
    pumpMessages();
    gui::useRealClock();
  }

  // The rectangle gives edges, not a size, in the parent's client coordinates. For a child window
  // the menu argument carries the control's id.
  HWND makeControl(LPCSTR className, DWORD style, RECT r = {10, 10, 210, 160}, int id = 100, LPCSTR text = "") {
    return CreateWindowEx(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }

  // Asks the tree while it is still sending its notification. A null item gives an empty string,
  // and the buffer holds up to 63 characters.
  static std::string treeText(HWND tree, HTREEITEM item) {
    if (!item) return "";
    char buffer[64] = {};
    TVITEM info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = buffer;
    info.cchTextMax = sizeof buffer;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
    return buffer;
  }

  // A code not listed here keeps its code alone, with action 0 and no text.
  static Note noteOf(const NMHDR* h) {
    Note n{h->code};
    switch (h->code) {
      case TVN_SELCHANGING:
      case TVN_SELCHANGED:
      case TVN_ITEMEXPANDING:
      case TVN_ITEMEXPANDED:
      case TVN_BEGINDRAG: {
        const auto* t = reinterpret_cast<const NMTREEVIEW*>(h);
        n.action = t->action;
        n.text = treeText(h->hwndFrom, t->itemNew.hItem);
        break;
      }
      case TVN_DELETEITEM:
        // A deletion describes its item in itemOld; itemNew is used by the cases above.
        n.text = treeText(h->hwndFrom, reinterpret_cast<const NMTREEVIEW*>(h)->itemOld.hItem);
        n.old = true;
        break;
      case LVN_ITEMCHANGING:
      case LVN_ITEMCHANGED:
      case LVN_INSERTITEM:
      case LVN_DELETEITEM: {
        const auto* l = reinterpret_cast<const NMLISTVIEW*>(h);
        n.action = l->uNewState;
        n.text = std::to_string(l->iItem);
        break;
      }
      default: break;
    }
    return n;
  }

  // The tree's notifications without the painting and focus ones.
  std::vector<Note> treeNotes() const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.code != NM_CUSTOMDRAW && n.code != NM_SETFOCUS && n.code != NM_KILLFOCUS) out.push_back(n);
    return out;
  }

  // Takes the point by value, so the caller's copy stays in client coordinates.
  static POINT toScreen(HWND hwnd, POINT p) {
    ClientToScreen(hwnd, &p);
    return p;
  }
  // A click that no later click can pair into a double click.
  static void clickClient(HWND hwnd, POINT p) {
    const POINT s = toScreen(hwnd, p);
    // The move goes first so that the control sees the mouse arrive before the button goes down.
    gui::injectMouseMove(s);
    gui::injectMouseButton(gui::MouseButton::Left, true, s);
    gui::injectMouseButton(gui::MouseButton::Left, false, s);
    pumpMessages();
    gui::advanceClock(2000);
  }
  static void pressAndMove(HWND hwnd, POINT from, POINT to) {
    gui::injectMouseMove(toScreen(hwnd, from));
    gui::injectMouseButton(gui::MouseButton::Left, true, toScreen(hwnd, from));
    gui::injectMouseMove(toScreen(hwnd, to));
    // Pumped while the button is still down, so the control handles the movement as a drag before
    // the release is injected.
    pumpMessages();
    gui::injectMouseButton(gui::MouseButton::Left, false, toScreen(hwnd, to));
    pumpMessages();
    gui::advanceClock(2000);
  }
  // Injected keys go to the window with the focus, so it is set first. The clock stays where it
  // is.
  static void keyTo(HWND hwnd, UINT vk) {
    SetFocus(hwnd);
    gui::injectKey(vk, true);
    gui::injectKey(vk, false);
    pumpMessages();
  }
};

}  // namespace tomelo::test
