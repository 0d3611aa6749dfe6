#pragma once

// Feldman-style t-of-n key generation over R^7: commitments C_k = A*NTT(c_k) under a public
// 8x7 matrix A, shares evaluated at j + 1, share checks against the commitments, and the
// public key rounded onto RXi.

#include <map>
#include <span>
#include <vector>

#include "protocols/common/session_round2.h"
#include "protocols/dkg/errors.h"
#include "protocols/dkg/params.h"
#include "protocols/utils/utils.h"

namespace dkgvec::dkg {

using protocols::common::ReceivedMessages;
using protocols::common::Round2Error;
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

class DKGSession;
using DKGSessionRound2 = protocols::common::SessionRound2<DKGSession, Round2Output>;

// Round 2 (Round2, StreamRound2 and FinishRound2, CombineRound2 and FinishCombined) is
// protocols::common::SessionRound2's, under this protocol's sentinels and texts.
class DKGSession : public DKGSessionRound2 {
 public:
  friend errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t);

  errors::Result<Round1Output> Round1WithSeed(std::span<const uint8_t> seed);
  using DKGSessionRound2::Round2;
  errors::Result<Round2Output, Round2Error> Round2(
      const std::map<int, PolyVector>& receivedShares,
      const std::map<int, std::vector<PolyVector>>& receivedCommits) const;

  const PolyMatrix& A() const { return A_; }
  const std::vector<PolyVector>& Coeffs() const { return coeffs_; }
  // Forgets the secret coefficient vectors, which only Round1WithSeed reads: a party that has
  // sent its shares needs them no more, and a caller that keeps no copy frees their storage.
  // Coeffs() is then empty until the next Round1WithSeed.
  void EraseCoefficients() { coeffs_.clear(); }

 private:
  friend DKGSessionRound2;
  static const protocols::common::Round2Rules& round2Rules();
  static Round2Output outputOf(protocols::common::Round2Result r);
  // L <- the left side of a sender's round-2 equation, for the shared round 2.
  void leftSide(const protocols::common::Opening& o, PolyVector& scratch, PolyVector& L) const;

  DKGSession(Params params, int partyID, int n, int t, PolyMatrix A)
      : DKGSessionRound2(std::move(params), partyID, n, t), A_(std::move(A)) {}

  PolyMatrix A_;                    // NTT form, Montgomery form
  std::vector<PolyVector> coeffs_;  // c_0..c_{t-1}, coefficient form
};

errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t);

}  // namespace dkgvec::dkg
