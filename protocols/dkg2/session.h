#pragma once

// Pedersen-style (hiding) t-of-n key generation over R^7: commitments
// C_k = A*NTT(c_k) + B*NTT(r_k) under two public matrices derived from fixed tags, shares and
// blinds evaluated at j + 1, and the rounded aggregated commitment.

#include <array>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "protocols/common/params.h"
#include "protocols/common/party.h"
#include "protocols/common/round2_stream.h"
#include "protocols/dkg2/errors.h"
#include "protocols/utils/utils.h"

namespace dkgvec::dkg2 {

using protocols::common::NewParams;
using protocols::common::Params;
using protocols::common::ReceivedMessages;
using protocols::common::Round2Error;
using protocols::utils::PolyMatrix;
using protocols::utils::PolyVector;

inline constexpr std::string_view tagA = "mirel.dkg2.A.v1";
inline constexpr std::string_view tagB = "mirel.dkg2.B.v1";

struct Round1Output {
  std::vector<PolyVector> Commits;   // C_0..C_{t-1}, NTT form, plain
  std::map<int, PolyVector> Shares;  // coefficient form
  std::map<int, PolyVector> Blinds;  // coefficient form

  // BLAKE3 over the concatenated wire bytes of the commitments, in index order.
  std::array<uint8_t, 32> CommitDigest() const;
};

struct Round2Output {
  PolyVector SecretShare;  // s
  PolyVector BlindShare;   // u
  PolyVector BPed;         // rounded aggregated commitment, shaped for RXi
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
      const std::map<int, PolyVector>& receivedBlinds,
      const std::map<int, std::vector<PolyVector>>& receivedCommits) const;

  const PolyMatrix& APublic() const { return A_; }
  const PolyMatrix& BPublic() const { return B_; }
  const std::vector<PolyVector>& CCoeffs() const { return cCoeffs_; }
  const std::vector<PolyVector>& RCoeffs() const { return rCoeffs_; }
  // Forgets the secret and blinding coefficient vectors, which only Round1WithSeed reads: a
  // party that has sent its shares and blinds needs them no more, and a caller that keeps no
  // copy frees their storage. CCoeffs() and RCoeffs() are then empty until the next
  // Round1WithSeed.
  void EraseCoefficients() {
    cCoeffs_.clear();
    rCoeffs_.clear();
  }

 private:
  // L <- the left side of a sender's round-2 equation, for the shared round 2.
  void leftSide(const protocols::common::Opening& o, PolyVector& scratch, PolyVector& L) const;

  DKGSession(Params params, int partyID, int n, int t, PolyMatrix A, PolyMatrix B)
      : Party(std::move(params), partyID, n, t), A_(std::move(A)), B_(std::move(B)) {}

  PolyMatrix A_;  // NTT form, Montgomery form
  PolyMatrix B_;  // NTT form, Montgomery form
  std::vector<PolyVector> cCoeffs_;
  std::vector<PolyVector> rCoeffs_;
};

errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t);

namespace detail {
// BLAKE3(tag) keys the generator of the 8x7 uniform matrix, NTT form and Montgomery form.
PolyMatrix derivePublicMatrix(const ring::Ring& r, std::string_view tag);
}  // namespace detail

}  // namespace dkgvec::dkg2
