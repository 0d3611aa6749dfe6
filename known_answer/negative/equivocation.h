#pragma once

// What round 2 does not see: a sender that tells two receivers different things. Each receiver
// checks its share against the commitments it was sent, and nothing else, so a sender may send
// some receivers (C_0, C_1 + A*NTT(g), C_2, ...) with shares moved by (j+1)*g: every one of them
// accepts, C_0 and so the rounded key are unchanged, but the receivers' secret shares no longer
// lie on one polynomial, and t-subsets of them reconstruct different secrets.

#include <vector>

#include "protocols/utils/utils.h"

namespace dkgvec::negative {

// g and A*NTT(g) for the fixed g of the files: polynomial 0 the constant 1, the others zero, in
// coefficient form. A*NTT(g) is then column 0 of A without its Montgomery factor, NTT form.
struct Equivocation {
  protocols::utils::PolyVector g;        // 7 polynomials, coefficient form
  protocols::utils::PolyVector aTimesG;  // 8 polynomials, NTT form, plain
};
Equivocation MakeEquivocation(const ring::Ring& R, const protocols::utils::PolyMatrix& A);

// Every subset of t of the receivers 0..n-1, each in increasing order, the subsets in
// lexicographic order: C(n, t) of them.
std::vector<std::vector<int>> Subsets(int n, int t);

// The secret the receivers `who` reconstruct from their secret shares (shares[j] for receiver j,
// coefficient form, words below Q): sum over j in who of lambda_j * shares[j] mod Q, with the
// Lagrange coefficients at 0 of the points j + 1, lambda_j = prod_{m != j} (m+1) / (m - j).
protocols::utils::PolyVector ReconstructAtZero(
    const ring::Ring& R, const std::vector<int>& who,
    const std::vector<const protocols::utils::PolyVector*>& shares);

}  // namespace dkgvec::negative
