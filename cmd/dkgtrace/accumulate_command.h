#pragma once

// The accumulate verb of dkgtrace: arguments, the run, the digests on standard output.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kAccumulateUsage;

// args[0] is "accumulate". progress: draw a progress bar on err. Returns the exit status.
int AccumulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool progress);

}  // namespace dkgvec::dkgtrace
