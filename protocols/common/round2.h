#pragma once

// Round 2 of either protocol, in its five steps: every sender's messages present; each sender's
// messages of the right count and shape with every word reduced; each sender's verification
// equation; the sums of the shares (and blinds); and the senders' C_0 aggregated, brought out of
// the NTT domain and rounded onto RXi. The first failure, in that order, is returned as a
// Round2Error naming its sender. Steps 2 to 5 are a Round2Stream (round2_stream.h) over the
// senders in index order.

#include "protocols/common/params.h"
#include "protocols/common/received_messages.h"
#include "protocols/common/round2_error.h"
#include "protocols/common/round2_stream.h"

namespace dkgvec::protocols::common {

// Reads in without changing it; entries under keys that are not parties are ignored.
errors::Result<Round2Result, Round2Error> Round2(const Receiver& me, const Round2Rules& rules,
                                                 const LeftSide& left, const ReceivedMessages& in);

}  // namespace dkgvec::protocols::common
