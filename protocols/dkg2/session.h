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
#include "protocols/common/session_round2.h"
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
  friend DKGSessionRound2;
  static const protocols::common::Round2Rules& round2Rules();
  static Round2Output outputOf(protocols::common::Round2Result r);
  // L <- the left side of a sender's round-2 equation, for the shared round 2.
  void leftSide(const protocols::common::Opening& o, PolyVector& scratch, PolyVector& L) const;

  DKGSession(Params params, int partyID, int n, int t, PolyMatrix A, PolyMatrix B)
      : DKGSessionRound2(std::move(params), partyID, n, t), A_(std::move(A)), B_(std::move(B)) {}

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
