#pragma once

// Round 2 of either protocol, in its five steps: every sender's messages present; each sender's
// messages of the right count and shape with every word reduced; each sender's verification
// equation; the sums of the shares (and blinds); and the senders' C_0 aggregated, brought out of
// the NTT domain and rounded onto RXi. The first failure, in that order, is returned as a
// Round2Error naming its sender. A protocol brings its sentinels and texts (Round2Rules) and the
// left side of its equation (LeftSide); the right side, sum_k C_k x^k at this party's x, is the
// same for both.

#include <functional>

#include "protocols/common/params.h"
#include "protocols/common/received_messages.h"
#include "protocols/common/round2_error.h"
#include "protocols/utils/utils.h"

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

// Reads in without changing it; entries under keys that are not parties are ignored.
errors::Result<Round2Result, Round2Error> Round2(const Receiver& me, const Round2Rules& rules,
                                                 const LeftSide& left, const ReceivedMessages& in);

}  // namespace dkgvec::protocols::common
