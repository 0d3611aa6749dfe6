#include "ringlib/ring/avx2_kernels.h"

#include <algorithm>
#include <bit>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/vec_ops.h"
#include "ringlib/utils/errors/errors.h"

#if defined(__x86_64__) && !defined(DKGVEC_FORCE_PORTABLE)
#include <immintrin.h>
#define DKGVEC_HAVE_AVX2_KERNELS 1
#define DKGVEC_AVX2 __attribute__((target("avx2,fma")))
#endif

namespace dkgvec::ring {

namespace {
// Plain twiddles as doubles with w/q, by root index.
void fill(std::size_t n, uint64_t q, uint64_t mred, std::span<const uint64_t> roots,
          std::vector<double>& w, std::vector<double>& wq) {
  w.resize(n);
  wq.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    w[j] = static_cast<double>(IMForm(roots[j], q, mred));
    wq[j] = w[j] / static_cast<double>(q);
  }
}
}  // namespace

std::shared_ptr<const Avx2Twiddles> NewAvx2Twiddles(std::size_t n, uint64_t q, uint64_t mred,
                                                    std::span<const uint64_t> rootsForward,
                                                    std::span<const uint64_t> rootsBackward,
                                                    uint64_t nInv) {
  if (n < 16 || !std::has_single_bit(n) || q % 2 == 0 || q >= kAvx2TransformModulusBound ||
      rootsForward.size() < n || rootsBackward.size() < n)
    return nullptr;
  auto t = std::make_shared<Avx2Twiddles>();
  t->n = n;
  t->q = q;
  fill(n, q, mred, rootsForward, t->forward, t->forwardQ);
  fill(n, q, mred, rootsBackward, t->backward, t->backwardQ);
  const uint64_t ni = IMForm(nInv, q, mred);
  const uint64_t last = static_cast<uint64_t>(mul128(IMForm(rootsBackward[1], q, mred), ni) % q);
  const auto qd = static_cast<double>(q);
  t->nInv = static_cast<double>(ni);
  t->nInvQ = t->nInv / qd;
  t->lastScaled = static_cast<double>(last);
  t->lastScaledQ = t->lastScaled / qd;
  return t;
}

#if defined(DKGVEC_HAVE_AVX2_KERNELS)

namespace {

constexpr double kTwo52 = 4503599627370496.0;  // 2^52
constexpr long long kTwo52Bits = 0x4330000000000000;

DKGVEC_AVX2 inline __m256d set1(double x) { return _mm256_set1_pd(x); }
DKGVEC_AVX2 inline __m256i loadWords(const uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Words below 2^52 as doubles: 2^52 + x has x as its mantissa.
DKGVEC_AVX2 inline __m256d toDouble(__m256i x) {
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(x, _mm256_set1_epi64x(kTwo52Bits))),
                       set1(kTwo52));
}
// Integers in [0, 2^52) held as doubles back to words.
DKGVEC_AVX2 inline __m256i toWords(__m256d x) {
  return _mm256_xor_si256(_mm256_castpd_si256(_mm256_add_pd(x, set1(kTwo52))),
                          _mm256_set1_epi64x(kTwo52Bits));
}
DKGVEC_AVX2 inline void storeWords(uint64_t* p, __m256d x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), toWords(x));
}

// Lanes whose word is not below bound, as all ones (unsigned compare through the sign bit).
DKGVEC_AVX2 inline __m256i notBelow(__m256i x, uint64_t bound) {
  const __m256i sign = _mm256_set1_epi64x(static_cast<long long>(uint64_t{1} << 63));
  const __m256i top = _mm256_set1_epi64x(static_cast<long long>((bound - 1) ^ (uint64_t{1} << 63)));
  return _mm256_cmpgt_epi64(_mm256_xor_si256(x, sign), top);
}

// Whether every word of p[0 .. n) is below bound (n a multiple of 4).
DKGVEC_AVX2 inline bool allBelow(const uint64_t* p, std::size_t n, uint64_t bound) {
  __m256i bad = _mm256_setzero_si256();
  for (std::size_t i = 0; i < n; i += 4)
    bad = _mm256_or_si256(bad, notBelow(loadWords(p + i), bound));
  return _mm256_testz_si256(bad, bad) != 0;
}

// x - b where x >= b, else x. In: integers x, b with x - b exact.
DKGVEC_AVX2 inline __m256d csub(__m256d x, __m256d b) {
  const __m256d d = _mm256_sub_pd(x, b);
  return _mm256_blendv_pd(d, x, d);  // the sign of d chooses x
}

// r + q where r is negative, else r: [-q, 2q) into [0, 2q).
DKGVEC_AVX2 inline __m256d addIfNegative(__m256d r, __m256d q) {
  return _mm256_blendv_pd(r, _mm256_add_pd(r, q), r);
}

// v*w mod q up to one q: in [0, 2q). In: integers v < 4q and w < q, wq = w/q rounded, q < 2^50.
// The estimate floor(v*wq) is within one of floor(v*w/q), so v*w - quot*q lies in [-q, 2q);
// hi - quot*q is an integer below 2^53 and exact, and so is adding lo.
// v*w mod q up to one q either way: in [-q, 2q). In: integers |v| < 4q and w < q, wq and q as
// for mulMod; the same bounds hold for negative v.
DKGVEC_AVX2 inline __m256d mulModSigned(__m256d v, __m256d w, __m256d wq, __m256d q) {
  const __m256d hi = _mm256_mul_pd(v, w);
  const __m256d lo = _mm256_fmsub_pd(v, w, hi);  // v*w - hi, exactly
  const __m256d quot =
      _mm256_round_pd(_mm256_mul_pd(v, wq), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  return _mm256_add_pd(_mm256_fnmadd_pd(quot, q, hi), lo);
}

DKGVEC_AVX2 inline __m256d mulMod(__m256d v, __m256d w, __m256d wq, __m256d q) {
  return addIfNegative(mulModSigned(v, w, wq, q), q);
}

// Forward butterfly on words below 4q: u brought below 2q, t = v*psi in [0, 2q); out u + t and
// u + 2q - t, both below 4q.
DKGVEC_AVX2 inline void forwardButterfly(__m256d& u, __m256d& v, __m256d w, __m256d wq, __m256d q,
                                         __m256d q2) {
  const __m256d a = csub(u, q2);
  const __m256d t = mulMod(v, w, wq, q);
  u = _mm256_add_pd(a, t);
  v = _mm256_sub_pd(_mm256_add_pd(a, q2), t);
}

// Inverse butterfly on words below 2q: u + v brought below 2q, and (u + 2q - v)*psi in [0, 2q).
DKGVEC_AVX2 inline void inverseButterfly(__m256d& u, __m256d& v, __m256d w, __m256d wq, __m256d q,
                                         __m256d q2) {
  const __m256d sum = csub(_mm256_add_pd(u, v), q2);
  v = mulMod(_mm256_sub_pd(_mm256_add_pd(u, q2), v), w, wq, q);
  u = sum;
}

template <bool kForward>
DKGVEC_AVX2 inline void butterfly(__m256d& u, __m256d& v, __m256d w, __m256d wq, __m256d q,
                                  __m256d q2) {
  if constexpr (kForward)
    forwardButterfly(u, v, w, wq, q, q2);
  else
    inverseButterfly(u, v, w, wq, q, q2);
}

// One stage of `groups` groups of 2t words (t a multiple of 4) over the doubles at d, group i
// with twiddle w[groups + i], as the scalar stages index them.
template <bool kForward>
DKGVEC_AVX2 inline void longStage(double* d, std::size_t groups, std::size_t t, const double* w,
                                  const double* wq, __m256d q, __m256d q2) {
  for (std::size_t i = 0; i < groups; ++i) {
    const __m256d wi = set1(w[groups + i]), wqi = set1(wq[groups + i]);
    double* x = d + 2 * t * i;
    for (std::size_t j = 0; j < t; j += 4) {
      __m256d u = _mm256_loadu_pd(x + j), v = _mm256_loadu_pd(x + t + j);
      butterfly<kForward>(u, v, wi, wqi, q, q2);
      _mm256_storeu_pd(x + j, u);
      _mm256_storeu_pd(x + t + j, v);
    }
  }
}

// Twiddles f[2g], f[2g], f[2g + 1], f[2g + 1]: one per pair of lanes.
DKGVEC_AVX2 inline __m256d pairTwiddles(const double* f) {
  return _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(f)), 0x50);
}

// Block b of 8 words (a = words 0..3, c = 4..7) through the stages t = 2 and t = 1. The stage
// t = 2 pairs words {0, 1, 4, 5} with {2, 3, 6, 7} (group 2b, 2b + 1), the stage t = 1 words
// {0, 2, 4, 6} with {1, 3, 5, 7} (group 4b .. 4b + 3), the groups the scalar stages give them.
// f2 and f1 are the tables from the first root of each stage.
template <bool kForward>
DKGVEC_AVX2 inline void shortStages(__m256d& a, __m256d& c, const double* f2, const double* f2q,
                                    const double* f1, const double* f1q, std::size_t b, __m256d q,
                                    __m256d q2) {
  const auto stage2 = [&](__m256d& x, __m256d& y) DKGVEC_AVX2 {
    butterfly<kForward>(x, y, pairTwiddles(f2 + 2 * b), pairTwiddles(f2q + 2 * b), q, q2);
  };
  const auto stage1 = [&](__m256d& x, __m256d& y) DKGVEC_AVX2 {
    butterfly<kForward>(x, y, _mm256_loadu_pd(f1 + 4 * b), _mm256_loadu_pd(f1q + 4 * b), q, q2);
  };
  __m256d x = _mm256_permute2f128_pd(a, c, 0x20);  // words 0, 1, 4, 5
  __m256d y = _mm256_permute2f128_pd(a, c, 0x31);  // words 2, 3, 6, 7
  if constexpr (kForward) {
    stage2(x, y);
    __m256d e = _mm256_unpacklo_pd(x, y);  // words 0, 2, 4, 6
    __m256d o = _mm256_unpackhi_pd(x, y);  // words 1, 3, 5, 7
    stage1(e, o);
    x = _mm256_unpacklo_pd(e, o);
    y = _mm256_unpackhi_pd(e, o);
  } else {
    __m256d e = _mm256_unpacklo_pd(x, y);
    __m256d o = _mm256_unpackhi_pd(x, y);
    stage1(e, o);
    x = _mm256_unpacklo_pd(e, o);
    y = _mm256_unpackhi_pd(e, o);
    stage2(x, y);
  }
  a = _mm256_permute2f128_pd(x, y, 0x20);
  c = _mm256_permute2f128_pd(x, y, 0x31);
}

}  // namespace

// The words live as doubles in p2 between the first stage and the last pass.
DKGVEC_AVX2 bool NTTStandardAvx2(const uint64_t* p1, uint64_t* p2, const Avx2Twiddles& tw) {
  const std::size_t n = tw.n, h = n / 2;
  if (!allBelow(p1, n, 4 * tw.q)) return false;
  const __m256d q = set1(static_cast<double>(tw.q)), q2 = set1(2 * static_cast<double>(tw.q));
  double* d = reinterpret_cast<double*>(p2);
  const __m256d w1 = set1(tw.forward[1]), w1q = set1(tw.forwardQ[1]);
  for (std::size_t j = 0; j < h; j += 4) {
    __m256d u = toDouble(loadWords(p1 + j)), v = toDouble(loadWords(p1 + h + j));
    forwardButterfly(u, v, w1, w1q, q, q2);
    _mm256_storeu_pd(d + j, u);
    _mm256_storeu_pd(d + h + j, v);
  }
  // Stages m = 2 .. with t >= 4: one twiddle per group.
  for (std::size_t m = 2, t = n / 4; t >= 4; m <<= 1, t >>= 1)
    longStage<true>(d, m, t, tw.forward.data(), tw.forwardQ.data(), q, q2);
  // t = 2, 1 on blocks of 8 words in registers, then the reduction from [0, 4q).
  const double *f2 = tw.forward.data() + n / 4, *f2q = tw.forwardQ.data() + n / 4;
  const double *f1 = tw.forward.data() + h, *f1q = tw.forwardQ.data() + h;
  for (std::size_t b = 0; b < n / 8; ++b) {
    __m256d a = _mm256_loadu_pd(d + 8 * b), c = _mm256_loadu_pd(d + 8 * b + 4);
    shortStages<true>(a, c, f2, f2q, f1, f1q, b, q, q2);
    storeWords(p2 + 8 * b, csub(csub(a, q2), q));
    storeWords(p2 + 8 * b + 4, csub(csub(c, q2), q));
  }
  return true;
}

DKGVEC_AVX2 bool INTTStandardAvx2(const uint64_t* p1, uint64_t* p2, const Avx2Twiddles& tw) {
  const std::size_t n = tw.n, h = n / 2;
  if (!allBelow(p1, n, 2 * tw.q)) return false;
  const __m256d q = set1(static_cast<double>(tw.q)), q2 = set1(2 * static_cast<double>(tw.q));
  double* d = reinterpret_cast<double*>(p2);
  // t = 1, 2 on blocks of 8 words, from p1 into p2.
  const double *f1 = tw.backward.data() + h, *f1q = tw.backwardQ.data() + h;
  const double *f2 = tw.backward.data() + n / 4, *f2q = tw.backwardQ.data() + n / 4;
  for (std::size_t b = 0; b < n / 8; ++b) {
    __m256d a = toDouble(loadWords(p1 + 8 * b)), c = toDouble(loadWords(p1 + 8 * b + 4));
    shortStages<false>(a, c, f2, f2q, f1, f1q, b, q, q2);
    _mm256_storeu_pd(d + 8 * b, a);
    _mm256_storeu_pd(d + 8 * b + 4, c);
  }
  // Stages t = 4 .. n/4 (g groups, root g + i), then the last with the scaling folded in.
  std::size_t t = 4;
  for (std::size_t g = n / 8; g >= 2; g >>= 1, t <<= 1)
    longStage<false>(d, g, t, tw.backward.data(), tw.backwardQ.data(), q, q2);
  const __m256d ni = set1(tw.nInv), niq = set1(tw.nInvQ);
  const __m256d ls = set1(tw.lastScaled), lsq = set1(tw.lastScaledQ);
  for (std::size_t j = 0; j < h; j += 4) {
    const __m256d u = _mm256_loadu_pd(d + j), v = _mm256_loadu_pd(d + h + j);
    const __m256d x = mulMod(_mm256_add_pd(u, v), ni, niq, q);
    const __m256d y = mulMod(_mm256_sub_pd(_mm256_add_pd(u, q2), v), ls, lsq, q);
    storeWords(p2 + j, csub(x, q));
    storeWords(p2 + h + j, csub(y, q));
  }
  return true;
}

namespace {
// One block of four words of the product, or false (nothing written) where a word is outside
// what is accepted: c below q, and m, v below q or, with kWide (q >= 2^47), below 2^49, which
// ORs of the words check and for which a*b/q is still below 2^51. Either way a*b - quot*q lies
// in [-q, 2q): the estimate of a*b/q through 1/q is within one, with three roundings of 2^-53.
template <bool kWide>
DKGVEC_AVX2 inline bool productBlock(const uint64_t* const* m, const uint64_t* const* v,
                                     std::size_t cols, uint64_t* c, std::size_t e, uint64_t q,
                                     __m256d Q, __m256d qInv, __m256d K, __m256d KQ) {
  const __m256i cw = loadWords(c + e);
  __m256i bad = notBelow(cw, q), any = _mm256_setzero_si256();
  __m256d sum = _mm256_setzero_pd();
  for (std::size_t j = 0; j < cols; ++j) {
    const __m256i ai = loadWords(m[j] + e), bi = loadWords(v[j] + e);
    if constexpr (kWide)
      any = _mm256_or_si256(any, _mm256_or_si256(ai, bi));
    else
      bad = _mm256_or_si256(bad, _mm256_or_si256(notBelow(ai, q), notBelow(bi, q)));
    const __m256d a = toDouble(ai), b = toDouble(bi);
    const __m256d hi = _mm256_mul_pd(a, b);
    const __m256d lo = _mm256_fmsub_pd(a, b, hi);
    const __m256d quot =
        _mm256_round_pd(_mm256_mul_pd(hi, qInv), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    sum = _mm256_add_pd(sum, _mm256_add_pd(_mm256_fnmadd_pd(quot, Q, hi), lo));
  }
  const __m256i high = _mm256_set1_epi64x(static_cast<long long>(~(kAvx2ProductModulusBound - 1)));
  if (_mm256_testz_si256(bad, bad) == 0 || _mm256_testz_si256(any, high) == 0) return false;
  // sum in [-8q, 16q) into [0, 2q), times 2^-64 into [0, 2q), plus c below 3q.
  const __m256d quot =
      _mm256_round_pd(_mm256_mul_pd(sum, qInv), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m256d s = addIfNegative(_mm256_fnmadd_pd(quot, Q, sum), Q);
  const __m256d r = _mm256_add_pd(mulMod(s, K, KQ, Q), toDouble(cw));
  storeWords(c + e, csub(csub(r, Q), Q));
  return true;
}
}  // namespace

DKGVEC_AVX2 void mulcoeffsmontgomerysumthenaddvecAvx2(const uint64_t* const* m,
                                                      const uint64_t* const* v, std::size_t cols,
                                                      uint64_t* c, std::size_t n, uint64_t q,
                                                      uint64_t mred,
                                                      const std::array<uint64_t, 2>& bred) {
  if (q % 2 == 0 || q >= kAvx2ProductModulusBound || cols < 1 || cols > kAvx2ProductMaxCols) {
    mulcoeffsmontgomerysumthenaddvec(m, v, cols, c, n, q, mred, bred);
    return;
  }
  const auto qd = static_cast<double>(q);
  const __m256d Q = set1(qd), qInv = set1(1 / qd);
  const auto k = static_cast<double>(IMForm(1, q, mred));  // 2^-64 mod q
  const __m256d K = set1(k), KQ = set1(k / qd);
  const bool wide = q >= kAvx2ProductModulusBound / 4;
  // The scalar kernel over words e .. e + count - 1.
  const auto scalar = [&](std::size_t e, std::size_t count) {
    const uint64_t* mb[kAvx2ProductMaxCols];
    const uint64_t* vb[kAvx2ProductMaxCols];
    for (std::size_t j = 0; j < cols; ++j) mb[j] = m[j] + e, vb[j] = v[j] + e;
    mulcoeffsmontgomerysumthenaddvec(mb, vb, cols, c + e, count, q, mred, bred);
  };
  std::size_t e = 0;
  for (; e + 4 <= n; e += 4)
    if (!(wide ? productBlock<true>(m, v, cols, c, e, q, Q, qInv, K, KQ)
               : productBlock<false>(m, v, cols, c, e, q, Q, qInv, K, KQ)))
      scalar(e, 4);
  if (e < n) scalar(e, n - e);
}

namespace {
// Horner's steps over V vectors of four words of a block (row k's words at rows + k*stride, as
// doubles), each vector's chain independent of the others', so that V chains are in flight at
// once. Each step is the product by x in [-q, 2q) plus the next word below q: acc stays in
// [-q, 3q), within mulModSigned's |v| < 4q. Out: reduced from [-q, 3q).
template <std::size_t V>
DKGVEC_AVX2 inline void hornerBlock(uint64_t* out, const double* rows, std::size_t count,
                                    std::size_t stride, __m256d x, __m256d xq, __m256d Q,
                                    __m256d q2) {
  const std::size_t last = count - 1;
  __m256d acc[V];
  for (std::size_t v = 0; v < V; ++v) acc[v] = _mm256_loadu_pd(rows + last * stride + 4 * v);
  for (std::size_t k = last; k-- > 0;) {
    const double* row = rows + k * stride;
    for (std::size_t v = 0; v < V; ++v)
      acc[v] = _mm256_add_pd(mulModSigned(acc[v], x, xq, Q), _mm256_loadu_pd(row + 4 * v));
  }
  for (std::size_t v = 0; v < V; ++v)
    storeWords(out + 4 * v, csub(csub(addIfNegative(acc[v], Q), q2), Q));
}
}  // namespace

DKGVEC_AVX2 bool hornerpointsAvx2(std::span<const std::span<uint64_t>> outs,
                                  std::span<const std::span<const uint64_t>> rows,
                                  std::span<const uint64_t> xs, uint64_t q) {
  // 64 words of 63 rows are 32 KiB of doubles, within the first-level cache for every point.
  constexpr std::size_t kBlock = 64;
  const std::size_t points = xs.size();
  if (q % 2 == 0 || q >= kAvx2TransformModulusBound || rows.empty() || outs.size() != points)
    return false;
  const std::size_t n = points == 0 ? 0 : outs[0].size();
  if (n % 4 != 0) return false;
  for (const std::span<uint64_t> out : outs)
    if (out.size() != n) return false;
  const auto qd = static_cast<double>(q);
  std::vector<double> w(points), wq(points);
  for (std::size_t p = 0; p < points; ++p) {
    w[p] = static_cast<double>(xs[p] % q);
    wq[p] = w[p] / qd;
  }
  const std::size_t count = rows.size();
  std::vector<double> block(count * kBlock);  // the block's words of every row, as doubles
  const __m256d Q = set1(qd), q2 = set1(2 * qd);
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t m = std::min(kBlock, n - from);
    __m256i bad = _mm256_setzero_si256();
    for (std::size_t k = 0; k < count; ++k)
      for (std::size_t e = 0; e < m; e += 4) {
        const __m256i words = loadWords(rows[k].data() + from + e);
        bad = _mm256_or_si256(bad, notBelow(words, q));
        _mm256_storeu_pd(block.data() + k * kBlock + e, toDouble(words));
      }
    if (_mm256_testz_si256(bad, bad) == 0) return false;
    for (std::size_t p = 0; p < points; ++p) {
      const __m256d x = set1(w[p]), xq = set1(wq[p]);
      uint64_t* out = outs[p].data() + from;
      if (m == kBlock) {
        hornerBlock<kBlock / 4>(out, block.data(), count, kBlock, x, xq, Q, q2);
        continue;
      }
      for (std::size_t e = 0; e < m; e += 4)
        hornerBlock<1>(out + e, block.data() + e, count, kBlock, x, xq, Q, q2);
    }
  }
  return true;
}

#else

bool NTTStandardAvx2(const uint64_t*, uint64_t*, const Avx2Twiddles&) {
  errors::Panic("ring: the AVX2 FMA kernels are not built here");
}
bool INTTStandardAvx2(const uint64_t*, uint64_t*, const Avx2Twiddles&) {
  errors::Panic("ring: the AVX2 FMA kernels are not built here");
}
void mulcoeffsmontgomerysumthenaddvecAvx2(const uint64_t* const*, const uint64_t* const*,
                                          std::size_t, uint64_t*, std::size_t, uint64_t, uint64_t,
                                          const std::array<uint64_t, 2>&) {
  errors::Panic("ring: the AVX2 FMA kernels are not built here");
}
bool hornerpointsAvx2(std::span<const std::span<uint64_t>>,
                      std::span<const std::span<const uint64_t>>, std::span<const uint64_t>,
                      uint64_t) {
  errors::Panic("ring: the AVX2 FMA kernels are not built here");
}

#endif

}  // namespace dkgvec::ring
