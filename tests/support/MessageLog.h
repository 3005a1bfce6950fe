// A message-sequence harness for window tests: window procedures record what reaches them, tests compare with tables.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Gui/WinUser.h"

namespace tomelo::test {

// One row of an expected sequence: the window by its name in the log (null: any), the message,
// the parameters when they matter, and whether the row may be missing.
struct Expect {
  const char* window = nullptr;
  UINT message = 0;
  std::optional<WPARAM> wParam{};
  std::optional<LPARAM> lParam{};
  bool optional = false;
};

struct LoggedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Records the messages of the windows of its class (from WM_NCCREATE on, named by their window
// text at creation) and of the windows it watches (subclassed). One log is current at a time;
// it may be fed from several threads.
class MessageLog {
 public:
  // An answer of the test for a message, instead of the default handling; nullopt passes it on.
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // The recording window class; `style` adds class styles (one class per distinct style).
  static const char* windowClass(UINT style = 0);

  void name(HWND hwnd, const std::string& name);
  // Subclasses the window: records each message, then hands it to the previous procedure.
  void watch(HWND hwnd, const std::string& name);
  void onMessage(Handler handler);
  // Messages left out of what the log shows (noise such as WM_NCHITTEST), or the only ones shown
  // (each call of `only` replaces the previous list).
  void ignore(std::initializer_list<UINT> messages);
  void only(std::initializer_list<UINT> messages);
  void clear();

  std::vector<LoggedMessage> messages() const;
  std::string nameOf(HWND hwnd) const;
  std::string dump() const;
  testing::AssertionResult matches(const std::vector<Expect>& expected) const;

  // Internal: called by the recording procedures.
  std::optional<LRESULT> record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC previousProcedure(HWND hwnd) const;
  void forget(HWND hwnd);
  static MessageLog* current();

 private:
  bool kept(UINT message) const;
  mutable std::recursive_mutex mutex_;
  std::vector<LoggedMessage> log_;
  std::map<HWND, std::string> names_;
  std::map<HWND, WNDPROC> previous_;
  std::set<UINT> ignored_;
  std::vector<UINT> only_;
  Handler handler_;
};

// The name of a message for dumps ("WM_SIZE", else the number in hex).
std::string messageName(UINT message);

// Dispatches every message waiting for the calling thread, translating keys as a message loop does.
void pumpMessages();

}  // namespace tomelo::test
