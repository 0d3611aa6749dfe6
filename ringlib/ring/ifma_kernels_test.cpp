// The AVX-512 IFMA kernels against the scalar kernels they stand for, word for word, over every
// range of words each accepts (and the words beyond it, which go to the scalar kernel), on
// several moduli and degrees; the product also against 128-bit arithmetic. Skipped, saying so,
// where the processor lacks IFMA.

#include "ringlib/ring/ifma_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ringlib/ring/modq_path.h"
#include "ringlib/ring/ntt.h"
#include "ringlib/ring/ring.h"
#include "ringlib/ring/vec_ops.h"
#include "testing/kernel_cases.h"
#include "testing/modulus_q.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::ring {
namespace {

using testutil::kQ;

using kernelcases::primeBelow;
using kernelcases::Row;

// Returns from the test, saying why, where the kernels cannot run.
#define DKGVEC_SKIP_WITHOUT_IFMA()                                                      \
  do {                                                                                  \
    if (!IfmaSupported()) {                                                             \
      GTEST_SKIP() << "the AVX-512 IFMA kernels are not supported here: the processor " \
                      "lacks them, or a build with DKGVEC_FORCE_PORTABLE or "           \
                      "DKGVEC_NO_AVX512";                                               \
    }                                                                                   \
  } while (false)

TEST(IfmaKernelsTest, TransformsGiveTheScalarWordsForEveryAcceptedWord) {
  DKGVEC_SKIP_WITHOUT_IFMA();
  kernelcases::ExpectTransformsGiveTheScalarWords(NewIfmaTwiddles, NTTStandardIfma,
                                                  INTTStandardIfma, 29);
}

TEST(IfmaKernelsTest, SubRingTransformsAgreeOnBothPaths) {
  DKGVEC_SKIP_WITHOUT_IFMA();
  kernelcases::ExpectSubRingTransformsAgreeOnBothPaths(ModQPath::kIfma, 30);
}

TEST(IfmaKernelsTest, NoTwiddlesWhereTheKernelsDoNotApply) {
  kernelcases::ExpectNoTwiddlesWhereTheKernelsDoNotApply(NewIfmaTwiddles);
}

// The fused product: blocks of words all below q through IFMA, any other block through the
// scalar kernel, on moduli below 2^49 (the kernel's) and beyond, every column count up to 16
// and lengths that leave a tail of 1 to 7 words.
TEST(IfmaKernelsTest, ProductGivesTheScalarWordsForEveryInput) {
  DKGVEC_SKIP_WITHOUT_IFMA();
  kernelcases::ExpectProductGivesTheScalarWordsForEveryInput(mulcoeffsmontgomerysumthenaddvecIfma,
                                                             31);
}

// Horner's rule at many points: the IFMA kernel against the scalar one where both run, and
// against 128-bit arithmetic at points the scalar schedules cannot take; a word not below q
// refused by both.
TEST(IfmaKernelsTest, HornerAtManyPointsGivesTheScalarWords) {
  DKGVEC_SKIP_WITHOUT_IFMA();
  kernelcases::ExpectHornerAtManyPointsGivesTheScalarWords(hornerpointsIfma, {256, 72}, 32);
}

TEST(ModQPathTest, IfmaIsTakenWhereSupported) {
  const ModQPath second = Avx2FmaSupported() ? ModQPath::kAvx2Fma : ModQPath::kScalar;
  EXPECT_EQ(ActiveModQPath(), IfmaSupported() ? ModQPath::kIfma : second);
  if (!IfmaSupported()) {
    EXPECT_DEATH(UseModQPath(ModQPath::kIfma), "AVX-512 IFMA kernels are not supported here");
  }
  if (!Avx2FmaSupported()) {
    EXPECT_DEATH(UseModQPath(ModQPath::kAvx2Fma), "AVX2 FMA kernels are not supported here");
  }
}

}  // namespace
}  // namespace dkgvec::ring
