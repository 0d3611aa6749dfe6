#pragma once

// Feldman-style t-of-n key generation over R^7: commitments C_k = A*NTT(c_k) under a public
// 8x7 matrix A, shares evaluated at j + 1, share checks against the commitments, and the
// public key rounded onto RXi.

#include <map>
#include <span>
#include <vector>

#include "protocols/common/party.h"
#include "protocols/common/round2_stream.h"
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

class DKGSession : public protocols::common::Party {
 public:
  friend errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t);

  errors::Result<Round1Output> Round1WithSeed(std::span<const uint8_t> seed);
  // Reads its inputs without changing them. A refusal names the sender it blames.
  errors::Result<Round2Output, Round2Error> Round2(const ReceivedMessages& received) const;
  // Round 2 one sender at a time (protocols::common::Round2Stream), with this party as the
  // receiver: Add each sender's messages in index order, then FinishRound2. The stream refers to
  // this session, which must outlive it. For messages that pass, the output is Round2's; a
  // refusal is the one Round2 gives for the same messages, once all are present.
  protocols::common::Round2Stream StreamRound2() const;
  Round2Output FinishRound2(protocols::common::Round2Stream& stream) const;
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
  // L <- the left side of a sender's round-2 equation, for the shared round 2.
  void leftSide(const protocols::common::Opening& o, PolyVector& scratch, PolyVector& L) const;

  DKGSession(Params params, int partyID, int n, int t, PolyMatrix A)
      : Party(std::move(params), partyID, n, t), A_(std::move(A)) {}

  PolyMatrix A_;                    // NTT form, Montgomery form
  std::vector<PolyVector> coeffs_;  // c_0..c_{t-1}, coefficient form
};

errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t);

}  // namespace dkgvec::dkg
