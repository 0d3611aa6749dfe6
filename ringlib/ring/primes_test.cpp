// The two 61-bit prime tables: shape, order, congruence and primality, the latter by a
// deterministic Miller-Rabin written here rather than the library's test.

#include "ringlib/ring/primes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "testing/wide_arithmetic.h"

namespace dkgvec::ring {
namespace {

TEST(PrimeTables, ThirtyTwoDescendingDisjoint61BitPrimesOneMod2To18) {
  std::set<uint64_t> all;
  for (auto table : {Qi60(), Pi60()}) {
    ASSERT_EQ(table.size(), 32u);
    EXPECT_TRUE(std::is_sorted(table.rbegin(), table.rend()));
    for (uint64_t p : table) {
      EXPECT_EQ(64 - __builtin_clzll(p), 61) << p;
      EXPECT_EQ(p % (uint64_t{1} << 18), 1u) << p;
      EXPECT_TRUE(testutil::IsPrime64(p)) << p;
      all.insert(p);
    }
  }
  EXPECT_EQ(all.size(), 64u);
  EXPECT_TRUE(std::equal(Qi60Last14().begin(), Qi60Last14().end(), Qi60().end() - 14));
  EXPECT_TRUE(std::equal(Pi60Last14().begin(), Pi60Last14().end(), Pi60().end() - 14));
}

TEST(PrimeTables, RingIsPrimeOnWords) {
  for (uint64_t x : {0ull, 1ull, 262144ull, 0x1000000004A00ull, 18446744073709551615ull})
    EXPECT_FALSE(IsPrime(x)) << x;
  for (uint64_t x : {2ull, 0x1000000004A01ull, 18446744073709551557ull})
    EXPECT_TRUE(IsPrime(x)) << x;
}

}  // namespace
}  // namespace dkgvec::ring
