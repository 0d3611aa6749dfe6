// Four BLAKE2b-512 compressions side by side (RFC 7693), one per 64-bit lane of an AVX2
// register. The four inputs share the message, a single 64-byte block padded with zeros, and
// every parameter word but word 1, so the message words are broadcast and the zero ones drop
// out of the rounds at compile time. Only these functions carry the AVX2 target; callers check
// the processor first. Builds for other processors, and portable builds, leave the kernel out.

#include "ringlib/utils/sampling/blake2b_constants.h"
#include "ringlib/utils/sampling/blake2xb_blocks.h"

#if defined(__x86_64__) && !defined(DKGVEC_FORCE_PORTABLE)

#include <immintrin.h>

#include <cstring>
#include <utility>

#define DKGVEC_AVX2 __attribute__((target("avx2")))

namespace dkgvec::sampling::detail {

namespace {

constexpr const uint64_t* kIV = kBlake2bIV;
constexpr int kMessageWords = kBlake2bMessageWords;

// Byte shuffles that rotate each 64-bit word right by 3 and by 2 bytes, read from memory by
// the shuffles so that all sixteen registers can hold state.
alignas(32) constexpr uint8_t kRot24[32] = {3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10,
                                            3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10};
alignas(32) constexpr uint8_t kRot16[32] = {2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9,
                                            2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9};

struct Lanes {
  __m256i v[16];
  __m256i m[kMessageWords];
};

DKGVEC_AVX2 inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
DKGVEC_AVX2 inline __m256i rotr32(__m256i x) {
  return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}
DKGVEC_AVX2 inline __m256i rotr63(__m256i x) {
  return _mm256_or_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
}

// Adds message word kSigma[R][K] to a, unless that word is one of the zero ones.
template <int R, int K>
DKGVEC_AVX2 inline __m256i addMessage(const Lanes& s, __m256i a) {
  constexpr int w = kBlake2bSigma[R % 10][K];
  if constexpr (w < kMessageWords) return add(a, s.m[w]);
  return a;
}

// The mixing function G of the round R's I-th step on words a, b, c, d.
template <int R, int I, int A, int B, int C, int D>
DKGVEC_AVX2 inline void mix(Lanes& s) {
  __m256i a = s.v[A], b = s.v[B], c = s.v[C], d = s.v[D];
  a = addMessage<R, 2 * I>(s, add(a, b));
  d = rotr32(_mm256_xor_si256(d, a));
  c = add(c, d);
  b = _mm256_shuffle_epi8(_mm256_xor_si256(b, c), *reinterpret_cast<const __m256i*>(kRot24));
  a = addMessage<R, 2 * I + 1>(s, add(a, b));
  d = _mm256_shuffle_epi8(_mm256_xor_si256(d, a), *reinterpret_cast<const __m256i*>(kRot16));
  c = add(c, d);
  b = rotr63(_mm256_xor_si256(b, c));
  s.v[A] = a, s.v[B] = b, s.v[C] = c, s.v[D] = d;
}

template <int R>
DKGVEC_AVX2 inline void round(Lanes& s) {
  mix<R, 0, 0, 4, 8, 12>(s);
  mix<R, 1, 1, 5, 9, 13>(s);
  mix<R, 2, 2, 6, 10, 14>(s);
  mix<R, 3, 3, 7, 11, 15>(s);
  mix<R, 4, 0, 5, 10, 15>(s);
  mix<R, 5, 1, 6, 11, 12>(s);
  mix<R, 6, 2, 7, 8, 13>(s);
  mix<R, 7, 3, 4, 9, 14>(s);
}

template <int... R>
DKGVEC_AVX2 inline void rounds(Lanes& s, std::integer_sequence<int, R...>) {
  (round<R>(s), ...);
}

DKGVEC_AVX2 inline __m256i broadcast(uint64_t w) {
  return _mm256_set1_epi64x(static_cast<long long>(w));
}

// Rows r0..r3 hold word k of lanes 0..3 each; afterwards row l holds words k..k+3 of lane l.
DKGVEC_AVX2 inline void transpose4(__m256i& r0, __m256i& r1, __m256i& r2, __m256i& r3) {
  const __m256i t0 = _mm256_unpacklo_epi64(r0, r1), t1 = _mm256_unpackhi_epi64(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi64(r2, r3), t3 = _mm256_unpackhi_epi64(r2, r3);
  r0 = _mm256_permute2x128_si256(t0, t2, 0x20);
  r1 = _mm256_permute2x128_si256(t1, t3, 0x20);
  r2 = _mm256_permute2x128_si256(t0, t2, 0x31);
  r3 = _mm256_permute2x128_si256(t1, t3, 0x31);
}

}  // namespace

DKGVEC_AVX2 void Blake2bFourLanes(const std::array<uint64_t, 8>& params,
                                  const std::array<uint64_t, 4>& word1,
                                  std::span<const uint8_t, 64> msg, std::span<uint8_t, 256> out) {
  Lanes s;
  for (int i = 0; i < kMessageWords; ++i) {
    uint64_t w;
    std::memcpy(&w, msg.data() + 8 * i, 8);  // little-endian, as x86 stores words
    s.m[i] = broadcast(w);
  }
  __m256i h[8];
  for (int i = 0; i < 8; ++i) h[i] = broadcast(kIV[i] ^ params[static_cast<std::size_t>(i)]);
  h[1] = _mm256_xor_si256(broadcast(kIV[1]),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(word1.data())));
  for (int i = 0; i < 8; ++i) s.v[i] = h[i];
  for (int i = 0; i < 8; ++i) s.v[8 + i] = broadcast(kIV[i]);
  // Counter t = 64 bytes; final-block flag f0 set; f1 (last node) clear.
  s.v[12] = broadcast(kIV[4] ^ 64);
  s.v[14] = broadcast(~kIV[6]);
  rounds(s, std::make_integer_sequence<int, 12>{});
  for (int i = 0; i < 8; ++i) h[i] = _mm256_xor_si256(h[i], _mm256_xor_si256(s.v[i], s.v[8 + i]));
  transpose4(h[0], h[1], h[2], h[3]);
  transpose4(h[4], h[5], h[6], h[7]);
  for (int l = 0; l < 4; ++l) {
    __m256i* dst = reinterpret_cast<__m256i*>(out.data() + 64 * l);
    _mm256_storeu_si256(dst, h[l]);
    _mm256_storeu_si256(dst + 1, h[4 + l]);
  }
}

}  // namespace dkgvec::sampling::detail

#else

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::sampling::detail {
void Blake2bFourLanes(const std::array<uint64_t, 8>&, const std::array<uint64_t, 4>&,
                      std::span<const uint8_t, 64>, std::span<uint8_t, 256>) {
  errors::Panic("blake2b: the four-lane kernel is not built here");
}
}  // namespace dkgvec::sampling::detail

#endif
