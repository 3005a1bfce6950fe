// The network's worker pools: bounded, the last worker to finish takes the next job, stalled workers covered.
#include "Platform/Net/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using tomelo::net::WorkerPool;
using namespace std::chrono_literals;

// Waits (a bounded time) until done() holds.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  return done();
}

TEST(WorkerPool, RunsEveryJobOnAtMostItsThreads) {
  WorkerPool pool(3);
  std::atomic<int> running{0}, most{0}, done{0};
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(pool.run([&] {
      int now = ++running;
      for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
      }
      std::this_thread::sleep_for(1ms);
      --running;
      ++done;
    }));
  ASSERT_TRUE(eventually([&] { return done == 40; }));
  EXPECT_LE(most, 3);
  EXPECT_LE(pool.threads(), 3u);
}

// Jobs one after the other go to one thread, whose state (a handle and its connections) they share.
TEST(WorkerPool, JobsInARowRunOnTheSameThread) {
  WorkerPool pool(4);
  std::mutex lock;
  std::set<std::thread::id> seen;
  for (int i = 0; i < 10; ++i) {
    std::atomic<bool> ran{false};
    ASSERT_TRUE(pool.run([&] {
      std::lock_guard<std::mutex> g(lock);
      seen.insert(std::this_thread::get_id());
      ran = true;
    }));
    ASSERT_TRUE(eventually([&] { return ran.load(); }));
    std::this_thread::sleep_for(1ms);  // the worker is idle again
  }
  EXPECT_EQ(seen.size(), 1u);
}

// Every worker waits for a reader outside the pool: a queued job still runs, on one more thread, which
// ends once the work is done.
TEST(WorkerPool, AQueuedJobRunsWhileEveryWorkerWaitsForItsReader) {
  WorkerPool pool(2);
  std::mutex lock;
  std::condition_variable readers;
  bool read = false;
  std::atomic<int> waiting{0}, finished{0};
  for (int i = 0; i < 2; ++i)
    pool.run([&] {
      {
        WorkerPool::Waiting stalled(pool);
        ++waiting;
        std::unique_lock<std::mutex> g(lock);
        readers.wait(g, [&] { return read; });
      }
      ++finished;
    });
  ASSERT_TRUE(eventually([&] { return waiting == 2; }));
  std::atomic<bool> ran{false};
  pool.run([&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
  {
    std::lock_guard<std::mutex> g(lock);
    read = true;
  }
  readers.notify_all();
  EXPECT_TRUE(eventually([&] { return finished == 2 && pool.threads() <= 2; }));
}

}  // namespace
