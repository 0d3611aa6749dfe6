#pragma once

// The trace verb: its arguments, the run, and the trace written to standard output or to OUT
// with the exit status it ends with.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "known_answer/report/report_file.h"
#include "known_answer/trace/trace.h"

namespace dkgvec::dkgtrace {

extern const char* const kTraceSynopsis;
extern const char* const kTraceHelp;

// args[0] is "trace". Progress goes to err only when it is a terminal. Returns the exit status.
int TraceCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 bool errIsTerminal);

// Writes run's trace to out, or through file when file is open at OUT (path, for the messages),
// and reports on err. clearProgress is called once the writing ends. Returns kExitDone when
// written; kExitFailed when OUT could not be written, or when a value of the run disagrees with
// the generator, and then OUT is left as it was (standard output holds the trace cut short,
// which err says).
int WriteTraceCommand(const kat::RunObjects& run, const TraceOptions& options,
                      kat::ReportFile* file, const std::string& path, std::ostream& out,
                      std::ostream& err, const std::function<void()>& clearProgress);

}  // namespace dkgvec::dkgtrace
