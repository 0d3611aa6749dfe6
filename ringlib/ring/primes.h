#pragma once

#include <cstdint>
#include <span>

namespace dkgvec::ring {

// Baillie-PSW, exact for every 64-bit word.
bool IsPrime(uint64_t x);

// Two disjoint tables of 32 descending 61-bit primes, each = 1 mod 2^18, computed on first use.
std::span<const uint64_t> Qi60();
std::span<const uint64_t> Pi60();
// Views of the last 14 entries of each.
std::span<const uint64_t> Qi60Last14();
std::span<const uint64_t> Pi60Last14();

}  // namespace dkgvec::ring
