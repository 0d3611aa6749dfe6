#pragma once

// A one-line progress bar for a terminal: entries done of the total, a bar, the elapsed time and
// an estimate of the time left. The work of the entries is uneven, so each has a weight (its
// expected cost); the estimate assumes the rest takes as long per unit of weight as the part done.

#include <chrono>
#include <iosfwd>
#include <vector>

namespace dkgvec::dkgtrace {

class ProgressBar {
 public:
  ProgressBar(std::ostream& out, std::vector<double> weights);
  // done entries of weights.size() are finished, the first `done` in order. Redraws at most ten
  // times a second, and always when all are done.
  void Update(int done);
  // Ends the line, once all are done.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  std::vector<double> cumulative_;  // cumulative_[i]: weight of the first i entries
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
  bool drawn_ = false;
};

}  // namespace dkgvec::dkgtrace
