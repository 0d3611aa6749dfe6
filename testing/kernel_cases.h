#pragma once

// The checks that every faster mod-q kernel family (ifma_kernels.h, avx2_kernels.h) passes
// against the scalar kernels it stands for, word for word, over every range of words each
// accepts and the words beyond it (which go to the scalar kernel), on several moduli and
// degrees; the product also against 128-bit arithmetic. For the kernels' tests only.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ringlib/ring/modq_path.h"
#include "ringlib/ring/ntt.h"
#include "ringlib/ring/ring.h"
#include "ringlib/ring/vec_ops.h"
#include "testing/modulus_q.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::ring::kernelcases {

using Row = std::vector<uint64_t>;

// The largest prime below `below` that is 1 mod m.
inline uint64_t primeBelow(uint64_t below, uint64_t m) {
  uint64_t c = below - below % m + 1;
  if (c >= below) c -= m;
  while (!testutil::IsPrime64(c)) c -= m;
  return c;
}

// Rows of every kind of word below `bound` (a multiple of q): random, the edges 0, 1, q - 1,
// q, the top of the range, and mixtures of them.
inline std::vector<Row> rowsBelow(std::size_t n, uint64_t q, uint64_t bound, std::mt19937_64& rng) {
  const uint64_t edges[] = {0, 1, q - 1, q, q + 1, bound - 1, bound - q, bound / 2};
  std::vector<Row> rows;
  for (uint64_t e : edges)
    if (e < bound) rows.push_back(Row(n, e));
  for (int k = 0; k < 6; ++k) {
    Row r(n);
    for (uint64_t& w : r) w = k % 2 ? rng() % bound : edges[rng() % 8] % bound;
    rows.push_back(r);
  }
  return rows;
}

struct TransformCase {
  std::size_t n;
  uint64_t q;
};

inline std::string caseName(const TransformCase& c) {
  return "N=" + std::to_string(c.n) + " q=" + std::to_string(c.q);
}

// Q at the programs' degree and others; primes just below 2^50 (the transforms' bound) and
// small ones.
inline std::vector<TransformCase> transformCases() {
  return {{256, testutil::kQ},
          {16, testutil::kQ},
          {32, testutil::kQ},
          {512, primeBelow(uint64_t{1} << 50, 1024)},
          {1024, primeBelow(uint64_t{1} << 50, 2048)},
          {256, primeBelow(uint64_t{1} << 40, 512)},
          {64, 7681},
          {16, 97}};
}

// The kernels' transforms (made by newTwiddles(n, q, mred, forward roots, backward roots, NInv),
// run by forward(p1, p2, twiddles) and inverse) give the scalar words for every word they
// accept, in place too, and refuse a row with one word at the bound, writing nothing.
template <class NewTwiddles, class Forward, class Inverse>
void ExpectTransformsGiveTheScalarWords(NewTwiddles newTwiddles, Forward forwardKernel,
                                        Inverse inverseKernel, uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (const TransformCase& c : transformCases()) {
    auto r = NewRing(static_cast<int64_t>(c.n), std::vector<uint64_t>{c.q});
    ASSERT_TRUE(r.ok()) << caseName(c);
    const SubRing& s = r.value().SubRings[0];
    const NTTTable& t = s.Table();
    const auto tw = newTwiddles(c.n, c.q, s.MRedConstant, t.RootsForward, t.RootsBackward, t.NInv);
    ASSERT_NE(tw, nullptr) << caseName(c);
    for (const bool forward : {true, false}) {
      // The scalar transforms accept words below 4q (forward) and 2q (inverse), as these do.
      const uint64_t bound = (forward ? 4 : 2) * c.q;
      const auto kernel = [&](const uint64_t* in, uint64_t* out) {
        return forward ? forwardKernel(in, out, *tw) : inverseKernel(in, out, *tw);
      };
      for (const Row& in : rowsBelow(c.n, c.q, bound, rng)) {
        Row want(c.n), got(c.n), inPlace = in;
        if (forward)
          NTTStandard(in, want, s.N, c.q, s.MRedConstant, s.BRedConstant, t.RootsForward);
        else
          INTTStandard(in, want, s.N, t.NInv, c.q, s.MRedConstant, t.RootsBackward);
        ASSERT_TRUE(kernel(in.data(), got.data()));
        ASSERT_TRUE(kernel(inPlace.data(), inPlace.data()));
        ASSERT_EQ(got, want) << caseName(c) << (forward ? " forward" : " inverse");
        ASSERT_EQ(inPlace, want) << caseName(c) << " in place";
      }
      // One word at the bound: refused, nothing written.
      Row in(c.n, 1), out(c.n, 7);
      in[c.n - 1] = bound;
      EXPECT_FALSE(kernel(in.data(), out.data()));
      EXPECT_EQ(out, Row(c.n, 7)) << caseName(c);
    }
  }
}

// No twiddles, so the scalar transforms run, where the kernels do not apply: a degree below 16
// or not a power of two, a table shorter than the degree, a modulus not below 2^50, an even one.
template <class NewTwiddles>
void ExpectNoTwiddlesWhereTheKernelsDoNotApply(NewTwiddles newTwiddles) {
  const Row roots(256, 1);
  EXPECT_EQ(newTwiddles(8, 17, 1, roots, roots, 1), nullptr);
  EXPECT_EQ(newTwiddles(48, 97, 1, roots, roots, 1), nullptr);
  EXPECT_EQ(newTwiddles(256, testutil::kQ, 1, Row(255), roots, 1), nullptr);
  EXPECT_EQ(newTwiddles(256, uint64_t{1} << 50 | 1, 1, roots, roots, 1), nullptr);
  EXPECT_EQ(newTwiddles(256, 1024, 1, roots, roots, 1), nullptr);
}

// Through the transformer, as the programs call it: `fast` and the scalar path give the same
// words for rows the faster kernels accept and for those they hand back (words of 4q and more,
// a modulus of 2^50 or more, a degree below 16).
inline void ExpectSubRingTransformsAgreeOnBothPaths(ModQPath fast, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<TransformCase> cases = transformCases();
  cases.push_back({256, primeBelow(uint64_t{1} << 51, 512)});
  cases.push_back({8, testutil::kQ});
  const ModQPath previous = ActiveModQPath();
  for (const TransformCase& c : cases) {
    auto r = NewRing(static_cast<int64_t>(c.n), std::vector<uint64_t>{c.q});
    ASSERT_TRUE(r.ok()) << caseName(c);
    const SubRing& s = r.value().SubRings[0];
    for (const bool forward : {true, false}) {
      // Beyond the accepted words too, where the scalar words are whatever they are.
      for (const Row& in : rowsBelow(c.n, c.q, (forward ? 6 : 3) * c.q, rng)) {
        Row words[2] = {in, in};
        for (const ModQPath path : {ModQPath::kScalar, fast}) {
          UseModQPath(path);
          Row& w = words[path == fast];
          if (forward)
            s.NTT(w, w);
          else
            s.INTT(w, w);
        }
        ASSERT_EQ(words[1], words[0]) << caseName(c) << (forward ? " forward" : " inverse");
      }
    }
  }
  UseModQPath(previous);
}

// The fused product `kernel` (the signature of mulcoeffsmontgomerysumthenaddvec) against the
// scalar kernel: blocks of words all below q and any other, on moduli below 2^49 (the faster
// kernels') and beyond, every column count up to 16 and lengths that leave a short tail.
template <class Kernel>
void ExpectProductGivesTheScalarWordsForEveryInput(Kernel kernel, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const uint64_t moduli[] = {testutil::kQ,
                             primeBelow(uint64_t{1} << 49, 2),
                             primeBelow(uint64_t{1} << 52, 2),
                             primeBelow(uint64_t{1} << 58, 2),
                             12289,
                             3};
  for (const uint64_t q : moduli) {
    const uint64_t mred = GenMRedConstant(q);
    const std::array<uint64_t, 2> bred = GenBRedConstant(q);
    for (std::size_t cols = 1; cols <= 16; ++cols)
      for (const std::size_t n : {std::size_t{256}, std::size_t{67}}) {
        // Kinds: 0 random below q, 1 the edges q - 1, 0, 1, 2 some words at or above q.
        for (int kind = 0; kind < 3; ++kind) {
          const auto word = [&](bool any) {
            if (kind == 1) return (rng() % 3 == 0) ? q - 1 : rng() % 2;
            if (kind == 2 && rng() % 97 == 0) return any ? rng() : q + rng() % 4;
            return rng() % q;
          };
          std::vector<Row> m(cols, Row(n)), v(cols, Row(n));
          std::vector<const uint64_t*> mp(cols), vp(cols);
          for (std::size_t j = 0; j < cols; ++j) {
            for (uint64_t& w : m[j]) w = word(true);
            for (uint64_t& w : v[j]) w = word(false);
            mp[j] = m[j].data();
            vp[j] = v[j].data();
          }
          Row want(n);
          for (uint64_t& w : want) w = word(true);
          Row got = want;
          const Row c = want;
          mulcoeffsmontgomerysumthenaddvec(mp.data(), vp.data(), cols, want.data(), n, q, mred,
                                           bred);
          kernel(mp.data(), vp.data(), cols, got.data(), n, q, mred, bred);
          ASSERT_EQ(got, want) << "q " << q << ", " << cols << " columns, n " << n << ", kind "
                               << kind;
          if (kind != 1) continue;
          // Independently: c + sum_j m_j*v_j*2^-64 mod q.
          const uint64_t rInv = testutil::PowMod(testutil::PowMod(2, 64, q), q - 2, q);
          for (std::size_t e = 0; e < n; ++e) {
            uint64_t sum = c[e];
            for (std::size_t j = 0; j < cols; ++j)
              sum = (sum + testutil::MulMod(testutil::MulMod(m[j][e], v[j][e], q), rInv, q)) % q;
            ASSERT_EQ(got[e], sum) << "q " << q << ", word " << e;
          }
        }
      }
  }
}

// Horner's rule at many points, `kernel` (the signature of hornerpointsIfma) against the scalar
// kernel where both run, and against 128-bit arithmetic at points the scalar schedules cannot
// take; a word not below q refused by both. Rows of each of `lengths` words.
template <class Kernel>
void ExpectHornerAtManyPointsGivesTheScalarWords(Kernel kernel,
                                                 std::initializer_list<std::size_t> lengths,
                                                 uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (const uint64_t q : {testutil::kQ, primeBelow(uint64_t{1} << 50, 2), uint64_t{12289}}) {
    const std::array<uint64_t, 2> bred = GenBRedConstant(q);
    for (const std::size_t count : {1, 2, 9, 63})
      for (const std::size_t n : lengths) {
        std::vector<Row> rows(count, Row(n));
        for (Row& r : rows)
          for (uint64_t& w : r) w = rng() % 4 == 0 ? (rng() % 2 ? q - 1 : 0) : rng() % q;
        std::vector<std::span<const uint64_t>> in(rows.begin(), rows.end());
        std::vector<uint64_t> xs;
        for (uint64_t x = 1; x <= 40; ++x) xs.push_back(x);
        xs.push_back(0);
        std::vector<std::vector<uint8_t>> schedules;
        for (const uint64_t x : xs) schedules.push_back(hornerlazyschedule(count - 1, x, q));
        std::vector<Row> want(xs.size(), Row(n)), got(xs.size(), Row(n));
        std::vector<std::span<uint64_t>> w(want.begin(), want.end()), g(got.begin(), got.end());
        ASSERT_TRUE(hornerlazyvecpoints(w, in, xs, q, bred, schedules));
        ASSERT_TRUE(kernel(g, in, xs, q));
        ASSERT_EQ(got, want) << "q " << q << ", " << count << " rows, n " << n;
        // Points beyond what the scalar schedules take, against sum_k rows[k] x^k mod q.
        const std::vector<uint64_t> wide = {q - 1, q + 5, ~uint64_t{0}};
        std::vector<Row> big(wide.size(), Row(n));
        std::vector<std::span<uint64_t>> b(big.begin(), big.end());
        ASSERT_TRUE(kernel(b, in, wide, q));
        for (std::size_t p = 0; p < wide.size(); ++p)
          for (std::size_t e = 0; e < n; e += 7) {
            uint64_t v = 0;
            for (std::size_t k = count; k-- > 0;)
              v = (testutil::MulMod(v, wide[p] % q, q) + rows[k][e]) % q;
            ASSERT_EQ(big[p][e], v) << "q " << q << ", x " << wide[p] << ", word " << e;
          }
        rows[count - 1][n - 1] = q;
        in[count - 1] = rows[count - 1];
        EXPECT_FALSE(kernel(g, in, xs, q));
        EXPECT_FALSE(hornerlazyvecpoints(w, in, xs, q, bred, schedules));
      }
  }
}

}  // namespace dkgvec::ring::kernelcases
