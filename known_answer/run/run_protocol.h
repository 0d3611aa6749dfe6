#pragma once

// What the run of one entry (entry_run.h) needs of a protocol, as the concept RunProtocol: the
// traits type that known_answer/feldman and known_answer/pedersen supply.

#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "known_answer/run/program_info.h"
#include "known_answer/run/run_objects.h"
#include "protocols/common/combined_round2.h"
#include "protocols/common/params.h"
#include "protocols/common/received_messages.h"
#include "protocols/common/round2_error.h"
#include "protocols/common/round2_stream.h"
#include "protocols/utils/utils.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::kat {

// One kind of per-receiver item of a round-1 output (shares or blinds): where the output holds
// it, where the run's objects take it, and its name in "missing %s".
template <class Round1Output>
struct RoundItem {
  std::map<int, protocols::utils::PolyVector> Round1Output::*output;
  std::vector<protocols::utils::PolyVector> PartyObjects::*objects;
  const char* what;
};

// P supplies: its Session, Round1Output and Round2Output; kProgram; the rings (NewParams) and a
// session for party i (NewSession); the public matrices of a session (Matrices), each with the
// format of its mismatch message (kMatrixMismatch, with %d %s %s); kItems, the per-receiver
// items of a round-1 output, shares first; a session's EraseCoefficients, which forgets its
// secret vectors after round 1; Round2 of a session on the messages routed to it, whose
// refusals name the sender; the rounded key of a round-2 output and the format of its mismatch
// (kKeyMismatch); a session's round 2 one sender at a time (StreamRound2, FinishRound2) and in
// one combination (CombineRound2, FinishCombined); and FillSecrets, FillRound1 and FillRound2,
// which copy a party's secret vectors, its commit digest and its round-2 objects into its
// PartyObjects.
template <class P>
concept RunProtocol = requires(typename P::Session& party, const typename P::Session& session,
                               const typename P::Round1Output& round1,
                               const typename P::Round2Output& round2,
                               const protocols::common::ReceivedMessages& received,
                               const protocols::common::Params& params, PartyObjects& objects,
                               protocols::common::Round2Stream& stream,
                               protocols::common::CombinedRound2& combined,
                               const protocols::common::CombinedCommitments& commitments, int i) {
  { P::kProgram } -> std::convertible_to<const ProgramInfo&>;
  { P::NewParams() } -> std::same_as<errors::Result<protocols::common::Params>>;
  { P::NewSession(params, i, i, i) } -> std::same_as<errors::Result<typename P::Session>>;
  { P::Matrices(session) } -> std::same_as<std::vector<const protocols::utils::PolyMatrix*>>;
  { P::kMatrixMismatch[0] } -> std::convertible_to<const char*>;
  {
    std::span<const RoundItem<typename P::Round1Output>>(P::kItems)
    } -> std::same_as<std::span<const RoundItem<typename P::Round1Output>>>;
  {
    party.Round1WithSeed(std::span<const uint8_t>())
    } -> std::same_as<errors::Result<typename P::Round1Output>>;
  party.EraseCoefficients();
  { round1.Commits } -> std::convertible_to<std::vector<protocols::utils::PolyVector>>;
  {
    P::Round2(session, received)
    } -> std::same_as<errors::Result<typename P::Round2Output, protocols::common::Round2Error>>;
  { P::RoundedKey(round2) } -> std::same_as<const protocols::utils::PolyVector&>;
  { P::kKeyMismatch } -> std::convertible_to<const char*>;
  P::FillSecrets(session, objects);
  P::FillRound1(round1, objects);
  P::FillRound2(round2, objects);
  { party.StreamRound2() } -> std::same_as<protocols::common::Round2Stream>;
  { session.FinishRound2(stream) } -> std::same_as<typename P::Round2Output>;
  { session.CombineRound2() } -> std::same_as<protocols::common::CombinedRound2>;
  {
    session.FinishCombined(combined, commitments)
    } -> std::same_as<std::optional<typename P::Round2Output>>;
};

}  // namespace dkgvec::kat
