// Input: raw events turned into mouse and key messages, focus, activation, capture, key state, cursors and dropped files.
#include "Platform/Gui/Input.h"

#include "Platform/Gui/Controls.h"
#include "Platform/Win32/GlobalMemory.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <set>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Win32/LastError.h"

using namespace tomelo::gui;

namespace {

// Turns injected mouse, key and text events into window messages and keeps focus, activation,
// capture and key state. The inject functions update the asynchronous state under the core lock
// and queue a RawInput for the thread expected to handle it; there cookRawInput picks the target
// window and appends messages to the input queue, or passes the event to another thread's queue.
// noteInputRemoved then follows the messages taken out, so GetKeyState lags behind
// GetAsyncKeyState. Messages are sent with the lock released, so windows are looked up again by
// handle afterwards. Dropped files and data travel as posted messages that carry a heap block.
UINT genericKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
  }
  return vk;
}

// Reads the generic Shift and Control entries, which injectKey keeps up to date along with the
// left and right ones. Lock held.
UINT mouseKeysLocked() {
  auto& k = core().asyncKeys;
  UINT mk = 0;
  if (k[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

// Only the last waiting event is compared, so a move, a press and another move stay three events
// and the press keeps its place. Without a queue the event is dropped.
void queueRaw(ThreadQueue* q, const RawInput& r) {
  if (!q) return;
  // Moves that nobody has looked at yet collapse into the newest one.
  if (r.kind == RawInput::MouseMove && !q->raw.empty() && q->raw.back().kind == RawInput::MouseMove) q->raw.pop_back();
  q->raw.push_back(r);
  wakeQueue(q);
}

// The thread that will turn a mouse event into a message. An event over no window still goes to
// the thread of the active window: a press being handled there may take the capture before the
// event's turn comes.
ThreadQueue* mouseTargetQueueLocked(POINT pt) {
  auto& s = core();
  if (Wnd* c = findWnd(s.capture)) return c->queue;
  if (Wnd* w = windowFromPointLocked(pt)) return w->queue;
  Wnd* a = findLiveWnd(s.active);
  return a ? a->queue : nullptr;
}

// Keys go to the focus window, or to the active window when nothing has the focus; null means the
// event is lost.
Wnd* keyTargetLocked() {
  auto& s = core();
  if (Wnd* f = findLiveWnd(s.focus)) return f;
  return findLiveWnd(s.active);
}

// Moves collapse here as well, but only for the same window: a move to another window is kept, so
// each of the two windows hears of the mouse.
void pushInput(ThreadQueue* q, const MSG& m) {
  if (m.message == WM_MOUSEMOVE && !q->input.empty() && q->input.back().msg.message == WM_MOUSEMOVE &&
      q->input.back().msg.hwnd == m.hwnd) {
    q->input.back().msg = m;
    return;
  }
  q->input.push_back(QueuedMessage{m, true});
}

// A disabled ancestor blocks its children too, so the whole parent chain is checked up to the
// desktop.
bool disabledForMouse(Wnd* w) {
  for (; w && w != core().desktop; w = w->parent)
    if (w->style & WS_DISABLED) return true;
  return false;
}

// Finds the target, asks it for a hit test and activation, then queues the message. The lock is
// released around each call into a window procedure, and a Wnd pointer may be dead afterwards;
// only the handle is carried across and looked up again.
void cookMouse(CoreLock& lock, ThreadQueue* q, const RawInput& r) {
  auto& s = core();
  Wnd* w = findLiveWnd(s.capture);
  bool captured = w != nullptr;
  if (!w) w = windowFromPointLocked(r.pt);
  if (!w) return;
  // Capture or windows may have changed since the event was queued. The raw event moves on whole,
  // so the other thread does its own hit test.
  if (w->queue != q) {
    queueRaw(w->queue, r);
    return;
  }
  HWND hwnd = w->handle;
  if (r.kind == RawInput::MouseWheel) {
    Wnd* f = findLiveWnd(s.focus);
    // The wheel goes to this thread's focus window, else to the window the mouse search found. It
    // skips the hit test and keeps screen coordinates.
    HWND to = f && f->queue == q ? f->handle : hwnd;
    pushInput(q, MSG{to, WM_MOUSEWHEEL, MAKEWPARAM(r.keys, static_cast<SHORT>(r.delta)), MAKELPARAM(r.pt.x, r.pt.y),
                     r.time, r.pt});
    return;
  }
  UINT message = WM_MOUSEMOVE;
  if (r.kind == RawInput::MouseButton) {
    static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    // Each button's up message follows its down message directly: WM_LBUTTONDOWN is 0x201 and
    // WM_LBUTTONUP 0x202.
    message = downs[r.button] + (r.down ? 0 : 1);
  }
  if (!captured && disabledForMouse(w)) return;  // a disabled window takes no mouse input
  LRESULT hit = HTCLIENT;
  // A captured mouse skips the hit test and WM_SETCURSOR; `hit` stays HTCLIENT, so the capture
  // window gets client coordinates even for points outside it.
  if (!captured) {
    lock.unlock();
    hit = callWindowProcedure(hwnd, WM_NCHITTEST, 0, MAKELPARAM(r.pt.x, r.pt.y));
    lock.lock();
    // A transparent child hands the event to its parent, which takes it as a client hit without a
    // hit test of its own. A transparent top-level window has no such parent, so the event ends
    // here.
    if (hit == HTTRANSPARENT) {
      Wnd* again = findLiveWnd(hwnd);
      if (!again || !again->parent || again->parent == s.desktop) return;
      hwnd = again->parent->handle;
      hit = HTCLIENT;
    }
    lock.unlock();
    SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(hit, message));
    lock.lock();
  }
  bool press = r.kind == RawInput::MouseButton && r.down;
  if (press && !captured && hwnd != s.active) {
    Wnd* cur = findLiveWnd(hwnd);
    if (!cur) return;
    HWND top = rootOf(cur)->handle;
    // Must be released here: the procedure may call back into this code, and GetForegroundWindow
    // and activateWindow take the same lock, which is not recursive.
    lock.unlock();
    LRESULT ma = SendMessage(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, message));
    if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) && GetForegroundWindow() != top)
      activateWindow(top, WA_CLICKACTIVE);
    lock.lock();
    // The "eat" answers drop the press itself, after any activation has been done.
    if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
  }
  w = findLiveWnd(hwnd);
  if (!w) return;
  if (press) {
    auto& last = s.lastPress;
    // The same window and button, within the double-click time and 2 pixels each way. The unsigned
    // difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x64 it is 0x164, or 356
    // ms, and still counts within 500.
    bool again = last.hwnd == hwnd && last.button == r.button &&
                 static_cast<DWORD>(r.time - last.time) <= s.doubleClickTime &&
                 std::abs(r.pt.x - last.pt.x) <= 2 && std::abs(r.pt.y - last.pt.y) <= 2;
    // In the client area only classes with CS_DBLCLKS get double clicks; outside it every window
    // does.
    if (again && (hit != HTCLIENT || (w->cls->style & CS_DBLCLKS))) {
      message += 2;
      // Forgetting the press makes a third quick click start a new pair instead of giving a second
      // double click.
      last.hwnd = nullptr;
    } else {
      last = {hwnd, r.button, r.time, r.pt};
    }
  }
  // The window that tracks the mouse's leaving hears it before the window it went to hears anything.
  if (s.trackLeave && (s.trackLeave != hwnd || hit != HTCLIENT)) {
    Wnd* left = findLiveWnd(s.trackLeave);
    s.trackLeave = nullptr;
    if (left && left->queue == q) pushInput(q, MSG{left->handle, WM_MOUSELEAVE, 0, 0, r.time, r.pt});
  }
  MSG m{hwnd, message, r.keys, 0, r.time, r.pt};
  if (hit == HTCLIENT) {
    POINT o = clientOriginOnScreen(w);
    m.lParam = MAKELPARAM(r.pt.x - o.x, r.pt.y - o.y);
  } else {
    // The non-client messages stand in the same order as the client ones: WM_LBUTTONDOWN, 0x201 -
    // 0x200 + 0xA0, becomes 0xA1, WM_NCLBUTTONDOWN. They carry the hit code and screen
    // coordinates.
    m.message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    m.wParam = static_cast<WPARAM>(hit);
    m.lParam = MAKELPARAM(r.pt.x, r.pt.y);
  }
  pushInput(q, m);
}

void cookKey(ThreadQueue* q, const RawInput& r) {
  Wnd* w = keyTargetLocked();
  if (!w) return;
  if (w->queue != q) {
    queueRaw(w->queue, r);
    return;
  }
  // Alt makes a system key unless Ctrl is down as well, so Ctrl+Alt combinations arrive as
  // ordinary keys. F10 and Alt itself are system keys in any case.
  bool sys = (r.alt && !r.ctrl) || r.vk == VK_F10 || r.vk == VK_MENU;
  UINT message = r.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1, the scan code from bit 16, Alt in bit 29, the previous state in bit 30 and
  // release in bit 31. Releasing a key with scan code 0x1E and no Alt gives 0xC01E0001.
  LPARAM lp = 1 | ((r.scanCode & 0xFF) << 16) | (r.alt ? 1 << 29 : 0) | ((r.wasDown || !r.down) ? 1 << 30 : 0);
  if (!r.down) lp |= static_cast<LPARAM>(1u << 31);
  QueuedMessage qm{MSG{w->handle, message, r.vk, static_cast<LPARAM>(static_cast<DWORD>(lp)), r.time, core().cursorPos},
                   true, r.character};
  q->input.push_back(qm);
}

void cookText(ThreadQueue* q, const RawInput& r) {
  Wnd* w = keyTargetLocked();
  if (!w) return;
  if (w->queue != q) {
    queueRaw(w->queue, r);
    return;
  }
  // Typed text becomes WM_CHAR directly, with a repeat count of 1 and no key messages around it.
  MSG m{w->handle, WM_CHAR, r.character, 1, r.time, core().cursorPos};
  q->input.push_back(QueuedMessage{m, true, 0});
}

// The files of one drop; its address serves as the HDROP. It lives in gDrops from posting until
// the window calls DragFinish, and `pt` is in client coordinates.
struct DropData {
  std::vector<std::string> paths;
  POINT pt;
  bool inClient;
};
std::set<DropData*> gDrops;

// Null for a handle that is not in gDrops, which callers then try to read as a memory block. The
// lock ends with the call, so the pointer holds only until DragFinish.
DropData* findDrop(HDROP drop) {
  auto lock = lockCore();
  auto* d = reinterpret_cast<DropData*>(drop);
  return gDrops.count(d) ? d : nullptr;
}

struct StockCursor {
  int id;
};
// The cursor ids LoadCursor knows. An entry's address is its HCURSOR, so entries must stay where
// they are while the program runs.
StockCursor gStockCursors[] = {{32512}, {32513}, {32514}, {32515}, {32516}, {32642}, {32643},
                               {32644}, {32645}, {32646}, {32648}, {32649}, {32650}, {32651}};
int gCursorCount = 0;

}  // namespace

namespace tomelo::gui {

void cookRawInput(CoreLock& lock, ThreadQueue* q) {
  if (q->raw.empty()) return;
  RawInput r = q->raw.front();
  // Removed before cooking, because cookMouse releases the lock while it calls window procedures,
  // and a message loop run there must not meet the same event again.
  q->raw.pop_front();
  if (r.kind == RawInput::Key) cookKey(q, r);
  else if (r.kind == RawInput::Text) cookText(q, r);
  else cookMouse(lock, q, r);
}

bool takeMenuKey(UINT virtualKey) {
  auto lock = lockCore();
  const bool alone = virtualKey && core().menuKey == virtualKey;
  core().menuKey = 0;
  return alone;
}

// Takes no lock itself, so the caller must hold the core lock.
void noteInputRemoved(const MSG& m) {
  auto& k = core().syncKeys;
  auto press = [&](UINT vk, bool down) {
    // The toggle bit flips only when the key goes from up to down, so the repeats of a held key
    // leave it alone.
    if (down && !(k[vk] & 0x80)) k[vk] ^= 1;
    k[vk] = down ? (k[vk] | 0x80) : (k[vk] & ~0x80);
  };
  const UINT key = static_cast<UINT>(m.wParam) & 0xFF;
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
    // Any other key spoils a lone Alt or F10: after Alt down and F down, the release of Alt no
    // longer counts. Repeats, marked by bit 30, neither start nor spoil it.
    if (key != VK_MENU && key != VK_F10) core().menuKey = 0;
    else if (!(m.lParam & (1 << 30))) core().menuKey = key;
  } else if (m.message != WM_KEYUP && m.message != WM_SYSKEYUP && m.message != WM_MOUSEMOVE && m.message != WM_NCMOUSEMOVE) {
    core().menuKey = 0;
  }
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: press(static_cast<UINT>(m.wParam) & 0xFF, true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: press(static_cast<UINT>(m.wParam) & 0xFF, false); break;
    // A double click stands in for the second press and non-client messages for client ones, so
    // all four forms count as the button going down.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: press(VK_LBUTTON, true); break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: press(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK: press(VK_RBUTTON, true); break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: press(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK: press(VK_MBUTTON, true); break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: press(VK_MBUTTON, false); break;
  }
}

// Tells the old window first, then records the new one and tells it. A child handle is replaced by
// its top-level window; null leaves no window active. Returns the window that was active before.
HWND activateWindow(HWND hwnd, WORD how) {
  HWND old;
  {
    auto lock = lockCore();
    auto& s = core();
    old = s.active;
    if (old == hwnd) return old;
    if (hwnd) {
      Wnd* w = findLiveWnd(hwnd);
      if (!w) return old;
      w = rootOf(w);
      hwnd = w->handle;
      if (old == hwnd) return old;
      if (!w->destroying) raiseLocked(w);
    }
  }
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(hwnd));
  }
  {
    auto lock = lockCore();
    // Checked again, because the old window's handlers ran without the lock and may have destroyed
    // the new one. Until here GetForegroundWindow still answers the old window.
    core().active = hwnd && findLiveWnd(hwnd) ? hwnd : nullptr;
  }
  if (hwnd && IsWindow(hwnd)) {
    presenter().windowActivated(hwnd);
    SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd)), reinterpret_cast<LPARAM>(old));
  } else {
    // With no window active, nothing may keep the keyboard focus either.
    HWND focus;
    {
      auto lock = lockCore();
      focus = core().focus;
    }
    if (focus) SetFocus(nullptr);
  }
  return old;
}

void releaseInputState(HWND hwnd, bool destroying) {
  HWND capture, focus, active, parent = nullptr, next = nullptr;
  bool focusInside = false, captureInside = false;
  {
    auto lock = lockCore();
    auto& s = core();
    Wnd* w = findWnd(hwnd);
    if (!w) return;
    capture = s.capture;
    focus = s.focus;
    active = s.active;
    auto inside = [&](HWND h) {
      Wnd* x = findWnd(h);
      return x && (x == w || isDescendantLocked(w, x));
    };
    focusInside = inside(focus);
    captureInside = inside(capture);
    if (!isTopLevel(w) && w->parent) parent = w->parent->handle;
    if (active == hwnd) {
      // The owner takes the activation back, else the next visible top-level window of the thread.
      Wnd* o = findLiveWnd(w->owner);
      if (o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) && !o->destroying) next = o->handle;
      // The desktop's children are in Z order, so the first match is the topmost remaining window.
      // The loop changes nothing when the owner was already chosen.
      for (Wnd* t : s.desktop->children)
        if (!next && t != w && t->threadId == w->threadId && (t->style & WS_VISIBLE) && !t->destroying && t->created)
          next = t->handle;
    }
  }
  // Capture goes first, then activation, then focus. The focus is read again below, because
  // handlers run by the first two steps may have moved it.
  if (captureInside) ReleaseCapture();
  if (active == hwnd) activateWindow(next, WA_ACTIVE);
  {
    auto lock = lockCore();
    focus = core().focus;
    Wnd* w = findWnd(hwnd);
    Wnd* x = findWnd(focus);
    focusInside = w && x && (x == w || isDescendantLocked(w, x));
  }
  // The focus of a child that goes away falls back to its parent.
  if (focusInside) SetFocus(parent && IsWindowVisible(parent) ? parent : nullptr);
}

}  // namespace tomelo::gui

// ---- injection ----

void tomelo::gui::injectMouseMove(POINT screen) {
  auto lock = lockCore();
  auto& s = core();
  s.cursorPos = screen;
  RawInput r{RawInput::MouseMove};
  r.pt = screen;
  r.keys = mouseKeysLocked();
  r.time = tickCount();
  queueRaw(mouseTargetQueueLocked(screen), r);
}

void tomelo::gui::injectMouseButton(MouseButton button, bool down, POINT screen) {
  auto lock = lockCore();
  auto& s = core();
  s.cursorPos = screen;
  // In the order of RawInput's button numbers, which also index the message table in cookMouse.
  static const UINT vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  UINT vk = vks[static_cast<int>(button)];
  if (down && !(s.asyncKeys[vk] & 0x80)) s.asyncKeys[vk] ^= 1;
  s.asyncKeys[vk] = down ? (s.asyncKeys[vk] | 0x80) : (s.asyncKeys[vk] & ~0x80);
  RawInput r{RawInput::MouseButton};
  r.button = static_cast<int>(button);
  r.down = down;
  r.pt = screen;
  // Taken after the key state was updated, so a left press carries MK_LBUTTON and its release no
  // longer does.
  r.keys = mouseKeysLocked();
  r.time = tickCount();
  queueRaw(mouseTargetQueueLocked(screen), r);
}

void tomelo::gui::injectMouseWheel(int delta, POINT screen) {
  auto lock = lockCore();
  auto& s = core();
  s.cursorPos = screen;
  RawInput r{RawInput::MouseWheel};
  r.pt = screen;
  r.delta = delta;
  r.keys = mouseKeysLocked();
  r.time = tickCount();
  Wnd* f = findLiveWnd(s.focus);
  queueRaw(f ? f->queue : mouseTargetQueueLocked(screen), r);
}

void tomelo::gui::injectKey(UINT virtualKey, bool down, UINT scanCode, UINT character) {
  auto lock = lockCore();
  auto& s = core();
  UINT vk = genericKey(virtualKey & 0xFF);
  RawInput r{RawInput::Key};
  r.vk = vk;
  r.down = down;
  r.scanCode = scanCode;
  r.character = character;
  // Read before the loop below overwrites the state; it becomes the previous-state bit of the
  // message.
  r.wasDown = (s.asyncKeys[vk] & 0x80) != 0;
  // Both the sided key and its generic form are updated. For a key such as A both values are
  // equal, and the second pass finds it already down, so the toggle bit flips once and not twice.
  for (UINT k : {virtualKey & 0xFF, vk}) {
    if (down && !(s.asyncKeys[k] & 0x80)) s.asyncKeys[k] ^= 1;
    s.asyncKeys[k] = down ? (s.asyncKeys[k] | 0x80) : (s.asyncKeys[k] & ~0x80);
  }
  // Read after the update, so pressing Alt itself already counts as Alt held and its release does
  // not.
  r.alt = (s.asyncKeys[VK_MENU] & 0x80) != 0;
  r.ctrl = (s.asyncKeys[VK_CONTROL] & 0x80) != 0;
  r.time = tickCount();
  Wnd* w = keyTargetLocked();
  if (w) queueRaw(w->queue, r);
}

namespace {

// The UTF-16 units of typed text without its control characters (those come from their keys); text that is
// not UTF-8 stops where it breaks.
std::u16string typedUnits(const std::string& utf8) {
  std::u16string units;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // The last byte of a longer sequence must lie inside the text. For a single byte the limit is
    // one higher, so that case never stops here.
    if (extra < 0 || i + size_t(extra) >= utf8.size() + (extra ? 0 : 1)) break;
    // Keeps the payload bits of the lead byte, 5, 4 or 3 of them. For C3 A9 that is 3, and 3
    // shifted by 6 with 0x29 added gives U+00E9.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(utf8[i + size_t(k)]);
      valid = valid && (t & 0xC0) == 0x80;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (!valid || cp > 0x10FFFF) break;
    i += size_t(extra) + 1;
    if (cp < 0x20 || cp == 0x7F) continue;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D and
      // 0xDE00.
      units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(char16_t(cp));
    }
  }
  return units;
}

// The target is chosen once and the units are queued under one lock, so no other event falls
// between them.
void queueText(std::u16string_view units) {
  auto lock = lockCore();
  Wnd* w = keyTargetLocked();
  if (!w) return;
  for (char16_t u : units) {
    RawInput r{RawInput::Text};
    r.character = u;
    r.time = tickCount();
    queueRaw(w->queue, r);
  }
}

}  // namespace

void tomelo::gui::injectText(const std::string& utf8) { queueText(typedUnits(utf8)); }

bool tomelo::gui::typesOtherThanItsKey(char32_t keyCharacter, const std::string& utf8) {
  std::u16string units = typedUnits(utf8);
  if (units.empty()) return false;
  char32_t typed = units[0];
  // Only the first typed character is compared, so a surrogate pair is joined first.
  if (units.size() > 1 && typed >= 0xD800 && typed < 0xDC00) typed = 0x10000 + ((typed - 0xD800) << 10) + (units[1] - 0xDC00);
  if (!keyCharacter) return true;
  auto upper = [](char32_t c) { return c < 0x10000 ? char32_t(std::towupper(wint_t(c))) : c; };
  // Case does not count as a difference: the key a typing "A" gives false, while a typing "é"
  // gives true.
  return typed != keyCharacter && upper(typed) != upper(keyCharacter);
}

void tomelo::gui::injectKeyWithText(UINT virtualKey, UINT scanCode, const std::string& utf8) {
  std::u16string units = typedUnits(utf8);
  // The first unit travels with the key press, and the rest follow as text: for "ab" the key
  // carries a, and b arrives as its own WM_CHAR. No release is injected.
  injectKey(virtualKey, true, scanCode, units.empty() ? kCharacterFromText : UINT(units[0]));
  if (units.size() > 1) queueText(std::u16string_view(units).substr(1));
}

namespace {

std::atomic<tomelo::gui::FileDropHandler> gFileDropHandler{nullptr};
std::atomic<tomelo::gui::DataDropHandler> gDataDropHandler{nullptr};

// Files, or else an address or a text.
struct FileDropRequest {
  std::vector<std::string> paths;
  POINT screen;
  bool data = false;
  std::string url, text;
};

UINT fileDropMessage() {
  static const UINT message = RegisterWindowMessage("tomelo.FileDrop");
  return message;
}

// WM_DROPFILES to the window under the point that accepts files, or its nearest ancestor that does; lock held.
bool postDropFilesLocked(POINT screen, const std::vector<std::string>& paths) {
  Wnd* w = windowFromPointLocked(screen);
  while (w && w != core().desktop && !(w->exStyle & WS_EX_ACCEPTFILES)) w = w->parent;
  if (!w || w == core().desktop || !w->queue) return false;
  POINT o = clientOriginOnScreen(w);
  auto* d = new DropData{paths, {screen.x - o.x, screen.y - o.y}, false};
  RECT c{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  // The right and bottom edges are outside. A drop at screen 150,150 over a client area starting
  // at 110,130 is stored as 40,20.
  d->inClient = d->pt.x >= c.left && d->pt.x < c.right && d->pt.y >= c.top && d->pt.y < c.bottom;
  gDrops.insert(d);
  w->queue->posted.push_back(QueuedMessage{MSG{w->handle, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0, tickCount(), screen}});
  wakeQueue(w->queue);
  return true;
}

}  // namespace

void tomelo::gui::SetFileDropHandler(FileDropHandler handler) {
  fileDropMessage();
  gFileDropHandler = handler;
}

void tomelo::gui::SetDataDropHandler(DataDropHandler handler) {
  gDataDropHandler = handler;
}

bool tomelo::gui::dispatchFileDrop(const MSG& msg) {
  if (msg.message != fileDropMessage() || !msg.wParam) return false;
  // Takes ownership at once, so the request is freed on every path below.
  std::unique_ptr<FileDropRequest> request(reinterpret_cast<FileDropRequest*>(msg.wParam));
  if (request->data) {
    if (DataDropHandler handler = gDataDropHandler.load()) handler(msg.hwnd, request->screen, request->url, request->text);
    return true;
  }
  // On the window's own thread: a drop target of the window takes the files, else WM_DROPFILES.
  FileDropHandler handler = gFileDropHandler.load();
  // Called without the core lock, so the handler may use window functions. When it declines, the
  // files go out as WM_DROPFILES.
  if (handler && handler(msg.hwnd, request->screen, request->paths)) return true;
  auto lock = lockCore();
  postDropFilesLocked(request->screen, request->paths);
  return true;
}

bool tomelo::gui::injectDroppedFiles(POINT screen, const std::vector<std::string>& paths) {
  const bool routed = gFileDropHandler.load() != nullptr;
  const UINT message = routed ? fileDropMessage() : 0;
  auto lock = lockCore();
  if (routed) {
    Wnd* w = windowFromPointLocked(screen);
    if (!w || w == core().desktop || !w->queue) return false;
    // The posted message owns the request until dispatchFileDrop takes it over. Whether the window
    // accepts files is not asked yet, since the handler decides first.
    auto* request = new FileDropRequest{paths, screen, false, {}, {}};
    w->queue->posted.push_back(QueuedMessage{MSG{w->handle, message, reinterpret_cast<WPARAM>(request), 0, tickCount(), screen}});
    wakeQueue(w->queue);
    return true;
  }
  return postDropFilesLocked(screen, paths);
}

bool tomelo::gui::injectDroppedData(POINT screen, const std::string& url, const std::string& text) {
  if (!gDataDropHandler.load() || (url.empty() && text.empty())) return false;
  auto lock = lockCore();
  Wnd* w = windowFromPointLocked(screen);
  if (!w || w == core().desktop || !w->queue) return false;
  auto* request = new FileDropRequest{{}, screen, true, url, text};
  w->queue->posted.push_back(QueuedMessage{MSG{w->handle, fileDropMessage(), reinterpret_cast<WPARAM>(request), 0, tickCount(), screen}});
  wakeQueue(w->queue);
  return true;
}

// Compares addresses without reading through the handle; a cursor that is not in the table gives
// 0.
int tomelo::gui::stockCursorId(HCURSOR cursor) {
  for (auto& c : gStockCursors)
    if (reinterpret_cast<HCURSOR>(&c) == cursor) return c.id;
  return 0;
}

// ---- focus, activation, capture ----

HWND SetFocus(HWND hwnd) {
  HWND old, top = nullptr;
  {
    auto lock = lockCore();
    old = core().focus;
    if (hwnd) {
      Wnd* w = findLiveWnd(hwnd);
      if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (hwnd == old) return old;
      top = rootOf(w)->handle;
    }
  }
  if (top && GetForegroundWindow() != top) {
    // Activating may already move the focus through the window's own handlers, so the old focus is
    // read again, and nothing more is sent if it has arrived.
    activateWindow(top, WA_ACTIVE);
    auto lock = lockCore();
    old = core().focus;
    if (old == hwnd) return old;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    auto lock = lockCore();
    // Changed only after WM_KILLFOCUS, and looked up again because that handler may have destroyed
    // the window.
    core().focus = hwnd && findLiveWnd(hwnd) ? hwnd : nullptr;
  }
  if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// Focus and activation are asked per thread: a window of another thread answers none.
HWND GetFocus() {
  auto lock = lockCore();
  Wnd* w = findLiveWnd(core().focus);
  return w && w->threadId == currentThreadId() ? w->handle : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return activateWindow(hwnd, WA_ACTIVE);
}

HWND GetActiveWindow() {
  auto lock = lockCore();
  Wnd* w = findLiveWnd(core().active);
  return w && w->threadId == currentThreadId() ? w->handle : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // Foreground and active window are one and the same state here, so this differs from
  // SetActiveWindow only in what it returns.
  activateWindow(hwnd, WA_ACTIVE);
  return TRUE;
}

HWND GetForegroundWindow() {
  auto lock = lockCore();
  // Not limited to the calling thread, unlike GetActiveWindow.
  return core().active;
}

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    auto lock = lockCore();
    if (!findLiveWnd(hwnd)) return nullptr;
    old = core().capture;
    core().capture = hwnd;
  }
  if (old && old != hwnd) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  presenter().captureMouse(true);
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    auto lock = lockCore();
    old = core().capture;
    // Cleared before WM_CAPTURECHANGED goes out, so a handler that calls ReleaseCapture again
    // finds nothing to release and does not recurse.
    core().capture = nullptr;
  }
  if (old) {
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    presenter().captureMouse(false);
  }
  return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT event) {
  if (!event || event->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
  HWND leaveNow = nullptr;
  {
    auto lock = lockCore();
    auto& s = core();
    if (event->dwFlags & TME_QUERY) {
      event->dwFlags = s.trackLeave ? TME_LEAVE : 0;
      event->hwndTrack = s.trackLeave;
      return TRUE;
    }
    if (!(event->dwFlags & TME_LEAVE)) return TRUE;
    if (event->dwFlags & TME_CANCEL) {
      if (s.trackLeave == event->hwndTrack) s.trackLeave = nullptr;
      return TRUE;
    }
    Wnd* w = findLiveWnd(event->hwndTrack);
    if (!w) return FALSE;
    // If the mouse is not over the window now, no later move could report its leaving, so
    // WM_MOUSELEAVE is posted at once, after the lock is released.
    Wnd* under = windowFromPointLocked(s.cursorPos);
    if (under == w) s.trackLeave = w->handle;
    else leaveNow = w->handle;
  }
  if (leaveNow) PostMessage(leaveNow, WM_MOUSELEAVE, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto lock = lockCore();
  Wnd* w = findLiveWnd(core().capture);
  return w && w->threadId == currentThreadId() ? w->handle : nullptr;
}

// Down is the high bit (0xFF80 as 16 bits), toggled the low bit, as of the last input message taken.
SHORT GetKeyState(int virtualKey) {
  auto lock = lockCore();
  BYTE v = core().syncKeys[virtualKey & 0xFF];
  return static_cast<SHORT>(((v & 0x80) ? 0xFF80 : 0) | (v & 1));
}

SHORT GetAsyncKeyState(int virtualKey) {
  auto lock = lockCore();
  return (core().asyncKeys[virtualKey & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  auto lock = lockCore();
  *point = core().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Goes through the input path, so the move also reaches a window as a mouse message.
  tomelo::gui::injectMouseMove(POINT{x, y});
  return TRUE;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (!instance && IS_INTRESOURCE(name)) {
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    for (auto& c : gStockCursors)
      if (c.id == id) return reinterpret_cast<HCURSOR>(&c);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    auto lock = lockCore();
    old = core().cursor;
    core().cursor = cursor;
  }
  // The presenter hears only of real changes, outside the lock; 0 stands for no cursor.
  if (old != cursor) presenter().setCursor(cursor ? stockCursorId(cursor) : 0);
  return old;
}

HCURSOR GetCursor() {
  auto lock = lockCore();
  return core().cursor;
}

// Nothing is freed, because stock cursors are entries of a static table.
BOOL DestroyCursor(HCURSOR cursor) { return stockCursorId(cursor) ? TRUE : FALSE; }

int ShowCursor(BOOL show) {
  auto lock = lockCore();
  return show ? ++gCursorCount : --gCursorCount;
}

UINT GetDoubleClickTime() {
  auto lock = lockCore();
  return core().doubleClickTime;
}

BOOL SetDoubleClickTime(UINT milliseconds) {
  auto lock = lockCore();
  // Zero restores the default of 500 ms.
  core().doubleClickTime = milliseconds ? milliseconds : 500;
  return TRUE;
}

BOOL MessageBeep(UINT) { return TRUE; }

// ---- dropped files ----

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  auto lock = lockCore();
  if (Wnd* w = findWnd(hwnd)) w->exStyle = accept ? (w->exStyle | WS_EX_ACCEPTFILES) : (w->exStyle & ~WS_EX_ACCEPTFILES);
}

namespace {
// The names of a CF_HDROP block (DROPFILES and NUL-ended names), as drag and drop inside the process carries them.
bool blockPaths(HDROP drop, std::vector<std::string>& paths, POINT& pt) {
  const SIZE_T size = GlobalSize(drop);
  if (size < sizeof(DROPFILES)) return false;
  const auto* head = static_cast<const DROPFILES*>(GlobalLock(drop));
  if (!head) return false;
  const char* base = reinterpret_cast<const char*>(head);
  pt = head->pt;
  // Wide-character names are refused, and the names must start behind the header and inside the
  // block.
  bool ok = !head->fWide && head->pFiles >= sizeof(DROPFILES) && head->pFiles < size;
  for (SIZE_T at = ok ? head->pFiles : size; at < size && base[at];) {
    // The search stops at the block's end. In a block of 31 bytes with names at 20, "a.txt" is
    // read there and "b.c" at 26; the NUL at 30 ends the list.
    const SIZE_T n = strnlen(base + at, size - at);
    if (at + n >= size) break;  // a name running off the block is not read
    paths.emplace_back(base + at, n);
    at += n + 1;
  }
  GlobalUnlock(drop);
  return ok;
}
}  // namespace

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  DropData* d = findDrop(drop);
  DropData fromBlock;
  // A drag within the process hands over a memory block instead; its names go into a local copy
  // that serves this one call.
  if (!d && blockPaths(drop, fromBlock.paths, fromBlock.pt)) d = &fromBlock;
  if (!d) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->paths.size());
  if (index >= d->paths.size()) return 0;
  const std::string& p = d->paths[index];
  if (!buffer) return static_cast<UINT>(p.size());
  if (size == 0) return 0;
  // One byte is kept for the NUL: a name of 10 characters in a buffer of 8 is cut to 7, and 7 is
  // returned.
  UINT n = std::min<UINT>(size - 1, static_cast<UINT>(p.size()));
  memcpy(buffer, p.data(), n);
  buffer[n] = 0;
  return n;
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  DropData* d = findDrop(drop);
  if (!d && point) {
    std::vector<std::string> paths;
    POINT pt{};
    // For a block the point is passed on as stored, with no test against the client area.
    if (!blockPaths(drop, paths, pt)) return FALSE;
    *point = pt;
    return TRUE;
  }
  if (!d || !point) return FALSE;
  *point = d->pt;
  return d->inClient ? TRUE : FALSE;
}

void DragFinish(HDROP drop) {
  auto lock = lockCore();
  auto* d = reinterpret_cast<DropData*>(drop);
  // Only the address is compared, so a handle that is not one of ours is not read as DropData.
  if (gDrops.erase(d)) delete d;
  else GlobalFree(drop);  // a CF_HDROP block handed to the window
}
