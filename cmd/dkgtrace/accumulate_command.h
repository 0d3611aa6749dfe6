#pragma once

// The accumulate verb of dkgtrace: arguments, the run, the digests on standard output.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kAccumulateSynopsis;
extern const char* const kAccumulateHelp;

// The most threads --jobs takes: more than any machine here has hardware threads, and well
// within what a process may start.
inline constexpr int kMaxJobs = 1024;

// The processors this process may run on (its affinity mask), at least 1 and at most kMaxJobs:
// the default of --jobs (of diff too).
int UsableProcessors();

// args[0] is "accumulate". progress: draw a progress bar on err. Returns the exit status.
int AccumulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool progress);

}  // namespace dkgvec::dkgtrace
