#pragma once

// The weight of one sender in the check of an entry's round 2 in one combination
// (protocols/common/combined_round2.h): a hash of the sender's round-1 messages, as the hashes
// the report gives them, so that it is fixed once the messages are, and the same on every
// thread and in every run.

#include <cstdint>

#include "known_answer/report/entry_hashes.h"

namespace dkgvec::kat {

// In [1, Q): BLAKE3 over a tag of its own, the sender's index and the hashes of its
// commitments, shares and blinds (and the commit digest), its first 16 bytes taken as a
// little-endian integer mod Q - 1, plus 1.
uint64_t CombinationWeight(int sender, const PartyHashes& round1);

}  // namespace dkgvec::kat
