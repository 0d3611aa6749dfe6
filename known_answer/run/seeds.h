#pragma once

// Deterministic seeds: the master seed of one (t, n) entry and each party's seed, both
// unkeyed BLAKE3 over a program-specific domain prefix.

#include <array>
#include <cstdint>
#include <string_view>

namespace dkgvec::kat {

using Seed = std::array<uint8_t, 32>;

// BLAKE3(prefix || constant as 8 bytes BE || t as 4 bytes BE || n as 4 bytes BE); only the low
// 32 bits of t and n are used.
Seed deriveMaster(std::string_view prefix, uint64_t constant, int64_t t, int64_t n);

// BLAKE3(prefix || master || partyID as 4 bytes BE).
Seed derivePartySeed(std::string_view prefix, const Seed& master, int64_t partyID);

}  // namespace dkgvec::kat
