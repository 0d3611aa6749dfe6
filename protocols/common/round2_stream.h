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

#include <functional>
#include <optional>
#include <vector>

#include "protocols/common/params.h"
#include "protocols/common/round2_error.h"
#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::protocols::common {

struct Round2Rules {
  const errors::Sentinel* missingData;
  const errors::Sentinel* shareVerification;
  bool blinds;           // whether every sender sends a blind with its share (Pedersen)
  const char* mismatch;  // the equation's failure, with the sender and the index i of L[i]
};

// One sender's share and, for Pedersen, blind, both of kNvec polynomials of reduced words.
struct Opening {
  const utils::PolyVector* share;
  const utils::PolyVector* blind;  // nullptr for Feldman
};

// L <- the left side of the sender's equation (A*NTT(share), plus B*NTT(blind) for Pedersen):
// kM polynomials, NTT form, plain, reduced. L holds kM polynomials of R's shape and scratch
// kNvec, both with any words; the core reuses them from one sender to the next.
using LeftSide =
    std::function<void(const Opening&, utils::PolyVector& scratch, utils::PolyVector& L)>;

// Who is checking: the rings, this party's index (its evaluation point is partyID + 1), and the
// configuration.
struct Receiver {
  const Params* params;
  int partyID;
  int n;
  int t;
};

struct Round2Result {
  utils::PolyVector secretShare;  // sum of the shares, coefficient form
  utils::PolyVector blindShare;   // sum of the blinds (Pedersen), else empty
  utils::PolyVector roundedKey;   // 2^-64 * INTT(sum_a C_{a,0}) rounded onto RXi
};

class Round2Stream {
 public:
  // *me.params must outlive the stream, as must whatever `left` refers to.
  Round2Stream(const Receiver& me, const Round2Rules& rules, LeftSide left);

  // The next sender's messages (senders 0, 1, ..., n-1 in turn): its commitments' count, then
  // the shapes, then the words, then its equation, each refused as Round2 refuses it; then its
  // share (and blind) and C[0] are added in. `value`, when not null, is sum_k C[k] x^k at this
  // receiver's x for exactly these commitments, which the caller saw of the ring's shape with
  // every word below Q (ReceivedMessages::CommitValues); the commitments' shapes and words are
  // then not looked at again, nor their value computed. The first refusal is kept, and every
  // later call returns it without looking at its inputs. In: o.blind set exactly when the rules
  // take blinds. Nothing is kept of the inputs.
  std::optional<Round2Error> Add(const Opening& o, const std::vector<utils::PolyVector>& C,
                                 const utils::PolyVector* value = nullptr);

  int Next() const { return next_; }  // the sender the next Add takes
  // The sums and the rounded key, once every sender was added without a refusal; anything else
  // is a programming error.
  Round2Result Finish();

 private:
  Receiver me_;
  Round2Rules rules_;
  LeftSide left_;
  bignum::Int x_;
  int next_ = 0;
  std::optional<Round2Error> refused_;
  // Both sides of each sender's check, reused from one sender to the next; rt_ is made only when
  // a sender comes without a value.
  utils::PolyVector L_, rt_, scratch_;
  utils::PolyVector shares_, blinds_, aggregate_;  // the sums so far
};

}  // namespace dkgvec::protocols::common
