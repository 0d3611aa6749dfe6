// Cooley-Tukey forward (natural-order input, bit-reversed output) and Gentleman-Sande inverse
// (bit-reversed input, natural-order output) negacyclic transforms, plus the conjugate-invariant
// pair. The plain variants serve N < 16; the 16-way variants, with their own reduction
// schedule, serve N >= 16. Both give identical words after the final reduction.

#include "ringlib/ring/ntt.h"

#include "ringlib/ring/avx2_kernels.h"
#include "ringlib/ring/ifma_kernels.h"
#include "ringlib/ring/modq_path.h"
#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/vec_ops.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::ring {

namespace {

// Forward butterfly. In: u < 8q (below 4q after the optional reduction), v*psi < q*2^64.
// Out: u + w and u + 2q - w with w = MRedLazy(v, psi) in (0, 2q), both below 6q (reducing)
// or 8q (non-reducing, u < 4q ... 6q on entry as the schedule guarantees).
template <bool kReduce>
inline void butterfly(uint64_t& u, uint64_t& v, uint64_t psi, uint64_t q, uint64_t mred) {
  uint64_t a = u;
  if constexpr (kReduce) a = a >= 4 * q ? a - 4 * q : a;
  // w = MRedLazy(v, psi) = hi + q - h, unfolded so that a + q is shared by both outputs.
  const u128 m = mul128(v, psi);
  const uint64_t hi = hi64(m);
  const uint64_t h = hi64(mul128(lo64(m) * mred, q));
  const uint64_t aq = a + q;
  u = aq + hi - h;
  v = aq + h - hi;
}

// Inverse butterfly. In: u, v < 2q. Out: (u + v) reduced below 2q, and
// MRedLazy(u + 4q - v, psi) in (0, 2q).
inline void invbutterfly(uint64_t& u, uint64_t& v, uint64_t psi, uint64_t q, uint64_t mred) {
  const uint64_t x = u + v;
  const uint64_t y = MRedLazy(u + 4 * q - v, psi, q, mred);
  u = x >= 2 * q ? x - 2 * q : x;
  v = y;
}

// One Cooley-Tukey stage with m groups of 2t words; group i uses roots[m + i].
template <bool kReduce>
inline void forwardStage(uint64_t* p, std::size_t m, std::size_t t, const uint64_t* roots,
                         uint64_t q, uint64_t mred) {
  for (std::size_t i = 0; i < m; ++i) {
    const uint64_t f = roots[m + i];
    uint64_t* x = p + 2 * i * t;
    uint64_t* y = x + t;
    for (std::size_t j = 0; j < t; ++j) butterfly<kReduce>(x[j], y[j], f, q, mred);
  }
}

// First stage, reading p1 and writing p2 (which may be p1).
template <bool kReduce>
inline void forwardFirstStage(const uint64_t* p1, uint64_t* p2, std::size_t n, uint64_t f,
                              uint64_t q, uint64_t mred) {
  const std::size_t h = n / 2;
  for (std::size_t j = 0; j < h; ++j) {
    uint64_t u = p1[j], v = p1[j + h];
    butterfly<kReduce>(u, v, f, q, mred);
    p2[j] = u;
    p2[j + h] = v;
  }
}

// One Gentleman-Sande stage: h groups of 2t words, group i uses roots[h + i].
inline void inverseStage(uint64_t* p, std::size_t h, std::size_t t, const uint64_t* roots,
                         uint64_t q, uint64_t mred) {
  for (std::size_t i = 0; i < h; ++i) {
    const uint64_t f = roots[h + i];
    uint64_t* x = p + 2 * t * i;
    uint64_t* y = x + t;
    for (std::size_t j = 0; j < t; ++j) invbutterfly(x[j], y[j], f, q, mred);
  }
}

inline void inverseFirstStage(const uint64_t* p1, uint64_t* p2, std::size_t n,
                              const uint64_t* roots, uint64_t q, uint64_t mred) {
  const std::size_t h = n / 2;
  for (std::size_t i = 0; i < h; ++i) {
    uint64_t u = p1[2 * i], v = p1[2 * i + 1];
    invbutterfly(u, v, roots[h + i], q, mred);
    p2[2 * i] = u;
    p2[2 * i + 1] = v;
  }
}

// The stage bodies of the 16-way forward variant, for N >= 16. They perform the same
// butterflies with the same twiddles as forwardStage: eight butterflies per step while t >= 8,
// and the short groups of the last three stages (t = 4, 2, 1) in one pass without a loop per
// group.

// t >= 8 (a multiple of 8): eight butterflies per step, one twiddle per group.
template <bool kReduce>
inline void forwardStageLong(uint64_t* p, std::size_t m, std::size_t t, const uint64_t* roots,
                             uint64_t q, uint64_t mred) {
  for (std::size_t i = 0; i < m; ++i) {
    const uint64_t f = roots[m + i];
    uint64_t* x = p + 2 * i * t;
    uint64_t* y = x + t;
    for (std::size_t j = 0; j < t; j += 8)
      for (std::size_t k = j; k < j + 8; ++k) butterfly<kReduce>(x[k], y[k], f, q, mred);
  }
}

// The stages t = 4, 2 and 1 together, on one block of 8 words at a time held in registers: the
// same butterflies as forwardStage, with each stage's own reduction. m = n/8 and m = n/4 differ
// by one in bit length, so exactly one of the first two reduces; the last always does. Block b
// uses twiddles f4[b], f2[2b, 2b+1] and f1[4b .. 4b+3].
template <bool kReduce4>
inline void forwardStagesShort(uint64_t* p, std::size_t n, const uint64_t* roots, uint64_t q,
                               uint64_t mred) {
  const uint64_t* f4 = roots + n / 8;
  const uint64_t* f2 = roots + n / 4;
  const uint64_t* f1 = roots + n / 2;
  for (std::size_t b = 0; b < n / 8; ++b, p += 8) {
    uint64_t a[8];
    for (std::size_t k = 0; k < 8; ++k) a[k] = p[k];
    for (std::size_t j = 0; j < 4; ++j) butterfly<kReduce4>(a[j], a[j + 4], f4[b], q, mred);
    for (std::size_t g = 0; g < 2; ++g)
      for (std::size_t j = 0; j < 2; ++j)
        butterfly<!kReduce4>(a[4 * g + j], a[4 * g + j + 2], f2[2 * b + g], q, mred);
    for (std::size_t g = 0; g < 4; ++g)
      butterfly<true>(a[2 * g], a[2 * g + 1], f1[4 * b + g], q, mred);
    for (std::size_t k = 0; k < 8; ++k) p[k] = a[k];
  }
}

// The stage bodies of the 16-way inverse variant, for N >= 16: the same butterflies with the
// same twiddles as inverseStage, the three short stages in one pass over blocks of 8 words and
// the others eight butterflies per step. Inputs below 2q keep every word below 2q.

// The stages t = 1, 2 and 4 together, on one block of 8 words at a time held in registers, from
// src into dst (which may be src). Block b uses twiddles f1[4b .. 4b+3], f2[2b, 2b+1] and f4[b].
inline void inverseStagesShort(const uint64_t* src, uint64_t* dst, std::size_t n,
                               const uint64_t* roots, uint64_t q, uint64_t mred) {
  const uint64_t* f1 = roots + n / 2;
  const uint64_t* f2 = roots + n / 4;
  const uint64_t* f4 = roots + n / 8;
  for (std::size_t b = 0; b < n / 8; ++b, src += 8, dst += 8) {
    uint64_t a[8];
    for (std::size_t k = 0; k < 8; ++k) a[k] = src[k];
    for (std::size_t g = 0; g < 4; ++g)
      invbutterfly(a[2 * g], a[2 * g + 1], f1[4 * b + g], q, mred);
    for (std::size_t g = 0; g < 2; ++g)
      for (std::size_t j = 0; j < 2; ++j)
        invbutterfly(a[4 * g + j], a[4 * g + j + 2], f2[2 * b + g], q, mred);
    for (std::size_t j = 0; j < 4; ++j) invbutterfly(a[j], a[j + 4], f4[b], q, mred);
    for (std::size_t k = 0; k < 8; ++k) dst[k] = a[k];
  }
}

// t >= 8 (a multiple of 8): h groups of 2t words, group i with twiddle f[i].
inline void inverseStageLong(uint64_t* p, std::size_t h, std::size_t t, const uint64_t* f,
                             uint64_t q, uint64_t mred) {
  for (std::size_t i = 0; i < h; ++i) {
    const uint64_t w = f[i];
    uint64_t* x = p + 2 * t * i;
    uint64_t* y = x + t;
    for (std::size_t j = 0; j < t; j += 8)
      for (std::size_t k = j; k < j + 8; ++k) invbutterfly(x[k], y[k], w, q, mred);
  }
}

// The last stage (one group, t = N/2, twiddle f) with the scaling by nInv folded in:
// x + y -> MRed(x + y, nInv) and MRedLazy(x + 4q - y, f) * N^-1 -> MRed(x + 4q - y, f*N^-1).
// In: x, y < 2q, so x + y < 4q and x + 4q - y < 6q; MRed needs 6q*q < q*2^64, that is q < 2^64/6,
// which every modulus with tables (q < 2^61) meets.
// Out: reduced, the same words as the last stage followed by MRed(., nInv).
inline void inverseLastStageScaled(uint64_t* p, std::size_t n, uint64_t f, uint64_t nInv,
                                   uint64_t q, uint64_t mred) {
  const uint64_t fn = MRed(f, nInv, q, mred);  // f*N^-1 in Montgomery form
  uint64_t* x = p;
  uint64_t* y = p + n / 2;
  for (std::size_t j = 0; j < n / 2; j += 8)
    for (std::size_t k = j; k < j + 8; ++k) {
      const uint64_t u = x[k], v = y[k];
      x[k] = MRed(u + v, nInv, q, mred);
      y[k] = MRed(u + 4 * q - v, fn, q, mred);
    }
}

// The 16-way inverse stages: the first from src into p, then every stage in place. With
// kScaled the last stage folds in the scaling by nInv (see inverseLastStageScaled).
template <bool kScaled>
void inverse16(const uint64_t* src, uint64_t* p, std::size_t n, const uint64_t* roots,
               uint64_t nInv, uint64_t q, uint64_t mred) {
  inverseStagesShort(src, p, n, roots, q, mred);
  std::size_t t = 8;
  for (std::size_t h = n / 16; h >= (kScaled ? 2 : 1); h >>= 1, t <<= 1)
    inverseStageLong(p, h, t, roots + h, q, mred);
  if constexpr (kScaled) inverseLastStageScaled(p, n, roots[1], nInv, q, mred);
}

inline bool oddBitLength(std::size_t m) { return (std::bit_width(m) & 1) != 0; }

void checkLengths(const char* name, std::span<const uint64_t> p1, std::span<uint64_t> p2,
                  std::span<const uint64_t> roots, int64_t N) {
  const auto n = static_cast<std::size_t>(N);
  if (N < 0 || p1.size() < n || p2.size() < n || roots.size() < n)
    errors::Panic(errors::Sprintf(
        "cannot %s: ensure that len(p1)=%zu, len(p2)=%zu and len(roots)=%zu >= N=%lld", name,
        p1.size(), p2.size(), roots.size(), static_cast<long long>(N)));
}

// The conjugate-invariant cores read further into their tables than N words: both use
// roots[N + j] for j < N/2, up to index 3N/2 - 1.
void checkConjugateInvariantLengths(const char* name, std::span<const uint64_t> p1,
                                    std::span<uint64_t> p2, std::span<const uint64_t> roots,
                                    int64_t N) {
  const auto n = static_cast<std::size_t>(N);
  if (N < 0 || p1.size() < n || p2.size() < n || roots.size() < n + n / 2)
    errors::Panic(errors::Sprintf(
        "cannot %s: ensure that len(p1)=%zu, len(p2)=%zu >= N=%lld and len(roots)=%zu >= 3N/2=%zu",
        name, p1.size(), p2.size(), static_cast<long long>(N), roots.size(), n + n / 2));
}

void checkUnrolled(const char* name, std::span<uint64_t> p2) {
  if (p2.size() < 16)
    errors::Panic(
        errors::Sprintf("unsafe call of %s: receiver len(p2)=%zu < %d", name, p2.size(), 16));
}

// A transform on a sub-ring whose tables were not generated (its ring came back with the error of
// their generation) is a programming error, stopped here with that error rather than with the
// length of an empty table.
void checkTablesBuilt(const NTTTable& t) {
  if (t.RootsForward.empty() || t.RootsBackward.empty())
    errors::Panic("the ring's transform tables were not built: " +
                  (t.BuildError.empty() ? std::string("they were never generated") : t.BuildError));
}

// Step 1 of the conjugate-invariant forward transform and step 3 of its inverse: the
// (X^j, X^(N-j)) pairs folded with roots[1].
inline void foldPairs(const uint64_t* p1, uint64_t* p2, std::size_t n, uint64_t f, uint64_t q,
                      uint64_t mred) {
  for (std::size_t j = 1; j < n / 2; ++j) {
    const uint64_t x = p1[j], y = p1[n - j];
    p2[j] = x + 2 * q - MRedLazy(y, f, q, mred);
    p2[n - j] = y + 2 * q - MRedLazy(x, f, q, mred);
  }
  const uint64_t mid = p1[n / 2];
  p2[n / 2] = mid + 2 * q - MRedLazy(mid, f, q, mred);
}

}  // namespace

namespace detail {

// Every butterfly reducing. Inputs below 8q are accepted; words stay below 6q.
void nttLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
             uint64_t mred, std::span<const uint64_t> roots) {
  const auto n = static_cast<std::size_t>(N);
  uint64_t* p = p2.data();
  forwardFirstStage<true>(p1.data(), p, n, roots[1], Q, mred);
  for (std::size_t m = 2; m < n; m <<= 1)
    forwardStage<true>(p, m, n / (2 * m), roots.data(), Q, mred);
}

// First stage non-reducing; a later stage reduces when the bit length of m is odd; the last
// stage (t = 1) always reduces. Inputs below 4q keep every word below 8q.
void nttUnrolled16Lazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                       uint64_t mred, std::span<const uint64_t> roots) {
  checkUnrolled("nttUnrolled16Lazy", p2);
  const auto n = static_cast<std::size_t>(N);
  uint64_t* p = p2.data();
  forwardFirstStage<false>(p1.data(), p, n, roots[1], Q, mred);
  // Stages down to t = 8 one at a time (m = n/16 at most), then t = 4, 2, 1 in one pass.
  for (std::size_t m = 2; m <= n / 16; m <<= 1) {
    const std::size_t t = n / (2 * m);
    if (oddBitLength(m))
      forwardStageLong<true>(p, m, t, roots.data(), Q, mred);
    else
      forwardStageLong<false>(p, m, t, roots.data(), Q, mred);
  }
  if (oddBitLength(n / 8))
    forwardStagesShort<true>(p, n, roots.data(), Q, mred);
  else
    forwardStagesShort<false>(p, n, roots.data(), Q, mred);
}

// Every sum reduced by 2q once. Inputs below 2q keep every word below 2q.
void inttLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
              uint64_t mred, std::span<const uint64_t> roots) {
  const auto n = static_cast<std::size_t>(N);
  uint64_t* p = p2.data();
  inverseFirstStage(p1.data(), p, n, roots.data(), Q, mred);
  std::size_t t = 2;
  for (std::size_t m = n / 2; m >= 2; m >>= 1) {
    inverseStage(p, m / 2, t, roots.data(), Q, mred);
    t <<= 1;
  }
}

void inttUnrolled16Lazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                        uint64_t mred, std::span<const uint64_t> roots) {
  checkUnrolled("inttUnrolled16Lazy", p2);
  inverse16<false>(p1.data(), p2.data(), static_cast<std::size_t>(N), roots.data(), 0, Q, mred);
}

void inttUnrolled16Scaled(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                          uint64_t nInv, uint64_t Q, uint64_t mred,
                          std::span<const uint64_t> roots) {
  checkUnrolled("inttUnrolled16Scaled", p2);
  inverse16<true>(p1.data(), p2.data(), static_cast<std::size_t>(N), roots.data(), nInv, Q, mred);
}

void nttCoreLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                 uint64_t mred, std::span<const uint64_t> roots) {
  checkLengths("nttCoreLazy", p1, p2, roots, N);
  if (N >= 16)
    nttUnrolled16Lazy(p1, p2, N, Q, mred, roots);
  else
    nttLazy(p1, p2, N, Q, mred, roots);
}

void inttCoreLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                  uint64_t mred, std::span<const uint64_t> roots) {
  checkLengths("inttCoreLazy", p1, p2, roots, N);
  if (N >= 16)
    inttUnrolled16Lazy(p1, p2, N, Q, mred, roots);
  else
    inttLazy(p1, p2, N, Q, mred, roots);
}

}  // namespace detail

namespace {
// Conjugate-invariant forward core: fold the pairs, then Cooley-Tukey stages m = 2 .. N with
// t = N/m and m/2 groups; a stage reduces its first inputs when reduces(m).
template <class Reduces>
void conjugateInvariantForward(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                               uint64_t Q, uint64_t mred, std::span<const uint64_t> roots,
                               Reduces reduces) {
  const auto n = static_cast<std::size_t>(N);
  uint64_t* p = p2.data();
  const uint64_t first = p1[0];
  foldPairs(p1.data(), p, n, roots[1], Q, mred);
  p[0] = first;
  for (std::size_t m = 2; m <= n; m <<= 1) {
    const std::size_t t = n / m;
    const bool reduce = reduces(m);
    for (std::size_t i = 0; i < m / 2; ++i) {
      const uint64_t f = roots[m + i];
      uint64_t* x = p + 2 * t * i;
      if (reduce)
        for (std::size_t j = 0; j < t; ++j) butterfly<true>(x[j], x[j + t], f, Q, mred);
      else
        for (std::size_t j = 0; j < t; ++j) butterfly<false>(x[j], x[j + t], f, Q, mred);
    }
  }
}
}  // namespace

namespace detail {

// Every butterfly reducing.
void nttConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                               uint64_t Q, uint64_t mred, std::span<const uint64_t> roots) {
  conjugateInvariantForward(p1, p2, N, Q, mred, roots, [](std::size_t) { return true; });
}

// A stage reduces exactly when the bit length of m is odd, the last included. Not unrolled: it
// differs from nttConjugateInvariantLazy in its schedule only. Needs N >= 16.
void nttConjugateInvariantOddStagesLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2,
                                        int64_t N, uint64_t Q, uint64_t mred,
                                        std::span<const uint64_t> roots) {
  checkUnrolled("nttConjugateInvariantOddStagesLazy", p2);
  conjugateInvariantForward(p1, p2, N, Q, mred, roots, oddBitLength);
}

void inttConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                                uint64_t Q, uint64_t mred, std::span<const uint64_t> roots) {
  const auto n = static_cast<std::size_t>(N);
  uint64_t* p = p2.data();
  for (std::size_t j = 0; j < n / 2; ++j) {
    uint64_t u = p1[2 * j], v = p1[2 * j + 1];
    invbutterfly(u, v, roots[n + j], Q, mred);
    p[2 * j] = u;
    p[2 * j + 1] = v;
  }
  std::size_t t = 2;
  for (std::size_t s = n / 2; s >= 2; s >>= 1) {
    // s/2 groups using roots[s + j]: the table has 2N words, unlike the standard inverse
    // whose stage of h groups uses roots[h + j].
    inverseStage(p, s / 2, t, roots.data() + s / 2, Q, mred);
    t <<= 1;
  }
  foldPairs(p, p, n, roots[1], Q, mred);
  const uint64_t twice = 2 * p[0];
  p[0] = twice >= Q ? twice - Q : twice;
}

void nttCoreConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                                   uint64_t Q, uint64_t mred, std::span<const uint64_t> roots) {
  checkConjugateInvariantLengths("nttCoreConjugateInvariantLazy", p1, p2, roots, N);
  if (N >= 16)
    nttConjugateInvariantOddStagesLazy(p1, p2, N, Q, mred, roots);
  else
    nttConjugateInvariantLazy(p1, p2, N, Q, mred, roots);
}

void inttCoreConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                                    uint64_t Q, uint64_t mred, std::span<const uint64_t> roots) {
  checkConjugateInvariantLengths("inttCoreConjugateInvariantLazy", p1, p2, roots, N);
  inttConjugateInvariantLazy(p1, p2, N, Q, mred, roots);
}

}  // namespace detail

void NTTStandard(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                 uint64_t mred, const std::array<uint64_t, 2>& bred,
                 std::span<const uint64_t> roots) {
  detail::nttCoreLazy(p1, p2, N, Q, mred, roots);
  const std::span<uint64_t> out = p2.first(static_cast<std::size_t>(N));  // words past N kept
  reducevec(out, out, Q, bred);
}

void INTTStandard(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t nInv,
                  uint64_t Q, uint64_t mred, std::span<const uint64_t> roots) {
  if (N >= 16) {
    checkLengths("INTTStandard", p1, p2, roots, N);
    detail::inttUnrolled16Scaled(p1, p2, N, nInv, Q, mred, roots);
    return;
  }
  detail::inttCoreLazy(p1, p2, N, Q, mred, roots);
  for (int64_t i = 0; i < N; ++i)
    p2[static_cast<std::size_t>(i)] = MRed(p2[static_cast<std::size_t>(i)], nInv, Q, mred);
}

void NTTConjugateInvariant(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                           uint64_t Q, uint64_t mred, const std::array<uint64_t, 2>& bred,
                           std::span<const uint64_t> roots) {
  detail::nttCoreConjugateInvariantLazy(p1, p2, N, Q, mred, roots);
  const std::span<uint64_t> out = p2.first(static_cast<std::size_t>(N));  // words past N kept
  reducevec(out, out, Q, bred);
}

void INTTConjugateInvariant(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                            uint64_t nInv, uint64_t Q, uint64_t mred,
                            std::span<const uint64_t> roots) {
  detail::inttCoreConjugateInvariantLazy(p1, p2, N, Q, mred, roots);
  const std::span<uint64_t> out = p2.first(static_cast<std::size_t>(N));  // words past N kept
  mulscalarmontgomeryvec(out, nInv, out, Q, mred);
}

const NumberTheoreticTransformerStandard::FastTwiddles&
NumberTheoreticTransformerStandard::fastTwiddles() const {
  static const FastTwiddles kNone;
  if (fastBuilt_.load(std::memory_order_acquire)) return fast_;
  std::lock_guard<std::mutex> lock(fastMutex_);
  if (!fastBuilt_.load(std::memory_order_relaxed)) {
    const NTTTable& t = *b_.Table;
    const auto n = static_cast<std::size_t>(b_.N);
    if (t.RootsForward.size() < n || t.RootsBackward.size() < n) return kNone;
    if (IfmaSupported())
      fast_.ifma =
          NewIfmaTwiddles(n, b_.Modulus, b_.MRedConstant, t.RootsForward, t.RootsBackward, t.NInv);
    if (Avx2FmaSupported())
      fast_.avx2 =
          NewAvx2Twiddles(n, b_.Modulus, b_.MRedConstant, t.RootsForward, t.RootsBackward, t.NInv);
    fastBuilt_.store(true, std::memory_order_release);
  }
  return fast_;
}

void NumberTheoreticTransformerStandard::Forward(std::span<const uint64_t> p1,
                                                 std::span<uint64_t> p2) const {
  checkTablesBuilt(*b_.Table);
  if (const ModQPath path = ActiveModQPath(); path != ModQPath::kScalar && b_.N > 0 &&
                                              p1.size() >= static_cast<std::size_t>(b_.N) &&
                                              p2.size() >= static_cast<std::size_t>(b_.N)) {
    const FastTwiddles& t = fastTwiddles();
    if (path == ModQPath::kIfma ? t.ifma && NTTStandardIfma(p1.data(), p2.data(), *t.ifma)
                                : t.avx2 && NTTStandardAvx2(p1.data(), p2.data(), *t.avx2))
      return;
  }
  NTTStandard(p1, p2, b_.N, b_.Modulus, b_.MRedConstant, b_.BRedConstant, b_.Table->RootsForward);
}
void NumberTheoreticTransformerStandard::ForwardLazy(std::span<const uint64_t> p1,
                                                     std::span<uint64_t> p2) const {
  checkTablesBuilt(*b_.Table);
  detail::nttCoreLazy(p1, p2, b_.N, b_.Modulus, b_.MRedConstant, b_.Table->RootsForward);
}
void NumberTheoreticTransformerStandard::Backward(std::span<const uint64_t> p1,
                                                  std::span<uint64_t> p2) const {
  checkTablesBuilt(*b_.Table);
  if (const ModQPath path = ActiveModQPath(); path != ModQPath::kScalar && b_.N > 0 &&
                                              p1.size() >= static_cast<std::size_t>(b_.N) &&
                                              p2.size() >= static_cast<std::size_t>(b_.N)) {
    const FastTwiddles& t = fastTwiddles();
    if (path == ModQPath::kIfma ? t.ifma && INTTStandardIfma(p1.data(), p2.data(), *t.ifma)
                                : t.avx2 && INTTStandardAvx2(p1.data(), p2.data(), *t.avx2))
      return;
  }
  INTTStandard(p1, p2, b_.N, b_.Table->NInv, b_.Modulus, b_.MRedConstant, b_.Table->RootsBackward);
}
void NumberTheoreticTransformerStandard::BackwardLazy(std::span<const uint64_t> p1,
                                                      std::span<uint64_t> p2) const {
  Backward(p1, p2);
}

void NumberTheoreticTransformerConjugateInvariant::Forward(std::span<const uint64_t> p1,
                                                           std::span<uint64_t> p2) const {
  checkTablesBuilt(*b_.Table);
  NTTConjugateInvariant(p1, p2, b_.N, b_.Modulus, b_.MRedConstant, b_.BRedConstant,
                        b_.Table->RootsForward);
}
void NumberTheoreticTransformerConjugateInvariant::ForwardLazy(std::span<const uint64_t> p1,
                                                               std::span<uint64_t> p2) const {
  checkTablesBuilt(*b_.Table);
  detail::nttCoreConjugateInvariantLazy(p1, p2, b_.N, b_.Modulus, b_.MRedConstant,
                                        b_.Table->RootsForward);
}
void NumberTheoreticTransformerConjugateInvariant::Backward(std::span<const uint64_t> p1,
                                                            std::span<uint64_t> p2) const {
  checkTablesBuilt(*b_.Table);
  INTTConjugateInvariant(p1, p2, b_.N, b_.Table->NInv, b_.Modulus, b_.MRedConstant,
                         b_.Table->RootsBackward);
}
void NumberTheoreticTransformerConjugateInvariant::BackwardLazy(std::span<const uint64_t> p1,
                                                                std::span<uint64_t> p2) const {
  Backward(p1, p2);
}

}  // namespace dkgvec::ring
