#pragma once

// Horner evaluation of vectors of polynomials at a point modulo q, coefficient by coefficient:
// the shares (coefficient form) and the values the commitments say a share must have (NTT
// form). Where every word is reduced the steps run with the deferred reductions of
// ring::hornerlazyvec; any other word takes the exact step-by-step form, so results never
// depend on which path ran.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::protocols::utils {

// sum_k coeffs[k] * x^k mod q, coefficient by coefficient; 7 zero polynomials for an empty
// list.
PolyVector hornerEval(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                      const bignum::Int& x, const bignum::Int& q, std::size_t length = 7);

// hornerEval at every point of xs: item p is hornerEval(r, coeffs, xs[p], q, length), the same
// words, with the coefficient vectors read from memory once for all points where every word is
// below q and the steps fit a word (ring::hornerlazyvecpoints), and point by point otherwise.
std::vector<PolyVector> hornerEvalPoints(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                                         std::span<const uint64_t> xs, const bignum::Int& q,
                                         std::size_t length = 7);

// sum_k C[k] * x^k mod q in the NTT domain, by Horner's rule over the commitments: the value a
// share evaluated at x must commit to. C holds vectors of `length` polynomials.
PolyVector hornerEvalNTT(const ring::Ring& r, const std::vector<PolyVector>& C,
                         const bignum::Int& x, const bignum::Int& q, std::size_t length);
// The same into rt's storage, which holds `length` polynomials of r's shape (any words), so
// that a caller checking many senders reuses one vector.
void hornerEvalNTTInto(const ring::Ring& r, const std::vector<PolyVector>& C, const bignum::Int& x,
                       const bignum::Int& q, std::size_t length, PolyVector& rt);
// hornerEvalNTTInto, which also says whether its pass saw every word of C[k][0 .. length) below
// q: true only then, so that a caller may leave out a check of those words of its own. False
// when a word was not, or when the pass could not tell (steps that could overflow, a shape or
// modulus the fused steps do not take); rt is right either way.
bool hornerEvalNTTIntoChecked(const ring::Ring& r, const std::vector<PolyVector>& C,
                              const bignum::Int& x, const bignum::Int& q, std::size_t length,
                              PolyVector& rt);

// The values of C at every point of xs at once: out[p] <- sum_k C[k] * xs[p]^k mod q, `length`
// polynomials each, the words hornerEvalNTT gives at that point, with the commitments read from
// memory once for all points (ring::hornerlazyvecpoints). For C non-empty with every word of
// C[k][0 .. length) below q on the one-modulus rings the fused steps take; returns false, with
// out unspecified, for anything else, and the caller evaluates point by point. out is made anew,
// xs.size() vectors.
bool hornerEvalNTTPoints(const ring::Ring& r, const std::vector<PolyVector>& C,
                         std::span<const uint64_t> xs, std::size_t length,
                         std::vector<PolyVector>& out);

}  // namespace dkgvec::protocols::utils
