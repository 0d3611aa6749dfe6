#include "known_answer/accumulate/ordered_run.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "known_answer/accumulate/work_pool.h"
#include "known_answer/report/streamed_entry.h"

namespace dkgvec::dkgtrace {

namespace {

// The entries started and not finished hold at most this much together (about 580 MiB), unless
// a single one holds more; within it the pool's loops spread each entry's parties over the
// threads. Without it every thread could hold an entry of the largest n at once (n = 64 holds
// about 66 MiB, 15 threads a GiB).
constexpr std::size_t kWeightBudget = 280000;

// Entries after which the heaps' free pages go back to the system: those of n near 64. Trimming
// after smaller ones costs more than it gives back, as every page returned is faulted in again
// by the next entry (at K = 64, trimming from n = 32 on took the system time from 22 s to 128).
constexpr std::size_t kTrimWeight = 28000;

}  // namespace

// What an entry holds while it runs (kat::StreamedHashes), in polynomials of 2064 bytes, for
// Pedersen (Feldman holds less): every session's two public matrices of 56 and its round 2's
// sums and scratch (37), and the batch of senders in flight, each with its 2t secret vectors of
// 7 while its round 1 runs, its t commitments of 8, n shares and n blinds of 7, and its
// commitments' values at the n receivers (8 each).
std::size_t EntryWeight(const Configuration& c) {
  const auto t = static_cast<std::size_t>(c.t), n = static_cast<std::size_t>(c.n);
  const std::size_t batch = std::min<std::size_t>(n, kat::kSenderBatch);
  return n * (112 + 37) + batch * (14 * t + 8 * t + 14 * n + 8 * n);
}

// A term per entry (its rings), per party (its session and matrices), per pair of parties (the
// shares, every receiver's checks) and per commitment at each receiver (round 2's evaluation):
// 1, n, n^2 and n^2 t, weighed as a least-squares fit (of relative errors) to the times, on one
// thread, of the pedvec entries of each n from 3 to 41 gave them; each n's total is within 8%.
// The n^2 term matters: weighing small entries far below their time made the estimate of a
// run's start several times too long.
double EntryCost(const Configuration& c) {
  const double t = c.t, n = c.n;
  return 1400.0 + 110.0 * n * (1.0 + n) + n * n * t;
}

namespace {

// The state of one run: the entries' outcomes, what has been started and what it holds, and the
// pool that computes them.
class Runner {
 public:
  Runner(const std::vector<Configuration>& order, int jobs, const OrderedRun& run)
      : order_(order),
        run_(run),
        window_(2 * static_cast<std::size_t>(jobs)),
        outcome_(order.size()) {}

  errors::Error Start(int jobs) {
    DKGVEC_TRY_ASSIGN(pool_, WorkPool::Start(jobs));
    return errors::Error();
  }

  // Hands each entry to take, in order, reporting those computed meanwhile to computed.
  errors::Error TakeInOrder() {
    for (std::size_t next = 0; next < order_.size();) {
      std::vector<std::size_t> computed;
      std::optional<errors::Error> e = await(next, computed);
      if (run_.computed)
        for (const std::size_t k : computed) run_.computed(k);
      if (!e) continue;
      if (!*e) *e = run_.take(next);
      if (*e) {
        stopped_ = true;
        return *e;
      }
      ++next;
    }
    return errors::Error();
  }

 private:
  // Starts what fits, then waits until an entry is computed or entry next has its outcome.
  // Moves the entries computed meanwhile to computed; returns next's outcome if it has one.
  std::optional<errors::Error> await(std::size_t next, std::vector<std::size_t>& computed) {
    std::unique_lock<std::mutex> lock(mu_);
    startWhatFits(next);
    ready_.wait(lock, [&] { return !fresh_.empty() || outcome_[next].has_value(); });
    computed.swap(fresh_);
    return std::move(outcome_[next]);
  }

  // Entries start in order while the window and the weight budget allow, and again each time
  // one finishes; under mu_.
  void startWhatFits(std::size_t next) {
    for (; started_ < order_.size() && started_ < next + window_ &&
           (holding_ == 0 || holding_ + EntryWeight(order_[started_]) <= kWeightBudget);
         ++started_) {
      holding_ += EntryWeight(order_[started_]);
      submit(started_);
    }
  }

  void submit(std::size_t k) {
    pool_->Submit([this, k] {
      errors::Error e = errors::Error("not run: the run has stopped");
      if (!stopped_) {
        const kat::ParallelFor parties = [this](int count, const std::function<void(int)>& body) {
          pool_->ParallelFor(count, body);
        };
        e = run_.compute(k, parties);
        // The entry's polynomials were allocated on whichever threads ran its parties, and each
        // thread's heap keeps what was freed in it: after a large entry, give the free pages
        // back, or the process holds every heap's high-water mark at once. (Trimming after
        // every entry would stall the threads on the heaps' locks.)
        if (EntryWeight(order_[k]) >= kTrimWeight) malloc_trim(0);
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        outcome_[k] = std::move(e);
        fresh_.push_back(k);
        holding_ -= EntryWeight(order_[k]);
      }
      ready_.notify_all();
    });
  }

  const std::vector<Configuration>& order_;
  const OrderedRun& run_;
  const std::size_t window_;
  std::mutex mu_;
  std::condition_variable ready_;
  // Under mu_: each entry's outcome once computed (taken out when it is next), the entries
  // computed and not yet reported, the weight of those started and not finished.
  std::vector<std::optional<errors::Error>> outcome_;
  std::vector<std::size_t> fresh_;
  std::size_t holding_ = 0;
  std::size_t started_ = 0;
  // Set when the run stops early: the pool's destructor still runs the jobs left in its queue,
  // and they return at once instead of computing entries that nobody takes.
  std::atomic<bool> stopped_ = false;
  // Last, so that it is destroyed first: its destructor runs the jobs still queued, which use
  // every member above, and waits for those running.
  std::unique_ptr<WorkPool> pool_;
};

}  // namespace

errors::Error RunInOrder(const std::vector<Configuration>& order, int jobs, const OrderedRun& run) {
  Runner runner(order, jobs, run);
  DKGVEC_TRY(runner.Start(jobs));
  return runner.TakeInOrder();
}

}  // namespace dkgvec::dkgtrace
