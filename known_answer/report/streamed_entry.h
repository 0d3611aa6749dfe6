#pragma once

// The report's entry of one run, made with each sender's objects hashed as soon as they are
// made and dropped once every receiver has taken them: senders run round 1 a batch at a time,
// each forgetting its secret vectors at once; each sender's commitments are checked for shape
// and evaluated at every receiver's point in one pass; every receiver's round 2 takes the
// batch's senders in index order (protocols::common::Round2Stream); and what is left at the end
// is each receiver's sums. An entry of n = 64 so holds a few senders' messages instead of all
// of them: a tenth of the memory, read from cache instead of memory.
//
// The words are those of the run step by step (entry_run.h), so the hashes are too. Any failure
// (a refused round 1, a missing item, a refusal in round 2, keys that disagree) gives nothing:
// ReportEntry then runs the entry step by step for its error, which this order could not give
// as that run reports it.

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "known_answer/report/entry_hashes.h"
#include "known_answer/run/entry_run.h"
#include "known_answer/run/object_hash.h"
#include "protocols/common/params.h"
#include "protocols/common/round2_stream.h"

namespace dkgvec::kat {

// Senders whose round-1 outputs are held at once: what the parallel loops spread, and what the
// receivers take between two batches.
inline constexpr int kSenderBatch = 8;

template <RunProtocol P>
std::optional<EntryHashes> StreamedHashes(int t, int n, const ParallelFor& parties = Sequential) {
  namespace pc = protocols::common;
  namespace pu = protocols::utils;
  errors::Result<EntryRun<P>> setup = Setup<P>(t, n, parties);
  if (!setup.ok()) return std::nullopt;
  EntryRun<P> run = std::move(setup).value();
  const ring::Ring& R = *run.params.R;
  const auto count = static_cast<std::size_t>(n);

  EntryHashes h;
  h.program = &P::kProgram;
  h.t = t;
  h.n = n;
  h.master = run.master;
  for (const pu::PolyMatrix* m : P::Matrices(run.sessions[0]))
    h.matrices.push_back(hashMatrixHex(*m));
  h.parties.resize(count);

  std::vector<pc::Round2Stream> streams;
  streams.reserve(count);
  for (const typename P::Session& s : run.sessions) streams.push_back(s.StreamRound2());
  const std::vector<uint64_t> xs = pc::SharePoints(n);
  std::atomic<bool> failed = false;

  for (int first = 0; first < n; first += kSenderBatch) {
    const int size = std::min(kSenderBatch, n - first);
    std::vector<std::optional<errors::Result<typename P::Round1Output>>> outs(
        static_cast<std::size_t>(size));
    // values[i][j]: sender first + i's commitments at receiver j's point, or empty where round 2
    // is to check and evaluate them itself.
    std::vector<std::vector<pu::PolyVector>> values(static_cast<std::size_t>(size));
    parties(size, [&](int i) {
      const auto k = static_cast<std::size_t>(i);
      const int s = first + i;
      typename P::Session& session = run.sessions[static_cast<std::size_t>(s)];
      PartyObjects objects;
      objects.seed = derivePartySeed(P::kProgram.partyPrefix, run.master, s);
      outs[k] = session.Round1WithSeed(objects.seed);
      session.EraseCoefficients();
      if (!outs[k]->ok()) {
        failed = true;
        return;
      }
      const typename P::Round1Output& out = outs[k]->value();
      objects.commits = out.Commits;
      for (const auto& item : P::kItems)
        for (int j = 0; j < n; ++j) {
          const auto it = (out.*item.output).find(j);
          if (it == (out.*item.output).end()) {
            failed = true;
            return;
          }
          (objects.*item.objects).push_back(it->second);
        }
      P::FillRound1(out, objects);
      HashRound1(objects, h.parties[static_cast<std::size_t>(s)]);
      CommitValuesAt(R, out.Commits, xs, values[k]);
    });
    if (failed) return std::nullopt;
    parties(n, [&](int j) {
      const auto r = static_cast<std::size_t>(j);
      for (std::size_t k = 0; k < outs.size(); ++k) {
        const typename P::Round1Output& out = outs[k]->value();
        pc::Opening o{&out.Shares.at(j), nullptr};
        if constexpr (requires { out.Blinds; }) o.blind = &out.Blinds.at(j);
        const pu::PolyVector* value = values[k].empty() ? nullptr : &values[k][r];
        if (streams[r].Add(o, out.Commits, value)) {
          failed = true;
          return;
        }
      }
    });
    if (failed) return std::nullopt;
  }

  std::vector<typename P::Round2Output> results(count);
  parties(n, [&](int j) {
    const auto r = static_cast<std::size_t>(j);
    results[r] = run.sessions[r].FinishRound2(streams[r]);
    PartyObjects objects;
    P::FillRound2(results[r], objects);
    HashRound2(objects, h.parties[r]);
  });
  for (std::size_t j = 1; j < count; ++j)
    if (!P::RoundedKey(results[j]).Equal(P::RoundedKey(results[0]))) return std::nullopt;
  return h;
}

}  // namespace dkgvec::kat
