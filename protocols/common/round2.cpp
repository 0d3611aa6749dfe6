/*
 * Runs one receiver's round 2 over messages keyed by sender: a presence pass over the parties,
 * then a Round2Stream fed in index order.
 */
#include "protocols/common/round2.h"

#include <optional>

namespace dkgvec::protocols::common {

namespace {

// Step 1: every sender's share, blind (Pedersen) and commitments present, sender by sender.
std::optional<Round2Error> checkPresence(const Receiver& me, const Round2Rules& rules,
                                         const ReceivedMessages& in) {
  const auto missing = [&](const char* what, int i, Object o) {
    return Round2Error(*rules.missingData, errors::Sprintf("missing %s from party %d", what, i), i,
                       o, Check::Presence);
  };
  // Walks party indices, not map entries: with n = 3 and shares from 0 and 2 only, the refusal
  // names party 1.
  for (int i = 0; i < me.n; ++i) {
    if (!in.Shares.contains(i)) return missing("share", i, Object::Share);
    if (rules.blinds && !in.Blinds.contains(i)) return missing("blind", i, Object::Blind);
    if (!in.Commits.contains(i)) return missing("commitment", i, Object::Commitments);
  }
  return std::nullopt;
}

}  // namespace

errors::Result<Round2Result, Round2Error> Round2(const Receiver& me, const Round2Rules& rules,
                                                 const LeftSide& left, const ReceivedMessages& in) {
  // Done for all parties before the stream starts, so a missing message from party 2 is reported
  // ahead of a bad share from party 0, and the at() lookups below find their keys.
  if (std::optional<Round2Error> e = checkPresence(me, rules, in)) return *e;
  Round2Stream stream(me, rules, left);
  for (int s = 0; s < me.n; ++s) {
    const Opening o{&in.Shares.at(s), rules.blinds ? &in.Blinds.at(s) : nullptr};
    const auto v = in.CommitValues.find(s);
    const CommitValue* value = v != in.CommitValues.end() ? &v->second : nullptr;
    if (std::optional<Round2Error> e = stream.Add(o, in.Commits.at(s), value)) return *e;
  }
  // Finish panics unless all n senders passed, which holds here because the loop returns on the
  // first refusal.
  return stream.Finish();
}

}  // namespace dkgvec::protocols::common
