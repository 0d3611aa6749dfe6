#pragma once

// One Pedersen entry of the report: both public matrices, commitments, commit digests, shares
// and blinds, round 2 for every party, and the agreement checks.

#include "cmd/common/report_json.h"

namespace pedvec {

inline constexpr uint64_t kMasterConstant = 0x5B3A9D71E4268F;
inline constexpr const char* kMasterPrefix = "pedvec:master:";
inline constexpr const char* kPartyPrefix = "pedvec:party:";

kat::Json header();
// Does not return on failure.
kat::Json runEntry(int t, int n);

}  // namespace pedvec
