#pragma once

// Comparing a known-answer report with the generator's own: byte identity first, then member
// by member in order of dependency, so that the first difference named is the earliest step
// of the computation that went wrong.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/common/report_json.h"
#include "cmd/dkgtrace/programs.h"

namespace dkgtrace {

// What a report member covers and in which form; empty for a name no report uses.
std::string_view DescribeMember(std::string_view member);

// Why report does not have the members, types and list lengths of p's report, as
// "path: problem", or nothing.
std::optional<std::string> ShapeProblem(const kat::Json& report, Protocol p);

struct MemberDiff {
  std::string path;    // e.g. entries/0/parties/1/commits_hash_hex/0
  std::string member;  // e.g. commits_hash_hex
  kat::Json got;
  kat::Json expected;
  int entry = -1;  // -1 outside the entries
  int party = -1;
  int item = -1;  // index into the member's list
};

struct Comparison {
  std::vector<MemberDiff> diffs;      // in order of dependency
  std::vector<std::string> agreeing;  // groups that agree before the first difference
  std::vector<std::string> notes;     // members that could not be compared, and why
};

// Both reports must have p's shape and the same number of entries.
Comparison CompareReports(const kat::Json& got, const kat::Json& expected, Protocol p);

// The diff verb. Returns 0 when identical, 1 when different, 2 on unreadable or malformed input.
int Diff(Protocol p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err);

}  // namespace dkgtrace
