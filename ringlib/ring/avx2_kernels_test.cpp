// The AVX2 FMA kernels against the scalar kernels they stand for (the checks of
// testing/kernel_cases.h), called directly so that they run on processors that take IFMA instead.
// Skipped, saying so, where the processor lacks AVX2 or FMA or the build is portable.

#include "ringlib/ring/avx2_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ringlib/ring/modq_path.h"
#include "ringlib/ring/vec_ops.h"
#include "testing/kernel_cases.h"
#include "testing/modulus_q.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::ring {
namespace {

using kernelcases::primeBelow;
using kernelcases::Row;
using testutil::kQ;

// Returns from the test, saying why, where the kernels cannot run.
#define DKGVEC_SKIP_WITHOUT_AVX2_FMA()                                                    \
  do {                                                                                    \
    if (!Avx2FmaSupported()) {                                                            \
      GTEST_SKIP() << "the AVX2 FMA kernels are not supported here: the processor lacks " \
                      "AVX2 or FMA, or a build with DKGVEC_FORCE_PORTABLE";               \
    }                                                                                     \
  } while (false)

TEST(Avx2FmaKernelsTest, TransformsGiveTheScalarWordsForEveryAcceptedWord) {
  DKGVEC_SKIP_WITHOUT_AVX2_FMA();
  kernelcases::ExpectTransformsGiveTheScalarWords(NewAvx2Twiddles, NTTStandardAvx2,
                                                  INTTStandardAvx2, 41);
}

TEST(Avx2FmaKernelsTest, SubRingTransformsAgreeOnBothPaths) {
  DKGVEC_SKIP_WITHOUT_AVX2_FMA();
  kernelcases::ExpectSubRingTransformsAgreeOnBothPaths(ModQPath::kAvx2Fma, 42);
}

TEST(Avx2FmaKernelsTest, NoTwiddlesWhereTheKernelsDoNotApply) {
  kernelcases::ExpectNoTwiddlesWhereTheKernelsDoNotApply(NewAvx2Twiddles);
}

// Blocks of four words all below q, with at most eight columns, through AVX2; any other block
// and the n mod 4 last words through the scalar kernel.
TEST(Avx2FmaKernelsTest, ProductGivesTheScalarWordsForEveryInput) {
  DKGVEC_SKIP_WITHOUT_AVX2_FMA();
  kernelcases::ExpectProductGivesTheScalarWordsForEveryInput(mulcoeffsmontgomerysumthenaddvecAvx2,
                                                             43);
}

// Lengths of a whole block of 64 words, with a tail of 8 and of 4.
TEST(Avx2FmaKernelsTest, HornerAtManyPointsGivesTheScalarWords) {
  DKGVEC_SKIP_WITHOUT_AVX2_FMA();
  kernelcases::ExpectHornerAtManyPointsGivesTheScalarWords(hornerpointsAvx2, {256, 72, 68}, 44);
}

// The product at the top of its range, against the scalar kernel and 128-bit arithmetic: eight
// columns of m and v words at the top (q - 1, and 2^49 - 1, which q >= 2^47 accepts too) and
// c = q - 1, whose sum of reduced products reaches the top of [-8q, 16q); every lane at once and
// each lane alone among zeros.
TEST(Avx2FmaKernelsTest, ProductAtTheTopOfItsRange) {
  DKGVEC_SKIP_WITHOUT_AVX2_FMA();
  for (const uint64_t q : {kQ, primeBelow(uint64_t{1} << 49, 2)}) {
    const uint64_t mred = GenMRedConstant(q);
    const std::array<uint64_t, 2> bred = GenBRedConstant(q);
    const uint64_t rInv = testutil::PowMod(testutil::PowMod(2, 64, q), q - 2, q);
    constexpr std::size_t kCols = kAvx2ProductMaxCols, kN = 8;
    for (const uint64_t top : {q - 1, kAvx2ProductModulusBound - 1})
      for (std::size_t lane = 0; lane <= kN; ++lane) {
        // lane == kN: every word at the top; otherwise only that lane's.
        std::vector<Row> m(kCols, Row(kN, 0)), v(kCols, Row(kN, 0));
        Row c(kN, 0);
        std::vector<const uint64_t*> mp, vp;
        for (std::size_t j = 0; j < kCols; ++j) {
          for (std::size_t e = 0; e < kN; ++e)
            if (lane == kN || e == lane) m[j][e] = v[j][e] = top, c[e] = q - 1;
          mp.push_back(m[j].data());
          vp.push_back(v[j].data());
        }
        Row got = c;
        mulcoeffsmontgomerysumthenaddvecAvx2(mp.data(), vp.data(), kCols, got.data(), kN, q, mred,
                                             bred);
        for (std::size_t e = 0; e < kN; ++e) {
          uint64_t want = c[e];
          for (std::size_t j = 0; j < kCols; ++j)
            want = (want + testutil::MulMod(testutil::MulMod(m[j][e], v[j][e], q), rInv, q)) % q;
          ASSERT_EQ(got[e], want) << "q " << q << ", top " << top << ", lane " << lane;
        }
      }
  }
}

}  // namespace
}  // namespace dkgvec::ring
