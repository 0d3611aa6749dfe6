#pragma once

// The diff verb: a known-answer report, complete or partial, against the generator's own (or
// another complete report), with the exit status telling the outcomes apart.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "known_answer/programs/programs.h"

namespace dkgvec::dkgtrace {

// What a report member covers and in which form; empty for a name no report uses.
std::string_view DescribeMember(std::string_view member);

// The path that names standard input, for GOT or EXPECTED.
inline constexpr std::string_view kStandardInput = "-";

struct DiffOptions {
  // Threads for the entries computed for GOT's configurations outside the run plan (>= 1); the
  // outcome is the same for every number.
  int jobs = 1;
  // Where their progress line is drawn (a terminal), or nowhere.
  std::ostream* progress = nullptr;
};

// Returns kExitDone for identical bytes, kExitValueDiffers, kExitFailed for an input that
// cannot be read, is not JSON, not shaped like a report or holds no member of one, or
// kExitAgrees (exit_status.h).
int Diff(Protocol p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err, const DiffOptions& options = {});

}  // namespace dkgvec::dkgtrace
