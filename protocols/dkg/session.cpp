#include "protocols/dkg/session.h"

#include <array>

#include "protocols/sign/sign.h"
#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::dkg {

namespace pu = protocols::utils;

errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t) {
  if (n < 2) return ErrInvalidPartyCount;
  if (t <= 0 || t >= n) return ErrInvalidThreshold;
  if (partyID < 0 || partyID >= n) return ErrInvalidPartyID;
  sign::K = n;
  sign::Threshold = t;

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
  const ring::Ring& R = *params_.R;
  coeffs_.assign(static_cast<std::size_t>(t_), PolyVector());
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> prng, sampling::NewKeyedPRNG(seed));
  ring::GaussianSampler gaussian(prng, params_.R, ring::DiscreteGaussian{kSigma, kBound}, false);
  for (int k = 0; k < t_; ++k) coeffs_[k] = pu::SamplePolyVector(R, kNvec, gaussian, false, false);

  Round1Output out;
  PolyVector coeffNTT = pu::zeroVector(R, kNvec);  // NTT(c_k), one k at a time
  for (int k = 0; k < t_; ++k) {
    PolyVector c = pu::zeroVector(R, kM);
    // A carries the Montgomery factor and the transforms do not: C_k is plain.
    pu::nttInto(R, coeffs_[k], coeffNTT);
    pu::MatrixVectorMul(R, A_, coeffNTT, c);
    out.Commits.push_back(c);
  }
  for (int j = 0; j < n_; ++j)
    out.Shares[j] = pu::hornerEval(R, coeffs_, bignum::NewInt(j + 1), ModulusQ(), kNvec);
  return out;
}

errors::Result<Round2Output> DKGSession::Round2(
    const std::map<int, PolyVector>& receivedShares,
    const std::map<int, std::vector<PolyVector>>& receivedCommits) const {
  const ring::Ring& R = *params_.R;
  const bignum::Int& Q = ModulusQ();
  const errors::Error missing(ErrMissingData);
  const errors::Error failed(ErrShareVerification);
  for (int i = 0; i < n_; ++i) {
    if (!receivedShares.contains(i))
      return missing.Wrap(errors::Sprintf("missing share from party %d", i));
    if (!receivedCommits.contains(i))
      return missing.Wrap(errors::Sprintf("missing commitment from party %d", i));
  }

  // Round 2 computes on reduced words only: A because this session built it so (NTT then
  // MForm), what peers sent because receivedMessageProblem refuses any other word first.
  const bignum::Int x = bignum::NewInt(partyID_ + 1);
  // Both sides of each sender's check, and the share's transform, reused from one sender to
  // the next.
  PolyVector L = pu::zeroVector(R, kM), Rt = pu::zeroVector(R, kM);
  PolyVector shareNTT = pu::zeroVector(R, kNvec);
  for (int s = 0; s < n_; ++s) {
    const PolyVector& share = receivedShares.at(s);
    const std::vector<PolyVector>& C = receivedCommits.at(s);
    // Peer input, refused before any arithmetic: a wrong shape would be read out of bounds
    // below, and a word not below Q would wrap in the lazy arithmetic.
    if (auto why = pu::receivedMessageProblem(R, s, C, static_cast<std::size_t>(t_), kM,
                                              {{"share", &share}}, kNvec))
      return failed.Wrap(*why);

    pu::zeroAll(L);
    pu::nttInto(R, share, shareNTT);
    pu::MatrixVectorMul(R, A_, shareNTT, L);
    pu::hornerEvalNTTInto(R, C, x, Q, kM, Rt);
    for (int i = 0; i < kM; ++i)
      if (!R.Equal(L[i], Rt[i]))
        return failed.Wrap(
            errors::Sprintf("party %d share does not match commitment at index %d", s, i));
  }

  Round2Output out;
  out.SecretShare = pu::zeroVector(R, kNvec);
  for (int a = 0; a < n_; ++a)
    for (int v = 0; v < kNvec; ++v)
      pu::polyAddCoeffwise(R, out.SecretShare[v], receivedShares.at(a)[v], Q);

  PolyVector P = pu::zeroVector(R, kM);
  for (int a = 0; a < n_; ++a)
    for (int l = 0; l < kM; ++l) R.Add(P[l], receivedCommits.at(a)[0][l], P[l]);
  // P is plain, so this leaves the factor 2^-64 in the coefficients: the key carries it.
  pu::ConvertVectorFromNTT(R, P);
  out.BTilde = pu::RoundVector(R, *params_.RXi, P, kXi);
  return out;
}

}  // namespace dkgvec::dkg
