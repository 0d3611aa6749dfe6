#pragma once

// What one receiver is handed for its round 2, keyed by sender, for either protocol, and the
// routing of every sender's round-1 output to one receiver. The sessions, the known-answer
// runs, the negative vectors and the fuzz target all pass round-2 messages in this one form.

#include <cstddef>
#include <map>
#include <span>
#include <vector>

#include "protocols/common/checked_commitments.h"
#include "protocols/utils/utils.h"

namespace dkgvec::protocols::common {

// The vectors share storage with the senders' outputs (copying a Vector record copies no
// polynomial): a caller that changes a message for one receiver replaces the record, or changes
// a CopyNew of it, never the shared words. Entries under keys that are not parties are ignored.
struct ReceivedMessages {
  std::map<int, utils::PolyVector> Shares;                // the share each sender made for us
  std::map<int, utils::PolyVector> Blinds;                // Pedersen; empty for Feldman
  std::map<int, std::vector<utils::PolyVector>> Commits;  // each sender's C_0..C_{t-1}
  // Optional: sender s's commitments at this receiver's point, made of exactly the Commits
  // above (checked_commitments.h), which round 2 then neither checks nor evaluates; a sender
  // without one is checked and evaluated as usual.
  std::map<int, CommitValue> CommitValues;
};

// What outputs[s] holds for `receiver`, for every sender s; a Round1Output with Blinds (Pedersen)
// routes those too. Every output holds a share (and blind) for the receiver.
template <class Round1Output>
ReceivedMessages MessagesFor(std::span<const Round1Output> outputs, int receiver) {
  ReceivedMessages in;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const int s = static_cast<int>(i);
    in.Shares[s] = outputs[i].Shares.at(receiver);
    if constexpr (requires { outputs[i].Blinds; }) in.Blinds[s] = outputs[i].Blinds.at(receiver);
    in.Commits[s] = outputs[i].Commits;
  }
  return in;
}

}  // namespace dkgvec::protocols::common
