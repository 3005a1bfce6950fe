// The message-sequence harness: recording procedures, dumps and the comparison with expected tables.
#include "tests/support/MessageLog.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tomelo::test {
namespace {

// Records the messages that window procedures receive and compares them with a table of expected
// rows. Two procedures feed the log: recordingClassProc for windows of the class that
// windowClass() registers, watchingProc for windows subclassed by watch(). Both find the log
// through gCurrent, call record(), and go on to the default or previous procedure unless the
// test's handler answered. Every message is stored; ignore() and only() filter when messages()
// reads, and dump() and matches() build on that. A new MessageLog takes over as the current one.
MessageLog* gCurrent = nullptr;
std::mutex gCurrentMutex;

LRESULT CALLBACK recordingClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog* log = MessageLog::current();
  if (log) {
    if (message == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // Named before record(), so a handler already sees the name at WM_NCCREATE. The text may be
      // an integer atom in place of a pointer, which must not be read; an empty text leaves the
      // window unnamed.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && *cs->lpszName) log->name(hwnd, cs->lpszName);
    }
    if (auto answer = log->record(hwnd, message, wParam, lParam)) return *answer;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK watchingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog* log = MessageLog::current();
  if (!log) return DefWindowProc(hwnd, message, wParam, lParam);
  // Fetched before forget() erases the entry: WM_NCDESTROY still has to reach the previous
  // procedure.
  WNDPROC previous = log->previousProcedure(hwnd);
  auto answer = log->record(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) log->forget(hwnd);
  if (answer) return *answer;
  return previous ? CallWindowProc(previous, hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

MessageLog::MessageLog() {
  std::lock_guard<std::mutex> g(gCurrentMutex);
  gCurrent = this;
}

MessageLog::~MessageLog() {
  std::map<HWND, WNDPROC> previous;
  {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    previous = previous_;
  }
  // Only a window that still has watchingProc gets its old procedure back; if another subclass
  // sits on top, writing here would cut it out of the chain.
  for (auto& [hwnd, proc] : previous)
    if (IsWindow(hwnd) && GetWindowLongPtr(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(watchingProc))
      SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  std::lock_guard<std::mutex> g(gCurrentMutex);
  // A log created later has taken over gCurrent and must stay current when an older one goes.
  if (gCurrent == this) gCurrent = nullptr;
}

MessageLog* MessageLog::current() {
  std::lock_guard<std::mutex> g(gCurrentMutex);
  return gCurrent;
}

// Registers a class the first time a style is asked for and returns the stored name afterwards:
// style 0 gives TomeloRecorder0, 0x2B gives TomeloRecorder2B. The pointer stays valid because map
// nodes do not move and no entry is removed.
const char* MessageLog::windowClass(UINT style) {
  static std::mutex m;
  static std::map<UINT, std::string> names;
  std::lock_guard<std::mutex> g(m);
  auto it = names.find(style);
  if (it != names.end()) return it->second.c_str();
  char name[64];
  snprintf(name, sizeof name, "TomeloRecorder%X", style);
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = recordingClassProc;
  wc.lpszClassName = name;
  RegisterClass(&wc);
  return names.emplace(style, name).first->second.c_str();
}

void MessageLog::name(HWND hwnd, const std::string& n) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  names_[hwnd] = n;
}

void MessageLog::watch(HWND hwnd, const std::string& n) {
  name(hwnd, n);
  std::lock_guard<std::recursive_mutex> g(mutex_);
  // The lock spans the swap, so a message arriving on another thread waits in previousProcedure()
  // until the old procedure is stored.
  previous_[hwnd] = reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchingProc)));
}

void MessageLog::onMessage(Handler handler) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  handler_ = std::move(handler);
}

void MessageLog::ignore(std::initializer_list<UINT> messages) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  ignored_.insert(messages.begin(), messages.end());
}

void MessageLog::only(std::initializer_list<UINT> messages) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  only_.assign(messages.begin(), messages.end());
}

// Names, watched windows, filters and the handler stay, so a test can clear after its set-up and
// compare only what follows.
void MessageLog::clear() {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  log_.clear();
}

// Expects mutex_ to be held. A message in both lists is left out, and an empty only_ means no
// restriction.
bool MessageLog::kept(UINT message) const {
  if (ignored_.count(message)) return false;
  return only_.empty() || std::find(only_.begin(), only_.end(), message) != only_.end();
}

std::optional<LRESULT> MessageLog::record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Handler handler;
  {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    log_.push_back(LoggedMessage{hwnd, message, wParam, lParam});
    // The handler is copied here and called after the lock is released, so it may wait for another
    // thread that is recording too. Messages it sends itself land in the log after the one it is
    // handling.
    handler = handler_;
  }
  return handler ? handler(hwnd, message, wParam, lParam) : std::nullopt;
}

WNDPROC MessageLog::previousProcedure(HWND hwnd) const {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  auto it = previous_.find(hwnd);
  return it == previous_.end() ? nullptr : it->second;
}

void MessageLog::forget(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  previous_.erase(hwnd);
}

std::vector<LoggedMessage> MessageLog::messages() const {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  std::vector<LoggedMessage> kept;
  for (auto& m : log_)
    if (this->kept(m.message)) kept.push_back(m);
  return kept;
}

// Looked up when the log is read, so messages recorded before a window was named show the name
// too, and so do those of a destroyed window.
std::string MessageLog::nameOf(HWND hwnd) const {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  auto it = names_.find(hwnd);
  if (it != names_.end()) return it->second;
  char buf[32];
  snprintf(buf, sizeof buf, "%p", static_cast<void*>(hwnd));
  return buf;
}

std::string MessageLog::dump() const {
  std::ostringstream out;
  for (auto& m : messages()) {
    char params[64];
    snprintf(params, sizeof params, " w=%#lx l=%#lx", static_cast<unsigned long>(m.wParam), static_cast<unsigned long>(m.lParam));
    out << nameOf(m.hwnd) << ' ' << messageName(m.message) << params << '\n';
  }
  return out.str();
}

testing::AssertionResult MessageLog::matches(const std::vector<Expect>& expected) const {
  auto got = messages();
  size_t g = 0;
  auto describe = [&](const Expect& e) {
    std::ostringstream s;
    s << (e.window ? e.window : "*") << ' ' << messageName(e.message);
    if (e.wParam) s << " w=" << std::hex << "0x" << *e.wParam;
    if (e.lParam) s << " l=" << std::hex << "0x" << *e.lParam;
    if (e.optional) s << " (optional)";
    return s.str();
  };
  auto table = [&] {
    std::ostringstream s;
    for (auto& e : expected) s << "  " << describe(e) << '\n';
    return s.str();
  };
  // One pass without going back: a matching row consumes message g, an optional row that does not
  // match is skipped and g stays. With rows A, B (optional), C and recorded A, C, row 0 takes A,
  // row 1 is skipped, row 2 takes C and g ends at 2, a match. An optional row takes a fitting
  // message even if the next row needs it.
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expect& e = expected[i];
    bool same = g < got.size() && got[g].message == e.message && (!e.window || nameOf(got[g].hwnd) == e.window) &&
                (!e.wParam || got[g].wParam == *e.wParam) && (!e.lParam || got[g].lParam == *e.lParam);
    if (same) {
      ++g;
      continue;
    }
    if (e.optional) continue;
    return testing::AssertionFailure() << "message " << g << " differs from expected row " << i << " ("
                                       << describe(e) << ")\nexpected:\n"
                                       << table() << "recorded:\n"
                                       << dump();
  }
  // Messages left over after the last row fail too, so an empty table matches only an empty
  // filtered log.
  if (g != got.size())
    return testing::AssertionFailure() << "unexpected messages from " << g << " on\nexpected:\n"
                                       << table() << "recorded:\n"
                                       << dump();
  return testing::AssertionSuccess();
}

std::string messageName(UINT message) {
  static const std::map<UINT, const char*> names = {
#define N(m) {m, #m}
      N(WM_NULL), N(WM_CREATE), N(WM_DESTROY), N(WM_MOVE), N(WM_SIZE), N(WM_ACTIVATE), N(WM_SETFOCUS),
      N(WM_KILLFOCUS), N(WM_ENABLE), N(WM_SETTEXT), N(WM_GETTEXT), N(WM_GETTEXTLENGTH), N(WM_PAINT), N(WM_CLOSE),
      N(WM_QUIT), N(WM_ERASEBKGND), N(WM_SHOWWINDOW), N(WM_ACTIVATEAPP), N(WM_CANCELMODE), N(WM_SETCURSOR),
      N(WM_MOUSEACTIVATE), N(WM_GETMINMAXINFO), N(WM_WINDOWPOSCHANGING), N(WM_WINDOWPOSCHANGED), N(WM_NOTIFY),
      N(WM_CONTEXTMENU), N(WM_STYLECHANGING), N(WM_STYLECHANGED), N(WM_NCCREATE), N(WM_NCDESTROY),
      N(WM_NCCALCSIZE), N(WM_NCHITTEST), N(WM_NCPAINT), N(WM_NCACTIVATE), N(WM_NCMOUSEMOVE), N(WM_NCLBUTTONDOWN),
      N(WM_NCLBUTTONUP), N(WM_NCLBUTTONDBLCLK), N(WM_KEYDOWN), N(WM_KEYUP), N(WM_CHAR), N(WM_SYSKEYDOWN),
      N(WM_SYSKEYUP), N(WM_SYSCHAR), N(WM_COMMAND), N(WM_SYSCOMMAND), N(WM_TIMER), N(WM_MOUSEMOVE),
      N(WM_LBUTTONDOWN), N(WM_LBUTTONUP), N(WM_LBUTTONDBLCLK), N(WM_RBUTTONDOWN), N(WM_RBUTTONUP),
      N(WM_RBUTTONDBLCLK), N(WM_MBUTTONDOWN), N(WM_MBUTTONUP), N(WM_MBUTTONDBLCLK), N(WM_MOUSEWHEEL),
      N(WM_PARENTNOTIFY), N(WM_CAPTURECHANGED), N(WM_DROPFILES), N(WM_USER), N(WM_APP),
#undef N
  };
  auto it = names.find(message);
  if (it != names.end()) return it->second;
  char buf[32];
  // WM_USER + 5 prints as "WM_USER+5"; unnamed messages below WM_USER or above WM_APP print in
  // hex, WM_APP + 1 as "0x8001".
  if (message > WM_USER && message < WM_APP) snprintf(buf, sizeof buf, "WM_USER+%u", message - WM_USER);
  else snprintf(buf, sizeof buf, "0x%04X", message);
  return buf;
}

void pumpMessages() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Taking WM_QUIT off the queue would hide it from an outer loop, so it is posted again. The
      // return must follow, or this loop would fetch it for ever.
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

}  // namespace tomelo::test
