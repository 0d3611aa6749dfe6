/*
 * Runs the command line as a process: the arguments after the program name go to Run, whose normal
 * output passes through an OutputBuffer to descriptor 1. A failed write there overrides the status
 * Run returned, and exhausted memory ends in OutOfMemory.
 */
#include <unistd.h>

#include <iostream>
#include <new>
#include <ostream>

#include "cmd/dkgtrace/cli.h"
#include "cmd/dkgtrace/output_buffer.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/program/driver.h"
#include "known_answer/report/report_file.h"
#include "ringlib/utils/errors/errors.h"

int main(int argc, char** argv) try {
  dkgvec::kat::PrepareProcess();
  const std::vector<std::string> args(argv + 1, argv + argc);
  dkgvec::dkgtrace::OutputBuffer stdoutBuffer([](std::string_view bytes) {
    const int e = dkgvec::kat::WriteAll(STDOUT_FILENO, bytes);
    return e ? dkgvec::errors::Error(
                   dkgvec::kat::PlatformError("dkgtrace: write", "standard output", e))
             : dkgvec::errors::Error();
  });
  std::ostream out(&stdoutBuffer);
  const int status = dkgvec::dkgtrace::Run(args, out, std::cerr, isatty(STDERR_FILENO) == 1);
  // Must come before Failure() is read, since bytes still held in the buffer are written only now
  // and their error would be missed.
  out.flush();
  // A trace, a comparison or digests that did not reach their reader are not done, whatever
  // the verb found.
  if (const dkgvec::errors::Error& e = stdoutBuffer.Failure()) {
    std::cerr << e.Text() << '\n';
    return dkgvec::dkgtrace::kExitFailed;
  }
  return status;
} catch (const std::bad_alloc&) {
  dkgvec::errors::OutOfMemory();
}
