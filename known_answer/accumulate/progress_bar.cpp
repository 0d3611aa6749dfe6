/*
 * Keeps one terminal line current by returning the carriage and writing over it, never ending it
 * with a newline. Done adds to the running count and weight and then decides whether to draw. The
 * width left on the terminal passes through shown_ from one drawing to the next, and to Clear,
 * which blanks that many columns.
 */
#include "known_answer/accumulate/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

namespace dkgvec::dkgtrace {

namespace {
constexpr int kBarWidth = 30;

std::string clockText(double seconds) {
  // Rounds to the nearest second first, so 59.6 gives 60 and prints as 1:00.
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}
}  // namespace

ProgressBar::ProgressBar(std::ostream& out, std::size_t count, double weight)
    : out_(out), count_(count), weight_(weight), start_(Clock::now()) {}

void ProgressBar::Done(double weight) {
  ++doneCount_;
  doneWeight_ += weight;
  const Clock::time_point now = Clock::now();
  // A skipped drawing loses nothing, as the totals above are already updated.
  if (shown_ > 0 && doneCount_ < count_ && now - lastDrawn_ < std::chrono::milliseconds(100))
    return;
  lastDrawn_ = now;

  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // In [0, 1]: the weights done are a part of the total, up to rounding.
  const double fraction = weight_ > 0 ? std::min(doneWeight_ / weight_, 1.0) : 1.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = std::to_string(doneCount_) + '/' + std::to_string(count_) + " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] elapsed " + clockText(elapsed) + ", left ";
  // With 30 s elapsed at fraction 0.75, 30 * 0.25 / 0.75 leaves 0:10; a zero fraction would divide
  // by zero.
  line += fraction > 0 ? clockText(elapsed * (1 - fraction) / fraction) : std::string("?");
  // Spaces cover the tail of a longer line drawn before.
  const std::size_t width = line.size();
  if (width < shown_) line.append(shown_ - width, ' ');
  out_ << '\r' << line << std::flush;
  shown_ = std::max(width, shown_);
}

void ProgressBar::Clear() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

void ProgressBar::Finish() { Clear(); }

}  // namespace dkgvec::dkgtrace
