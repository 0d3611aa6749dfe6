#pragma once

// The diff verb: a known-answer report, complete or partial, against the generator's own (or
// another complete report), with the exit status telling the outcomes apart.

#include <iosfwd>
#include <optional>
#include <string>

#include "cmd/dkgtrace/programs.h"

namespace dkgvec::dkgtrace {

// Exit statuses of diff.
inline constexpr int kDiffIdentical = 0;     // the two files' bytes are identical
inline constexpr int kDiffValueDiffers = 1;  // a value GOT holds differs, or an entry has no match
inline constexpr int kDiffBadInput = 2;      // unreadable, not JSON, not shaped like a report or
                                             // holding no member of one
inline constexpr int kDiffAgrees = 3;        // every value present agrees; partial, holding members
                                             // no report has, or only text differs

// What a report member covers and in which form; empty for a name no report uses.
std::string_view DescribeMember(std::string_view member);

int Diff(Protocol p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err);

}  // namespace dkgvec::dkgtrace
