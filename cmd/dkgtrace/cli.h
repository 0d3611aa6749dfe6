#pragma once

// The command line of dkgtrace, callable in-process: arguments without the program name, and
// the streams standing for standard output and standard error.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

// The whole help: every verb's synopsis and section, then the exit statuses.
std::string Usage();

// Returns the exit status (exit_status.h). Progress goes to err only when it is a terminal.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal = false);

}  // namespace dkgvec::dkgtrace
