#pragma once

// The diff verb: a known-answer report, complete or partial, against the generator's own (or
// another complete report), with the exit status telling the outcomes apart.

#include <iosfwd>
#include <optional>
#include <string>

#include "known_answer/programs/programs.h"

namespace dkgvec::dkgtrace {

// What a report member covers and in which form; empty for a name no report uses.
std::string_view DescribeMember(std::string_view member);

// Returns kExitDone for identical bytes, kExitValueDiffers, kExitFailed for an input that
// cannot be read, is not JSON, not shaped like a report or holds no member of one, or
// kExitAgrees (exit_status.h).
int Diff(Protocol p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err);

}  // namespace dkgvec::dkgtrace
