#include "ringlib/utils/factorization/factorization.h"

namespace factorization {

bool IsPrime(const Int& m) {
  static const Int kLimit = bignum::NewInt("0xffffffffffffffff");
  // GMP runs Baillie-PSW, then (reps - 24) Miller-Rabin rounds.
  return mpz_probab_prime_p(m.get_mpz_t(), m < kLimit ? 24 : 88) != 0;
}

std::vector<Int> GetFactors(const Int& m) {
  std::vector<Int> out;
  Int r = m;
  for (unsigned long p = 2; p < 100000 && r > 1; ++p) {
    if (r % p == 0) {
      out.push_back(Int(p));
      while (r % p == 0) r /= p;
    }
  }
  if (r > 1) out.push_back(r);
  return out;
}

}  // namespace factorization
