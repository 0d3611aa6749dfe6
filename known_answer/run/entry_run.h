#pragma once

// One entry's protocol run, for either protocol, in the steps a caller may take one at a time:
// the sessions with their public matrices, round 1 of every party, round 2 of every party on
// the messages routed to it, and the agreement of the parties' rounded keys. Every failure is
// an error value carrying the program's message; nothing is global, so entries may run on
// several threads at once, each owning its EntryRun. Within a step the parties are independent:
// a ParallelFor may spread them over threads (the programs pass Sequential). Each party writes
// only its own slot, and the slots are checked in party order afterwards, so results and the
// failure reported are the same however the parties were spread.
//
// What differs between the protocols comes from the traits P (run_protocol.h).

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "known_answer/run/agreement.h"
#include "known_answer/run/object_hash.h"
#include "known_answer/run/parallel_for.h"
#include "known_answer/run/run_objects.h"
#include "known_answer/run/run_protocol.h"
#include "known_answer/run/seeds.h"
#include "protocols/common/checked_commitments.h"
#include "protocols/common/params.h"
#include "protocols/common/received_messages.h"
#include "protocols/utils/utils.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::kat {

template <RunProtocol P>
struct EntryRun {
  int t = 0;
  int n = 0;
  Seed master{};
  protocols::common::Params params;
  std::vector<typename P::Session> sessions;     // by party index
  std::vector<Seed> seeds;                       // filled by Round1
  std::vector<typename P::Round1Output> round1;  // by sender
  std::vector<typename P::Round2Output> round2;  // by receiver
};

// Called before receiver j's round 2 with the inputs routed to it, which it may change. Under a
// parallel loop it is called on several threads at once, each time for another receiver.
using Round2Hook = std::function<void(int receiver, protocols::common::ReceivedMessages& inputs)>;

// The master seed, the rings and the n sessions, and the check that every session holds
// party 0's public matrices.
template <RunProtocol P>
errors::Result<EntryRun<P>> Setup(int t, int n, const ParallelFor& parties = Sequential) {
  EntryRun<P> run;
  run.t = t;
  run.n = n;
  run.master = deriveMaster(P::kProgram.masterPrefix, P::kProgram.masterConstant, t, n);
  DKGVEC_TRY_ASSIGN(run.params, P::NewParams());
  const auto count = static_cast<std::size_t>(n);
  std::vector<std::optional<errors::Result<typename P::Session>>> made(count);
  parties(n,
          [&](int i) { made[static_cast<std::size_t>(i)] = P::NewSession(run.params, i, n, t); });
  run.sessions.reserve(count);
  for (int i = 0; i < n; ++i) {
    auto& s = *made[static_cast<std::size_t>(i)];
    if (!s.ok()) return s.error().Prefix(errors::Sprintf("NewDKGSession(%d, %d, %d): ", i, n, t));
    run.sessions.push_back(std::move(s).value());
  }
  // Equal words are equal wire bytes and so equal hashes: only a matrix that differs from
  // party 0's is hashed, for the comparison of hashes and its message.
  const auto first = P::Matrices(run.sessions[0]);
  for (int i = 1; i < n; ++i) {
    const auto held = P::Matrices(run.sessions[static_cast<std::size_t>(i)]);
    for (std::size_t m = 0; m < held.size(); ++m)
      if (!held[m]->Equal(*first[m]))
        DKGVEC_TRY(
            SameHash(i, hashMatrixHex(*held[m]), hashMatrixHex(*first[m]), P::kMatrixMismatch[m]));
  }
  return run;
}

// Called after sender i's round 1, with its output in run.round1[i].
using Round1Hook = std::function<void(int sender)>;

// One sender's round 1: its seed and its output.
template <RunProtocol P>
struct SenderRound1 {
  Seed seed{};
  typename P::Round1Output out;
};

// Round 1 of sender i on its seed, with the program's message on failure: a refusal of the
// session, or an output without an item of each kind for every receiver.
template <RunProtocol P>
errors::Result<SenderRound1<P>> RunSender(EntryRun<P>& run, int i) {
  SenderRound1<P> r;
  r.seed = derivePartySeed(P::kProgram.partyPrefix, run.master, i);
  errors::Result<typename P::Round1Output> out =
      run.sessions[static_cast<std::size_t>(i)].Round1WithSeed(r.seed);
  if (!out.ok()) return out.error().Prefix(errors::Sprintf("Round1WithSeed(party=%d): ", i));
  r.out = std::move(out).value();
  for (int j = 0; j < run.n; ++j)
    for (const auto& item : P::kItems)
      if (!(r.out.*item.output).contains(j))
        return errors::Error(errors::Sprintf("party %d missing %s for %d", i, item.what, j));
  return r;
}

// Round 1 of every party in index order, on its seed; every output must hold an item of each
// kind for every receiver.
template <RunProtocol P>
errors::Error Round1(EntryRun<P>& run, const Round1Hook& hook = {},
                     const ParallelFor& parties = Sequential) {
  std::vector<std::optional<errors::Result<SenderRound1<P>>>> outs(static_cast<std::size_t>(run.n));
  parties(run.n, [&](int i) { outs[static_cast<std::size_t>(i)] = RunSender(run, i); });
  for (int i = 0; i < run.n; ++i) {
    auto& r = *outs[static_cast<std::size_t>(i)];
    if (!r.ok()) return r.error();
    run.seeds.push_back(r.value().seed);
    run.round1.push_back(std::move(r.value().out));
    if (hook) hook(i);
  }
  return {};
}

// Fresh maps of what every sender's round-1 output holds for receiver j.
template <RunProtocol P>
protocols::common::ReceivedMessages InputsFor(const EntryRun<P>& run, int j) {
  return protocols::common::MessagesFor(std::span<const typename P::Round1Output>(run.round1), j);
}

// Every sender's commitments evaluated at the points (j + 1) of receivers first .. first +
// count - 1, each sender's read once for all of them: values[s][j - first], or an empty
// values[s] where its commitments are not of the ring's shape and words, or the one pass does
// not apply, for round 2 to check and evaluate as usual.
template <RunProtocol P>
std::vector<std::vector<protocols::common::CommitValue>> CommitValues(const EntryRun<P>& run,
                                                                      int first, int count,
                                                                      const ParallelFor& parties) {
  const std::vector<uint64_t> xs = protocols::common::SharePoints(count, first);
  std::vector<std::vector<protocols::common::CommitValue>> values(run.round1.size());
  parties(run.n, [&](int s) {
    const auto k = static_cast<std::size_t>(s);
    const std::optional<protocols::common::CheckedCommitments> checked =
        protocols::common::CheckCommitments(*run.params.R, run.round1[k].Commits);
    if (checked) values[k] = protocols::common::CommitValuesAt(*run.params.R, *checked, xs);
  });
  return values;
}

// Receivers whose commitment values are computed together: each sender's commitments are read
// once per group, and the values held are those of one group (kM polynomials per sender and
// receiver).
inline constexpr int kValueGroup = 32;

// Round 2 of every party in index order, each on the inputs routed to it. Without a hook, the
// receivers go in groups of kValueGroup, the commitments evaluated for a whole group first
// (CommitValues) and each receiver handed its values; a hook, which may change the inputs, gets
// them without.
template <RunProtocol P>
errors::Error Round2(EntryRun<P>& run, const Round2Hook& hook = {},
                     const ParallelFor& parties = Sequential) {
  std::vector<std::optional<errors::Result<typename P::Round2Output>>> outs(
      static_cast<std::size_t>(run.n));
  const int group = hook ? run.n : kValueGroup;
  for (int first = 0; first < run.n; first += group) {
    const int count = std::min(group, run.n - first);
    std::vector<std::vector<protocols::common::CommitValue>> values;
    if (!hook) values = CommitValues(run, first, count, parties);
    parties(count, [&](int i) {
      const int j = first + i;
      protocols::common::ReceivedMessages in = InputsFor(run, j);
      for (std::size_t s = 0; s < values.size(); ++s)
        if (!values[s].empty())
          in.CommitValues.emplace(static_cast<int>(s),
                                  std::move(values[s][static_cast<std::size_t>(i)]));
      if (hook) hook(j, in);
      outs[static_cast<std::size_t>(j)] = P::Round2(run.sessions[static_cast<std::size_t>(j)], in);
    });
  }
  for (int j = 0; j < run.n; ++j) {
    auto& r = *outs[static_cast<std::size_t>(j)];
    if (!r.ok()) return r.error().Prefix(errors::Sprintf("Round2(party=%d): ", j));
    run.round2.push_back(std::move(r).value());
  }
  return {};
}

// Every receiver's rounded key (of outputs[j]) equals receiver 0's, with the program's message
// for the first that does not.
template <RunProtocol P>
errors::Error KeysAgree(int t, int n, std::span<const typename P::Round2Output> outputs) {
  // As in Setup, only a key that differs from party 0's is hashed.
  for (std::size_t j = 1; j < outputs.size(); ++j) {
    const protocols::utils::PolyVector& key = P::RoundedKey(outputs[j]);
    const protocols::utils::PolyVector& want = P::RoundedKey(outputs[0]);
    if (!key.Equal(want))
      DKGVEC_TRY(SameHash(static_cast<int>(j), hashVectorHex(key), hashVectorHex(want),
                          P::kKeyMismatch, errors::Sprintf("entry t=%d n=%d: ", t, n)));
  }
  return {};
}

// Every party's rounded key equals party 0's.
template <RunProtocol P>
errors::Error CheckAgreement(const EntryRun<P>& run) {
  return KeysAgree<P>(run.t, run.n, std::span<const typename P::Round2Output>(run.round2));
}

// The whole entry: Setup, Round1, Round2 (with the hooks, when given) and CheckAgreement.
template <RunProtocol P>
errors::Result<EntryRun<P>> RunEntry(int t, int n, const Round2Hook& hook = {},
                                     const Round1Hook& round1Hook = {},
                                     const ParallelFor& parties = Sequential) {
  DKGVEC_TRY_ASSIGN(EntryRun<P> run, Setup<P>(t, n, parties));
  DKGVEC_TRY(Round1(run, round1Hook, parties));
  DKGVEC_TRY(Round2(run, hook, parties));
  DKGVEC_TRY(CheckAgreement(run));
  return run;
}

// The objects of a finished run (Round2 done), sharing its storage.
template <RunProtocol P>
RunObjects Objects(const EntryRun<P>& run) {
  RunObjects o;
  o.program = &P::kProgram;
  o.t = run.t;
  o.n = run.n;
  o.master = run.master;
  o.R = run.params.R;
  o.RXi = run.params.RXi;
  for (const protocols::utils::PolyMatrix* m : P::Matrices(run.sessions[0]))
    o.matrices.push_back(*m);
  for (std::size_t i = 0; i < run.sessions.size(); ++i) {
    PartyObjects p;
    p.seed = run.seeds[i];
    p.commits = run.round1[i].Commits;
    for (const auto& item : P::kItems)
      for (int j = 0; j < run.n; ++j)
        (p.*item.objects).push_back((run.round1[i].*item.output).at(j));
    P::FillSecrets(run.sessions[i], p);
    P::FillRound1(run.round1[i], p);
    P::FillRound2(run.round2[i], p);
    o.parties.push_back(std::move(p));
  }
  return o;
}

}  // namespace dkgvec::kat
