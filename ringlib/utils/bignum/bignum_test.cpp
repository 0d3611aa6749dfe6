// Uint64: the residue modulo 2^64 (floor remainder, so never negative) of integers of either
// sign and any size; GMP running out of memory.

#include "ringlib/utils/bignum/bignum.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace dkgvec::bignum {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A number of 2^34 bits needs 2 GiB, far above the 256 MiB the process may then map.
void growBeyondTheAddressSpace() {
  EndOnOutOfMemory();
  const rlimit limit{256 << 20, 256 << 20};
  setrlimit(RLIMIT_AS, &limit);
  Int x = NewInt(1);
  mpz_mul_2exp(x.get_mpz_t(), x.get_mpz_t(), uint64_t{1} << 34);
}

TEST(AllocationDeathTest, GmpOutOfMemoryExitsWithStatusTwoAndOneLine) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory exceeds any such limit";
  EXPECT_EXIT(growBeyondTheAddressSpace(), testing::ExitedWithCode(2), "^out of memory\n$");
}

TEST(BignumTest, Uint64IsTheResidueModulo2To64) {
  const Int two64 = Int(1) << 64;
  const Int two200 = Int(1) << 200;
  struct Case {
    const char* name;
    Int x;
    uint64_t want;
  };
  const Case cases[] = {
      {"0", Int(0), 0},
      {"1", Int(1), 1},
      {"2^64 - 1", two64 - 1, ~uint64_t{0}},
      {"2^64", two64, 0},
      {"2^64 + 5", two64 + 5, 5},
      {"2^200 + 7", two200 + 7, 7},
      {"-1", Int(-1), ~uint64_t{0}},
      {"-2^64", -two64, 0},
      {"-(2^64 + 3)", -(two64 + 3), ~uint64_t{0} - 2},
      {"-(2^200 + 7)", -(two200 + 7), ~uint64_t{0} - 6},
  };
  for (const Case& c : cases) EXPECT_EQ(Uint64(c.x), c.want) << c.name;
}

}  // namespace
}  // namespace dkgvec::bignum
