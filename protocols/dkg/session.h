#pragma once

// Feldman-style t-of-n key generation over R^7: commitments C_k = A*NTT(c_k) under a public
// 8x7 matrix A, shares evaluated at j + 1, share checks against the commitments, and the
// public key rounded onto RXi.

#include <map>
#include <span>
#include <vector>

#include "protocols/dkg/errors.h"
#include "protocols/dkg/params.h"
#include "protocols/utils/utils.h"

namespace dkgvec::dkg {

using protocols::utils::PolyMatrix;
using protocols::utils::PolyVector;

struct Round1Output {
  std::vector<PolyVector> Commits;   // C_0..C_{t-1}, NTT form, plain
  std::map<int, PolyVector> Shares;  // key j: the share for party j, coefficient form
};

struct Round2Output {
  PolyVector SecretShare;  // coefficient form
  PolyVector BTilde;       // shaped for RXi, values in [0, 2^18]
};

class DKGSession {
 public:
  friend errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t);

  errors::Result<Round1Output> Round1WithSeed(std::span<const uint8_t> seed);
  // Reads its inputs without changing them.
  errors::Result<Round2Output> Round2(
      const std::map<int, PolyVector>& receivedShares,
      const std::map<int, std::vector<PolyVector>>& receivedCommits) const;

  const PolyMatrix& A() const { return A_; }
  const std::vector<PolyVector>& Coeffs() const { return coeffs_; }
  int PartyID() const { return partyID_; }
  int N() const { return n_; }
  int T() const { return t_; }

 private:
  DKGSession(Params params, int partyID, int n, int t, PolyMatrix A)
      : params_(std::move(params)), partyID_(partyID), n_(n), t_(t), A_(std::move(A)) {}

  Params params_;
  int partyID_;
  int n_;
  int t_;
  PolyMatrix A_;                    // NTT form, Montgomery form
  std::vector<PolyVector> coeffs_;  // c_0..c_{t-1}, coefficient form
};

errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t);

}  // namespace dkgvec::dkg
