#pragma once

// Mod-q kernels on AVX2 with FMA, four words at a time in double precision, for processors
// without AVX-512 IFMA: the standard forward and inverse transforms, the fused matrix-row
// product and Horner's rule at many points. Every word below 2^52 is a double exactly, and the
// product a*b of two such is hi + lo exactly with hi = a*b rounded and lo = fma(a, b, -hi).
// Each kernel gives, for every input it accepts, the words of its scalar counterpart, which is
// the reference (both bring their words into [0, q) at the end, so equal residues are equal
// words); inputs it does not accept go to that counterpart (or are refused so that the caller
// runs it). Only where Avx2FmaSupported() (modq_path.h); elsewhere each stops the program.
//
// Product by a fixed w < q with wq = w/q rounded: for v < 4q < 2^52 the quotient estimate
// floor(v*wq) is within one of floor(v*w/q) (v*w/q < 2^52 and two roundings of 2^-53 each),
// so r = v*w - floor(v*wq)*q lies in [-q, 2q), an integer below 2^53 that fma(-quot, q, hi) + lo
// gives exactly; adding q where it is negative leaves it in [0, 2q).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dkgvec::ring {

inline constexpr uint64_t kAvx2TransformModulusBound = uint64_t{1} << 50;
inline constexpr uint64_t kAvx2ProductModulusBound = uint64_t{1} << 49;
inline constexpr std::size_t kAvx2ProductMaxCols = 8;

// The twiddles of one standard transform of degree n, plain (not Montgomery) as doubles, each
// with w/q rounded, by root index.
struct Avx2Twiddles {
  std::size_t n = 0;
  uint64_t q = 0;
  std::vector<double> forward, forwardQ;  // n words
  std::vector<double> backward, backwardQ;
  double nInv = 0, nInvQ = 0;              // N^-1 (the plain form of the table's NInv)
  double lastScaled = 0, lastScaledQ = 0;  // backward root 1 times N^-1
};

// The twiddles from a sub-ring's Montgomery tables (the first n words of each) and NInv. Null
// when n is not a power of two of at least 16, q is even or not below 2^50, or a table is
// shorter than n.
std::shared_ptr<const Avx2Twiddles> NewAvx2Twiddles(std::size_t n, uint64_t q, uint64_t mred,
                                                    std::span<const uint64_t> rootsForward,
                                                    std::span<const uint64_t> rootsBackward,
                                                    uint64_t nInv);

// p2 <- the standard forward transform of p1, t.n words, every word reduced: the words of
// NTTStandard. In: every word of p1 below 4q; otherwise returns false having written nothing.
// p2 may be p1.
bool NTTStandardAvx2(const uint64_t* p1, uint64_t* p2, const Avx2Twiddles& t);

// p2 <- the standard inverse transform of p1, scaled by N^-1, every word reduced: the words of
// INTTStandard. In: every word of p1 below 2q; otherwise returns false having written nothing.
// p2 may be p1.
bool INTTStandardAvx2(const uint64_t* p1, uint64_t* p2, const Avx2Twiddles& t);

// The contract of mulcoeffsmontgomerysumthenaddvec (vec_ops.h), whose words it gives for every
// input. Blocks of four words whose c words are below q and whose m and v words are below q (or
// below 2^49 where q >= 2^47: the scalar kernel's words are then c + sum_j m_j*v_j*2^-64 mod q
// as well), with q odd and below 2^49 and 1 <= cols <= 8, are computed here: each product
// reduced into [-q, 2q), their sum (in [-8q, 16q), below 2^53) reduced into [0, 2q),
// multiplied by 2^-64 mod q as a plain constant, and c plus it reduced. Every other block, and
// the n mod 4 last words, take the scalar kernel.
void mulcoeffsmontgomerysumthenaddvecAvx2(const uint64_t* const* m, const uint64_t* const* v,
                                          std::size_t cols, uint64_t* c, std::size_t n, uint64_t q,
                                          uint64_t mred, const std::array<uint64_t, 2>& bred);

// The contract of hornerlazyvecpoints (vec_ops.h): outs[p][e] <- sum_k rows[k][e] * xs[p]^k mod
// q for every point, the same words, for q odd and below 2^50 and n a multiple of 4 (false
// otherwise, and the caller takes the scalar kernel). Each step is the product by x mod q, in
// [-q, 2q), plus the next word: the accumulator stays in [-q, 3q), and is reduced once at the
// end. The schedules of the scalar kernel are not needed. Returns false, outs meaningless, when
// a word of the rows is not below q.
bool hornerpointsAvx2(std::span<const std::span<uint64_t>> outs,
                      std::span<const std::span<const uint64_t>> rows, std::span<const uint64_t> xs,
                      uint64_t q);

}  // namespace dkgvec::ring
