#pragma once

// The diff verb's command line: its arguments and its usage.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kDiffSynopsis;

// diff's section of the help, with the order of dependency read from the member table.
std::string DiffHelp();

// args[0] is "diff". progress: draw the progress line of computed entries on err. Returns the
// exit status.
int DiffCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool progress = false);

}  // namespace dkgvec::dkgtrace
