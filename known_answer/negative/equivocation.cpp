/*
 * Builds the vectors that move one sender's messages consistently, and measures the effect on the
 * secret. The moved shares go through ReconstructAtZero for the subsets that Subsets lists, and
 * differing results show that the shares left their common polynomial.
 */
#include "known_answer/negative/equivocation.h"

#include "known_answer/negative/mod_matrix.h"
#include "protocols/dkg/params.h"
#include "protocols/utils/coeffs.h"
#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::negative {

namespace pu = protocols::utils;

Equivocation MakeEquivocation(const ring::Ring& R, const pu::PolyMatrix& A) {
  Equivocation e{pu::zeroVector(R, dkg::kNvec), pu::zeroVector(R, dkg::kM)};
  e.g[0].At(0)[0] = 1;
  // The transform runs on copies, so e.g stays in coefficient form, the form in which it is added
  // to shares.
  pu::MatrixVectorMul(R, A, pu::nttCopies(R, e.g), e.aTimesG);
  return e;
}

// For n=3, t=2 this gives {0,1}, {0,2}, {1,2}; t=0 gives one empty subset, and t>n none.
std::vector<std::vector<int>> Subsets(int n, int t) {
  std::vector<std::vector<int>> out;
  std::vector<int> pick;
  // Depth-first in increasing order gives the lexicographic order.
  const auto walk = [&](auto&& self, int from) -> void {
    if (static_cast<int>(pick.size()) == t) {
      out.push_back(pick);
      return;
    }
    for (int j = from; j < n; ++j) {
      pick.push_back(j);
      self(self, j + 1);
      pick.pop_back();
    }
  };
  walk(walk, 0);
  return out;
}

pu::PolyVector ReconstructAtZero(const ring::Ring& R, const std::vector<int>& who,
                                 const std::vector<const pu::PolyVector*>& shares) {
  constexpr uint64_t q = dkg::kQ;
  pu::PolyVector out = pu::zeroVector(R, dkg::kNvec);
  for (const int j : who) {
    uint64_t num = 1, den = 1;
    for (const int m : who) {
      if (m == j) continue;
      num = static_cast<uint64_t>(static_cast<ring::u128>(num) * static_cast<uint64_t>(m + 1) % q);
      // Adding q first keeps the unsigned difference from wrapping when m < j. For who={0,1} the
      // factors are 2 and Q-1, that is 2*f(1) - f(2) = f(0).
      den = static_cast<uint64_t>(static_cast<ring::u128>(den) * ((q + m - j) % q) % q);
    }
    const uint64_t lambda =
        static_cast<uint64_t>(static_cast<ring::u128>(num) * InvMod(den, q) % q);
    const pu::PolyVector& s = *shares[static_cast<std::size_t>(j)];
    for (std::size_t v = 0; v < out.size(); ++v) {
      const std::span<uint64_t> acc = out[v].At(0);
      const std::span<const uint64_t> w = s[v].At(0);
      for (std::size_t e = 0; e < acc.size(); ++e)
        acc[e] = static_cast<uint64_t>((static_cast<ring::u128>(w[e]) * lambda + acc[e]) % q);
    }
  }
  return out;
}

}  // namespace dkgvec::negative
