#pragma once

// One Feldman entry of the report: all parties in one process, round-1 messages routed to every
// party for round 2, agreement checks, and the hashes of every object.

#include "cmd/common/report_json.h"

namespace feldvec {

inline constexpr uint64_t kMasterConstant = 0x7D14C9A3506E2B88;
inline constexpr const char* kMasterPrefix = "feldvec:master:";
inline constexpr const char* kPartyPrefix = "feldvec:party:";

kat::Json header();
// Does not return on failure.
kat::Json runEntry(int t, int n);

}  // namespace feldvec
