#pragma once

// Round 2 of one receiver taken one sender at a time: each sender's messages checked (count and
// shape, every word reduced, the verification equation) and, once they pass, added to the sums
// of the shares (and blinds) and to the aggregate of the senders' C_0; after the last sender,
// the aggregate brought out of the NTT domain and rounded onto RXi. A caller that makes the
// senders' messages one after another can hand each to every receiver and keep none of them.
// Round2 (round2.h) is this stream over what a receiver was handed, after its presence check.
//
// A protocol brings its sentinels and texts (Round2Rules) and the left side of its equation
// (LeftSide); the right side, sum_k C_k x^k at this party's x, is the same for both.

#include <optional>
#include <vector>

#include "protocols/common/checked_commitments.h"
#include "protocols/common/params.h"
#include "protocols/common/round2_error.h"
#include "protocols/common/round2_sums.h"
#include "protocols/common/round2_terms.h"
#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::protocols::common {

class Round2Stream {
 public:
  // *me.params must outlive the stream, as must whatever `left` refers to.
  Round2Stream(const Receiver& me, const Round2Rules& rules, LeftSide left);

  // The next sender's messages (senders 0, 1, ..., n-1 in turn): its commitments' count, then
  // the shapes, then the words, then its equation, each refused as Round2 refuses it; then its
  // share (and blind) and C[0] are added in. `value`, when not null, is the value of these
  // commitments at this receiver's point (checked_commitments.h): their shapes and words are
  // then not looked at again, nor their value computed. The first refusal is kept, and every
  // later call returns it without looking at its inputs. In: o.blind set exactly when the rules
  // take blinds. Nothing is kept of the inputs.
  std::optional<Round2Error> Add(const Opening& o, const std::vector<utils::PolyVector>& C,
                                 const CommitValue* value = nullptr);

  int Next() const { return next_; }  // the sender the next Add takes
  // The sums and the rounded key, once every sender was added without a refusal; anything else
  // is a programming error.
  Round2Result Finish();

  // Both sides of each sender's check, reused from one sender to the next: scratch of kNvec
  // polynomials and L of kM for the left side; Rt empty until a sender without a value needs it,
  // then kM polynomials.
  struct Scratch {
    utils::PolyVector scratch, L, Rt;
  };

 private:
  Checker c_;
  int next_ = 0;
  std::optional<Round2Error> refused_;
  Scratch scratch_;
  Round2Sums sums_;
};

}  // namespace dkgvec::protocols::common
