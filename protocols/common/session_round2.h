#pragma once

// The round-2 members both sessions offer, written once over the protocol's own output type:
// Round2 on what a receiver was handed, the stream of one sender at a time, and the check of an
// entry in one combination. A session derives from SessionRound2<Session, Output> and brings,
// as private members this base is a friend of, its rules and texts (round2Rules), the left side
// of its equation (leftSide) and its output made of the shared result (outputOf).

#include <optional>
#include <utility>

#include "protocols/common/combined_round2.h"
#include "protocols/common/party.h"
#include "protocols/common/received_messages.h"
#include "protocols/common/round2_error.h"
#include "protocols/common/round2_stream.h"
#include "protocols/common/round2_terms.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::protocols::common {

template <class Session, class Output>
class SessionRound2 : public Party {
 public:
  // Reads its inputs without changing them. A refusal names the sender it blames.
  errors::Result<Output, Round2Error> Round2(const ReceivedMessages& received) const {
    DKGVEC_TRY_ASSIGN(Round2Result r, round2(Session::round2Rules(), left(), received));
    return Session::outputOf(std::move(r));
  }

  // Round 2 one sender at a time (round2_stream.h), with this party as the receiver: Add each
  // sender's messages in index order, then FinishRound2. The stream refers to this session,
  // which must outlive it. For messages that pass, the output is Round2's; a refusal is the one
  // Round2 gives for the same messages, once all are present.
  Round2Stream StreamRound2() const {
    return Round2Stream(receiver(), Session::round2Rules(), left());
  }
  Output FinishRound2(Round2Stream& stream) const { return Session::outputOf(stream.Finish()); }

  // This receiver's side of an entry checked in one combination (combined_round2.h), which
  // refers to this session as the stream does. For messages that pass, the output is Round2's;
  // nothing when the combination fails, which Round2 then explains.
  CombinedRound2 CombineRound2() const {
    return CombinedRound2(receiver(), Session::round2Rules(), left());
  }
  std::optional<Output> FinishCombined(CombinedRound2& check, const CombinedCommitments& D) const {
    std::optional<Round2Result> r = check.Finish(D);
    if (!r) return std::nullopt;
    return Session::outputOf(std::move(*r));
  }

 protected:
  using Party::Party;

 private:
  LeftSide left() const {
    const auto* self = static_cast<const Session*>(this);
    return [self](const Opening& o, utils::PolyVector& scratch, utils::PolyVector& L) {
      self->leftSide(o, scratch, L);
    };
  }
};

}  // namespace dkgvec::protocols::common
