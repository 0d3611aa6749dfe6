/*
 * Makes one party's side of the key generation: a public matrix A drawn when the session is built,
 * then commitments and shares from secret vectors sampled in Round1WithSeed. Round 2 runs in the
 * shared base, which calls back into round2Rules for the sentinels, leftSide for each sender's
 * equation and outputOf for the result. A_ stays in Montgomery form throughout, so multiplying it
 * by a plain transform gives plain words on both sides of the check.
 */
#include "protocols/dkg/session.h"

#include <array>

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::dkg {

namespace pu = protocols::utils;

const protocols::common::Round2Rules& DKGSession::round2Rules() {
  static const protocols::common::Round2Rules rules = {
      &ErrMissingData, &ErrShareVerification, false,
      "party %d share does not match commitment at index %d"};
  return rules;
}

// The blind sum is dropped: these rules take no blinds, so it is empty.
Round2Output DKGSession::outputOf(protocols::common::Round2Result r) {
  return Round2Output{std::move(r.secretShare), std::move(r.roundedKey)};
}

errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t) {
  DKGVEC_TRY(protocols::common::AcceptConfiguration(
      partyID, n, t, {&ErrInvalidPartyCount, &ErrInvalidThreshold, &ErrInvalidPartyID}));

  const std::array<uint8_t, 32> seedKey{};
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> prng, sampling::NewKeyedPRNG(seedKey));
  ring::UniformSampler sampler(prng, params.R);
  PolyMatrix A = pu::SamplePolyMatrix(*params.R, kM, kNvec, sampler, true, true);
  return DKGSession(params, partyID, n, t, std::move(A));
}

errors::Result<Round1Output> DKGSession::Round1WithSeed(std::span<const uint8_t> seed) {
  if (seed.size() != 32)
    return errors::Error(
        errors::Sprintf("dkg: Round1WithSeed: expected %d-byte seed, got %zu", 32, seed.size()));
  // The length check comes before any change to coeffs_, so a refused seed leaves the earlier
  // coefficients in place.
  const ring::Ring& R = *params_.R;
  coeffs_.assign(static_cast<std::size_t>(t_), PolyVector());
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> prng, sampling::NewKeyedPRNG(seed));
  ring::GaussianSampler gaussian(prng, params_.R, ring::DiscreteGaussian{kSigma, kBound}, false);
  // One sampler serves all t vectors in turn, so the order of the draws fixes which c_k a seed
  // gives.
  for (int k = 0; k < t_; ++k) coeffs_[k] = pu::SamplePolyVector(R, kNvec, gaussian, false, false);

  Round1Output out;
  PolyVector coeffNTT = pu::zeroVector(R, kNvec);  // NTT(c_k), one k at a time
  out.Commits.reserve(static_cast<std::size_t>(t_));
  for (int k = 0; k < t_; ++k) {
    // A fresh vector for each k: copies of a PolyVector share storage, so reusing c would
    // overwrite commitments already pushed.
    PolyVector c = pu::zeroVector(R, kM);
    // A carries the Montgomery factor and the transforms do not: C_k is plain.
    pu::nttInto(R, coeffs_[k], coeffNTT);
    pu::MatrixVectorMul(R, A_, coeffNTT, c);
    out.Commits.push_back(c);
  }
  // Every receiver's share at once, the coefficients read once for all of them.
  const std::vector<PolyVector> shares =
      pu::hornerEvalPoints(R, coeffs_, protocols::common::SharePoints(n_), ModulusQ(), kNvec);
  // Party j's share is the value at x = j + 1, never at 0, where the polynomial is the secret c_0
  // itself.
  for (int j = 0; j < n_; ++j) out.Shares[j] = shares[static_cast<std::size_t>(j)];
  return out;
}

void DKGSession::leftSide(const protocols::common::Opening& o, PolyVector& shareNTT,
                          PolyVector& L) const {
  // A carries the Montgomery factor and the transform does not: A*NTT(share) is plain.
  pu::zeroAll(L);
  // L may arrive holding the previous sender's words, hence the zeroing; o.share is only read, its
  // transform going to the scratch.
  pu::nttInto(*params_.R, *o.share, shareNTT);
  pu::MatrixVectorMul(*params_.R, A_, shareNTT, L);
}

errors::Result<Round2Output, Round2Error> DKGSession::Round2(
    const std::map<int, PolyVector>& receivedShares,
    const std::map<int, std::vector<PolyVector>>& receivedCommits) const {
  return Round2(ReceivedMessages{receivedShares, {}, receivedCommits, {}});
}

}  // namespace dkgvec::dkg
