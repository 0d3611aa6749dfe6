#pragma once

// Exact coefficient arithmetic modulo q shared by both key-generation protocols, and the checks
// of what peers send: shapes and reduced words. Results are least non-negative residues; r
// supplies only the degree N of its first sub-ring.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"

namespace protocols::utils {

// p[0][i] <- p[0][i] * s mod q. Only the first row; nothing when it is absent.
void polyMulScalar(const ring::Ring& r, const ring::Poly& p, const bignum::Int& s,
                   const bignum::Int& q);
// a[0][i] <- (a[0][i] + b[0][i]) mod q. An absent first row of a is created as N zeros; an
// absent first row of b leaves a as it is.
void polyAddCoeffwise(const ring::Ring& r, ring::Poly& a, const ring::Poly& b, const bignum::Int& q);
// p[row][i] <- p[row][i] * s mod q for every row.
void polyMulScalarNTT(const ring::Ring& r, const ring::Poly& p, const bignum::Int& s,
                      const bignum::Int& q);

// sum_k coeffs[k] * x^k mod q by Horner's rule, coefficient by coefficient; 7 zero
// polynomials for an empty list.
PolyVector hornerEval(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                      const bignum::Int& x, const bignum::Int& q, std::size_t length = 7);

// sum_k C[k] * x^k mod q in the NTT domain, by Horner's rule over the commitments: the value a
// share evaluated at x must commit to. C holds vectors of `length` polynomials.
PolyVector hornerEvalNTT(const ring::Ring& r, const std::vector<PolyVector>& C,
                         const bignum::Int& x, const bignum::Int& q, std::size_t length);
// The same into rt's storage, which holds `length` polynomials of r's shape (any words), so
// that a caller checking many senders reuses one vector.
void hornerEvalNTTInto(const ring::Ring& r, const std::vector<PolyVector>& C, const bignum::Int& x,
                       const bignum::Int& q, std::size_t length, const PolyVector& rt);

// `length` zero polynomials of r.
PolyVector zeroVector(const ring::Ring& r, std::size_t length);

// NTT-form copies of v's polynomials; v keeps its coefficient form.
PolyVector nttCopies(const ring::Ring& r, const PolyVector& v);
// The same into out's storage: out[i] <- NTT(v[i]), for out of at least v.size() polynomials
// of r's shape, so that repeated products reuse one vector instead of allocating copies.
void nttInto(const ring::Ring& r, const PolyVector& v, const PolyVector& out);

// Every word of every polynomial of v set to zero.
void zeroAll(const PolyVector& v);

// Why a received vector does not have the shape this ring and protocol expect, or nothing:
// exactly `length` polynomials, each of level+1 rows of N words.
std::optional<std::string> vectorShapeProblem(const ring::Ring& r, const PolyVector& v,
                                              std::size_t length);

// Why v holds a word that is not below the modulus of its row, or nothing; v has the ring's
// shape (vectorShapeProblem gave nothing). The words are compared without a branch, and only a
// failure looks for the first offending one: "polynomial %d, coefficient %d is %d, not below Q"
// (with the row and its modulus named on rings of more than one level).
std::optional<std::string> vectorWordProblem(const ring::Ring& r, const PolyVector& v);

// Why what one sender sent cannot be checked, as the context of a verification error, or
// nothing: exactly t commitments of `commitLength` polynomials, and each named vector of
// `vectorLength`, every polynomial of the ring's shape, and then every word reduced. The texts
// name the sender: "party %d sent %d commits, expected %d", "party %d sent a malformed
// <name>: ...", "party %d sent a malformed commitment %d: ...", "party %d sent a non-canonical
// <name>: ...", "party %d sent a non-canonical commitment %d: ...".
struct NamedVector {
  const char* name;
  const PolyVector* vector;
};
std::optional<std::string> receivedMessageProblem(const ring::Ring& r, int sender,
                                                  const std::vector<PolyVector>& commits,
                                                  std::size_t t, std::size_t commitLength,
                                                  std::initializer_list<NamedVector> vectors,
                                                  std::size_t vectorLength);

}  // namespace protocols::utils
