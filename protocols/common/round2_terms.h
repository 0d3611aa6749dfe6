#pragma once

// The terms every form of round 2 is written in (the sessions' Round2, the stream of one sender
// at a time, the check of a whole entry in one combination): what a protocol brings (its
// sentinels and texts, the left side of its equation), who is checking, one sender's opening,
// and what round 2 gives.

#include <functional>
#include <utility>

#include "protocols/common/params.h"
#include "protocols/utils/utils.h"
#include "ringlib/utils/bignum/bignum.h"
#include "ringlib/utils/errors/errors.h"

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
// kNvec, both with any words; the core reuses them from one sender to the next. The left side is
// linear in the opening, which the check in one combination relies on.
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

// Who checks, by which rules and equation, and at which point (partyID + 1): what each form of
// one receiver's round 2 holds. *me.params must outlive it, as must whatever `left` refers to.
struct Checker {
  Checker(const Receiver& receiver, const Round2Rules& protocol, LeftSide equation)
      : me(receiver),
        rules(protocol),
        left(std::move(equation)),
        x(bignum::NewInt(receiver.partyID + 1)) {}

  Receiver me;
  Round2Rules rules;
  LeftSide left;
  bignum::Int x;
};

struct Round2Result {
  utils::PolyVector secretShare;  // sum of the shares, coefficient form
  utils::PolyVector blindShare;   // sum of the blinds (Pedersen), else empty
  utils::PolyVector roundedKey;   // 2^-64 * INTT(sum_a C_{a,0}) rounded onto RXi
};

}  // namespace dkgvec::protocols::common
