// The bounded worker pools of the network: idle workers taken last-in first-out, queued jobs beyond them.
#include "Platform/Net/WorkerPool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tomelo::net {

namespace {

struct Worker {
  std::condition_variable wake;
  WorkerPool::Job job;
  bool given = false;
};

}  // namespace

struct WorkerPool::State {
  std::mutex lock;
  std::deque<Job> queued;
  std::vector<Worker*> idle;  // the last to finish at the back
  size_t limit = 1;
  size_t threads = 0;
  size_t waiting = 0;  // workers inside a Waiting

  // One more thread while under the limit, or while every worker waits outside the pool.
  bool mayGrow() const { return threads < limit || waiting == threads; }
  // A new worker with its first job, the lock held; false (the job left to the caller) when no thread is made.
  bool start(Job& first);
  void work(Worker& self);
};

bool WorkerPool::State::start(Job& first) {
  auto* w = new Worker;
  w->job = std::move(first);
  w->given = true;
  ++threads;
  try {
    std::thread([this, w] {
      work(*w);
      delete w;
    }).detach();
    return true;
  } catch (...) {
    --threads;
    first = std::move(w->job);  // given back to the caller
    delete w;
    return false;
  }
}

void WorkerPool::State::work(Worker& self) {
  std::unique_lock<std::mutex> g(lock);
  for (;;) {
    if (self.given) {
      Job job = std::move(self.job);
      self.job = nullptr;
      self.given = false;
      g.unlock();
      job();
      job = nullptr;  // what the job holds goes before the next one is waited for
      g.lock();
    }
    if (!queued.empty()) {
      self.job = std::move(queued.front());
      queued.pop_front();
      self.given = true;
      continue;
    }
    // A worker made past the limit ends once nothing waits for it.
    if (threads > limit) break;
    idle.push_back(&self);
    self.wake.wait(g, [&] { return self.given; });
  }
  --threads;
}

WorkerPool::WorkerPool(size_t threads) : state_(new State) { state_->limit = threads ? threads : 1; }

bool WorkerPool::run(Job job) {
  State& s = *state_;
  std::unique_lock<std::mutex> g(s.lock);
  if (!s.idle.empty()) {
    Worker* w = s.idle.back();
    s.idle.pop_back();
    w->job = std::move(job);
    w->given = true;
    w->wake.notify_one();
    return true;
  }
  if (s.mayGrow() && s.start(job)) return true;
  if (s.threads == 0) return false;  // nobody would ever take it
  s.queued.push_back(std::move(job));
  return true;
}

size_t WorkerPool::threads() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->threads;
}

WorkerPool::Waiting::Waiting(WorkerPool& pool) : state_(pool.state_) {
  State& s = *state_;
  std::lock_guard<std::mutex> g(s.lock);
  ++s.waiting;
  // The queued jobs would wait for this reader too: one more worker takes them.
  if (!s.queued.empty() && s.waiting == s.threads) {
    Job next = std::move(s.queued.front());
    s.queued.pop_front();
    if (!s.start(next)) s.queued.push_front(std::move(next));
  }
}

WorkerPool::Waiting::~Waiting() {
  State& s = *state_;
  std::lock_guard<std::mutex> g(s.lock);
  --s.waiting;
}

// Six, as browsers open to one host at most; each thread keeps its own connections.
WorkerPool& TransferWorkers() {
  static WorkerPool* pool = new WorkerPool(6);
  return *pool;
}

WorkerPool& RequestWorkers() {
  static WorkerPool* pool = new WorkerPool(4);
  return *pool;
}

}  // namespace tomelo::net
