#pragma once

// What the report says of one entry: its configuration and seeds, and the report hash of every
// object. A run's objects give them (HashesOf), or a run that hashes each object as soon as it
// is made and keeps only the hash (streamed_entry.h).

#include <optional>
#include <string>
#include <vector>

#include "known_answer/run/parallel_for.h"
#include "known_answer/run/program_info.h"
#include "known_answer/run/run_objects.h"
#include "known_answer/run/seeds.h"

namespace dkgvec::kat {

struct PartyHashes {
  Seed seed{};
  std::vector<std::string> commits;  // item k: C_k
  std::optional<Seed> commitDigest;  // Pedersen
  std::vector<std::string> shares;   // item j: for party j
  std::vector<std::string> blinds;   // Pedersen, item j: for party j
  std::string secretShare;
  std::optional<std::string> blindShare;  // Pedersen
  std::string roundedKey;
};

struct EntryHashes {
  const ProgramInfo* program = nullptr;
  int t = 0;
  int n = 0;
  Seed master{};
  std::vector<std::string> matrices;  // A, then B (Pedersen)
  std::vector<PartyHashes> parties;   // by party index
};

// The hashes of one party's objects (its secret vectors are not hashed).
PartyHashes HashesOf(const PartyObjects& p);
// The hashes of p's round-1 objects (seed, commitments and their digest, shares and blinds), and
// of its round-2 objects (the sums and the rounded key), each into h.
void HashRound1(const PartyObjects& p, PartyHashes& h);
void HashRound2(const PartyObjects& p, PartyHashes& h);
// The hashes of a finished run's objects, the parties' spread with `parties`.
EntryHashes HashesOf(const RunObjects& run, const ParallelFor& parties = Sequential);

}  // namespace dkgvec::kat
