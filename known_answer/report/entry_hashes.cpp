/*
 * Reduces a run's vectors and matrices to hex hashes, while seeds and the commitment digest are
 * copied as they are. The whole-run HashesOf calls the per-party one, which applies HashRound1 and
 * then HashRound2. Those two write separate fields, so a caller can also use each as soon as its
 * round is done.
 */
#include "known_answer/report/entry_hashes.h"

#include "known_answer/run/object_hash.h"

namespace dkgvec::kat {

namespace {
std::vector<std::string> hashesOf(const std::vector<protocols::utils::PolyVector>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const protocols::utils::PolyVector& v : items) out.push_back(hashVectorHex(v));
  return out;
}

}  // namespace

void HashRound1(const PartyObjects& p, PartyHashes& h) {
  h.seed = p.seed;
  h.commits = hashesOf(p.commits);
  h.commitDigest = p.commitDigest;
  h.shares = hashesOf(p.shares);
  h.blinds = hashesOf(p.blinds);
}

void HashRound2(const PartyObjects& p, PartyHashes& h) {
  h.secretShare = hashVectorHex(p.secretShare);
  if (p.blindShare) h.blindShare = hashVectorHex(*p.blindShare);
  h.roundedKey = hashVectorHex(p.roundedKey);
}

PartyHashes HashesOf(const PartyObjects& p) {
  PartyHashes h;
  HashRound1(p, h);
  HashRound2(p, h);
  return h;
}

EntryHashes HashesOf(const RunObjects& run, const ParallelFor& parties) {
  EntryHashes h;
  h.program = run.program;
  h.t = run.t;
  h.n = run.n;
  h.master = run.master;
  for (const protocols::utils::PolyMatrix& m : run.matrices) h.matrices.push_back(hashMatrixHex(m));
  // Sized before the loop, so that each call writes only its own element and nothing is
  // reallocated while parties are hashed in parallel.
  h.parties.resize(run.parties.size());
  parties(static_cast<int>(run.parties.size()), [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    h.parties[k] = HashesOf(run.parties[k]);
  });
  return h;
}

}  // namespace dkgvec::kat
