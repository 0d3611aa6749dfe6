#pragma once

// Mod-q kernels on AVX-512 IFMA, eight words at a time: the standard forward and inverse
// transforms and the fused matrix-row product. IFMA multiplies the low 52 bits of two words and
// adds the low or the high 52 bits of the 104-bit product to a third, so every operand must lie
// below 2^52: the transforms take moduli below 2^50 (words stay below 4q) and the product moduli
// below 2^49 (its sums stay below 3q). Each kernel gives, for every input it accepts, the words
// of its scalar counterpart, which is the reference; inputs it does not accept go to that
// counterpart (or, for the transforms, are refused so that the caller runs it). Only where
// IfmaSupported() (modq_path.h); elsewhere each stops the program.
//
// Both transforms use Shoup's multiplication by a fixed twiddle w with w' = floor(w*2^52/q):
// for v < 2^52, v*w - floor(v*w'/2^52)*q lies in [0, 2q), which the low 52 bits of the two
// products give exactly since 2q < 2^52.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dkgvec::ring {

inline constexpr uint64_t kIfmaTransformModulusBound = uint64_t{1} << 50;
inline constexpr uint64_t kIfmaProductModulusBound = uint64_t{1} << 49;

// The twiddles of one standard transform of degree n, plain (not Montgomery) and each with its
// Shoup quotient. The long stages (t >= 8) read one twiddle per group, by root index; the three
// short stages (t = 4, 2, 1 forward; 1, 2, 4 inverse) one per lane of each block of 16 words,
// laid out in the order the kernels read them.
struct IfmaTwiddles {
  std::size_t n = 0;
  uint64_t q = 0;
  std::vector<uint64_t> forward, forwardShoup;            // n words, by root index
  std::vector<uint64_t> forwardShort, forwardShortShoup;  // 3 * n/2 words
  std::vector<uint64_t> backward, backwardShoup;
  std::vector<uint64_t> backwardShort, backwardShortShoup;
  uint64_t nInv = 0, nInvShoup = 0;              // N^-1 (the plain form of the table's NInv)
  uint64_t lastScaled = 0, lastScaledShoup = 0;  // backward root 1 times N^-1
};

// The twiddles from a sub-ring's Montgomery tables (the first n words of each) and NInv. Null
// when n is not a power of two of at least 16, q is even or not below 2^50, or a table is
// shorter than n.
std::shared_ptr<const IfmaTwiddles> NewIfmaTwiddles(std::size_t n, uint64_t q, uint64_t mred,
                                                    std::span<const uint64_t> rootsForward,
                                                    std::span<const uint64_t> rootsBackward,
                                                    uint64_t nInv);

// p2 <- the standard forward transform of p1, t.n words, every word reduced: the words of
// NTTStandard. In: every word of p1 below 4q; otherwise returns false having written nothing.
// p2 may be p1.
bool NTTStandardIfma(const uint64_t* p1, uint64_t* p2, const IfmaTwiddles& t);

// p2 <- the standard inverse transform of p1, scaled by N^-1, every word reduced: the words of
// INTTStandard. In: every word of p1 below 2q; otherwise returns false having written nothing.
// p2 may be p1.
bool INTTStandardIfma(const uint64_t* p1, uint64_t* p2, const IfmaTwiddles& t);

// The contract of mulcoeffsmontgomerysumthenaddvec (vec_ops.h), whose words it gives for every
// input. Blocks of eight words whose m, v and c words are all below q, with q odd and below
// 2^49 and 1 <= cols <= 16, are computed here: T = sum_j m_j*v_j < 16q^2 is reduced by two
// Montgomery steps of 2^52 with K = 2^40 mod q in between (T*2^-52*K*2^-52 = T*2^-64), which
// leaves it below 2q, and c plus it is reduced. Every other block, and the n mod 8 last
// words, take the scalar kernel.
void mulcoeffsmontgomerysumthenaddvecIfma(const uint64_t* const* m, const uint64_t* const* v,
                                          std::size_t cols, uint64_t* c, std::size_t n, uint64_t q,
                                          uint64_t mred, const std::array<uint64_t, 2>& bred);

// The contract of hornerlazyvecpoints (vec_ops.h): outs[p][e] <- sum_k rows[k][e] * xs[p]^k mod
// q for every point, the same words, for q odd and below 2^50 (false otherwise, and the caller
// takes the scalar kernel). Each step is Shoup's product by x mod q, in [0, 2q), plus the next
// word: the accumulator stays below 3q < 2^52, and is reduced once at the end. The schedules
// of the scalar kernel are not needed. Returns false, outs meaningless, when a word of the rows
// is not below q.
bool hornerpointsIfma(std::span<const std::span<uint64_t>> outs,
                      std::span<const std::span<const uint64_t>> rows, std::span<const uint64_t> xs,
                      uint64_t q);

}  // namespace dkgvec::ring
