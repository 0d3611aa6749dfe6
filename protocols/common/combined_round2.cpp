#include "protocols/common/combined_round2.h"

#include <span>
#include <utility>

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"

namespace dkgvec::protocols::common {

namespace pu = protocols::utils;
using pu::PolyVector;

namespace {
// A weight of 0 would leave its sender unchecked.
uint64_t checkedWeight(uint64_t w) {
  if (w == 0 || w >= kQ) errors::Panic("round 2: a combination weight outside [1, Q)");
  return w;
}

// acc[v] <- acc[v] + w * b[v] for every polynomial, every word reduced.
void addScaled(PolyVector& acc, const PolyVector& b, const pu::ScaledFactor& w) {
  for (std::size_t v = 0; v < acc.size(); ++v) pu::polyAddScaled(acc[v], b[v], w, kQ);
}
}  // namespace

CombinedCommitments::CombinedCommitments(const Params& params, int t) : params_(&params) {
  sum_.reserve(static_cast<std::size_t>(t));
  for (int k = 0; k < t; ++k) sum_.push_back(pu::zeroVector(*params.R, kM));
}

void CombinedCommitments::Add(int k, uint64_t w, const CheckedCommitments& C) {
  const auto i = static_cast<std::size_t>(k);
  if (C.Commits().size() != sum_.size() || i >= sum_.size())
    errors::Panic("round 2: combined commitments of another count");
  addScaled(sum_[i], C.Commits()[i], pu::NewScaledFactor(checkedWeight(w), kQ));
}

CombinedRound2::CombinedRound2(const Receiver& me, const Round2Rules& rules, LeftSide left)
    : c_(me, rules, std::move(left)), sums_(*me.params, rules.blinds) {
  const ring::Ring& R = *c_.me.params->R;
  weightedShares_ = pu::zeroVector(R, kNvec);
  if (c_.rules.blinds) weightedBlinds_ = pu::zeroVector(R, kNvec);
}

bool CombinedRound2::Add(const Opening& o, const CheckedCommitments& C, uint64_t w) {
  if (failed_) return false;
  if (next_ >= c_.me.n) errors::Panic("round 2: more senders than parties");
  ++next_;
  const uint64_t weight = checkedWeight(w);
  // The checks of Round2 that the combination does not make, before any word is read: the count
  // and the shapes here, every word below Q as the sums read it.
  const ring::Ring& R = *c_.me.params->R;
  const auto shaped = [&](const PolyVector* v) {
    return v != nullptr && !pu::vectorShapeProblem(R, *v, kNvec).has_value();
  };
  failed_ = C.Commits().size() != static_cast<std::size_t>(c_.me.t) || !shaped(o.share) ||
            (c_.rules.blinds && !shaped(o.blind)) ||
            !sums_.AddChecked(o, C.Commits()[0], weight, weightedShares_,
                              c_.rules.blinds ? &weightedBlinds_ : nullptr);
  return !failed_;
}

std::optional<Round2Result> CombinedRound2::Finish(const CombinedCommitments& D) {
  if (failed_ || next_ != c_.me.n) return std::nullopt;
  const ring::Ring& R = *c_.me.params->R;
  PolyVector right = pu::zeroVector(R, kM);
  pu::hornerEvalNTTInto(R, D.Sum(), c_.x, ModulusQ(), kM, right);
  PolyVector L = pu::zeroVector(R, kM);
  PolyVector scratch = pu::zeroVector(R, kNvec);
  const Opening combined{&weightedShares_, c_.rules.blinds ? &weightedBlinds_ : nullptr};
  c_.left(combined, scratch, L);
  for (int i = 0; i < kM; ++i)
    if (!R.Equal(L[i], right[i])) return std::nullopt;
  return sums_.Finish();
}

}  // namespace dkgvec::protocols::common
