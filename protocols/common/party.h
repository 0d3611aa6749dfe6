#pragma once

// What a session of either protocol holds besides its public matrices and secret vectors: the
// rings it shares with the other sessions of its configuration, its own index, the number of
// parties and the threshold, and round 2 over the shared core with this party as the receiver.

#include <utility>

#include "protocols/common/params.h"
#include "protocols/common/received_messages.h"
#include "protocols/common/round2.h"
#include "protocols/common/round2_error.h"

namespace dkgvec::protocols::common {

// The protocol's sentinels for a configuration it refuses.
struct ConfigurationSentinels {
  const errors::Sentinel* partyCount;
  const errors::Sentinel* threshold;
  const errors::Sentinel* partyID;
};

// NewDKGSession's checks, in order: n < 2, t outside 1..n-1, partyID outside 0..n-1, each
// refused with the protocol's sentinel. When all pass, the signing parameters are set
// (K <- n, Threshold <- t), and only then.
errors::Error AcceptConfiguration(int partyID, int n, int t, const ConfigurationSentinels& s);

class Party {
 public:
  int PartyID() const { return partyID_; }
  int N() const { return n_; }
  int T() const { return t_; }

 protected:
  Party(Params params, int partyID, int n, int t)
      : params_(std::move(params)), partyID_(partyID), n_(n), t_(t) {}

  errors::Result<Round2Result, Round2Error> round2(const Round2Rules& rules, const LeftSide& left,
                                                   const ReceivedMessages& received) const {
    return Round2(receiver(), rules, left, received);
  }
  // This party as the receiver of round 2.
  Receiver receiver() const { return {&params_, partyID_, n_, t_}; }

  Params params_;
  int partyID_;
  int n_;
  int t_;
};

}  // namespace dkgvec::protocols::common
