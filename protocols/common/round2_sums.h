#pragma once

// The sums a receiver's round 2 keeps over the senders that passed: their shares (and blinds)
// coefficient by coefficient mod Q, and their C_0 in the NTT domain; finished, the aggregate is
// brought out of the NTT domain and rounded onto RXi. Every sum is exact mod Q, so the words do
// not depend on how the senders' checks were made.

#include "protocols/common/params.h"
#include "protocols/common/round2_terms.h"
#include "protocols/utils/utils.h"

namespace dkgvec::protocols::common {

class Round2Sums {
 public:
  // blinds: whether the senders send blinds (Pedersen). *params must outlive the sums.
  Round2Sums(const Params& params, bool blinds);

  // One sender's share (and blind, set exactly when the sums take blinds) and C_0, every word
  // reduced, of the ring's shape.
  void Add(const Opening& o, const utils::PolyVector& C0);
  // Add for an opening whose words are not known to be reduced: false, and the sums
  // unspecified, when a word of the share or blind is not below Q. In: the opening of the
  // ring's shape, C_0 reduced.
  bool AddChecked(const Opening& o, const utils::PolyVector& C0);
  // The sums and the rounded key; the sums are moved out.
  Round2Result Finish();

 private:
  const Params* params_;
  utils::PolyVector shares_, blinds_, aggregate_;
};

}  // namespace dkgvec::protocols::common
