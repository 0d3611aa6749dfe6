#include <iostream>

#include "cmd/dkgtrace/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = dkgtrace::Run(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
