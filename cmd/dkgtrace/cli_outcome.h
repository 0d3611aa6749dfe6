#pragma once

// The command line run in-process, as the tests run it: the exit status and what it wrote to
// standard output and standard error.

#include <sstream>
#include <string>
#include <vector>

#include "cmd/dkgtrace/cli.h"

namespace dkgvec::dkgtrace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline Outcome RunCommandLine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = Run(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace dkgvec::dkgtrace
