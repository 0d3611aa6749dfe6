#pragma once

// The command line of dkgtrace, callable in-process: arguments without the program name, and
// the streams standing for standard output and standard error.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kUsage;

// Returns the exit status. Progress goes to err only when it is a terminal.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal = false);

// The exit status once standard output turned out not to be writable, Run having returned
// status: the verb's status for an I/O failure. For diff that is 2 whatever it found, since no
// result reached the reader; the others' 1 replaces a success and leaves a failure as it is.
int StatusAfterFailedOutput(const std::vector<std::string>& args, int status);

}  // namespace dkgvec::dkgtrace
