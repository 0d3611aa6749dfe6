/*
 * Recognizes help requests and words command-line errors for the verbs, writing to the stream
 * passed in and leaving it to the caller to end with the status.
 */
#include "cmd/dkgtrace/usage.h"

#include <algorithm>
#include <ostream>

#include "known_answer/compare/exit_status.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

bool AsksForHelp(const std::vector<std::string>& args,
                 std::initializer_list<std::string_view> valued) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return true;
    // Steps over the option's value. For {"trace", "--party", "--help"} with "--party" in valued,
    // i goes from 1 to 2 here and to 3 in the loop, so the result is false.
    if (std::find(valued.begin(), valued.end(), args[i]) != valued.end()) ++i;
  }
  return false;
}

int WriteVerbUsage(std::ostream& out, std::string_view synopsis, std::string_view section) {
  out << "usage: " << synopsis << "\n\n" << section << '\n' << kExitStatusHelp;
  return kExitDone;
}

int UsageError(std::ostream& err, std::string_view verb, std::string_view msg) {
  const std::string who = verb.empty() ? "dkgtrace" : "dkgtrace " + std::string(verb);
  err << who << ": " << msg << "\n"
      << "see " << who << " --help\n";
  return kExitFailed;
}

std::optional<Protocol> ProgramArgument(std::ostream& err, std::string_view verb,
                                        std::string_view name) {
  const std::optional<Protocol> p = ParseProgram(name);
  if (!p)
    UsageError(err, verb, "unknown program \"" + errors::Printable(name) + "\": " + ProgramNames());
  return p;
}

}  // namespace dkgvec::dkgtrace
