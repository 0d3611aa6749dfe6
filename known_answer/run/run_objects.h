#pragma once

// The objects one entry's run produces, for either protocol, as the report hashes them and the
// trace prints them. The records share storage with the run's own objects (copying a Vector or
// Matrix record copies no polynomial and keeps it alive), so a view costs nothing and may
// outlive the run.

#include <memory>
#include <optional>
#include <vector>

#include "known_answer/run/program_info.h"
#include "known_answer/run/seeds.h"
#include "protocols/utils/utils.h"
#include "ringlib/ring/ring.h"

namespace dkgvec::kat {

struct PartyObjects {
  Seed seed;
  std::vector<protocols::utils::PolyVector> c;  // the secret vectors c_0..c_{t-1}, coefficient form
  std::vector<protocols::utils::PolyVector> r;  // r_0..r_{t-1} (Pedersen), else empty
  // Round 1.
  std::vector<protocols::utils::PolyVector> commits;  // C_0..C_{t-1}, NTT form, plain
  std::optional<Seed> commitDigest;                   // Pedersen
  std::vector<protocols::utils::PolyVector> shares;   // item j: for party j
  std::vector<protocols::utils::PolyVector> blinds;   // Pedersen, item j: for party j
  // Round 2.
  protocols::utils::PolyVector secretShare;
  std::optional<protocols::utils::PolyVector> blindShare;  // Pedersen
  protocols::utils::PolyVector roundedKey;                 // b~ (Feldman) or b_ped (Pedersen)
};

struct RunObjects {
  const ProgramInfo* program = nullptr;
  int t = 0;
  int n = 0;
  Seed master{};
  std::shared_ptr<const ring::Ring> R;
  std::shared_ptr<const ring::Ring> RXi;               // the rounding ring, for its shape
  std::vector<protocols::utils::PolyMatrix> matrices;  // A, then B (Pedersen); party 0's
  std::vector<PartyObjects> parties;                   // by party index
};

}  // namespace dkgvec::kat
