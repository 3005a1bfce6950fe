// Windows and classes: creation, destruction, window data, text, properties and the tree.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "Platform/Gui/Dde.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/ScrollBarTracking.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Threads.h"

namespace tomelo::gui {
namespace {

// Runs when a user-interface thread ends: its windows go, and threads waiting on it are released.
struct ThreadExit {
  // Stays null until the thread first needs a queue; currentQueueLocked sets it, and the
  // destructor does nothing while it is null.
  ThreadQueue* queue = nullptr;
  ~ThreadExit();
};
// Being thread-local, it is destroyed on the ending thread itself, which matters because
// DestroyWindow refuses windows of other threads.
thread_local ThreadExit tThreadExit;

// Takes the state as a parameter because core() is still inside its static initialiser when this
// runs, so calling core() here would re-enter that initialisation. The desktop gets no parent,
// which is what ends the upward walks over the tree.
Wnd* makeDesktop(CoreState& s) {
  auto* d = new Wnd;
  d->handle = reinterpret_cast<HWND>(s.nextHandle);
  s.nextHandle += 4;
  d->cls = std::make_shared<WndClass>();
  d->cls->name = "#32769";
  d->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  d->proc = DefWindowProc;
  d->created = true;
  s.windows[d->handle] = d;
  return d;
}

void fail(DWORD error) { SetLastError(error); }

// Turns an ordinal name into text so both kinds of name share one map. Ordinal 5 becomes "#5", so
// it names the same property as the string "#5".
std::string propKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

// The caller holds the core lock. An ordinal is compared with the atom handed out at registration,
// a string with the class name regardless of case. The shared pointer returned keeps the class
// alive for as long as a window refers to it.
std::shared_ptr<WndClass> findClassLocked(LPCSTR name) {
  auto& s = core();
  for (auto& c : s.classes) {
    if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                             : strcasecmp(c->name.c_str(), name) == 0)
      return c;
  }
  return nullptr;
}

// Edits the parent's child list, so no caller may be iterating over that list. Clearing the parent
// pointer makes a second call do nothing.
void unlinkFromParent(Wnd* w) {
  if (!w->parent) return;
  auto& c = w->parent->children;
  c.erase(std::remove(c.begin(), c.end(), w), c.end());
  w->parent = nullptr;
}

// Z position of a new window: a child goes below its siblings (so creation order is tab order),
// a top-level window above the others, but never above the topmost ones unless it is one.
void linkToParent(Wnd* w, Wnd* parent) {
  // Must be set before the isTopLevel test below, which reads it.
  w->parent = parent;
  auto& c = parent->children;
  if (!isTopLevel(w)) {
    c.push_back(w);
    return;
  }
  // The front of the list is the top of the Z order. With topmost T1 and T2 above ordinary A, a
  // new ordinary window N gives T1, T2, N, A, while a new topmost window goes in front of T1.
  auto at = c.begin();
  if (!(w->exStyle & WS_EX_TOPMOST))
    while (at != c.end() && ((*at)->exStyle & WS_EX_TOPMOST)) ++at;
  c.insert(at, w);
}

// Appends handles, not pointers, parent first. Callers use the list after giving up the lock, when
// a pointer could already be dangling but a handle can be looked up again.
void collectSubtree(Wnd* w, std::vector<HWND>& preOrder) {
  preOrder.push_back(w->handle);
  for (Wnd* c : w->children) collectSubtree(c, preOrder);
}

void collectPostOrder(Wnd* w, std::vector<HWND>& postOrder) {
  for (Wnd* c : w->children) collectPostOrder(c, postOrder);
  postOrder.push_back(w->handle);
}

// Removes the references to the window from the shared state, then deletes it. The caller holds
// the lock, and its pointer is invalid afterwards. No message is sent from here, so the
// destruction messages must already have gone out.
void freeWindowLocked(Wnd* w) {
  auto& s = core();
  unlinkFromParent(w);
  // A child still linked here stays in the window table; without this its parent pointer would
  // dangle after the delete.
  for (Wnd* c : w->children) c->parent = nullptr;
  if (s.focus == w->handle) s.focus = nullptr;
  if (s.active == w->handle) s.active = nullptr;
  if (s.capture == w->handle) s.capture = nullptr;
  if (s.lastPress.hwnd == w->handle) s.lastPress.hwnd = nullptr;
  // Goes through the queues of all threads, not just the window's own, so that no queued message
  // still names the handle once it is gone.
  for (auto& [id, q] : s.queues) {
    auto drop = [&](std::deque<QueuedMessage>& d) {
      d.erase(std::remove_if(d.begin(), d.end(), [&](const QueuedMessage& m) { return m.msg.hwnd == w->handle; }),
              d.end());
    };
    drop(q->posted);
    drop(q->input);
  }
  s.windows.erase(w->handle);
  delete w;
}

// True means a hook vetoed the operation. Both callers release the core lock first, since a hook
// may call back into the window functions.
bool callCbtHook(int code, WPARAM wParam, LPARAM lParam) {
  bool any = false;
  return runHooks(WH_CBT, code, wParam, lParam, any) != 0;
}

}  // namespace

// Built on first use and not deleted, so the state is still there for thread-exit destructors and
// late calls while the process shuts down.
CoreState& core() {
  static CoreState* s = [] {
    auto* st = new CoreState;
    st->desktop = makeDesktop(*st);
    return st;
  }();
  return *s;
}

// The result must be kept in a named variable: as a discarded temporary it would unlock again at
// once.
CoreLock lockCore() { return CoreLock(core().mutex); }

DWORD currentThreadId() { return GetCurrentThreadId(); }

// The caller holds the lock, and the pointer may be used only while it is held. Also finds the
// desktop and windows whose creation is still in progress.
Wnd* findWnd(HWND hwnd) {
  auto& s = core();
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second;
}

// Leaves out a window that is in the table but has not yet passed the creation hook, so such a
// window cannot be used as a parent or owner.
Wnd* findLiveWnd(HWND hwnd) {
  Wnd* w = findWnd(hwnd);
  return w && w->created ? w : nullptr;
}

ThreadQueue* queueOf(DWORD threadId) {
  auto& s = core();
  auto it = s.queues.find(threadId);
  return it == s.queues.end() ? nullptr : it->second;
}

// Creates the queue on the thread's first need and records it twice: in the shared map, so other
// threads can find it, and in the thread-local guard, which deletes it when the thread ends.
ThreadQueue* currentQueueLocked() {
  if (tThreadExit.queue) return tThreadExit.queue;
  auto* q = new ThreadQueue;
  q->threadId = currentThreadId();
  core().queues[q->threadId] = q;
  tThreadExit.queue = q;
  return q;
}

ThreadQueue* currentQueue() {
  // No lock is needed for this check, as only the owning thread reads or writes its own
  // thread-local pointer.
  if (tThreadExit.queue) return tThreadExit.queue;
  auto lock = lockCore();
  return currentQueueLocked();
}

namespace {
ThreadExit::~ThreadExit() {
  if (!queue) return;
  // Handles are gathered under the lock and destroyed after it is released, because DestroyWindow
  // takes the lock itself and changes the very list being walked.
  std::vector<HWND> mine;
  {
    auto lock = lockCore();
    for (Wnd* w : core().desktop->children)
      if (w->threadId == queue->threadId) mine.push_back(w->handle);
  }
  // Comes before the queue is taken apart, since window procedures still run here and may need it.
  // Children go along with their top-level window.
  for (HWND h : mine) DestroyWindow(h);
  auto lock = lockCore();
  auto& s = core();
  // These sends will not be handled any more. Marking them done and waking the sender keeps
  // another thread from waiting for a reply that cannot come.
  for (auto& sent : queue->incoming) {
    sent->done = true;
    if (sent->sender) wakeQueue(sent->sender);
  }
  queue->incoming.clear();
  s.queues.erase(queue->threadId);
  // A window can outlive its thread's queue, for example a child created under another thread's
  // parent. Its queue pointer is cleared before the queue is deleted.
  for (auto it = s.windows.begin(); it != s.windows.end();) {
    Wnd* w = it->second;
    ++it;
    if (w->queue == queue) w->queue = nullptr;
  }
  delete queue;
  queue = nullptr;
}
}  // namespace

// The desktop itself has no parent and so does not count as top-level.
bool isTopLevel(const Wnd* w) { return w->parent == core().desktop; }

// The window and all its ancestors up to the desktop must have WS_VISIBLE. A window cut off from
// the tree runs out of parents before reaching the desktop and counts as hidden.
bool isVisibleLocked(const Wnd* w) {
  for (; w; w = w->parent) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w == core().desktop) return true;
  }
  return false;
}

Wnd* rootOf(Wnd* w) {
  while (w->parent && w->parent != core().desktop) w = w->parent;
  return w;
}

// A window's rectangle is relative to its parent's client area, so the client origins of the
// ancestors are added up. A child at (10, 20) in a top-level window whose client area starts at
// (44, 63) is at (54, 83) on the screen.
POINT windowOriginOnScreen(const Wnd* w) {
  POINT p{w->rect.left, w->rect.top};
  for (const Wnd* a = w->parent; a && a != core().desktop; a = a->parent) {
    p.x += a->client.left;
    p.y += a->client.top;
  }
  return p;
}

POINT clientOriginOnScreen(const Wnd* w) {
  if (w == core().desktop) return {0, 0};
  // The client rectangle is kept in the parent's coordinates, not relative to the window's own
  // corner, so the window's rect must not be added as well.
  POINT p{w->client.left, w->client.top};
  for (const Wnd* a = w->parent; a && a != core().desktop; a = a->parent) {
    p.x += a->client.left;
    p.y += a->client.top;
  }
  return p;
}

// The thread may be waiting on the queue's condition or in an event wait, so both are signalled. A
// null queue is accepted, as a window's queue is cleared when its thread ends.
void wakeQueue(ThreadQueue* q) {
  if (!q) return;
  q->wake.notify_all();
  wakeEventWait(q->threadId);
}

// Returns the frame widths on the four sides, not a rectangle. A window with WS_THICKFRAME and
// WS_CAPTION gets 4, 23, 4, 4, since the 19 of the caption is added to the top edge;
// WS_EX_CLIENTEDGE turns that into 6, 25, 6, 6.
RECT nonClientInsets(DWORD style, DWORD exStyle) {
  int edge = 0;
  if ((style & WS_THICKFRAME) && !(style & WS_CHILD)) edge = 4;
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) edge = 3;
  else if (style & WS_BORDER) edge = 1;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  if (exStyle & WS_EX_STATICEDGE) edge += 1;
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a plain
  // border would otherwise be taken for a caption.
  int caption = (style & WS_CAPTION) == WS_CAPTION ? ((exStyle & WS_EX_TOOLWINDOW) ? 15 : 19) : 0;
  return RECT{edge, edge + caption, edge, edge};
}

}  // namespace tomelo::gui

using namespace tomelo::gui;

// ---- classes ----

ATOM RegisterClassEx(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto lock = lockCore();
  // The check and the insertion below share one lock, so two threads cannot both register the same
  // name. The instance plays no part: a name is unique across the process, ignoring case.
  if (findClassLocked(wc->lpszClassName)) {
    fail(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WndClass>();
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(wc->lpszClassName))
                                              : wc->lpszClassName;
  c->atom = core().nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = std::max(0, wc->cbClsExtra);
  c->wndExtra = std::max(0, wc->cbWndExtra);
  c->extra.assign(c->clsExtra, 0);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSmall = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
    // The text is copied and menuName points into the copy, so the caller may free its string. The
    // pointer holds as long as menuNameText is not changed.
    c->menuNameText = wc->lpszMenuName;
    c->menuName = c->menuNameText.c_str();
  } else {
    c->menuName = wc->lpszMenuName;
  }
  core().classes.push_back(c);
  return c->atom;
}

ATOM RegisterClass(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The short form carries no size and no small icon, so these are filled in here and everything
  // else is left to RegisterClassEx.
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassEx(&ex);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  auto lock = lockCore();
  auto& s = core();
  auto c = findClassLocked(className);
  if (!c) {
    fail(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class in use cannot be removed. The scan covers windows of all threads, including those
  // still being created or destroyed.
  for (auto& [h, w] : s.windows)
    if (w->cls == c) {
      fail(1412);  // ERROR_CLASS_HAS_WINDOWS
      return FALSE;
    }
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
  return TRUE;
}

// The class name handed back is the caller's own pointer, while the menu name points into the
// class's storage, so the two have different lifetimes. A null output pointer is reported like an
// unknown class.
BOOL GetClassInfoEx(HINSTANCE, LPCSTR className, WNDCLASSEXA* out) {
  auto lock = lockCore();
  auto c = findClassLocked(className);
  if (!c || !out) {
    fail(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = WNDCLASSEXA{sizeof(WNDCLASSEXA), c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                     c->cursor, c->background, c->menuName, IS_INTRESOURCE(className) ? className : className,
                     c->iconSmall};
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASSA* out) {
  WNDCLASSEXA ex{};
  if (!out || !GetClassInfoEx(instance, className, &ex)) return FALSE;
  *out = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance,
                   ex.hIcon, ex.hCursor, ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !buffer || size <= 0) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // One byte is kept for the terminator. With a size of 5, "Button" is cut to "Butt" and 4 is
  // returned.
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WndClass& c = *w->cls;
  switch (index) {
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCLP_MENUNAME: return reinterpret_cast<ULONG_PTR>(c.menuName);
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return c.wndExtra;
    case GCL_CBCLSEXTRA: return c.clsExtra;
    case GCW_ATOM: return c.atom;
  }
  // What is not a named index is a byte offset into the class's extra bytes, and the whole value
  // must fit. With 16 extra bytes and 8-byte values, offsets 0 to 8 are accepted. The copy goes
  // through memcpy because the offset need not be aligned.
  if (index >= 0 && index + sizeof(LONG_PTR) <= c.extra.size()) {
    LONG_PTR v;
    memcpy(&v, c.extra.data() + index, sizeof v);
    return v;
  }
  fail(1413);  // ERROR_INVALID_INDEX
  return 0;
}

ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  // Read before the lock is taken, as GetClassLongPtr locks for itself. It also sets the last
  // error for a bad handle or index.
  ULONG_PTR old = GetClassLongPtr(hwnd, index);
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) return 0;
  WndClass& c = *w->cls;
  switch (index) {
    case GCLP_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: c.icon = reinterpret_cast<HICON>(value); break;
    case GCLP_HICONSM: c.iconSmall = reinterpret_cast<HICON>(value); break;
    case GCLP_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(value); break;
    // Affects only windows created from now on: CreateWindowEx copies the procedure into each
    // window.
    case GCLP_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: c.style = static_cast<UINT>(value); break;
    default:
      if (index >= 0 && index + sizeof(LONG_PTR) <= c.extra.size()) memcpy(c.extra.data() + index, &value, sizeof value);
  }
  return old;
}

// ---- creation and destruction ----

namespace {

struct Placement {
  int x, y, cx, cy;
};

// Runs under the core lock, which also protects the cascade counter. A default x or width decides
// for its partner too: y or height is then ignored.
Placement defaultPlacement(DWORD style, int x, int y, int cx, int cy) {
  static int cascade = 0;
  if (!(style & WS_CHILD)) {
    if (x == CW_USEDEFAULT) {
      // The first window lands at (40, 40), the second at (66, 66), the eighth at (222, 222), and
      // the ninth starts again at (40, 40).
      x = y = 40 + 26 * (cascade++ % 8);
    }
    if (cx == CW_USEDEFAULT) {
      cx = 640;
      cy = 480;
    }
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = cy = 0;
  }
  // Negative sizes become 0. That includes CW_USEDEFAULT given for the height alone, since it is a
  // negative number.
  return {x, y, std::max(cx, 0), std::max(cy, 0)};
}

}  // namespace

// Builds the record under the lock, then runs the hook and the creation messages without it. Any
// of these callbacks may destroy the window, so each later step looks the handle up again instead
// of keeping a pointer. The result is null if a callback refused the window or it no longer exists
// at the end.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
  HWND hwnd;
  CREATESTRUCTA cs{};
  bool showAfter = false;
  {
    auto lock = lockCore();
    auto& s = core();
    // Gives the thread its queue before the window is tied to it; the queue's thread is also the
    // only one allowed to destroy the window.
    ThreadQueue* q = currentQueueLocked();
    auto cls = className ? findClassLocked(className) : nullptr;
    if (!cls) {
      fail(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    Wnd* parent = s.desktop;
    HWND owner = nullptr;
    // HWND_MESSAGE is treated like no parent at all, so it is refused together with WS_CHILD.
    if (parentHandle && parentHandle != HWND_MESSAGE) {
      Wnd* p = findLiveWnd(parentHandle);
      if (!p) {
        fail(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // For a window without WS_CHILD the given handle names an owner, not a parent, and is raised
      // to its top-level window: passing a button makes the dialog around it the owner.
      if (style & WS_CHILD) parent = p;
      else owner = rootOf(p)->handle;
    } else if (style & WS_CHILD) {
      fail(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    Placement pl = defaultPlacement(style, x, y, width, height);
    auto* w = new Wnd;
    w->handle = hwnd = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    w->cls = cls;
    w->exStyle = exStyle;
    // A top-level window asked to be visible is shown once created, with the usual messages.
    showAfter = (style & WS_VISIBLE) && parent == s.desktop;
    // WS_VISIBLE is held back for a top-level window so that ShowWindow finds it hidden and does
    // the showing. A child keeps the bit from the start.
    w->style = showAfter ? (style & ~WS_VISIBLE) : style;
    if (!(style & WS_CHILD) && !(style & WS_POPUP)) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    w->owner = owner;
    w->rect = RECT{pl.x, pl.y, pl.x + pl.cx, pl.y + pl.cy};
    // Provisional: until WM_NCCALCSIZE has been answered, the client area equals the whole window.
    w->client = w->rect;
    // A copy of its own, so replacing the procedure through SetWindowLongPtr affects this window
    // alone.
    w->proc = cls->proc;
    // For a child the menu argument is really its control id, which GetDlgItem and GetDlgCtrlID
    // read from here.
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->instance = instance;
    w->extra.assign(cls->wndExtra, 0);
    w->queue = q;
    w->threadId = q->threadId;
    s.windows[hwnd] = w;
    linkToParent(w, parent);
    // The structure lists height before width and y before x. Its style is the window's adjusted
    // one, so a handler sees no WS_VISIBLE on a top-level window that is to be shown later.
    cs = CREATESTRUCTA{param,       instance,      menu, parentHandle, pl.cy, pl.cx, pl.y, pl.x,
                       static_cast<LONG>(w->style), windowName, className, exStyle};
  }
  CBT_CREATEWNDA cbt{&cs, HWND_TOP};
  // On a veto the record is simply freed: no message has reached the window yet, so there is
  // nothing to tell its procedure.
  if (callCbtHook(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) {
    auto lock = lockCore();
    if (Wnd* w = findWnd(hwnd)) freeWindowLocked(w);
    return nullptr;
  }
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return nullptr;
    // From here on findLiveWnd accepts the window, so handlers of the messages below can already
    // create children in it.
    w->created = true;
    w->creating = true;
  }
  bool topLevel;
  {
    auto lock = lockCore();
    topLevel = !(cs.style & WS_CHILD);
  }
  if (topLevel) {
    MINMAXINFO mmi{};
    SIZE scr = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mmi.ptMaxSize = {scr.cx, scr.cy};
    mmi.ptMaxTrackSize = {scr.cx + 12, scr.cy + 12};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    callWindowProcedure(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  }
  if (!callWindowProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // Refused before WM_CREATE: only the non-client end follows.
    callWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
    auto lock = lockCore();
    if (Wnd* w = findWnd(hwnd)) freeWindowLocked(w);
    return nullptr;
  }
  RECT rc;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return nullptr;
    // With FALSE as wParam, the message takes the window rectangle and hands back the client
    // rectangle in the same coordinates. If the procedure takes off insets of 4, 23, 4, 4, then
    // (40, 40, 680, 520) becomes (44, 63, 676, 516).
    rc = w->rect;
  }
  callWindowProcedure(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return nullptr;
    w->client = rc;
  }
  // Comes before WM_CREATE, so the presenter has been told of the window when its handler runs.
  if (topLevel) presentWindowCreated(hwnd);
  // By now the window has been through WM_NCCREATE, so a refusal takes the full DestroyWindow path
  // with its messages instead of just freeing the record.
  if (callWindowProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  POINT origin{};
  SIZE size{};
  DWORD styleNow = 0;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return nullptr;
    // Read again rather than taken from the arguments, because the WM_CREATE handler may have
    // moved, resized or restyled the window.
    origin = {w->client.left, w->client.top};
    size = {w->client.right - w->client.left, w->client.bottom - w->client.top};
    styleNow = w->style;
    w->creating = false;
    // Concerns children, which are visible without a ShowWindow call and so need their first
    // painting requested here.
    if (styleNow & WS_VISIBLE) invalidateAllLocked(w, true);
  }
  WPARAM sizeType = (styleNow & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (styleNow & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
  callWindowProcedure(hwnd, WM_SIZE, sizeType, MAKELPARAM(size.cx, size.cy));
  callWindowProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (showAfter && IsWindow(hwnd)) {
    ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  }
  // The parent hears of the child only after the child has handled its own creation messages. The
  // window may have been destroyed in the meantime, hence the check.
  if (!(exStyle & WS_EX_NOPARENTNOTIFY) && (style & WS_CHILD) && IsWindow(hwnd)) {
    HWND parent = GetParent(hwnd);
    if (parent) SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(hwnd));
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL IsWindow(HWND hwnd) {
  // Handles of another process are passed on before the lock is taken, so the lock is not held
  // during that call.
  if (tomelo::gui::IsRemoteWindow(hwnd)) return tomelo::gui::CallRemoteWindow(hwnd, tomelo::gui::RemoteCall::IsWindow, 0);
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  // The desktop is in the table but does not count as a window here. One that is being destroyed
  // still does, until its record is freed.
  return w && w != core().desktop ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  bool visible, topLevel;
  {
    auto lock = lockCore();
    auto& s = core();
    Wnd* w = findWnd(hwnd);
    if (!w || w == s.desktop) {
      fail(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the creating thread may destroy a window, so its procedure gets the final messages on
    // its own thread.
    if (w->threadId != currentThreadId()) {
      fail(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Makes a nested call harmless, for example a WM_DESTROY handler that destroys its own window
    // again.
    if (w->destroying) return TRUE;
    w->destroying = true;
    visible = (w->style & WS_VISIBLE) != 0;
    topLevel = isTopLevel(w);
    // Owned windows are siblings under the desktop, not children, so the walk over the subtree
    // would miss them. They are noted now and destroyed before their owner.
    for (Wnd* t : s.desktop->children)
      if (t->owner == hwnd) owned.push_back(t->handle);
  }
  if (callCbtHook(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0)) {
    auto lock = lockCore();
    // Takes the mark back after a veto; otherwise a later attempt would return TRUE without doing
    // anything.
    if (Wnd* w = findWnd(hwnd)) w->destroying = false;
    return FALSE;
  }
  if (visible)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  for (HWND o : owned) DestroyWindow(o);
  releaseInputState(hwnd, true);
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (w && !w->created) {
      // Refused by WM_NCCREATE or a creation hook: it never saw a message worth undoing.
      freeWindowLocked(w);
      return TRUE;
    }
  }
  std::vector<HWND> tree, childrenFirst;
  {
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    if (!w) return TRUE;
    // Both orders are fixed before any handler runs. For P with children A and B, where A contains
    // A1, the first is P, A, A1, B and the second A1, A, B, P.
    collectSubtree(w, tree);
    collectPostOrder(w, childrenFirst);
    for (HWND h : tree) {
      // Marks the whole subtree, so a handler that destroys one of the children gets TRUE at once
      // and this call remains the one that frees it.
      if (Wnd* x = findWnd(h)) x->destroying = true;
      removeTimersOf(h);
    }
  }
  if (!topLevel) {
    // Called before locking, as GetParent takes the lock itself.
    HWND parent = GetParent(hwnd);
    auto lock = lockCore();
    Wnd* w = findWnd(hwnd);
    bool notify = w && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    int id = w ? static_cast<int>(w->id) : 0;
    // Released before sending, because the parent's handler may call window functions that need
    // the lock.
    lock.unlock();
    if (notify && parent) SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id), reinterpret_cast<LPARAM>(hwnd));
  }
  // WM_DESTROY reaches a parent before its children, WM_NCDESTROY the children first.
  for (HWND h : tree)
    if (IsWindow(h)) callWindowProcedure(h, WM_DESTROY, 0, 0);
  if (topLevel) presentWindowDestroyed(hwnd);
  for (HWND h : childrenFirst) {
    // A handler run earlier in this loop or the one above may already have made the window
    // disappear.
    if (!IsWindow(h)) continue;
    callWindowProcedure(h, WM_NCDESTROY, 0, 0);
    ForgetScrollBars(h);
    HRGN region = nullptr;
    {
      auto lock = lockCore();
      if (Wnd* w = findWnd(h)) {
        // Taken out before the record is deleted, so the region can be destroyed after the lock is
        // released.
        region = w->region;
        freeWindowLocked(w);
      }
    }
    // The window owned its region.
    if (region && regionOps().destroy) regionOps().destroy(region);
  }
  return TRUE;
}

// ---- window data ----

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // One index with two meanings: the owner for a top-level window, the parent for a child.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(isTopLevel(w) ? w->owner : w->parent ? w->parent->handle : nullptr);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  // The full value must lie inside the extra bytes. With 16 of them and 8-byte values, offset 8 is
  // the last one accepted. The cast avoids comparing signed with unsigned and is sound because
  // negative indexes are ruled out first.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  fail(1413);  // ERROR_INVALID_INDEX
  return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    LONG_PTR old = GetWindowLongPtr(hwnd, index);
    if (!IsWindow(hwnd)) return 0;
    STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
    // Sent without the lock and before anything is stored. The handler may change styleNew, and
    // what it leaves there is what gets stored, not the value argument.
    callWindowProcedure(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      auto lock = lockCore();
      Wnd* w = findWnd(hwnd);
      if (!w) return 0;
      if (index == GWL_STYLE) {
        // Visibility changes only through ShowWindow/SetWindowPos, as the messages go with it.
        w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
      } else {
        w->exStyle = ss.styleNew;
      }
    }
    callWindowProcedure(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return old;
  }
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is refused, as the next message to the window would call it.
      if (!value) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->owner);
      // Only a top-level window has an owner to change. For a child nothing is stored; moving it
      // to another parent is not done through this index.
      if (isTopLevel(w)) w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    memcpy(&old, w->extra.data() + index, sizeof old);
    memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  fail(1413);  // ERROR_INVALID_INDEX
  return 0;
}

namespace {

bool carriesPointer(int index) {
  return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT || index == GWLP_USERDATA;
}

// Reads and optionally replaces a 32-bit value among the window's extra bytes.
bool extraLong(HWND hwnd, int index, LONG* old, const LONG* replacement) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  // Callers pass only indexes from 0 up. With 8 extra bytes, offset 4 is the last that fits a
  // 4-byte value.
  if (!w || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
    fail(w ? 1413 : ERROR_INVALID_WINDOW_HANDLE);  // ERROR_INVALID_INDEX
    return false;
  }
  memcpy(old, w->extra.data() + index, sizeof *old);
  if (replacement) memcpy(w->extra.data() + index, replacement, sizeof *replacement);
  return true;
}

}  // namespace

// The 32-bit forms serve only 32-bit data: a pointer must go through the pointer-sized calls.
LONG GetWindowLong(HWND hwnd, int index) {
  if (carriesPointer(index)) {
    fail(1413);
    return 0;
  }
  LONG v = 0;
  // Extra bytes are handled 4 at a time here; the pointer-sized call would read 8 and fail on the
  // last 4 bytes. Negative indexes hold styles or the id and go through that call.
  if (index >= 0) return extraLong(hwnd, index, &v, nullptr) ? v : 0;
  return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  if (carriesPointer(index)) {
    fail(1413);
    return 0;
  }
  LONG old = 0;
  if (index >= 0) return extraLong(hwnd, index, &old, &value) ? old : 0;
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, static_cast<LONG_PTR>(value)));
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through the window procedure, so a control can react to it or keep it in its own
  // way. A null text is sent as an empty one. No lock is held while sending.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Leaves the caller with a terminated string even when the handle is bad or the procedure writes
  // nothing.
  buffer[0] = 0;
  if (!IsWindow(hwnd)) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !name) {
    fail(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Replaces an earlier value under the same name without releasing it; the handle's lifetime
  // stays the caller's business.
  w->props[propKey(name)] = data;
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(propKey(name));
  // Null can mean a missing property or one stored as null.
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(propKey(name));
  if (it == w->props.end()) return nullptr;
  // Handed back so the caller can release what the property referred to.
  HANDLE v = it->second;
  w->props.erase(it);
  return v;
}

// ---- the tree ----

HWND GetDesktopWindow() {
  auto lock = lockCore();
  return core().desktop->handle;
}

HWND GetParent(HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The style decides which link is followed: a child yields its parent, a popup its owner, and an
  // overlapped window null even if it has an owner.
  if (w->style & WS_CHILD) return w->parent && w->parent != core().desktop ? w->parent->handle : nullptr;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT kind) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w || w == core().desktop) return nullptr;
  switch (kind) {
    // Unlike GetParent, this gives the desktop for a top-level window and does not return owners.
    case GA_PARENT: return w->parent ? w->parent->handle : nullptr;
    case GA_ROOT: return rootOf(w)->handle;
    case GA_ROOTOWNER: {
      Wnd* r = rootOf(w);
      // Climbs from owner to owner, for example from a message box through its dialog to the main
      // window. An owner handle that no longer exists ends the climb at the last window found.
      while (r->owner) {
        Wnd* o = findWnd(r->owner);
        if (!o) break;
        r = rootOf(o);
      }
      return r->handle;
    }
  }
  return nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Answered before the check for a parent below, so it works for the desktop too; GetTopWindow
  // relies on that.
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (relation == GW_OWNER) return isTopLevel(w) ? w->owner : nullptr;
  if (relation == GW_ENABLEDPOPUP) {
    // The desktop's list runs from top to bottom, so the uppermost visible and enabled owned
    // window is returned.
    for (Wnd* t : core().desktop->children)
      if (t->owner == hwnd && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) return t->handle;
    return nullptr;
  }
  if (!w->parent) return nullptr;
  auto& sib = w->parent->children;
  // Always found, since a window's parent pointer and its place in the parent's list are set and
  // removed together.
  auto it = std::find(sib.begin(), sib.end(), w);
  switch (relation) {
    case GW_HWNDFIRST: return sib.front()->handle;
    case GW_HWNDLAST: return sib.back()->handle;
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : (*(it - 1))->handle;
  }
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) hwnd = GetDesktopWindow();
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetDlgItem(HWND dialog, int id) {
  auto lock = lockCore();
  Wnd* w = findWnd(dialog);
  if (!w) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Looks at direct children only, and the first match from the front wins if an id occurs twice.
  for (Wnd* c : w->children)
    if (static_cast<int>(c->id) == id) return c->handle;
  fail(1421);  // ERROR_CONTROL_ID_NOT_FOUND
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  // In a top-level window the same field holds the menu handle, which must not be passed off as an
  // id.
  if (!w || isTopLevel(w)) return 0;
  return static_cast<int>(w->id);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) return FALSE;
  // Stops at the first window without WS_CHILD, so a popup is not a child of its owner, nor are
  // the controls inside the popup. A window is not its own child either.
  for (Wnd* a = w; a->parent && (a->style & WS_CHILD); a = a->parent)
    if (a->parent->handle == parent) return TRUE;
  return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  return w && isVisibleLocked(w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  // Tests the window's own style only; a disabled parent does not show here.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  if (tomelo::gui::IsRemoteWindow(hwnd)) return tomelo::gui::CallRemoteWindow(hwnd, tomelo::gui::RemoteCall::IsIconic, 0);
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

namespace {
bool classMatches(const Wnd* w, LPCSTR className) {
  // No class name means any class matches, which FindWindowEx uses for searches by title alone.
  if (!className) return true;
  if (IS_INTRESOURCE(className)) return w->cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(className));
  return strcasecmp(w->cls->name.c_str(), className) == 0;
}
}  // namespace

HWND FindWindowEx(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  auto lock = lockCore();
  Wnd* p = parent ? findWnd(parent) : core().desktop;
  if (!p) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Skips everything up to and including childAfter. With children A, B, C and childAfter A, the
  // search starts at B; if childAfter is not among the children, nothing is found. Passing the
  // last result back in thus steps through all matches.
  bool started = childAfter == nullptr;
  for (Wnd* c : p->children) {
    if (!started) {
      started = c->handle == childAfter;
      continue;
    }
    if (c->destroying || !c->created) continue;
    // The title is compared exactly, case included, with the text stored in the window; no
    // WM_GETTEXT is sent, so the lock can stay held.
    if (classMatches(c, className) && (!windowName || c->text == windowName)) return c->handle;
  }
  return nullptr;
}

// A window of this process first, else a top-level window of a process serving DDE.
HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  if (HWND own = FindWindowEx(nullptr, nullptr, className, windowName)) return own;
  return tomelo::gui::FindRemoteWindow(className, windowName);
}

namespace {
// Copies handles under the lock and releases it on return, so the enumeration callbacks are free
// to create and destroy windows. Recursive lists each child directly followed by its own
// descendants.
std::vector<HWND> snapshotChildren(HWND parent, bool recursive) {
  std::vector<HWND> out;
  auto lock = lockCore();
  Wnd* p = parent ? findWnd(parent) : core().desktop;
  if (!p) return out;
  std::vector<HWND> all;
  if (recursive) {
    for (Wnd* c : p->children) collectSubtree(c, all);
  } else {
    for (Wnd* c : p->children) all.push_back(c->handle);
  }
  return all;
}
}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  for (HWND h : snapshotChildren(nullptr, false))
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  // A null parent stands for the desktop, so all windows below it are visited, children included.
  for (HWND h : snapshotChildren(parent, true))
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  for (HWND h : snapshotChildren(nullptr, false)) {
    // A window that has vanished since the snapshot reports thread 0 and is passed over here.
    if (GetWindowThreadProcessId(h, nullptr) != threadId) continue;
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  if (!w) {
    fail(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The window table holds only windows of this process, so its own id is the answer for any
  // handle found.
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->threadId;
}

