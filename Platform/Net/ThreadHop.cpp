// The per-thread report queues.
#include "Platform/Net/ThreadHop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tomelo::net {

// Carries reports from any thread to the one that owns the queue, which runs them when it pumps.
// Posting adds under the lock, then signals waiters and calls the optional wake function; waiting
// only detects reports and doesn't run them.
struct ReportQueue::State {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<std::function<void()>> reports;
  std::function<void()> wake;
};

std::shared_ptr<ReportQueue> ReportQueue::current() {
  // Each thread gets its queue on first use; a shared pointer passed to another thread keeps the
  // queue valid after its owner ends.
  thread_local std::shared_ptr<ReportQueue> queue =
      std::make_shared<ReportQueue>(std::make_shared<State>());
  return queue;
}

void ReportQueue::post(std::function<void()> report) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->reports.push_back(std::move(report));
    wake = state_->wake;
  }
  state_->posted.notify_all();
  // Called on a copy and outside the lock, so the wake function may itself use the queue.
  if (wake) wake();
}

size_t ReportQueue::pump() {
  size_t count = 0;
  for (;;) {
    std::function<void()> report;
    {
      std::lock_guard<std::mutex> g(state_->lock);
      if (state_->reports.empty()) return count;
      report = std::move(state_->reports.front());
      state_->reports.pop_front();
    }
    report();  // outside the lock: a report may post more
    ++count;
  }
}

bool ReportQueue::wait(DWORD ms) {
  std::unique_lock<std::mutex> g(state_->lock);
  // The predicate covers reports posted before the wait began as well as spurious wakeups.
  return state_->posted.wait_for(g, std::chrono::milliseconds(ms), [&] { return !state_->reports.empty(); });
}

void ReportQueue::setWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> g(state_->lock);
  state_->wake = std::move(wake);
}

size_t PumpNetworkReports() { return ReportQueue::current()->pump(); }

bool WaitForNetworkReports(DWORD ms) { return ReportQueue::current()->wait(ms); }

bool PumpNetworkReportsUntil(const std::function<bool()>& done, DWORD ms) {
  auto queue = ReportQueue::current();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Pumping precedes the deadline test, so even 0 ms runs the pending reports and checks done
    // once.
    queue->pump();
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    // Waits are cut to 50 ms because done may turn true without a report; 120 ms becomes about 50,
    // 50 and 20.
    queue->wait(static_cast<DWORD>(left < 50 ? left : 50));
  }
}

}  // namespace tomelo::net
