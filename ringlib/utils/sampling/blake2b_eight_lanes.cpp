// Eight BLAKE2b-512 compressions side by side (RFC 7693), one per 64-bit lane of an AVX-512
// register, as the four-lane kernel does with AVX2: the inputs share the message, a single
// 64-byte block padded with zeros, and every parameter word but word 1, so the message words are
// broadcast and the zero ones drop out of the rounds at compile time. AVX-512F rotates a 64-bit
// word by any count in one instruction. Only these functions carry the AVX-512F target; callers
// check the processor first. Builds for other processors, and portable builds, leave it out.

#include "ringlib/utils/sampling/blake2b_constants.h"
#include "ringlib/utils/sampling/blake2xb_blocks.h"

#if defined(__x86_64__) && !defined(DKGVEC_FORCE_PORTABLE)

#include <immintrin.h>

#include <cstring>
#include <utility>

#define DKGVEC_AVX512 __attribute__((target("avx512f")))

namespace dkgvec::sampling::detail {

namespace {

struct Lanes8 {
  __m512i v[16];
  __m512i m[kBlake2bMessageWords];
};

// x rotated right by N bits in every lane. The merge form with every lane selected is the plain
// rotation; g++ 12 warns about the undefined pass-through of _mm512_ror_epi64.
template <int N>
DKGVEC_AVX512 inline __m512i ror(__m512i x) {
  return _mm512_mask_ror_epi64(x, static_cast<__mmask8>(0xFF), x, N);
}

template <int R, int K>
DKGVEC_AVX512 inline __m512i addMessage8(const Lanes8& s, __m512i a) {
  constexpr int w = kBlake2bSigma[R % 10][K];
  if constexpr (w < kBlake2bMessageWords) return _mm512_add_epi64(a, s.m[w]);
  return a;
}

// G of round R's I-th step on words a, b, c, d, rotating right by 32, 24, 16 and 63.
template <int R, int I, int A, int B, int C, int D>
DKGVEC_AVX512 inline void g8(Lanes8& s) {
  __m512i a = s.v[A], b = s.v[B], c = s.v[C], d = s.v[D];
  a = addMessage8<R, 2 * I>(s, _mm512_add_epi64(a, b));
  d = ror<32>(_mm512_xor_si512(d, a));
  c = _mm512_add_epi64(c, d);
  b = ror<24>(_mm512_xor_si512(b, c));
  a = addMessage8<R, 2 * I + 1>(s, _mm512_add_epi64(a, b));
  d = ror<16>(_mm512_xor_si512(d, a));
  c = _mm512_add_epi64(c, d);
  b = ror<63>(_mm512_xor_si512(b, c));
  s.v[A] = a, s.v[B] = b, s.v[C] = c, s.v[D] = d;
}

template <int R>
DKGVEC_AVX512 inline void round8(Lanes8& s) {
  g8<R, 0, 0, 4, 8, 12>(s);
  g8<R, 1, 1, 5, 9, 13>(s);
  g8<R, 2, 2, 6, 10, 14>(s);
  g8<R, 3, 3, 7, 11, 15>(s);
  g8<R, 4, 0, 5, 10, 15>(s);
  g8<R, 5, 1, 6, 11, 12>(s);
  g8<R, 6, 2, 7, 8, 13>(s);
  g8<R, 7, 3, 4, 9, 14>(s);
}

template <int... R>
DKGVEC_AVX512 inline void rounds8(Lanes8& s, std::integer_sequence<int, R...>) {
  (round8<R>(s), ...);
}

DKGVEC_AVX512 inline __m512i broadcast8(uint64_t w) {
  return _mm512_set1_epi64(static_cast<long long>(w));
}

// Lanes of a and b picked by idx: entry k < 8 is a[k], 8 + k is b[k].
DKGVEC_AVX512 inline __m512i pick(__m512i a, __m512i b, const long long (&idx)[8]) {
  return _mm512_permutex2var_epi64(
      a, _mm512_set_epi64(idx[7], idx[6], idx[5], idx[4], idx[3], idx[2], idx[1], idx[0]), b);
}

// Row k holds word k of lanes 0..7; afterwards row l holds words 0..7 of lane l. Three rounds
// of exchanges between rows 1, 2 and 4 apart: after the first, rows k and k + 1 (k even) hold
// the even and the odd lanes of both; after the second, row k of each half holds lanes k and
// k + 4 of its four rows; the third joins the halves.
DKGVEC_AVX512 inline void transpose8(__m512i (&r)[8]) {
  static constexpr long long kLo1[8] = {0, 8, 2, 10, 4, 12, 6, 14};
  static constexpr long long kHi1[8] = {1, 9, 3, 11, 5, 13, 7, 15};
  static constexpr long long kLo2[8] = {0, 1, 8, 9, 4, 5, 12, 13};
  static constexpr long long kHi2[8] = {2, 3, 10, 11, 6, 7, 14, 15};
  static constexpr long long kLo4[8] = {0, 1, 2, 3, 8, 9, 10, 11};
  static constexpr long long kHi4[8] = {4, 5, 6, 7, 12, 13, 14, 15};
  __m512i t[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = pick(r[k], r[k + 1], kLo1);
    t[k + 1] = pick(r[k], r[k + 1], kHi1);
  }
  for (int k : {0, 1, 4, 5}) {
    r[k] = pick(t[k], t[k + 2], kLo2);
    r[k + 2] = pick(t[k], t[k + 2], kHi2);
  }
  for (int k = 0; k < 4; ++k) {
    t[k] = pick(r[k], r[k + 4], kLo4);
    t[k + 4] = pick(r[k], r[k + 4], kHi4);
  }
  for (int k = 0; k < 8; ++k) r[k] = t[k];
}

}  // namespace

DKGVEC_AVX512 void Blake2bEightLanes(const std::array<uint64_t, 8>& params,
                                     const std::array<uint64_t, 8>& word1,
                                     std::span<const uint8_t, 64> msg,
                                     std::span<uint8_t, 512> out) {
  Lanes8 s;
  for (int i = 0; i < kBlake2bMessageWords; ++i) {
    uint64_t w;
    std::memcpy(&w, msg.data() + 8 * i, 8);  // little-endian, as x86 stores words
    s.m[i] = broadcast8(w);
  }
  __m512i h[8];
  for (int i = 0; i < 8; ++i)
    h[i] = broadcast8(kBlake2bIV[i] ^ params[static_cast<std::size_t>(i)]);
  h[1] = _mm512_xor_si512(broadcast8(kBlake2bIV[1]), _mm512_loadu_si512(word1.data()));
  for (int i = 0; i < 8; ++i) s.v[i] = h[i];
  for (int i = 0; i < 8; ++i) s.v[8 + i] = broadcast8(kBlake2bIV[i]);
  // Counter t = 64 bytes; final-block flag f0 set; f1 (last node) clear.
  s.v[12] = broadcast8(kBlake2bIV[4] ^ 64);
  s.v[14] = broadcast8(~kBlake2bIV[6]);
  rounds8(s, std::make_integer_sequence<int, 12>{});
  for (int i = 0; i < 8; ++i) h[i] = _mm512_xor_si512(h[i], _mm512_xor_si512(s.v[i], s.v[8 + i]));
  transpose8(h);
  for (int l = 0; l < 8; ++l) _mm512_storeu_si512(out.data() + 64 * l, h[l]);
}

}  // namespace dkgvec::sampling::detail

#else

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::sampling::detail {
void Blake2bEightLanes(const std::array<uint64_t, 8>&, const std::array<uint64_t, 8>&,
                       std::span<const uint8_t, 64>, std::span<uint8_t, 512>) {
  errors::Panic("blake2b: the eight-lane kernel is not built here");
}
}  // namespace dkgvec::sampling::detail

#endif
