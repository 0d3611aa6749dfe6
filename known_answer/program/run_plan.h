#pragma once

// The run plan: the (t, n) configurations both generators run, in run order.

#include <vector>

namespace dkgvec::kat {

struct Case {
  int t;  // threshold
  int n;  // number of parties
};

inline const std::vector<Case> kCases = {{2, 3}, {3, 5}, {5, 7}, {7, 11}};

}  // namespace dkgvec::kat
