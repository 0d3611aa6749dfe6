#pragma once

// Horner evaluation of vectors of polynomials at a point modulo q, coefficient by coefficient:
// the shares (coefficient form) and the values the commitments say a share must have (NTT
// form). Where every word is reduced the steps run with the deferred reductions of
// ring::hornerlazyvec; any other word takes the exact step-by-step form, so results never
// depend on which path ran.

#include <cstddef>
#include <vector>

#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::protocols::utils {

// sum_k coeffs[k] * x^k mod q, coefficient by coefficient; 7 zero polynomials for an empty
// list.
PolyVector hornerEval(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                      const bignum::Int& x, const bignum::Int& q, std::size_t length = 7);

// sum_k C[k] * x^k mod q in the NTT domain, by Horner's rule over the commitments: the value a
// share evaluated at x must commit to. C holds vectors of `length` polynomials.
PolyVector hornerEvalNTT(const ring::Ring& r, const std::vector<PolyVector>& C,
                         const bignum::Int& x, const bignum::Int& q, std::size_t length);
// The same into rt's storage, which holds `length` polynomials of r's shape (any words), so
// that a caller checking many senders reuses one vector.
void hornerEvalNTTInto(const ring::Ring& r, const std::vector<PolyVector>& C, const bignum::Int& x,
                       const bignum::Int& q, std::size_t length, PolyVector& rt);

}  // namespace dkgvec::protocols::utils
