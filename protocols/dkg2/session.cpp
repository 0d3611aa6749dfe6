#include "protocols/dkg2/session.h"

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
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

const protocols::common::Round2Rules& DKGSession::round2Rules() {
  static const protocols::common::Round2Rules rules = {
      &ErrMissingData, &ErrShareVerification, true,
      "party %d share/blind do not match commitment at index %d"};
  return rules;
}

Round2Output DKGSession::outputOf(protocols::common::Round2Result r) {
  return Round2Output{std::move(r.secretShare), std::move(r.blindShare), std::move(r.roundedKey)};
}

PolyMatrix detail::derivePublicMatrix(const ring::Ring& r, std::string_view tag) {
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
  DKGVEC_TRY(protocols::common::AcceptConfiguration(
      partyID, n, t, {&ErrInvalidPartyCount, &ErrInvalidThreshold, &ErrInvalidPartyID}));
  PolyMatrix A = detail::derivePublicMatrix(*params.R, tagA);
  PolyMatrix B = detail::derivePublicMatrix(*params.R, tagB);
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
  cCoeffs_.reserve(static_cast<std::size_t>(t_));
  rCoeffs_.reserve(static_cast<std::size_t>(t_));
  for (int k = 0; k < t_; ++k)
    cCoeffs_.push_back(pu::SamplePolyVector(R, kNvec, gaussian, false, false));
  for (int k = 0; k < t_; ++k)
    rCoeffs_.push_back(pu::SamplePolyVector(R, kNvec, gaussian, false, false));

  Round1Output out;
  PolyVector vNTT = pu::zeroVector(R, kNvec);
  out.Commits.reserve(static_cast<std::size_t>(t_));
  for (int l = 0; l < t_; ++l) {
    out.Commits.push_back(pu::zeroVector(R, kM));
    commitInto(R, A_, B_, cCoeffs_[l], rCoeffs_[l], vNTT, out.Commits.back());
  }
  // Every receiver's share and blind at once, the coefficients read once for all of them.
  const std::vector<uint64_t> xs = SharePoints(n_);
  const std::vector<PolyVector> shares = pu::hornerEvalPoints(R, cCoeffs_, xs, ModulusQ(), kNvec);
  const std::vector<PolyVector> blinds = pu::hornerEvalPoints(R, rCoeffs_, xs, ModulusQ(), kNvec);
  for (int j = 0; j < n_; ++j) {
    out.Shares[j] = shares[static_cast<std::size_t>(j)];
    out.Blinds[j] = blinds[static_cast<std::size_t>(j)];
  }
  return out;
}

void DKGSession::leftSide(const protocols::common::Opening& o, PolyVector& vNTT,
                          PolyVector& L) const {
  commitInto(*params_.R, A_, B_, *o.share, *o.blind, vNTT, L);
}

errors::Result<Round2Output, Round2Error> DKGSession::Round2(
    const std::map<int, PolyVector>& receivedShares,
    const std::map<int, PolyVector>& receivedBlinds,
    const std::map<int, std::vector<PolyVector>>& receivedCommits) const {
  return Round2(ReceivedMessages{receivedShares, receivedBlinds, receivedCommits, {}});
}

}  // namespace dkgvec::dkg2
