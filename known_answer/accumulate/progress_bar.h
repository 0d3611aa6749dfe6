#pragma once

// A one-line progress bar for a terminal: entries done of the total, a bar, the elapsed time and
// an estimate of the time left. The work of the entries is uneven, so each has a weight (its
// expected cost, EntryCost); the estimate assumes that the rest takes as long per unit of weight
// as the entries done so far, in whatever order they finished.

#include <chrono>
#include <cstddef>
#include <iosfwd>

namespace dkgvec::dkgtrace {

class ProgressBar {
 public:
  // For `count` entries whose weights add up to `weight`.
  ProgressBar(std::ostream& out, std::size_t count, double weight);
  // One more entry is done, of the weight given. Redraws at most ten times a second, and always
  // when all are done or when the line was cleared.
  void Done(double weight);
  // Blanks the line and returns to its start, so that other output to the same terminal (the
  // digests on standard output, a message on standard error) is not written over the bar; the
  // next Done draws it again.
  void Clear();
  // Clears the line for good.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  std::size_t count_;
  double weight_;
  std::size_t doneCount_ = 0;
  double doneWeight_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
  std::size_t shown_ = 0;  // the width of the line on the terminal; 0 when none is
};

}  // namespace dkgvec::dkgtrace
