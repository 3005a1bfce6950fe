// The window core's own state: windows, classes, thread queues and the one lock that guards them.
//
// Invariants:
// 1. Every field below is read and written with the core lock held (lockCore); no window
//    procedure, hook, timer procedure or presenter call ever runs with it held.
// 2. A Wnd lives from CreateWindowEx to the end of its WM_NCDESTROY; its handle is never reused.
// 3. Top-level windows are children of the desktop Wnd; `children` is in Z order, topmost first.
// 4. A window belongs to the thread that created it: its messages are dispatched there, and
//    messages sent from any other thread wait for that thread to take them.
#pragma once
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Gui/WinUser.h"

// A top-level window that neither a click nor the window system activates (the extended style of that name).
#ifndef WS_EX_NOACTIVATE
#define WS_EX_NOACTIVATE 0x08000000L
#endif

namespace tomelo::gui {

struct ThreadQueue;

struct WndClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LPCSTR menuName = nullptr;  // an integer resource or a pointer into menuNameText
  std::string menuNameText;
  std::vector<char> extra;
};

struct Wnd {
  HWND handle = nullptr;
  std::shared_ptr<WndClass> cls;
  DWORD style = 0;
  DWORD exStyle = 0;
  Wnd* parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<Wnd*> children;  // Z order, topmost first
  RECT rect{};    // window rectangle in the parent's client coordinates
  RECT client{};  // client rectangle in the parent's client coordinates
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;  // control id of a child, menu of a top-level window
  HINSTANCE instance = nullptr;
  std::string text;
  std::map<std::string, HANDLE> props;
  std::vector<char> extra;
  ThreadQueue* queue = nullptr;
  DWORD threadId = 0;
  bool destroying = false;
  bool created = false;  // WM_NCCREATE accepted
  bool creating = false;  // until WM_CREATE has returned: not shown yet, so not painted either
  // Painting state (the device-context layer refines it into regions).
  bool needsPaint = false;
  bool needsErase = false;
  RECT updateBounds{};
  unsigned invalidations = 0;  // counts InvalidateRect calls, so a paint that asked for more keeps it
  HRGN region = nullptr;
  RECT normalRect{};  // placement while minimized or maximized
  bool presented = false;  // a presenter window stands for it
};

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  bool replied = false;
  ThreadQueue* sender = nullptr;  // null for notifications nobody waits for
};

// Input as it comes from the presenter or a test, turned into messages by the owning thread.
struct RawInput {
  enum Kind { MouseMove, MouseButton, MouseWheel, Key, Text } kind;
  int button = 0;  // 0 left, 1 right, 2 middle
  bool down = false;
  POINT pt{};
  int delta = 0;
  UINT vk = 0;
  UINT scanCode = 0;
  UINT character = 0;
  UINT keys = 0;         // MK_ flags of a mouse event
  bool wasDown = false;  // a key's state before this event
  bool alt = false;
  bool ctrl = false;
  DWORD time = 0;
};

struct QueuedMessage {
  MSG msg{};
  bool input = false;
  UINT character = 0;  // the character a key gives in the presenter's keyboard layout, when known
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  DWORD due;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::condition_variable wake;
  std::deque<QueuedMessage> posted;
  std::deque<QueuedMessage> input;
  std::deque<RawInput> raw;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::vector<Timer> timers;
  // Sends from other threads being handled now, innermost last (touched by the owning thread only).
  std::vector<std::shared_ptr<SentMessage>> receiving;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
};

struct Hook {
  int kind;
  HOOKPROC proc;
  DWORD threadId;  // 0: every thread
  bool removed = false;
};

struct CoreState {
  std::mutex mutex;
  std::map<HWND, Wnd*> windows;
  uintptr_t nextHandle = 0x10020;
  std::vector<std::shared_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;
  Wnd* desktop = nullptr;
  std::map<DWORD, ThreadQueue*> queues;
  std::vector<std::shared_ptr<Hook>> hooks;  // newest first
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND trackLeave = nullptr;  // TrackMouseEvent(TME_LEAVE): told when the mouse leaves its client area
  HCURSOR cursor = nullptr;
  POINT cursorPos{};
  BYTE asyncKeys[256] = {};
  BYTE syncKeys[256] = {};  // 0x80 down, 0x01 toggled
  UINT doubleClickTime = 500;
  UINT menuKey = 0;  // Alt or F10 went down and no other key or button came since
  struct {
    HWND hwnd = nullptr;
    int button = -1;
    DWORD time = 0;
    POINT pt{};
  } lastPress;
  std::map<std::string, UINT> registeredMessages;
};

using CoreLock = std::unique_lock<std::mutex>;

CoreState& core();
CoreLock lockCore();
DWORD currentThreadId();

// With the core lock held.
Wnd* findWnd(HWND hwnd);
Wnd* findLiveWnd(HWND hwnd);  // also refuses windows past their WM_NCDESTROY
ThreadQueue* queueOf(DWORD threadId);
ThreadQueue* currentQueueLocked();  // creates the calling thread's queue
bool isTopLevel(const Wnd* w);
bool isVisibleLocked(const Wnd* w);  // the window and all its ancestors
bool isDescendantLocked(const Wnd* ancestor, const Wnd* w);
Wnd* rootOf(Wnd* w);
Wnd* windowFromPointLocked(POINT screen);  // skips hidden windows and disabled children
void raiseLocked(Wnd* w);                  // to the top of its siblings' Z order
POINT clientOriginOnScreen(const Wnd* w);  // screen position of the client area's origin
POINT windowOriginOnScreen(const Wnd* w);
void wakeQueue(ThreadQueue* q);
void removeTimersOf(HWND hwnd);

// Without the core lock: calling window procedures.
LRESULT callWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
ThreadQueue* currentQueue();

// Calls the hooks of a kind that apply to the calling thread, newest first; `any` tells whether one ran.
LRESULT runHooks(int kind, int code, WPARAM wParam, LPARAM lParam, bool& any);

// Non-client insets of a style: the border a window of that style draws around its client area.
RECT nonClientInsets(DWORD style, DWORD exStyle);

// Raises a top-level window's WM_ACTIVATE sequence; `how` is WA_ACTIVE or WA_CLICKACTIVE.
HWND activateWindow(HWND hwnd, WORD how);
// Moves focus, activation and capture away from a window that is being hidden or destroyed.
void releaseInputState(HWND hwnd, bool destroying);
// Turns the oldest raw input event of the calling thread's queue into messages; lock held on entry and exit.
void cookRawInput(CoreLock& lock, ThreadQueue* q);
// Keeps GetKeyState in step with the input messages the thread has taken from its queue.
void noteInputRemoved(const MSG& msg);
// Whether a key now going up (Alt or F10) went down and up alone; asking forgets it, and 0
// forgets it whatever it was, as a menu loop ended by that key does (no lock held).
bool takeMenuKey(UINT virtualKey);

// Region services of the device-context layer, which owns HRGN; unset until it registers them.
struct RegionOps {
  bool (*rasterize)(HRGN region, int width, int height, std::vector<uint8_t>& mask) = nullptr;
  void (*destroy)(HRGN region) = nullptr;
};
void setRegionOps(const RegionOps& ops);
const RegionOps& regionOps();

// Presenter notifications for top-level windows (no lock held).
void presentWindowCreated(HWND hwnd);
void presentWindowChanged(HWND hwnd);
void presentWindowDestroyed(HWND hwnd);

// Painting hooks owned by the device-context layer (Paint.cpp).
// Messages of DefWindowProc that concern painting: WM_PAINT, WM_ERASEBKGND, WM_NCPAINT, WM_CTLCOLOR*,
// WM_PRINT, WM_PRINTCLIENT. Sets `handled` when it took the message.
LRESULT defWindowProcPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
// Marks all of a window (and its children) for repainting; lock held.
void invalidateAllLocked(Wnd* w, bool erase);
// Marks a rectangle of a window's client area (null: all of it); lock held.
void invalidateRectLocked(Wnd* w, const RECT* rect, bool erase);
// The first window of the thread that waits for WM_PAINT (parents before their children); lock held.
Wnd* nextWindowToPaint(ThreadQueue* q, HWND filter);
// Around DispatchMessage of WM_PAINT: a procedure that neither painted nor asked for more must
// not be asked again at once.
unsigned paintSerial(HWND hwnd);
void paintDispatched(HWND hwnd, unsigned serialBefore);

}  // namespace tomelo::gui
