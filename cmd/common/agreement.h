#pragma once

// The checks that the parties of one entry agree where they must: a disagreement stops the
// process with the program's message.

#include <string>

#include "cmd/common/report_json.h"

namespace kat {

// Stops with prefix + fmt(party, got, want) when got differs from want. fmt takes %d, %s, %s.
void RequireSameHash(int party, const std::string& got, const std::string& want, const char* fmt,
                     const std::string& prefix = "");

// Every party's `member` equals party 0's, else the stop above for the first that differs.
void RequirePartiesAgree(const Json& parties, const char* member, const char* fmt,
                         const std::string& prefix);

}  // namespace kat
