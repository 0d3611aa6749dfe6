#pragma once

// What both generators share around their protocol runs: the main sequence
// (progress, report writing, confirmation and the echo of the report's head) and exit statuses.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "known_answer/program/run_plan.h"
#include "known_answer/report/report_json.h"
#include "known_answer/run/program_info.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::kat {

// The report's entry for (t, n), or the protocol failure that stopped its run.
using EntryFn = std::function<errors::Result<Json>(int t, int n)>;

// The whole report, byte for byte as the programs write it: the header, then the entries of
// kCases in run order, each from entry, in the report's layout, and a final line feed. Or the
// failure of the first entry that fails; the entries after it are not run.
errors::Result<std::string> ReportText(const ProgramInfo& program, const EntryFn& entry);

// Answers --help, -h and --version (see command_line.h); otherwise runs the plan and writes the
// report. Returns the exit status: 0 on success, 1 when the report cannot be written (a protocol
// failure ends the process with status 2 before this returns).
int RunMain(int argc, char** argv, const ProgramInfo& program, const EntryFn& entry);

// For the start of every program: a write beyond the file-size limit (RLIMIT_FSIZE) fails with
// EFBIG, a write error like any other, instead of SIGXFSZ ending the process; and running out of
// memory where no exception reaches main (a bad_alloc that ends in std::terminate, a failed
// allocation inside GMP) ends in errors::OutOfMemory instead of an abort.
void PrepareProcess();

}  // namespace dkgvec::kat
