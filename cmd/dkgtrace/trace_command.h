#pragma once

// The trace verb once its run is done: the trace written to standard output or to OUT, and the
// exit status it ends with.

#include <functional>
#include <iosfwd>
#include <string>

#include "cmd/dkgtrace/trace.h"
#include "known_answer/report/report_file.h"

namespace dkgvec::dkgtrace {

// Writes run's trace to out, or through file when file is open at OUT (path, for the messages),
// and reports on err. clearProgress is called once the writing ends. Returns 0 when written; 1
// when OUT could not be written; 3 when a value of the run disagrees with the generator, and
// then OUT is left as it was (standard output holds the trace cut short, which err says).
int WriteTraceCommand(const kat::RunObjects& run, const TraceOptions& options,
                      kat::ReportFile* file, const std::string& path, std::ostream& out,
                      std::ostream& err, const std::function<void()>& clearProgress);

}  // namespace dkgvec::dkgtrace
