// The multiply example of ringlib/README.md, compiled and checked here so that it cannot rot:
// the lines between the two markers are the README's example, byte for byte (the test
// ringlib_readme_example compares them), and the product is checked against a schoolbook
// negacyclic product in 128-bit arithmetic.

// README example: begin
#include "ringlib/ring/ring.h"

using dkgvec::ring::Poly;
using dkgvec::ring::Ring;

// c = a * b in Z_Q[X]/(X^N + 1), for a and b with coefficients in [0, Q); c's are too.
Poly Multiply(const Ring& r, const Poly& a, const Poly& b) {
  Poly fa = a.CopyNew(), fb = b.CopyNew(), c = r.NewPoly();
  r.NTT(fa, fa);  // evaluations at the odd powers of psi, in [0, Q)
  r.NTT(fb, fb);
  // The product below multiplies by 2^-64 (a Montgomery product): one operand times 2^64
  // first, so that the two factors cancel.
  r.MForm(fa, fa);
  r.MulCoeffsMontgomeryThenAdd(fa, fb, c);  // c = 0 + fa * fb * 2^-64 = a * b, evaluations
  r.INTT(c, c);                             // back to coefficients, in [0, Q)
  return c;
}
// README example: end

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "testing/modulus_q.h"
#include "testing/must.h"
#include "testing/wide_arithmetic.h"

namespace {

using dkgvec::testutil::kQ;
using dkgvec::testutil::MulMod;

// sum_{i+j=k} a_i b_j - sum_{i+j=k+N} a_i b_j mod q: X^N = -1.
std::vector<uint64_t> schoolbook(const Poly& a, const Poly& b, uint64_t q) {
  const std::size_t n = a.Coeffs[0].size();
  std::vector<uint64_t> c(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const uint64_t p = MulMod(a.Coeffs[0][i], b.Coeffs[0][j], q);
      const std::size_t k = (i + j) % n;
      c[k] = i + j < n ? (c[k] + p) % q : (c[k] + q - p) % q;
    }
  return c;
}

TEST(MultiplyExample, GivesTheNegacyclicProduct) {
  const Ring r = dkgvec::testutil::Must(dkgvec::ring::NewRing(256, std::vector<uint64_t>{kQ}));
  std::mt19937_64 rng(36);
  Poly a = r.NewPoly(), b = r.NewPoly();
  for (std::size_t k = 0; k < 256; ++k) {
    a.Coeffs[0][k] = rng() % kQ;
    b.Coeffs[0][k] = k % 5 == 0 ? kQ - 1 : rng() % kQ;
  }
  const Poly c = Multiply(r, a, b);
  const std::vector<uint64_t> want = schoolbook(a, b, kQ);
  EXPECT_EQ(std::vector<uint64_t>(c.Coeffs[0].begin(), c.Coeffs[0].end()), want);

  // X * X^255 = X^256 = -1, and the operands are left as they were.
  Poly x = r.NewPoly(), x255 = r.NewPoly();
  x.Coeffs[0][1] = 1;
  x255.Coeffs[0][255] = 1;
  const Poly minusOne = Multiply(r, x, x255);
  EXPECT_EQ(minusOne.Coeffs[0][0], kQ - 1);
  for (std::size_t k = 1; k < 256; ++k) ASSERT_EQ(minusOne.Coeffs[0][k], 0u) << k;
  EXPECT_EQ(x.Coeffs[0][1], 1u);
  EXPECT_EQ(x255.Coeffs[0][255], 1u);
}

}  // namespace
