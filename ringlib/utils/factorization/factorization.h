#pragma once

// Prime factorisation for primitive-root searches: trial division by the primes below 100 000,
// then Pollard's rho, then Lenstra's elliptic-curve method.

#include <vector>

#include "ringlib/utils/bignum/bignum.h"

namespace factorization {

using bignum::Int;

// Baillie-PSW below 2^64 - 1 (exact there); above, Baillie-PSW and 64 Miller-Rabin rounds.
bool IsPrime(const Int& m);

// The distinct prime divisors of m >= 1, ascending; empty for m = 1.
std::vector<Int> GetFactors(const Int& m);

}  // namespace factorization
