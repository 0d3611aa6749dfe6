#include "ringlib/ring/primes.h"

#include <array>

#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::ring {

bool IsPrime(uint64_t x) {
  const bignum::Int m = bignum::NewInt(x);
  // 24 repetitions: GMP's trial division and Baillie-PSW with no extra Miller-Rabin rounds.
  return mpz_probab_prime_p(m.get_mpz_t(), 24) != 0;
}

namespace {
// Primes k*2^18 + 1 below 2^61, from the top down: the first 32 are Qi60, the next 32 Pi60.
const std::array<uint64_t, 64>& primes60() {
  static const std::array<uint64_t, 64> table = [] {
    std::array<uint64_t, 64> t{};
    constexpr uint64_t step = uint64_t{1} << 18;
    uint64_t p = (uint64_t{1} << 61) - step + 1;
    std::size_t n = 0;
    while (n < t.size()) {
      if (IsPrime(p)) t[n++] = p;
      p -= step;
    }
    return t;
  }();
  return table;
}
}  // namespace

std::span<const uint64_t> Qi60() { return std::span<const uint64_t>(primes60()).first(32); }
std::span<const uint64_t> Pi60() { return std::span<const uint64_t>(primes60()).subspan(32, 32); }
std::span<const uint64_t> Qi60Last14() { return Qi60().last(14); }
std::span<const uint64_t> Pi60Last14() { return Pi60().last(14); }

}  // namespace dkgvec::ring
