// The threads that carry the network's requests: a few per kind of work, kept for the life of the process.
#pragma once

#include <cstddef>
#include <functional>

namespace tomelo::net {

// Runs jobs on at most `threads` threads of its own, made as work comes and then kept. The thread that
// finished last takes the next job, so that the state a thread keeps (a libcurl handle with its kept-alive
// connections) serves one request after another. A worker that waits for someone outside the pool (a reader
// that has not taken its data yet) says so with Waiting; while every worker waits, one more is made for
// the jobs queued, so that a stalled reader never holds the others back.
class WorkerPool {
 public:
  using Job = std::function<void()>;
  struct State;

  explicit WorkerPool(size_t threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when no thread could be made for it (the job is then not run).
  bool run(Job job);
  // Threads made and not yet ended (for tests and counters).
  size_t threads() const;

  // Marks the calling worker as waiting outside the pool for its lifetime.
  class Waiting {
   public:
    explicit Waiting(WorkerPool& pool);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    State* state_;
  };

 private:
  State* state_;  // never freed: detached workers may outlive any owner
};

// The pool of the HTTP, HTTPS and FTP transfers, and the one of the protocols' asynchronous starts.
WorkerPool& TransferWorkers();
WorkerPool& RequestWorkers();

}  // namespace tomelo::net
