// Message queues: sending within and across threads, posting, retrieval order, dispatch, timers and hooks.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Win32/LastError.h"

using namespace tomelo::gui;

namespace {

// Milliseconds. SetTimer and takeTimer both raise a shorter period to this, so a timer set with 0
// falls due 10 ms later instead of keeping the queue permanently ready.
constexpr UINT kTimerMinimum = 10;
// A filter value, not a real window: it matches messages whose hwnd is null, and it must be tested
// before any findWnd lookup.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// The message retrieve() last handed to this thread, whether removed or only peeked at;
// GetMessageTime and GetMessagePos read it.
thread_local MSG tLastMessage{};
// The last key message removed from the input queue. TranslateMessage compares its fields with the
// message it is given before it trusts tLastKeyCharacter.
thread_local MSG tLastKey{};
thread_local UINT tLastKeyCharacter = 0;
// Shared by all threads and advanced under the core lock; the first timer without a window gets
// 0x7F01.
UINT_PTR gNextThreadTimer = 0x7F00;

// The caller holds the core lock. A hook with thread id 0 applies to every thread.
bool anyHook(int kind) {
  DWORD me = currentThreadId();
  for (auto& h : core().hooks)
    if (h->kind == kind && !h->removed && (h->threadId == 0 || h->threadId == me)) return true;
  return false;
}

// Call with the core lock held and `incoming` not empty; the lock is held again on return. It is
// released around the window procedure, which may itself send, post or wait. `receiving` works as
// a stack, because the procedure can end up handling another sent message before it returns, and
// ReplyMessage must answer the innermost one.
void processOneSent(CoreLock& lock, ThreadQueue* q) {
  auto sent = q->incoming.front();
  q->incoming.pop_front();
  lock.unlock();
  q->receiving.push_back(sent);
  LRESULT result = callWindowProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
  q->receiving.pop_back();
  lock.lock();
  // An answer given early through ReplyMessage stands; the procedure's own return value must not
  // overwrite it.
  if (!sent->replied) sent->result = result;
  sent->done = true;
  wakeQueue(sent->sender);
}

// A range of 0 to 0 lets every message through. A window filter also accepts messages for its
// descendants, which is why the core lock must be held here.
bool matchesFilter(const MSG& m, HWND filter, UINT first, UINT last) {
  if ((first || last) && (m.message < first || m.message > last)) return false;
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return m.hwnd == nullptr;
  if (m.hwnd == filter) return true;
  Wnd* f = findWnd(filter);
  Wnd* w = findWnd(m.hwnd);
  return f && w && isDescendantLocked(f, w);
}

// Takes the oldest match, so order is kept within one queue even when a filter skips earlier
// entries. Without `remove` the entry stays and no input bookkeeping happens, so repeated peeks at
// one key do not count it twice.
bool takeFrom(std::deque<QueuedMessage>& d, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (!matchesFilter(it->msg, filter, first, last)) continue;
    *out = it->msg;
    if (remove) {
      if (it->input) {
        noteInputRemoved(it->msg);
        if (it->msg.message >= WM_KEYFIRST && it->msg.message <= WM_KEYLAST) {
          tLastKey = it->msg;
          tLastKeyCharacter = it->character;
        }
      }
      d.erase(it);
    }
    return true;
  }
  return false;
}

// Stamps the current tick and cursor position, so posted messages carry the time of posting, while
// timer, paint and quit messages carry the time of retrieval. The caller holds the core lock.
MSG makeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, tickCount(), core().cursorPos};
}

// WM_TIMER is never stored in a queue: it is made here from the matching timer that has been due
// longest. Times are compared by signed difference, so the tick count may wrap: with due
// 0xFFFFFFF0 and now 0x10 the difference is 32, and the timer counts as due.
bool takeTimer(ThreadQueue* q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  DWORD now = tickCount();
  Timer* best = nullptr;
  for (auto& t : q->timers) {
    if (static_cast<int32_t>(now - t.due) < 0) continue;
    MSG m = makeMessage(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
    if (!matchesFilter(m, filter, first, last)) continue;
    if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
  }
  if (!best) return false;
  *out = makeMessage(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
  // The next period counts from now, not from the old due time, so a thread that was busy for five
  // periods gets one WM_TIMER rather than five.
  if (remove) best->due = now + std::max(best->elapse, kTimerMinimum);
  return true;
}

// How long a waiting loop may sleep before a timer falls due; -1 for as long as it takes.
long millisecondsToNextTimer(ThreadQueue* q) {
  if (q->timers.empty() || clockIsManual()) return -1;
  DWORD now = tickCount();
  long best = -1;
  for (auto& t : q->timers) {
    // An overdue timer gives 0; a negative value would be read as having no timer at all.
    long d = std::max<long>(0, static_cast<int32_t>(t.due - now));
    if (best < 0 || d < best) best = d;
  }
  return best;
}

// The retrieval order of the queue: messages sent from other threads (handled at once), posted
// messages, input, the quit request, WM_PAINT, then WM_TIMER.
bool retrieve(MSG* out, HWND filter, UINT first, UINT last, UINT flags, bool wait) {
  ThreadQueue* q = currentQueue();
  bool remove = flags & PM_REMOVE;
  auto lock = lockCore();
  // Every round starts again with sent messages, because the steps below release the lock and
  // other threads may have sent something meanwhile.
  for (;;) {
    while (!q->incoming.empty()) processOneSent(lock, q);
    // Only the presenter's event thread may pump it; other threads sleep on their own queue's
    // condition further down.
    bool pumps = presenter().pumpsEvents() && presenter().eventThread() == currentThreadId();
    if (pumps) {
      lock.unlock();
      presenter().pump();
      lock.lock();
    }
    // Raw input becomes a message only when no input message the caller wants waits, one
    // event at a time, so that WM_SETCURSOR and WM_MOUSEACTIVATE come just before their message.
    if (!q->raw.empty() && !std::any_of(q->input.begin(), q->input.end(), [&](const QueuedMessage& m) {
          return matchesFilter(m.msg, filter, first, last);
        })) {
      // Restarting the loop puts the new input message behind sent and posted messages that
      // arrived in the meantime.
      cookRawInput(lock, q);
      continue;
    }
    bool found = takeFrom(q->posted, out, filter, first, last, remove) ||
                 takeFrom(q->input, out, filter, first, last, remove);
    // Quit is a flag, not a queue entry, so it shows only when no posted or input message matches.
    // The window filter is left out of the test, so GetMessage for a single window still sees
    // WM_QUIT; a message range that excludes it leaves the flag set for a later call.
    if (!found && q->quit && matchesFilter(MSG{nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr, first, last)) {
      *out = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
      if (remove) q->quit = false;
      found = true;
    }
    if (!found) {
      // The paint request stays pending even with PM_REMOVE. It ends when the window is validated
      // or when DispatchMessage calls paintDispatched; a caller that drops the message gets it
      // again.
      if (Wnd* w = nextWindowToPaint(q, filter)) {
        MSG m = makeMessage(w->handle, WM_PAINT, 0, 0);
        if (matchesFilter(m, filter, first, last)) {
          *out = m;
          found = true;
        }
      }
    }
    if (!found) found = takeTimer(q, out, filter, first, last, remove);
    if (found) {
      // The hook list is checked under the lock, but the hooks run without it since runHooks locks
      // for itself. A hook may change the message, so tLastMessage is copied afterwards.
      bool hooked = anyHook(WH_GETMESSAGE);
      lock.unlock();
      if (hooked) {
        bool any = false;
        runHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(out), any);
      }
      tLastMessage = *out;
      return true;
    }
    if (!wait) return false;
    long ms = millisecondsToNextTimer(q);
    if (pumps) {
      // The display's events, a timer due or a message for this thread end the wait (wakeQueue wakes it too).
      lock.unlock();
      presenter().waitForEvents(ms);
      lock.lock();
      continue;
    }
    // The wait gives up the lock while asleep, so other threads can add messages. Waking proves
    // nothing by itself; the next round looks at everything again.
    if (ms < 0) q->wake.wait(lock);
    else q->wake.wait_for(lock, std::chrono::milliseconds(ms));
  }
}

// Messages can be retrieved only for windows of the calling thread.
bool validFilter(HWND filter) {
  if (!filter || filter == kThreadMessagesOnly) return true;
  auto lock = lockCore();
  Wnd* w = findWnd(filter);
  return w && w->threadId == currentThreadId();
}

// Maps a key to a character by the US layout; 0 means the key has none. Shift and Caps Lock cancel
// each other for letters only. Ctrl with a letter gives its control code, so Ctrl+C is 67 - 65 + 1
// = 3, and Ctrl+Enter gives 10 where plain Enter gives 13.
UINT characterOfKey(UINT vk, bool shift, bool caps, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return vk - 'A' + 1;
    return (shift != caps) ? vk : vk - 'A' + 'a';
  }
  if (ctrl) {
    if (vk == VK_RETURN) return 10;
    if (vk == VK_BACK) return 127;
    if (vk == VK_ESCAPE) return 27;
    if (vk == VK_OEM_4) return 27;
    if (vk == VK_OEM_5) return 28;
    if (vk == VK_OEM_6) return 29;
    return 0;
  }
  // The string is indexed by the digit, so Shift+2 picks '@'.
  if (vk >= '0' && vk <= '9') return shift ? static_cast<UINT>(")!@#$%^&*("[vk - '0']) : vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  struct Pair {
    UINT vk;
    char plain, shifted;
  };
  static const Pair table[] = {
      {VK_SPACE, ' ', ' '},      {VK_RETURN, '\r', '\r'},   {VK_BACK, '\b', '\b'},   {VK_TAB, '\t', '\t'},
      {VK_ESCAPE, 27, 27},       {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},      {VK_SUBTRACT, '-', '-'},
      {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},     {VK_OEM_1, ';', ':'},    {VK_OEM_PLUS, '=', '+'},
      {VK_OEM_COMMA, ',', '<'},  {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
      {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},   {VK_OEM_6, ']', '}'},
      {VK_OEM_7, '\'', '"'},
  };
  for (auto& p : table)
    if (p.vk == vk) return static_cast<UINT>(static_cast<unsigned char>(shift ? p.shifted : p.plain));
  return 0;
}

}  // namespace

namespace tomelo::gui {

// The caller holds the core lock. A window is not its own descendant, and a null `w` gives false.
bool isDescendantLocked(const Wnd* ancestor, const Wnd* w) {
  for (const Wnd* a = w ? w->parent : nullptr; a; a = a->parent)
    if (a == ancestor) return true;
  return false;
}

// Messages taken from the queue reach the procedure without the send hooks.
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool sent) {
  WNDPROC proc;
  bool hooks;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The procedure is copied out and called after the lock is released, because it may call back
    // into functions that take the lock.
    proc = w->proc;
    hooks = sent && anyHook(WH_CALLWNDPROC);
  }
  if (hooks) {
    CWPSTRUCT cwp{lParam, wParam, message, hwnd};
    bool any = false;
    runHooks(WH_CALLWNDPROC, HC_ACTION, InSendMessage() ? 0 : 1, reinterpret_cast<LPARAM>(&cwp), any);
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// The path for sent messages, from this thread or another: unlike dispatched ones, they pass
// through the WH_CALLWNDPROC hooks first.
LRESULT callWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return callProcedure(hwnd, message, wParam, lParam, true);
}

// Walks the queues of all threads, so the caller must hold the core lock.
void removeTimersOf(HWND hwnd) {
  for (auto& [id, q] : core().queues)
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
}

// Calls only the first matching hook, which is the newest; the others run only if it passes the
// call on with CallNextHookEx. The shared pointer keeps the hook alive if its procedure unhooks
// itself. `any` separates the absence of a hook from a hook that returned 0.
LRESULT runHooks(int kind, int code, WPARAM wParam, LPARAM lParam, bool& any) {
  std::shared_ptr<Hook> first;
  {
    auto lock = lockCore();
    DWORD me = currentThreadId();
    for (auto& h : core().hooks)
      if (h->kind == kind && !h->removed && (h->threadId == 0 || h->threadId == me)) {
        first = h;
        break;
      }
  }
  any = first != nullptr;
  return first ? first->proc(code, wParam, lParam) : 0;
}

}  // namespace tomelo::gui

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// A window of this thread, or the desktop, gets a direct call. For any other window the message
// goes to the owner's `incoming` and this thread blocks until it is answered.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto lock = lockCore();
  auto& s = core();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w == s.desktop || w->threadId == currentThreadId()) {
    lock.unlock();
    return callWindowProcedure(hwnd, message, wParam, lParam);
  }
  ThreadQueue* target = w->queue;
  if (!target) return 0;
  ThreadQueue* mine = currentQueueLocked();
  // Shared by both threads: after an early ReplyMessage the sender may return while the receiver's
  // procedure is still running with this record.
  auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam});
  sent->sender = mine;
  target->incoming.push_back(sent);
  wakeQueue(target);
  // While waiting, this thread still answers what other threads send to it.
  while (!sent->done) {
    if (!mine->incoming.empty()) {
      processOneSent(lock, mine);
      continue;
    }
    // Posted messages and input stay queued during this wait; only sent messages are handled,
    // which keeps two threads that send to each other from deadlocking.
    mine->wake.wait(lock);
  }
  return sent->result;
}

// For another thread's window it returns as soon as the message is queued, so TRUE says nothing
// about the result. For the caller's own window the procedure has already run.
BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w == core().desktop || w->threadId == currentThreadId()) {
    lock.unlock();
    callWindowProcedure(hwnd, message, wParam, lParam);
    return TRUE;
  }
  if (!w->queue) return FALSE;
  w->queue->incoming.push_back(std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam}));
  wakeQueue(w->queue);
  return TRUE;
}

// True while a message from another thread is being handled. `receiving` is touched only by its
// own thread, so no lock is needed.
BOOL InSendMessage() {
  ThreadQueue* q = currentQueue();
  return q->receiving.empty() ? FALSE : TRUE;
}

// Releases the waiting sender before the procedure returns. A second reply to the same message is
// refused with FALSE.
BOOL ReplyMessage(LRESULT result) {
  ThreadQueue* q = currentQueue();
  if (q->receiving.empty()) return FALSE;
  auto lock = lockCore();
  auto& sent = q->receiving.back();
  if (sent->replied) return FALSE;
  sent->replied = true;
  sent->result = result;
  sent->done = true;
  wakeQueue(sent->sender);
  return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessage(currentThreadId(), message, wParam, lParam);
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Posts to the desktop are accepted and dropped.
  if (w == core().desktop) return TRUE;
  if (!w->queue) return FALSE;
  w->queue->posted.push_back(QueuedMessage{makeMessage(hwnd, message, wParam, lParam)});
  wakeQueue(w->queue);
  return TRUE;
}

// A thread has a queue only once it has called a message or window function.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto lock = lockCore();
  ThreadQueue* q = queueOf(threadId);
  if (!q) {
    SetLastError(1444);  // ERROR_INVALID_THREAD_ID
    return FALSE;
  }
  q->posted.push_back(QueuedMessage{makeMessage(nullptr, message, wParam, lParam)});
  wakeQueue(q);
  return TRUE;
}

// Has three outcomes: -1 for a bad pointer or filter, 0 for WM_QUIT and 1 for anything else. A
// loop that tests only for nonzero keeps running on -1.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg || !validFilter(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Does not wait, but it still runs the procedures of messages sent by other threads, so window
// state can change even when it returns FALSE.
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg || !validFilter(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return retrieve(msg, hwnd, filterMin, filterMax, remove, false) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  MSG m;
  retrieve(&m, nullptr, 0, 0, PM_NOREMOVE, true);
  return TRUE;
}

// Reports what waits without handling any of it. Both halves of the result hold the same bits, as
// no record is kept of what is new: a waiting key asked for with QS_KEY gives 0x00010001.
DWORD GetQueueStatus(UINT flags) {
  ThreadQueue* q = currentQueue();
  auto lock = lockCore();
  DWORD status = 0;
  if (!q->posted.empty()) status |= QS_POSTMESSAGE;
  for (auto& m : q->input) {
    if (m.msg.message >= WM_KEYFIRST && m.msg.message <= WM_KEYLAST) status |= QS_KEY;
    else if (m.msg.message == WM_MOUSEMOVE || m.msg.message == WM_NCMOUSEMOVE) status |= QS_MOUSEMOVE;
    else status |= QS_MOUSEBUTTON;
  }
  for (auto& r : q->raw) status |= (r.kind == RawInput::Key || r.kind == RawInput::Text) ? QS_KEY : r.kind == RawInput::MouseMove ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
  if (!q->incoming.empty()) status |= QS_SENDMESSAGE;
  if (nextWindowToPaint(q, nullptr)) status |= QS_PAINT;
  DWORD now = tickCount();
  for (auto& t : q->timers)
    if (static_cast<int32_t>(now - t.due) >= 0) status |= QS_TIMER;
  status &= flags;
  return (status << 16) | status;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure this thread registered with SetTimer is ever called from a message.
    TIMERPROC proc = nullptr;
    {
      ThreadQueue* q = currentQueue();
      auto lock = lockCore();
      for (auto& t : q->timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) proc = t.proc;
    }
    // Called without the lock, so the procedure may set or kill timers. If the timer was killed
    // after its message was retrieved, nothing matches and the message is dropped.
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, tickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  // Message numbers from RegisterWindowMessage start at 0xC000; these two handlers may consume
  // such a message before the window sees it.
  if (msg->message >= 0xC000 && (tomelo::gui::dispatchFileDrop(*msg) || tomelo::gui::dispatchPlacement(*msg))) return 0;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(msg->hwnd);
    if (!w || w->threadId != currentThreadId()) {
      SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  // Read before the procedure runs, so that paintDispatched can tell whether the window was
  // invalidated meanwhile. If the count is still 7 afterwards, a leftover paint request is cleared
  // and WM_PAINT does not repeat forever; if it went to 8, the new request stays.
  unsigned serial = msg->message == WM_PAINT ? paintSerial(msg->hwnd) : 0;
  LRESULT r = callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam, false);
  if (msg->message == WM_PAINT) paintDispatched(msg->hwnd, serial);
  return r;
}

// Returns TRUE for every key message, including those that produce no character; only key-down
// messages can post one.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return (m == WM_KEYUP || m == WM_SYSKEYUP) ? TRUE : FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool caps = GetKeyState(VK_CAPITAL) & 1;
  UINT ch = 0;
  if (tLastKey.hwnd == msg->hwnd && tLastKey.message == m && tLastKey.wParam == msg->wParam &&
      tLastKey.lParam == msg->lParam && tLastKeyCharacter && (!ctrl || GetKeyState(VK_MENU) < 0))
    ch = tLastKeyCharacter;  // with Ctrl and Alt (AltGr), the layout's character of the key
  // Such a key posts only control characters from here: an 'a' (97) is suppressed below, while
  // Enter (13) still goes out as WM_CHAR.
  bool fromText = tLastKeyCharacter == kCharacterFromText && tLastKey.hwnd == msg->hwnd &&
                  tLastKey.message == m && tLastKey.wParam == msg->wParam && tLastKey.lParam == msg->lParam;
  // The marker is not a character, so the ordinary mapping has to supply one.
  if (ch == kCharacterFromText) ch = 0;
  if (!ch) ch = characterOfKey(vk, shift, caps, ctrl);
  // Printable characters of such a key come from the text input (with the layout's own characters).
  if (fromText && !ctrl && ch >= 0x20 && ch != 0x7F) ch = 0;
  // Posted messages are retrieved before input, so the character arrives ahead of the next key.
  if (ch) PostMessage(msg->hwnd, m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
  return TRUE;
}

// Messages already posted are still delivered first. A second call before retrieval only replaces
// the exit code.
void PostQuitMessage(int exitCode) {
  ThreadQueue* q = currentQueue();
  auto lock = lockCore();
  q->quit = true;
  q->quitCode = exitCode;
  wakeQueue(q);
}

DWORD GetMessageTime() { return tLastMessage.time; }
// x goes in the low word and y in the high one: (300, 200) gives 0x00C8012C.
DWORD GetMessagePos() { return static_cast<DWORD>(MAKELONG(tLastMessage.pt.x, tLastMessage.pt.y)); }

// Names are compared without regard to case and share one table, so equal names get equal numbers
// in every thread. The number comes from the table's size, so entries must not be removed or a
// later name would repeat a number in use.
UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto lock = lockCore();
  auto& s = core();
  std::string key = name;
  for (auto& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  auto it = s.registeredMessages.find(key);
  if (it != s.registeredMessages.end()) return it->second;
  UINT id = 0xC000 + static_cast<UINT>(s.registeredMessages.size());
  s.registeredMessages[key] = id;
  return id;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  auto lock = lockCore();
  ThreadQueue* q;
  if (hwnd) {
    Wnd* w = findWnd(hwnd);
    if (!w || w == core().desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->threadId != currentThreadId() || !w->queue) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    q = w->queue;
  } else {
    q = currentQueueLocked();
    bool known = std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; });
    // Without a window the given id counts only if it names an existing timer of this thread;
    // otherwise a new one is assigned, and the caller must use the returned value.
    if (!known) id = ++gNextThreadTimer;
  }
  DWORD due = tickCount() + std::max(elapse, kTimerMinimum);
  // Setting a timer that exists changes it in place and restarts its period instead of adding a
  // second one.
  for (auto& t : q->timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      wakeQueue(q);
      return hwnd ? (id ? id : 1) : id;
    }
  q->timers.push_back(Timer{hwnd, id, elapse, proc, due});
  wakeQueue(q);
  // Zero would mean failure, so a window timer with id 0 returns 1, though it is stored and
  // reported in WM_TIMER as 0.
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto lock = lockCore();
  ThreadQueue* q = nullptr;
  if (hwnd) {
    Wnd* w = findWnd(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  } else {
    q = currentQueueLocked();
  }
  if (!q) return FALSE;
  auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) {
    SetLastError(1402);  // ERROR_INVALID_TIMER_HANDLE... the closest code for an unknown timer
    return FALSE;
  }
  // No WM_TIMER needs purging from the queue, since those messages are made only at retrieval.
  q->timers.erase(it);
  return TRUE;
}

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc || (kind != WH_MSGFILTER && kind != WH_GETMESSAGE && kind != WH_CALLWNDPROC && kind != WH_CBT)) {
    SetLastError(1426);  // ERROR_INVALID_HOOK_FILTER
    return nullptr;
  }
  auto lock = lockCore();
  auto h = std::make_shared<Hook>(Hook{kind, proc, threadId});
  // New hooks go in front, which makes the latest one run first. The handle is the address of the
  // Hook object.
  core().hooks.insert(core().hooks.begin(), h);
  return reinterpret_cast<HHOOK>(h.get());
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto lock = lockCore();
  auto& hooks = core().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](auto& h) { return reinterpret_cast<HHOOK>(h.get()) == hook; });
  if (it == hooks.end()) {
    SetLastError(1404);  // ERROR_INVALID_HOOK_HANDLE
    return FALSE;
  }
  (*it)->removed = true;
  // This drops only the list's reference; a hook that is running at this moment is kept alive by
  // its caller.
  hooks.erase(it);
  return TRUE;
}

// Continues the search behind the given hook in the list. It returns 0 when that hook is the last
// of its kind for this thread or has been removed already.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Hook> next;
  {
    auto lock = lockCore();
    auto& hooks = core().hooks;
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](auto& h) { return reinterpret_cast<HHOOK>(h.get()) == hook; });
    if (it == hooks.end()) return 0;
    int kind = (*it)->kind;
    DWORD me = currentThreadId();
    for (++it; it != hooks.end(); ++it)
      if ((*it)->kind == kind && ((*it)->threadId == 0 || (*it)->threadId == me)) {
        next = *it;
        break;
      }
  }
  return next ? next->proc(code, wParam, lParam) : 0;
}

BOOL CallMsgFilter(LPMSG msg, int code) {
  bool any = false;
  return runHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg), any) ? TRUE : FALSE;
}
