#include "protocols/dkg2/session.h"

#include "protocols/sign/sign.h"
#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/buffer/buffered.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::dkg2 {

namespace pu = protocols::utils;
using namespace protocols::common;  // the shared constants: kQ, kM, kNvec, ...

namespace {
// out <- A*NTT(c) + B*NTT(r) mod q, reduced; A and B carry the Montgomery factor and the
// transforms do not, so the product is plain. Each product adds exactly into reduced words, so
// this equals the sum of the two products formed apart. vNTT is scratch of kNvec polynomials.
void commitInto(const ring::Ring& R, const PolyMatrix& A, const PolyMatrix& B, const PolyVector& c,
                const PolyVector& r, PolyVector& vNTT, PolyVector& out) {
  pu::zeroAll(out);
  pu::nttInto(R, c, vNTT);
  pu::MatrixVectorMul(R, A, vNTT, out);
  pu::nttInto(R, r, vNTT);
  pu::MatrixVectorMul(R, B, vNTT, out);
}
}  // namespace

PolyMatrix derivePublicMatrix(const ring::Ring& r, std::string_view tag) {
  const std::array<uint8_t, 32> key =
      hash::Blake3({reinterpret_cast<const uint8_t*>(tag.data()), tag.size()});
  // A 32-byte key is always accepted.
  std::shared_ptr<sampling::KeyedPRNG> prng = sampling::NewKeyedPRNG(key).value();
  ring::UniformSampler sampler(prng,
                               std::shared_ptr<const ring::Ring>(&r, [](const ring::Ring*) {}));
  return pu::SamplePolyMatrix(r, kM, kNvec, sampler, true, true);
}

std::array<uint8_t, 32> Round1Output::CommitDigest() const {
  // One writer for all commitments; the sink gathers the pieces each polynomial flushes into
  // runs of whole BLAKE3 chunks.
  hash::Blake3Sink h;
  buffer::BufferedWriter w(h);
  for (const PolyVector& c : Commits) {
    buffer::IOResult r = c.WriteTo(w);
    if (r.err) errors::Panic(r.err.Text());
  }
  return h.Sum();
}

errors::Result<DKGSession> NewDKGSession(const Params& params, int partyID, int n, int t) {
  if (n < 2) return ErrInvalidPartyCount;
  if (t <= 0 || t >= n) return ErrInvalidThreshold;
  if (partyID < 0 || partyID >= n) return ErrInvalidPartyID;
  sign::K = n;
  sign::Threshold = t;
  PolyMatrix A = derivePublicMatrix(*params.R, tagA);
  PolyMatrix B = derivePublicMatrix(*params.R, tagB);
  return DKGSession(params, partyID, n, t, std::move(A), std::move(B));
}

errors::Result<Round1Output> DKGSession::Round1WithSeed(std::span<const uint8_t> seed) {
  if (seed.size() != 32)
    return errors::Error(
        errors::Sprintf("dkg2: Round1WithSeed: expected %d-byte seed, got %zu", 32, seed.size()));
  const ring::Ring& R = *params_.R;
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> prng, sampling::NewKeyedPRNG(seed));
  ring::GaussianSampler gaussian(prng, params_.R, ring::DiscreteGaussian{kSigma, kBound}, false);
  // One stream: all of c, then all of r.
  cCoeffs_.clear();
  rCoeffs_.clear();
  for (int k = 0; k < t_; ++k)
    cCoeffs_.push_back(pu::SamplePolyVector(R, kNvec, gaussian, false, false));
  for (int k = 0; k < t_; ++k)
    rCoeffs_.push_back(pu::SamplePolyVector(R, kNvec, gaussian, false, false));

  Round1Output out;
  PolyVector vNTT = pu::zeroVector(R, kNvec);
  for (int l = 0; l < t_; ++l) {
    out.Commits.push_back(pu::zeroVector(R, kM));
    commitInto(R, A_, B_, cCoeffs_[l], rCoeffs_[l], vNTT, out.Commits.back());
  }
  for (int j = 0; j < n_; ++j) {
    const bignum::Int x = bignum::NewInt(j + 1);
    out.Shares[j] = pu::hornerEval(R, cCoeffs_, x, ModulusQ(), kNvec);
    out.Blinds[j] = pu::hornerEval(R, rCoeffs_, x, ModulusQ(), kNvec);
  }
  return out;
}

errors::Result<Round2Output> DKGSession::Round2(
    const std::map<int, PolyVector>& receivedShares,
    const std::map<int, PolyVector>& receivedBlinds,
    const std::map<int, std::vector<PolyVector>>& receivedCommits) const {
  const ring::Ring& R = *params_.R;
  const bignum::Int& Q = ModulusQ();
  const errors::Error missing(ErrMissingData);
  const errors::Error failed(ErrShareVerification);
  for (int i = 0; i < n_; ++i) {
    if (!receivedShares.contains(i))
      return missing.Wrap(errors::Sprintf("missing share from party %d", i));
    if (!receivedBlinds.contains(i))
      return missing.Wrap(errors::Sprintf("missing blind from party %d", i));
    if (!receivedCommits.contains(i))
      return missing.Wrap(errors::Sprintf("missing commitment from party %d", i));
  }

  // Round 2 computes on reduced words only: A and B because this session built them so (NTT
  // then MForm), what peers sent because receivedMessageProblem refuses any other word first.
  const bignum::Int x = bignum::NewInt(partyID_ + 1);
  // Both sides of each sender's check, and the transforms, reused from one sender to the next.
  PolyVector L = pu::zeroVector(R, kM), Rt = pu::zeroVector(R, kM);
  PolyVector vNTT = pu::zeroVector(R, kNvec);
  for (int s = 0; s < n_; ++s) {
    const PolyVector& share = receivedShares.at(s);
    const PolyVector& blind = receivedBlinds.at(s);
    const std::vector<PolyVector>& C = receivedCommits.at(s);
    // Peer input, refused before any arithmetic: a wrong shape would be read out of bounds
    // below, and a word not below Q would wrap in the lazy arithmetic.
    if (auto why = pu::receivedMessageProblem(R, s, C, static_cast<std::size_t>(t_), kM,
                                              {{"share", &share}, {"blind", &blind}}, kNvec))
      return failed.Wrap(*why);

    commitInto(R, A_, B_, share, blind, vNTT, L);
    pu::hornerEvalNTTInto(R, C, x, Q, kM, Rt);
    for (int i = 0; i < kM; ++i)
      if (!R.Equal(L[i], Rt[i]))
        return failed.Wrap(
            errors::Sprintf("party %d share/blind do not match commitment at index %d", s, i));
  }

  Round2Output out;
  out.SecretShare = pu::zeroVector(R, kNvec);
  out.BlindShare = pu::zeroVector(R, kNvec);
  for (int a = 0; a < n_; ++a)
    for (int v = 0; v < kNvec; ++v)
      pu::polyAddCoeffwise(R, out.SecretShare[v], receivedShares.at(a)[v], Q);
  for (int a = 0; a < n_; ++a)
    for (int v = 0; v < kNvec; ++v)
      pu::polyAddCoeffwise(R, out.BlindShare[v], receivedBlinds.at(a)[v], Q);

  PolyVector bPed = pu::zeroVector(R, kM);
  for (int a = 0; a < n_; ++a)
    for (int l = 0; l < kM; ++l) R.Add(bPed[l], receivedCommits.at(a)[0][l], bPed[l]);
  // bPed is plain, so the factor 2^-64 stays in the coefficients: the report carries it.
  pu::ConvertVectorFromNTT(R, bPed);
  out.BPed = pu::RoundVector(R, *params_.RXi, bPed, kXi);
  return out;
}

}  // namespace dkgvec::dkg2
