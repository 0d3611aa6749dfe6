#pragma once

// Comparing what a report holds with a complete reference report, member by member in order of
// dependency, so that the first difference named is the earliest step of the computation that
// went wrong. Entries are matched by t and n, parties by party_id; what the report lacks is
// listed, not counted as a difference. Hex compares regardless of case, and a case-only
// difference is kept apart as a difference of text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "known_answer/programs/programs.h"
#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

struct MemberDiff {
  std::string path;    // in GOT's numbering, e.g. entries/0/parties/1/commits_hash_hex/0
  std::string member;  // e.g. commits_hash_hex
  kat::Json got;
  kat::Json expected;
  int entry = -1;  // EXPECTED's entry index; -1 outside the entries
  int party = -1;
  int item = -1;  // index into the member's list
};

struct Comparison {
  std::vector<MemberDiff> diffs;         // in order of dependency
  std::vector<std::string> unmatched;    // GOT's entries whose t and n no EXPECTED entry has
  std::vector<std::string> agreeing;     // groups that agree before the first difference
  std::vector<std::string> notes;        // how entries and parties were paired, permutations
  std::vector<std::string> notCompared;  // what GOT lacks
  std::vector<std::string> unknown;      // GOT's members that no report of the program has
  std::vector<std::string> caseOnly;     // paths whose hex differs from EXPECTED's only in case
  std::size_t compared = 0;              // values compared
  bool entriesReordered = false;         // an entry paired with one at another position
  bool partiesReordered = false;         // parties paired by party_id, not by position

  bool Differs() const { return !diffs.empty() || !unmatched.empty(); }
};

// When the t and n of GOT's entry k are not those of the EXPECTED entry with its master seed,
// or (without one) of any EXPECTED entry: says so, naming the entry it would match.
std::optional<std::string> EntryMismatch(const kat::Json& gotEntries, std::size_t k,
                                         const kat::Json& expectedEntries);

// got may be partial (ShapeProblem with Completeness::Partial passes); expected is complete.
// Only expected's first orderedEntries entries have an order that GOT's may break (the entries
// after them, computed for GOT's configurations outside the run plan, have none).
Comparison CompareReports(const kat::Json& got, const kat::Json& expected, Protocol p,
                          std::size_t orderedEntries = SIZE_MAX);

}  // namespace dkgvec::dkgtrace
