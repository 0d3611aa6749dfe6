#pragma once

// Vectors and matrices of polynomials: sampling, the matrix-vector product in the NTT domain,
// conversion back to coefficient form, and rounding onto a ring of smaller modulus. The helpers
// never record a polynomial's form; the caller keeps track.

#include <cstddef>
#include <cstdint>

#include "ringlib/ring/poly.h"
#include "ringlib/ring/ring.h"
#include "ringlib/ring/sampler.h"
#include "ringlib/utils/structs/matrix.h"
#include "ringlib/utils/structs/vector.h"

namespace dkgvec::protocols::utils {

using PolyVector = structs::Vector<ring::Poly>;
using PolyMatrix = structs::Matrix<ring::Poly>;

// result[i] += sum_j M[i][j] (.) vec[j] * 2^-64 mod q, coefficient-wise, the words of
// MulCoeffsMontgomeryThenAdd(M[i][j], vec[j], result[i]) for j in order when the operands are
// reduced. With M in Montgomery form and vec plain, the sums come out plain. result is not
// cleared first.
void MatrixVectorMul(const ring::Ring& r, const PolyMatrix& M, const PolyVector& vec,
                     PolyVector& result);

// c[e] <- c[e] + sum_j m[j][e] * v[j][e] * 2^-64 mod q (q the modulus of s) for e < n, on the
// kernel the processor takes (AVX-512 IFMA, AVX2 FMA or scalar), which all give the words of
// ring::mulcoeffsmontgomerysumthenaddvec: MatrixVectorMul's product of one row. In: 1 <= cols
// <= 16, q < 2^59, one factor of every product below q. Out: reduced when c[e] was.
void FusedRowProduct(const ring::SubRing& s, const uint64_t* const* m, const uint64_t* const* v,
                     std::size_t cols, uint64_t* c, std::size_t n);

// length fresh polynomials, each drawn, then transformed (NTT), then put in Montgomery form,
// before the next is drawn.
PolyVector SamplePolyVector(const ring::Ring& r, int64_t length, ring::Sampler& sampler, bool NTT,
                            bool montgomery);
// rows x cols, drawn row by row.
PolyMatrix SamplePolyMatrix(const ring::Ring& r, int64_t rows, int64_t cols, ring::Sampler& sampler,
                            bool NTT, bool montgomery);

// Each element of vec times 2^-64 (IMForm), then back to coefficient form, in place.
void ConvertVectorFromNTT(const ring::Ring& r, PolyVector& vec);

// Row 0 of poly rounded half up by roundingVal bits, on the unsigned representative and without
// reduction modulo newRing's modulus, into a new polynomial of newRing's shape.
ring::Poly RoundCoefficients(const ring::Ring& r, const ring::Ring& newRing, const ring::Poly& poly,
                             uint64_t roundingVal);
PolyVector RoundVector(const ring::Ring& r, const ring::Ring& newRing, const PolyVector& v,
                       uint64_t roundingVal);

}  // namespace dkgvec::protocols::utils
