#pragma once

// A fixed set of worker threads running queued jobs in order, and a parallel loop that any job
// may call: the caller works on the loop itself and the workers that have nothing else to do
// join it, so a loop inside a job never waits for a worker that is busy waiting in turn. Loop
// pieces go before queued jobs, so work that has started finishes before new work starts.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

// The cause of Start's error: the system refused a thread.
inline const errors::Sentinel ErrThreadStart{"a worker thread cannot be started"};

class WorkPool {
 public:
  // A pool of `threads` workers (>= 1), or, when the system refuses one of them, an error that
  // names it (cause ErrThreadStart); the workers already started are then stopped and joined.
  static errors::Result<std::unique_ptr<WorkPool>> Start(int threads);
  // Runs every job still queued, then joins the workers.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()); }
  // Workers waiting for work at this moment. A loop is offered only to these; a test waits for
  // all of them so that its loop is offered to every worker.
  int Idle();
  void Submit(std::function<void()> job);
  // Calls body(i) once for each i in [0, count); returns when all calls have returned.
  void ParallelFor(int count, const std::function<void(int)>& body);

 private:
  WorkPool() = default;
  void work();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> loopPieces_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  int idle_ = 0;  // workers waiting for work
  std::vector<std::thread> workers_;
};

}  // namespace dkgvec::dkgtrace
