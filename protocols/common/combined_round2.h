#pragma once

// Round 2 of every receiver of an entry checked as one random linear combination, for a caller
// that checks round-2 messages it has just computed itself (the report's entries). With one
// weight w_s in [1, Q) per sender, the same for every receiver, receiver j checks
//
//   left(sum_s w_s share_s, sum_s w_s blind_s) = sum_k D_k x_j^k,   D_k = sum_s w_s C_{s,k},
//
// instead of each sender's equation: the combined commitments D are made once per entry and
// evaluated once per receiver, and the left side (one product by the public matrices) is taken
// once per receiver instead of once per share. Both sides are linear, so honest messages pass.
//
// How likely a wrong message passes: let e_s be sender s's error at j, left(opening_s) minus
// sum_k C_{s,k} x_j^k, a vector over Z_Q of kM * N words. The combination is sum_s w_s e_s. If
// some e_s is not zero, then for any fixed other weights a word where it is not zero vanishes
// for exactly one w_s, Q being prime; with weights drawn uniformly from [1, Q) and independent
// of the errors (a hash of the messages taken as a random function of them), a wrong message
// passes a receiver's check with probability at most 1/(Q-1) < 2^-48, and an entry's n checks
// with at most n/(Q-1). One changed word is always caught: only its sender's error is not zero,
// and w_s is not zero (a commitment's word moves e_s by a multiple of x_j^k, which is not zero
// mod Q; a share's or blind's by a column of A or B times the transform of one word, which is
// not zero at any point, and no column of either protocol's matrices is zero).
//
// A check that fails says only that: the caller runs round 2 sender by sender (Round2, or
// Round2Stream) for the refusal and the sender to blame.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocols/common/checked_commitments.h"
#include "protocols/common/params.h"
#include "protocols/common/round2_sums.h"
#include "protocols/common/round2_terms.h"
#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::protocols::common {

// A sender's weight w in [1, Q), the same for every receiver, with w * 2^64 mod Q spread over a
// row of N words for the products by it; made once per sender. A weight outside [1, Q) is a
// programming error: 0 would leave its sender unchecked.
class SenderWeight {
 public:
  SenderWeight(const Params& params, uint64_t w);
  uint64_t Value() const { return w_; }
  const uint64_t* Row() const { return row_.data(); }

 private:
  uint64_t w_;
  std::vector<uint64_t> row_;
};

// D_0 .. D_{t-1} of one entry, kM polynomials each, NTT form, reduced.
class CombinedCommitments {
 public:
  // *params must outlive the sum.
  CombinedCommitments(const Params& params, int t);

  // D_k <- D_k + w * C_k, for one k < t of checked commitments holding t of them: the ks of one
  // sender may be added on different threads at once.
  void Add(int k, const SenderWeight& w, const CheckedCommitments& C);
  const std::vector<utils::PolyVector>& Sum() const { return sum_; }

 private:
  const Params* params_;
  std::vector<utils::PolyVector> sum_;
};

// One receiver's side of the combination, taking the senders in index order.
class CombinedRound2 {
 public:
  // *me.params must outlive the check, as must whatever `left` refers to.
  CombinedRound2(const Receiver& me, const Round2Rules& rules, LeftSide left);

  // The next sender's opening, with its weight (that of CombinedCommitments::Add) and its
  // commitments: their count, then the shapes and words of the share (and blind), as
  // Round2 checks them; then the opening is added to the sums and to the weighted sums. False
  // when a check fails, and from then on. In: o.blind set exactly when the rules take blinds.
  bool Add(const Opening& o, const CheckedCommitments& C, const SenderWeight& w);

  // After every sender passed Add: the combined equation against D, the sum of every sender's
  // weighted commitments. The sums and the rounded key when it holds, nothing when it fails or
  // a sender did not pass.
  std::optional<Round2Result> Finish(const CombinedCommitments& D);

 private:
  Checker c_;
  int next_ = 0;
  bool failed_ = false;
  utils::PolyVector weightedShares_, weightedBlinds_;  // sum_s w_s share_s (and blind_s)
  Round2Sums sums_;
};

}  // namespace dkgvec::protocols::common
