#include "ringlib/utils/bignum/bignum.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace bignum {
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

}  // namespace
}  // namespace bignum
