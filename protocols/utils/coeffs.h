#pragma once

// Exact coefficient arithmetic modulo q shared by both key-generation protocols, and the vectors
// it works on. Results are least non-negative residues for any words; r supplies the degree N
// of its first sub-ring, and its Barrett constant when q is that sub-ring's modulus.

#include <array>
#include <cstdint>

#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::protocols::utils {

// sum[i] <- (sum[i] + b[i]) mod q over every row, one subtraction of q at most; true when every
// word of b is below q. In: sum and b of the same shape, sum reduced, q < 2^63. Out: reduced
// when it returns true, unspecified words otherwise.
bool polyAddChecked(ring::Poly& sum, const ring::Poly& b, uint64_t q);

// p[0][i] <- p[0][i] * s mod q. Only the first row; nothing when it is absent.
void polyMulScalar(const ring::Ring& r, ring::Poly& p, const bignum::Int& s, const bignum::Int& q);
// a[0][i] <- (a[0][i] + b[0][i]) mod q. An absent first row of a is created as N zeros; an
// absent first row of b leaves a as it is.
void polyAddCoeffwise(const ring::Ring& r, ring::Poly& a, const ring::Poly& b,
                      const bignum::Int& q);
// p[row][i] <- p[row][i] * s mod q for every row.
void polyMulScalarNTT(const ring::Ring& r, ring::Poly& p, const bignum::Int& s,
                      const bignum::Int& q);

// `length` zero polynomials of r.
PolyVector zeroVector(const ring::Ring& r, std::size_t length);

// NTT-form copies of v's polynomials; v keeps its coefficient form.
PolyVector nttCopies(const ring::Ring& r, const PolyVector& v);
// The same into out's storage: out[i] <- NTT(v[i]), for out of at least v.size() polynomials
// of r's shape, so that repeated products reuse one vector instead of allocating copies.
void nttInto(const ring::Ring& r, const PolyVector& v, PolyVector& out);

// Every word of every polynomial of v set to zero.
void zeroAll(PolyVector& v);

// The word operands of the helpers: Panics unless x fits in 64 bits (and, for a modulus, is at
// least 2), a programming error in the callers.
uint64_t coefficientWord(const bignum::Int& x);
uint64_t modulusWord(const bignum::Int& q);
// floor(2^128/q): the constant r's first sub-ring holds when q is its modulus, computed here
// for any other q.
std::array<uint64_t, 2> barrettConstantFor(const ring::Ring& r, uint64_t q);

}  // namespace dkgvec::protocols::utils
