#pragma once

// Whether a JSON document has the members, types and list lengths of a program's report, as
// the member table describes them.

#include <optional>
#include <string>

#include "known_answer/programs/programs.h"
#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

// Complete: every member present. Partial: of the members only each entry's t and n are
// required (entries are matched by them); a member that is present must still have its type
// and, for a list, its length; a member that only the other program's report has is refused.
enum class Completeness { Complete, Partial };

// Why report does not have p's shape, and the index of the entry that lacks it, if an entry
// does.
struct ShapeFault {
  std::string text;  // "path: problem"
  std::optional<std::size_t> entry;
};
std::optional<ShapeFault> FindShapeFault(const kat::Json& report, Protocol p,
                                         Completeness c = Completeness::Complete);

// Why report does not have p's shape, as "path: problem", or nothing. When the document looks
// like the other program's report, the problem says so.
std::optional<std::string> ShapeProblem(const kat::Json& report, Protocol p,
                                        Completeness c = Completeness::Complete);

}  // namespace dkgvec::dkgtrace
