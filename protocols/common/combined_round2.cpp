/*
 * Checks one receiver's round 2 by a single weighted equation over the senders.
 * CombinedCommitments::Add builds D from the commitments, while CombinedRound2::Add checks each
 * opening and accumulates it; both must be given the same weight for a sender. Finish evaluates D
 * at the receiver's point, applies the left side once to the weighted opening and compares the
 * two. D must be complete by then, and a failed Add is remembered so that Finish returns nothing.
 */
#include "protocols/common/combined_round2.h"

#include <utility>

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"
#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::protocols::common {

namespace pu = protocols::utils;
using pu::PolyVector;

namespace {
// acc[v] <- acc[v] + w * b[v] for every polynomial (one row of N words each), every word of acc
// and of w's row reduced; the products take the kernel the processor offers.
void addWeighted(const ring::Ring& R, PolyVector& acc, const PolyVector& b, const SenderWeight& w) {
  const uint64_t* m = w.Row();
  for (std::size_t v = 0; v < acc.size(); ++v) {
    const uint64_t* in = b[v].At(0).data();
    pu::FusedRowProduct(R.SubRings[0], &m, &in, 1, acc[v].At(0).data(),
                        static_cast<std::size_t>(R.N()));
  }
}
}  // namespace

SenderWeight::SenderWeight(const Params& params, uint64_t w) : w_(w) {
  if (w == 0 || w >= kQ) errors::Panic("round 2: a combination weight outside [1, Q)");
  const ring::SubRing& s = params.R->SubRings[0];
  // The Montgomery form cancels the 2^-64 factor a Montgomery product brings in, so what is
  // accumulated is w * b itself.
  row_.assign(static_cast<std::size_t>(params.R->N()), ring::MForm(w, s.Modulus, s.BRedConstant));
}

CombinedCommitments::CombinedCommitments(const Params& params, int t) : params_(&params) {
  sum_.reserve(static_cast<std::size_t>(t));
  for (int k = 0; k < t; ++k) sum_.push_back(pu::zeroVector(*params.R, kM));
}

void CombinedCommitments::Add(int k, const SenderWeight& w, const CheckedCommitments& C) {
  const auto i = static_cast<std::size_t>(k);
  // Equal counts make the bound on i hold for C.Commits() too. A negative k turns into a huge i
  // and is caught here as well.
  if (C.Commits().size() != sum_.size() || i >= sum_.size())
    errors::Panic("round 2: combined commitments of another count");
  // Only sum_[i] is written, so calls with different k do not touch each other; two senders' calls
  // for the same k must not overlap.
  addWeighted(*params_->R, sum_[i], C.Commits()[i], w);
}

CombinedRound2::CombinedRound2(const Receiver& me, const Round2Rules& rules, LeftSide left)
    : c_(me, rules, std::move(left)), sums_(*me.params, rules.blinds) {
  const ring::Ring& R = *c_.me.params->R;
  weightedShares_ = pu::zeroVector(R, kNvec);
  if (c_.rules.blinds) weightedBlinds_ = pu::zeroVector(R, kNvec);
}

bool CombinedRound2::Add(const Opening& o, const CheckedCommitments& C, const SenderWeight& w) {
  if (failed_) return false;
  if (next_ >= c_.me.n) errors::Panic("round 2: more senders than parties");
  ++next_;
  // The checks of Round2 that the combination does not make, before any word is read: the count
  // and the shapes here, every word below Q as the sums read it.
  const ring::Ring& R = *c_.me.params->R;
  const auto shaped = [&](const PolyVector* v) {
    return v != nullptr && !pu::vectorShapeProblem(R, *v, kNvec).has_value();
  };
  // The order of this || chain matters: the count is settled before Commits()[0] is taken, and the
  // shapes before AddChecked reads the words.
  failed_ = C.Commits().size() != static_cast<std::size_t>(c_.me.t) || !shaped(o.share) ||
            (c_.rules.blinds && !shaped(o.blind)) || !sums_.AddChecked(o, C.Commits()[0]);
  if (failed_) return false;
  addWeighted(R, weightedShares_, *o.share, w);
  if (c_.rules.blinds) addWeighted(R, weightedBlinds_, *o.blind, w);
  return true;
}

std::optional<Round2Result> CombinedRound2::Finish(const CombinedCommitments& D) {
  // With n = 3 and two accepted senders next_ is 2, so nothing is returned: D would hold terms
  // with no matching opening.
  if (failed_ || next_ != c_.me.n) return std::nullopt;
  const ring::Ring& R = *c_.me.params->R;
  PolyVector right = pu::zeroVector(R, kM);
  pu::hornerEvalNTTInto(R, D.Sum(), c_.x, ModulusQ(), kM, right);
  PolyVector L = pu::zeroVector(R, kM);
  PolyVector scratch = pu::zeroVector(R, kNvec);
  const Opening combined{&weightedShares_, c_.rules.blinds ? &weightedBlinds_ : nullptr};
  c_.left(combined, scratch, L);
  for (int i = 0; i < kM; ++i)
    if (!R.EqualResidues(L[i], right[i])) return std::nullopt;
  return sums_.Finish();
}

}  // namespace dkgvec::protocols::common
