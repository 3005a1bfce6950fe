// The hop of protocol reports from any thread to the thread that started a binding: a queue per thread, pumped there.
#pragma once

#include <functional>
#include <memory>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::net {

// The reports waiting for one thread. Any thread posts; only the owner runs them, in the order posted.
class ReportQueue {
 public:
  // The queue of the calling thread, made on first use.
  static std::shared_ptr<ReportQueue> current();

  void post(std::function<void()> report);
  // Runs what is queued, and what those reports queue meanwhile; the number run. Owner thread only.
  size_t pump();
  // Waits up to ms milliseconds for a report to be queued; true when one is there.
  bool wait(DWORD ms);
  // Called (on the posting thread) after each post, so that a thread blocked in its message loop can be
  // woken, for instance with a message to one of its windows.
  void setWake(std::function<void()> wake);

  struct State;
  explicit ReportQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// The calling thread's queue: runs waiting reports (the count); waits for one up to ms milliseconds.
size_t PumpNetworkReports();
bool WaitForNetworkReports(DWORD ms);
// Pumps until done() answers true or ms milliseconds passed; the last answer of done().
bool PumpNetworkReportsUntil(const std::function<bool()>& done, DWORD ms);

}  // namespace tomelo::net
