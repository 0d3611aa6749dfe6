#include "known_answer/accumulate/progress_bar.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace dkgvec::dkgtrace {

namespace {
constexpr int kBarWidth = 30;

std::string clockText(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}
}  // namespace

ProgressBar::ProgressBar(std::ostream& out, std::vector<double> weights)
    : out_(out), cumulative_(weights.size() + 1, 0.0), start_(Clock::now()) {
  for (std::size_t i = 0; i < weights.size(); ++i) cumulative_[i + 1] = cumulative_[i] + weights[i];
}

void ProgressBar::Update(int done) {
  const auto total = static_cast<int>(cumulative_.size()) - 1;
  const Clock::time_point now = Clock::now();
  if (drawn_ && done < total && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = true;
  lastDrawn_ = now;

  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double fraction = cumulative_.back() > 0 ? cumulative_[done] / cumulative_.back() : 1.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = "\r";
  line += std::to_string(done);
  line += '/';
  line += std::to_string(total);
  line += " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] elapsed " + clockText(elapsed) + ", left ";
  line += fraction > 0 ? clockText(elapsed * (1 - fraction) / fraction) : std::string("?");
  line += "   ";  // covers the tail of a longer previous line
  out_ << line << std::flush;
}

void ProgressBar::Finish() {
  if (drawn_) out_ << '\n' << std::flush;
}

}  // namespace dkgvec::dkgtrace
