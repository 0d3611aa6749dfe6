#include "ringlib/utils/errors/errors.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace dkgvec::errors {
namespace {

inline const Sentinel kMissing{"dkg: missing share"};
inline const Sentinel kOther{"dkg: missing share"};  // same text, different identity

TEST(ErrorTest, DefaultIsNoError) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_FALSE(e.Is(kMissing));
  EXPECT_FALSE(e.Is(kOther));
}

TEST(ErrorTest, SentinelIdentityIsTheAddressNotTheText) {
  Error e = kMissing;
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Text(), "dkg: missing share");
  EXPECT_TRUE(e.Is(kMissing));
  EXPECT_FALSE(e.Is(kOther));
  // A plain text with the same words is not the sentinel.
  EXPECT_FALSE(Error(std::string("dkg: missing share")).Is(kMissing));
}

TEST(ErrorTest, WrapAndPrefixKeepTheCause) {
  const Error wrapped = Error(kMissing).Wrap(Sprintf("from party %d", 3));
  EXPECT_EQ(wrapped.Text(), "dkg: missing share: from party 3");
  EXPECT_TRUE(wrapped.Is(kMissing));

  const Error nested = wrapped.Prefix("round2: ").Prefix(Sprintf("%s.ReadFrom: ", "ring.Poly"));
  EXPECT_EQ(nested.Text(), "ring.Poly.ReadFrom: round2: dkg: missing share: from party 3");
  EXPECT_TRUE(nested.Is(kMissing));
  EXPECT_FALSE(nested.Is(kOther));
}

TEST(ErrorTest, SprintfFormats) {
  EXPECT_EQ(Sprintf("invalid modulus: %d is not prime)", 15), "invalid modulus: 15 is not prime)");
  EXPECT_EQ(Sprintf("%s", ""), "");
  const std::string longText(1000, 'x');
  EXPECT_EQ(Sprintf("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(ResultTest, CarriesValueErrorOrBoth) {
  Result<int> v = 7;
  EXPECT_TRUE(v.ok());
  EXPECT_EQ(v.value(), 7);

  Result<int> e = kMissing;
  EXPECT_FALSE(e.ok());
  EXPECT_FALSE(e.has_value());
  EXPECT_TRUE(e.error().Is(kMissing));

  // A value that comes back together with its error.
  Result<int> both(5, Error(kMissing));
  EXPECT_FALSE(both.ok());
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both.value(), 5);
}

Error useTry(bool fail, int* out) {
  auto f = [fail]() -> Result<int> {
    if (fail) return kMissing;
    return 42;
  };
  DKGVEC_TRY_ASSIGN(*out, f());
  return {};
}

TEST(ResultTest, TryAssignPropagatesTheError) {
  int out = 0;
  EXPECT_FALSE(useTry(false, &out));
  EXPECT_EQ(out, 42);
  out = 0;
  EXPECT_TRUE(useTry(true, &out).Is(kMissing));
  EXPECT_EQ(out, 0);
}

// Every way to reach the value of a Result that holds only an error stops the program with the
// error's text; a Result that holds both gives its value (above).
TEST(ResultDeathTest, ValueOfAnErrorStopsNamingTheError) {
  const char* const want =
      "^errors: value\\(\\) of a Result that holds no value, only the error "
      "\"dkg: missing share: from party 3\"\n$";
  const Error err = Error(kMissing).Wrap("from party 3");
  Result<std::string> r = err;
  const Result<std::string>& constRef = r;
  EXPECT_EXIT((void)r.value(), testing::ExitedWithCode(2), want);
  EXPECT_EXIT((void)constRef.value(), testing::ExitedWithCode(2), want);
  EXPECT_EXIT((void)std::move(r).value(), testing::ExitedWithCode(2), want);
  EXPECT_EXIT((void)r->size(), testing::ExitedWithCode(2), want);
  EXPECT_EXIT((void)constRef->size(), testing::ExitedWithCode(2), want);
}

TEST(PanicDeathTest, ExitsWithStatusTwoAndTheMessage) {
  EXPECT_EXIT(Panic("ntt: row shorter than N"), testing::ExitedWithCode(2),
              "^ntt: row shorter than N\n$");
}

TEST(OutOfMemoryDeathTest, ExitsWithStatusTwoAndOneLine) {
  EXPECT_EXIT(OutOfMemory(), testing::ExitedWithCode(2), "^out of memory\n$");
}

[[noreturn]] void throwBadAlloc() { throw std::bad_alloc(); }
[[noreturn]] void throwOther() { throw std::runtime_error("not about memory"); }

// Stands for a destructor (noexcept) that allocates while an earlier bad_alloc unwinds the
// stack: the exception cannot leave it and goes to std::terminate.
void throwFromNoexcept(void (*thrower)()) noexcept {
  OutOfMemoryOnTerminate();
  thrower();
}

TEST(OutOfMemoryDeathTest, TerminateForBadAllocEndsAsOutOfMemory) {
  EXPECT_EXIT(throwFromNoexcept(throwBadAlloc), testing::ExitedWithCode(2), "^out of memory\n$");
  EXPECT_DEATH(throwFromNoexcept(throwOther), "not about memory");
}

}  // namespace
}  // namespace dkgvec::errors
