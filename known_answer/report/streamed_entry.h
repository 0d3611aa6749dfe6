#pragma once

// The report's entry of one run, made with each sender's objects hashed as soon as they are
// made and dropped once every receiver has taken them, and round 2 checked in one random linear
// combination per entry (protocols/common/combined_round2.h): senders run round 1 a batch at a
// time, each forgetting its secret vectors at once, their commitments checked for shape and
// words once and added, weighted, to the entry's combined commitments; every receiver takes the
// batch's openings into its sums and weighted sums; and at the end each receiver checks its
// weighted sums against the combined commitments at its point, once. An entry of n = 64 so
// holds a few senders' messages instead of all of them, and evaluates no sender's commitments
// at any receiver's point.
//
// The words are those of the run step by step (entry_run.h), so the hashes are too: the sums
// are exact mod Q whatever the check. A sender's weight is a hash of its round-1 messages
// (combination_weight.h). Any failure (a refused round 1, a missing item, a check that fails,
// keys that disagree) gives nothing: ReportEntry then runs the entry step by step, with every
// sender's own check, for the error that run reports.

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "known_answer/report/combination_weight.h"
#include "known_answer/report/entry_hashes.h"
#include "known_answer/run/entry_run.h"
#include "known_answer/run/object_hash.h"
#include "protocols/common/checked_commitments.h"
#include "protocols/common/combined_round2.h"
#include "protocols/common/params.h"

namespace dkgvec::kat {

// Senders whose round-1 outputs are held at once: what the parallel loops spread, and what the
// receivers take between two batches.
inline constexpr int kSenderBatch = 8;

namespace detail {

// One sender of a batch once its round 1 is hashed: its output, its commitments as checked,
// and its weight in the combination.
template <RunProtocol P>
struct BatchSender {
  typename P::Round1Output out;
  std::optional<protocols::common::CheckedCommitments> commits;
  std::optional<protocols::common::SenderWeight> weight;
};

// The entry's configuration, seeds and matrices' hashes, with a record for every party.
template <RunProtocol P>
EntryHashes headerHashes(const EntryRun<P>& run) {
  EntryHashes h;
  h.program = &P::kProgram;
  h.t = run.t;
  h.n = run.n;
  h.master = run.master;
  for (const protocols::utils::PolyMatrix* m : P::Matrices(run.sessions[0]))
    h.matrices.push_back(hashMatrixHex(*m));
  h.parties.resize(static_cast<std::size_t>(run.n));
  return h;
}

// What is done with each sender of a batch once its round 1 is hashed, on the same thread;
// false stops the entry.
template <RunProtocol P>
using AfterRound1 = std::function<bool(BatchSender<P>& sender, int s)>;

// Round 1 of senders first .. first + size - 1, each hashed into h.parties as soon as it is
// made, then handed to `after` when given; nothing when a sender fails.
template <RunProtocol P>
std::optional<std::vector<BatchSender<P>>> round1Batch(EntryRun<P>& run, int first, int size,
                                                       EntryHashes& h, const ParallelFor& parties,
                                                       const AfterRound1<P>& after = {}) {
  std::vector<BatchSender<P>> batch(static_cast<std::size_t>(size));
  std::atomic<bool> failed = false;
  parties(size, [&](int i) {
    const int s = first + i;
    errors::Result<SenderRound1<P>> r = RunSender(run, s);
    run.sessions[static_cast<std::size_t>(s)].EraseCoefficients();
    if (!r.ok()) {
      failed = true;
      return;
    }
    BatchSender<P>& b = batch[static_cast<std::size_t>(i)];
    b.out = std::move(r.value().out);
    PartyObjects objects;
    objects.seed = r.value().seed;
    objects.commits = b.out.Commits;
    for (const auto& item : P::kItems)
      for (int j = 0; j < run.n; ++j) (objects.*item.objects).push_back((b.out.*item.output).at(j));
    P::FillRound1(b.out, objects);
    HashRound1(objects, h.parties[static_cast<std::size_t>(s)]);
    if (after && !after(b, s)) failed = true;
  });
  if (failed) return std::nullopt;
  return batch;
}

// A sender weighed and its commitments checked, once for every receiver; false when its
// commitments are not of the ring's shape and words, or not t of them.
template <RunProtocol P>
bool prepareSender(const EntryRun<P>& run, const EntryHashes& h, BatchSender<P>& b, int s) {
  b.weight.emplace(run.params, CombinationWeight(s, h.parties[static_cast<std::size_t>(s)]));
  b.commits = protocols::common::CheckCommitments(*run.params.R, b.out.Commits);
  return b.commits && b.commits->Commits().size() == static_cast<std::size_t>(run.t);
}

}  // namespace detail

template <RunProtocol P>
std::optional<EntryHashes> StreamedHashes(int t, int n, const ParallelFor& parties = Sequential) {
  namespace pc = protocols::common;
  errors::Result<EntryRun<P>> setup = Setup<P>(t, n, parties);
  if (!setup.ok()) return std::nullopt;
  EntryRun<P> run = std::move(setup).value();
  const auto count = static_cast<std::size_t>(n);
  EntryHashes h = detail::headerHashes(run);

  std::vector<pc::CombinedRound2> checks;
  checks.reserve(count);
  for (const typename P::Session& s : run.sessions) checks.push_back(s.CombineRound2());
  pc::CombinedCommitments combined(run.params, t);
  std::atomic<bool> failed = false;

  const detail::AfterRound1<P> prepare = [&](detail::BatchSender<P>& b, int s) {
    return detail::prepareSender(run, h, b, s);
  };
  for (int first = 0; first < n; first += kSenderBatch) {
    std::optional<std::vector<detail::BatchSender<P>>> batch =
        detail::round1Batch(run, first, std::min(kSenderBatch, n - first), h, parties, prepare);
    if (!batch) return std::nullopt;
    // The weighted commitments, t * kM row products a sender, on the entry's own thread.
    for (const detail::BatchSender<P>& b : *batch)
      for (int k = 0; k < t; ++k) combined.Add(k, *b.weight, *b.commits);
    parties(n, [&](int j) {
      for (const detail::BatchSender<P>& b : *batch) {
        pc::Opening o{&b.out.Shares.at(j), nullptr};
        if constexpr (requires { b.out.Blinds; }) o.blind = &b.out.Blinds.at(j);
        if (!checks[static_cast<std::size_t>(j)].Add(o, *b.commits, *b.weight)) failed = true;
      }
    });
    if (failed) return std::nullopt;
  }

  std::vector<typename P::Round2Output> results(count);
  parties(n, [&](int j) {
    const auto r = static_cast<std::size_t>(j);
    std::optional<typename P::Round2Output> out =
        run.sessions[r].FinishCombined(checks[r], combined);
    if (!out) {
      failed = true;
      return;
    }
    results[r] = std::move(*out);
    PartyObjects objects;
    P::FillRound2(results[r], objects);
    HashRound2(objects, h.parties[r]);
  });
  if (failed) return std::nullopt;
  if (KeysAgree<P>(t, n, std::span<const typename P::Round2Output>(results))) return std::nullopt;
  return h;
}

}  // namespace dkgvec::kat
