#include "known_answer/accumulate/work_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "known_answer/report/report_file.h"

namespace dkgvec::dkgtrace {

namespace {

// One parallel loop. Indices are claimed one at a time, so a helper that starts after the last
// claim finds nothing to do and never touches body, which may be gone by then.
struct Loop {
  std::atomic<int> next{0};
  int count = 0;
  const std::function<void(int)>* body = nullptr;
  std::mutex mu;
  std::condition_variable finished;
  int done = 0;
};

void runPieces(Loop& loop) {
  int mine = 0;
  for (int i = loop.next.fetch_add(1); i < loop.count; i = loop.next.fetch_add(1)) {
    (*loop.body)(i);
    ++mine;
  }
  if (mine == 0) return;
  std::lock_guard<std::mutex> lock(loop.mu);
  loop.done += mine;
  if (loop.done == loop.count) loop.finished.notify_all();
}

}  // namespace

errors::Result<std::unique_ptr<WorkPool>> WorkPool::Start(int threads) {
  std::unique_ptr<WorkPool> pool(new WorkPool());
  pool->workers_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    int refused = 0;
    try {
      pool->workers_.emplace_back([p = pool.get()] { p->work(); });
      continue;
    } catch (const std::system_error& e) {
      refused = e.code().value();
    }
    // Joins the workers started so far before the message is built, which gives their stacks
    // back.
    pool.reset();
    return errors::Error(
        kat::PlatformError("start", errors::Sprintf("worker thread %d of %d", i + 1, threads),
                           refused),
        &ErrThreadStart);
  }
  return pool;
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void WorkPool::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

int WorkPool::Idle() {
  std::lock_guard<std::mutex> lock(mu_);
  return idle_;
}

void WorkPool::ParallelFor(int count, const std::function<void(int)>& body) {
  if (count <= 1 || Threads() <= 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  auto loop = std::make_shared<Loop>();
  loop->count = count;
  loop->body = &body;
  // Only workers that would otherwise wait are asked to help: while every worker has work of
  // its own, spreading a loop would only add hand-overs and move the parties' data between
  // caches.
  int helpers = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto claimed = static_cast<int>(jobs_.size() + loopPieces_.size());
    helpers = std::min(count - 1, idle_ - claimed);
    for (int h = 0; h < helpers; ++h) loopPieces_.push_back([loop] { runPieces(*loop); });
  }
  if (helpers <= 0) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  for (int h = 0; h < helpers; ++h) wake_.notify_one();
  runPieces(*loop);
  std::unique_lock<std::mutex> lock(loop->mu);
  loop->finished.wait(lock, [&] { return loop->done == loop->count; });
}

void WorkPool::work() {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock<std::mutex> lock(mu_);
      ++idle_;
      wake_.wait(lock, [&] { return stopping_ || !loopPieces_.empty() || !jobs_.empty(); });
      --idle_;
      std::deque<std::function<void()>>& from = !loopPieces_.empty() ? loopPieces_ : jobs_;
      if (from.empty()) return;  // stopping, and nothing is left
      next = std::move(from.front());
      from.pop_front();
    }
    next();
  }
}

}  // namespace dkgvec::dkgtrace
