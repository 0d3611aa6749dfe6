#pragma once

// The accumulate verb of dkgtrace: arguments, the run, the digests on standard output.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kAccumulateSynopsis;
extern const char* const kAccumulateHelp;

// The processors this process may run on (its affinity mask), at least 1 and at most --jobs's
// bound: the default of --jobs.
int UsableProcessors();

// args[0] is "accumulate". progress: draw a progress bar on err. Returns the exit status.
int AccumulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool progress);

}  // namespace dkgvec::dkgtrace
