#include <unistd.h>

#include <iostream>
#include <new>
#include <ostream>

#include "cmd/common/driver.h"
#include "cmd/common/report_file.h"
#include "cmd/dkgtrace/cli.h"
#include "cmd/dkgtrace/output_buffer.h"
#include "ringlib/utils/errors/errors.h"

int main(int argc, char** argv) try {
  kat::PrepareProcess();
  const std::vector<std::string> args(argv + 1, argv + argc);
  dkgtrace::OutputBuffer stdoutBuffer([](std::string_view bytes) {
    const int e = kat::WriteAll(STDOUT_FILENO, bytes);
    return e ? errors::Error(kat::PlatformError("dkgtrace: write", "standard output", e))
             : errors::Error();
  });
  std::ostream out(&stdoutBuffer);
  const int status = dkgtrace::Run(args, out, std::cerr, isatty(STDERR_FILENO) == 1);
  out.flush();
  // A trace or comparison that did not reach its reader is a failed write, never a success.
  if (const errors::Error& e = stdoutBuffer.Failure()) {
    std::cerr << e.Text() << '\n';
    return dkgtrace::StatusAfterFailedOutput(args, status);
  }
  return status;
} catch (const std::bad_alloc&) {
  errors::OutOfMemory();
}
