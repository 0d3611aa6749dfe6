#include "protocols/common/round2_sums.h"

#include <utility>

#include "protocols/utils/coeffs.h"

namespace dkgvec::protocols::common {

namespace pu = protocols::utils;

Round2Sums::Round2Sums(const Params& params, bool blinds) : params_(&params) {
  const ring::Ring& R = *params.R;
  shares_ = pu::zeroVector(R, kNvec);
  if (blinds) blinds_ = pu::zeroVector(R, kNvec);
  aggregate_ = pu::zeroVector(R, kM);
}

void Round2Sums::Add(const Opening& o, const pu::PolyVector& C0) {
  const ring::Ring& R = *params_->R;
  // Of reduced words, the ring's Add (one subtraction of Q at most) gives the exact sum mod Q.
  for (int v = 0; v < kNvec; ++v) R.Add(shares_[v], (*o.share)[v], shares_[v]);
  if (!blinds_.empty())
    for (int v = 0; v < kNvec; ++v) R.Add(blinds_[v], (*o.blind)[v], blinds_[v]);
  for (int l = 0; l < kM; ++l) R.Add(aggregate_[l], C0[l], aggregate_[l]);
}

bool Round2Sums::AddChecked(const Opening& o, const pu::PolyVector& C0) {
  bool reduced = true;
  for (int v = 0; v < kNvec; ++v) reduced &= pu::polyAddChecked(shares_[v], (*o.share)[v], kQ);
  if (!blinds_.empty())
    for (int v = 0; v < kNvec; ++v) reduced &= pu::polyAddChecked(blinds_[v], (*o.blind)[v], kQ);
  const ring::Ring& R = *params_->R;
  for (int l = 0; l < kM; ++l) R.Add(aggregate_[l], C0[l], aggregate_[l]);
  return reduced;
}

Round2Result Round2Sums::Finish() {
  const ring::Ring& R = *params_->R;
  Round2Result out;
  out.secretShare = std::move(shares_);
  out.blindShare = std::move(blinds_);
  // The sum is plain, so the factor 2^-64 stays in the coefficients: the key carries it.
  pu::ConvertVectorFromNTT(R, aggregate_);
  out.roundedKey = pu::RoundVector(R, *params_->RXi, aggregate_, kXi);
  return out;
}

}  // namespace dkgvec::protocols::common
