#include "ringlib/ring/ifma_kernels.h"

#include <algorithm>
#include <bit>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/vec_ops.h"
#include "ringlib/utils/errors/errors.h"

#if defined(__x86_64__) && !defined(DKGVEC_FORCE_PORTABLE)
// g++ 12's AVX-512 intrinsics pass an undefined vector as the unused merge source, which its
// uninitialised-value warnings report at every inlined call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define DKGVEC_HAVE_IFMA_KERNELS 1
#define DKGVEC_IFMA __attribute__((target("avx512f,avx512ifma")))
#endif

namespace dkgvec::ring {

namespace {

constexpr uint64_t kMask52 = (uint64_t{1} << 52) - 1;

// Lane k of the block of 16 words (a, b) that the short stage of half-width t pairs: X takes
// the words with bit t clear, in order, Y the word t above each. A lane's word index is below 16.
constexpr std::size_t kShortWidths[3] = {4, 2, 1};
constexpr long long kXOfWidth[3][8] = {
    {0, 1, 2, 3, 8, 9, 10, 11}, {0, 1, 4, 5, 8, 9, 12, 13}, {0, 2, 4, 6, 8, 10, 12, 14}};

uint64_t shoupOf(uint64_t w, uint64_t q) {
  return static_cast<uint64_t>((static_cast<u128>(w) << 52) / q);
}

// Plain twiddles with their quotients, by root index, and the per-lane short-stage layout:
// stage s (width kShortWidths[s]) of block c lane k uses root n/(2t) + (16c + X[k])/(2t), the
// group that word belongs to, as the scalar stages do.
void fill(std::size_t n, uint64_t q, uint64_t mred, std::span<const uint64_t> roots,
          std::vector<uint64_t>& w, std::vector<uint64_t>& ws, std::vector<uint64_t>& shortW,
          std::vector<uint64_t>& shortWs, bool inverseOrder) {
  w.resize(n);
  ws.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    w[j] = IMForm(roots[j], q, mred);
    ws[j] = shoupOf(w[j], q);
  }
  shortW.resize(3 * n / 2);
  shortWs.resize(3 * n / 2);
  for (std::size_t s = 0; s < 3; ++s) {
    const std::size_t width = kShortWidths[inverseOrder ? 2 - s : s];
    const long long* x = kXOfWidth[inverseOrder ? 2 - s : s];
    for (std::size_t c = 0; c < n / 16; ++c)
      for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t word = 16 * c + static_cast<std::size_t>(x[k]);
        const std::size_t root = n / (2 * width) + word / (2 * width);
        shortW[s * n / 2 + 8 * c + k] = w[root];
        shortWs[s * n / 2 + 8 * c + k] = ws[root];
      }
  }
}

}  // namespace

std::shared_ptr<const IfmaTwiddles> NewIfmaTwiddles(std::size_t n, uint64_t q, uint64_t mred,
                                                    std::span<const uint64_t> rootsForward,
                                                    std::span<const uint64_t> rootsBackward,
                                                    uint64_t nInv) {
  if (n < 16 || !std::has_single_bit(n) || q % 2 == 0 || q >= kIfmaTransformModulusBound ||
      rootsForward.size() < n || rootsBackward.size() < n)
    return nullptr;
  auto t = std::make_shared<IfmaTwiddles>();
  t->n = n;
  t->q = q;
  fill(n, q, mred, rootsForward, t->forward, t->forwardShoup, t->forwardShort, t->forwardShortShoup,
       false);
  fill(n, q, mred, rootsBackward, t->backward, t->backwardShoup, t->backwardShort,
       t->backwardShortShoup, true);
  t->nInv = IMForm(nInv, q, mred);
  t->nInvShoup = shoupOf(t->nInv, q);
  t->lastScaled = static_cast<uint64_t>(mul128(t->backward[1], t->nInv) % q);
  t->lastScaledShoup = shoupOf(t->lastScaled, q);
  return t;
}

#if defined(DKGVEC_HAVE_IFMA_KERNELS)

namespace {

DKGVEC_IFMA inline __m512i set1(uint64_t w) { return _mm512_set1_epi64(static_cast<long long>(w)); }
DKGVEC_IFMA inline __m512i load(const uint64_t* p) { return _mm512_loadu_si512(p); }
DKGVEC_IFMA inline void store(uint64_t* p, __m512i x) { _mm512_storeu_si512(p, x); }

// x - b where x >= b, else x: one conditional subtraction (x - b wraps above x otherwise).
// In: x, b below 2^63.
DKGVEC_IFMA inline __m512i csub(__m512i x, __m512i b) {
  return _mm512_min_epu64(x, _mm512_sub_epi64(x, b));
}

// v*w mod q up to one q: in [0, 2q). In: v < 2^52, w < q, ws = floor(w*2^52/q), q < 2^51.
DKGVEC_IFMA inline __m512i shoupMul(__m512i v, __m512i w, __m512i ws, __m512i q) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i est = _mm512_madd52hi_epu64(zero, v, ws);
  const __m512i prod = _mm512_madd52lo_epu64(zero, v, w);
  const __m512i sub = _mm512_madd52lo_epu64(zero, est, q);
  return _mm512_and_si512(_mm512_sub_epi64(prod, sub), set1(kMask52));
}

// Forward butterfly on words below 4q: u brought below 2q, w = v*psi in [0, 2q); out u + w and
// u + 2q - w, both below 4q.
DKGVEC_IFMA inline void forwardButterfly(__m512i& u, __m512i& v, __m512i w, __m512i ws, __m512i q,
                                         __m512i q2) {
  const __m512i a = csub(u, q2);
  const __m512i t = shoupMul(v, w, ws, q);
  u = _mm512_add_epi64(a, t);
  v = _mm512_sub_epi64(_mm512_add_epi64(a, q2), t);
}

// Inverse butterfly on words below 2q: u + v brought below 2q, and (u + 2q - v)*psi in [0, 2q).
DKGVEC_IFMA inline void inverseButterfly(__m512i& u, __m512i& v, __m512i w, __m512i ws, __m512i q,
                                         __m512i q2) {
  const __m512i sum = csub(_mm512_add_epi64(u, v), q2);
  v = shoupMul(_mm512_sub_epi64(_mm512_add_epi64(u, q2), v), w, ws, q);
  u = sum;
}

DKGVEC_IFMA inline __m512i indexVector(const long long (&idx)[8]) {
  return _mm512_set_epi64(idx[7], idx[6], idx[5], idx[4], idx[3], idx[2], idx[1], idx[0]);
}

// The permutations of the short stages: (a, b) -> (X, Y) and back, for stage s.
struct ShortPerm {
  __m512i x, y, a, b;
};

DKGVEC_IFMA inline ShortPerm shortPerm(std::size_t s) {
  static constexpr long long kY[3][8] = {
      {4, 5, 6, 7, 12, 13, 14, 15}, {2, 3, 6, 7, 10, 11, 14, 15}, {1, 3, 5, 7, 9, 11, 13, 15}};
  // Back: lane i of a (word i) and of b (word 8 + i), as an index into (X, Y).
  static constexpr long long kA[3][8] = {
      {0, 1, 2, 3, 8, 9, 10, 11}, {0, 1, 8, 9, 2, 3, 10, 11}, {0, 8, 1, 9, 2, 10, 3, 11}};
  static constexpr long long kB[3][8] = {
      {4, 5, 6, 7, 12, 13, 14, 15}, {4, 5, 12, 13, 6, 7, 14, 15}, {4, 12, 5, 13, 6, 14, 7, 15}};
  return {indexVector(kXOfWidth[s]), indexVector(kY[s]), indexVector(kA[s]), indexVector(kB[s])};
}

// The three short stages on block c of 16 words, a = words 0..7 and b = 8..15: forward t = 4,
// 2, 1 or inverse t = 1, 2, 4, each pairing the block's words through its permutation (perms,
// in the order of the stages), with the block's twiddles for that stage.
template <bool kForward>
DKGVEC_IFMA inline void shortStages(__m512i& a, __m512i& b, const ShortPerm (&perms)[3],
                                    const IfmaTwiddles& tw, std::size_t c, __m512i q, __m512i q2) {
  const uint64_t* w = kForward ? tw.forwardShort.data() : tw.backwardShort.data();
  const uint64_t* ws = kForward ? tw.forwardShortShoup.data() : tw.backwardShortShoup.data();
  for (std::size_t s = 0; s < 3; ++s) {
    const ShortPerm& p = perms[s];
    __m512i u = _mm512_permutex2var_epi64(a, p.x, b);
    __m512i v = _mm512_permutex2var_epi64(a, p.y, b);
    const std::size_t off = s * tw.n / 2 + 8 * c;
    if constexpr (kForward)
      forwardButterfly(u, v, load(w + off), load(ws + off), q, q2);
    else
      inverseButterfly(u, v, load(w + off), load(ws + off), q, q2);
    a = _mm512_permutex2var_epi64(u, p.a, v);
    b = _mm512_permutex2var_epi64(u, p.b, v);
  }
}

// Whether every word of p[0 .. n) is below bound (n a multiple of 8).
DKGVEC_IFMA inline bool allBelow(const uint64_t* p, std::size_t n, uint64_t bound) {
  const __m512i b = set1(bound);
  __mmask8 bad = 0;
  for (std::size_t i = 0; i < n; i += 8)
    bad = static_cast<__mmask8>(bad | _mm512_cmpge_epu64_mask(load(p + i), b));
  return bad == 0;
}

}  // namespace

DKGVEC_IFMA bool NTTStandardIfma(const uint64_t* p1, uint64_t* p2, const IfmaTwiddles& tw) {
  const std::size_t n = tw.n;
  if (!allBelow(p1, n, 4 * tw.q)) return false;
  const __m512i q = set1(tw.q), q2 = set1(2 * tw.q);
  // Stages with t >= 8: one twiddle per group; the first reads p1.
  const uint64_t* src = p1;
  for (std::size_t m = 1, t = n / 2; t >= 8; m <<= 1, t >>= 1, src = p2)
    for (std::size_t i = 0; i < m; ++i) {
      const __m512i w = set1(tw.forward[m + i]), ws = set1(tw.forwardShoup[m + i]);
      const uint64_t* sx = src + 2 * i * t;
      uint64_t* x = p2 + 2 * i * t;
      for (std::size_t j = 0; j < t; j += 8) {
        __m512i u = load(sx + j), v = load(sx + t + j);
        forwardButterfly(u, v, w, ws, q, q2);
        store(x + j, u);
        store(x + t + j, v);
      }
    }
  // t = 4, 2, 1 on blocks of 16 words in registers, then the reduction from [0, 4q).
  const ShortPerm perms[3] = {shortPerm(0), shortPerm(1), shortPerm(2)};
  for (std::size_t c = 0; c < n / 16; ++c) {
    __m512i a = load(p2 + 16 * c), b = load(p2 + 16 * c + 8);
    shortStages<true>(a, b, perms, tw, c, q, q2);
    store(p2 + 16 * c, csub(csub(a, q2), q));
    store(p2 + 16 * c + 8, csub(csub(b, q2), q));
  }
  return true;
}

DKGVEC_IFMA bool INTTStandardIfma(const uint64_t* p1, uint64_t* p2, const IfmaTwiddles& tw) {
  const std::size_t n = tw.n;
  if (!allBelow(p1, n, 2 * tw.q)) return false;
  const __m512i q = set1(tw.q), q2 = set1(2 * tw.q);
  // t = 1, 2, 4 on blocks of 16 words, from p1 into p2.
  const ShortPerm perms[3] = {shortPerm(2), shortPerm(1), shortPerm(0)};
  for (std::size_t c = 0; c < n / 16; ++c) {
    __m512i a = load(p1 + 16 * c), b = load(p1 + 16 * c + 8);
    shortStages<false>(a, b, perms, tw, c, q, q2);
    store(p2 + 16 * c, a);
    store(p2 + 16 * c + 8, b);
  }
  // Stages t = 8 .. n/4 (h groups, root h + i), then the last with the scaling folded in.
  std::size_t t = 8;
  for (std::size_t h = n / 16; h >= 2; h >>= 1, t <<= 1)
    for (std::size_t i = 0; i < h; ++i) {
      const __m512i w = set1(tw.backward[h + i]), ws = set1(tw.backwardShoup[h + i]);
      uint64_t* x = p2 + 2 * t * i;
      for (std::size_t j = 0; j < t; j += 8) {
        __m512i u = load(x + j), v = load(x + t + j);
        inverseButterfly(u, v, w, ws, q, q2);
        store(x + j, u);
        store(x + t + j, v);
      }
    }
  const __m512i ni = set1(tw.nInv), nis = set1(tw.nInvShoup);
  const __m512i ls = set1(tw.lastScaled), lss = set1(tw.lastScaledShoup);
  for (std::size_t j = 0; j < n / 2; j += 8) {
    const __m512i u = load(p2 + j), v = load(p2 + n / 2 + j);
    const __m512i x = shoupMul(_mm512_add_epi64(u, v), ni, nis, q);
    const __m512i y = shoupMul(_mm512_sub_epi64(_mm512_add_epi64(u, q2), v), ls, lss, q);
    store(p2 + j, csub(x, q));
    store(p2 + n / 2 + j, csub(y, q));
  }
  return true;
}

DKGVEC_IFMA void mulcoeffsmontgomerysumthenaddvecIfma(const uint64_t* const* m,
                                                      const uint64_t* const* v, std::size_t cols,
                                                      uint64_t* c, std::size_t n, uint64_t q,
                                                      uint64_t mred,
                                                      const std::array<uint64_t, 2>& bred) {
  constexpr std::size_t kMaxCols = 16;
  if (q % 2 == 0 || q >= kIfmaProductModulusBound || cols < 1 || cols > kMaxCols) {
    mulcoeffsmontgomerysumthenaddvec(m, v, cols, c, n, q, mred, bred);
    return;
  }
  const __m512i zero = _mm512_setzero_si512(), Q = set1(q), mask = set1(kMask52);
  const __m512i qInv = set1((0 - mred) & kMask52);  // -q^-1 mod 2^52
  const __m512i K = set1((uint64_t{1} << 40) % q);
  // The scalar kernel over words e .. e + count - 1.
  const auto scalar = [&](std::size_t e, std::size_t count) {
    const uint64_t* mb[kMaxCols];
    const uint64_t* vb[kMaxCols];
    for (std::size_t j = 0; j < cols; ++j) mb[j] = m[j] + e, vb[j] = v[j] + e;
    mulcoeffsmontgomerysumthenaddvec(mb, vb, cols, c + e, count, q, mred, bred);
  };
  std::size_t e = 0;
  for (; e + 8 <= n; e += 8) {
    __m512i lo = zero, hi = zero;
    const __m512i cw = load(c + e);
    __mmask8 bad = _mm512_cmpge_epu64_mask(cw, Q);
    for (std::size_t j = 0; j < cols; ++j) {
      const __m512i a = load(m[j] + e), b = load(v[j] + e);
      bad = static_cast<__mmask8>(bad | _mm512_cmpge_epu64_mask(a, Q) |
                                  _mm512_cmpge_epu64_mask(b, Q));
      lo = _mm512_madd52lo_epu64(lo, a, b);
      hi = _mm512_madd52hi_epu64(hi, a, b);
    }
    if (bad != 0) {
      scalar(e, 8);
      continue;
    }
    // T = hi*2^52 + lo. T1 = (T + u*q)/2^52 with u = -T*q^-1 mod 2^52: the low 52 bits of
    // L + lo52(u*q) are zero, and their carry is 1 unless L = 0. T1 < 3q.
    const __m512i L = _mm512_and_si512(lo, mask);
    hi = _mm512_add_epi64(hi, _mm512_srli_epi64(lo, 52));
    const __m512i u = _mm512_madd52lo_epu64(zero, L, qInv);
    const __m512i carry = _mm512_srli_epi64(_mm512_madd52lo_epu64(L, u, Q), 52);
    const __m512i t1 = _mm512_madd52hi_epu64(_mm512_add_epi64(hi, carry), u, Q);
    // R = (T1*K + u2*q)/2^52, congruent to T*2^-64 and below 3q^2/2^52 + q < 2q.
    const __m512i lo2 = _mm512_madd52lo_epu64(zero, t1, K);
    const __m512i hi2 = _mm512_madd52hi_epu64(zero, t1, K);
    const __m512i u2 = _mm512_madd52lo_epu64(zero, lo2, qInv);
    const __m512i carry2 = _mm512_srli_epi64(_mm512_madd52lo_epu64(lo2, u2, Q), 52);
    const __m512i r = _mm512_madd52hi_epu64(_mm512_add_epi64(hi2, carry2), u2, Q);
    store(c + e, csub(csub(_mm512_add_epi64(cw, r), Q), Q));  // c + R < 3q
  }
  if (e < n) scalar(e, n - e);
}

namespace {
// Horner's steps over V vectors of eight words at rows[k][from ..], each vector's chain
// independent of the others', so that V chains are in flight at once instead of one chain's
// multiplications waiting on each other. Each step is Shoup's product by x, in [0, 2q), plus
// the next word below q: acc < 3q < 2^52 throughout. Out: reduced from [0, 3q).
template <std::size_t V>
DKGVEC_IFMA inline void hornerBlock(uint64_t* out, std::span<const std::span<const uint64_t>> rows,
                                    std::size_t from, __m512i x, __m512i xq, __m512i Q,
                                    __m512i q2) {
  const std::size_t last = rows.size() - 1;
  __m512i acc[V];
  for (std::size_t v = 0; v < V; ++v) acc[v] = load(rows[last].data() + from + 8 * v);
  for (std::size_t k = last; k-- > 0;) {
    const uint64_t* row = rows[k].data() + from;
    for (std::size_t v = 0; v < V; ++v)
      acc[v] = _mm512_add_epi64(shoupMul(acc[v], x, xq, Q), load(row + 8 * v));
  }
  for (std::size_t v = 0; v < V; ++v) store(out + 8 * v, csub(csub(acc[v], q2), Q));
}
}  // namespace

DKGVEC_IFMA bool hornerpointsIfma(std::span<const std::span<uint64_t>> outs,
                                  std::span<const std::span<const uint64_t>> rows,
                                  std::span<const uint64_t> xs, uint64_t q) {
  // 64 words of 63 rows are 32 KiB, within the first-level cache for every point.
  constexpr std::size_t kBlock = 64;
  const std::size_t points = xs.size();
  if (q % 2 == 0 || q >= kIfmaTransformModulusBound || rows.empty() || outs.size() != points)
    return false;
  const std::size_t n = points == 0 ? 0 : outs[0].size();
  if (n % 8 != 0) return false;
  for (const std::span<uint64_t> out : outs)
    if (out.size() != n) return false;
  std::vector<uint64_t> w(points), ws(points);
  for (std::size_t p = 0; p < points; ++p) {
    w[p] = xs[p] % q;
    ws[p] = shoupOf(w[p], q);
  }
  const __m512i Q = set1(q), q2 = set1(2 * q);
  __mmask8 bad = 0;
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t m = std::min(kBlock, n - from);
    for (const std::span<const uint64_t> row : rows)
      for (std::size_t e = 0; e < m; e += 8)
        bad = static_cast<__mmask8>(bad | _mm512_cmpge_epu64_mask(load(row.data() + from + e), Q));
    for (std::size_t p = 0; p < points; ++p) {
      const __m512i x = set1(w[p]), xq = set1(ws[p]);
      if (m == kBlock) {
        hornerBlock<kBlock / 8>(outs[p].data() + from, rows, from, x, xq, Q, q2);
        continue;
      }
      for (std::size_t e = 0; e < m; e += 8)
        hornerBlock<1>(outs[p].data() + from + e, rows, from + e, x, xq, Q, q2);
    }
  }
  return bad == 0;
}

#else

bool hornerpointsIfma(std::span<const std::span<uint64_t>>,
                      std::span<const std::span<const uint64_t>>, std::span<const uint64_t>,
                      uint64_t) {
  errors::Panic("ring: the AVX-512 IFMA kernels are not built here");
}
bool NTTStandardIfma(const uint64_t*, uint64_t*, const IfmaTwiddles&) {
  errors::Panic("ring: the AVX-512 IFMA kernels are not built here");
}
bool INTTStandardIfma(const uint64_t*, uint64_t*, const IfmaTwiddles&) {
  errors::Panic("ring: the AVX-512 IFMA kernels are not built here");
}
void mulcoeffsmontgomerysumthenaddvecIfma(const uint64_t* const*, const uint64_t* const*,
                                          std::size_t, uint64_t*, std::size_t, uint64_t, uint64_t,
                                          const std::array<uint64_t, 2>&) {
  errors::Panic("ring: the AVX-512 IFMA kernels are not built here");
}

#endif

}  // namespace dkgvec::ring
