#pragma once

// dkgtrace negative feldvec|pedvec [OUT]: writes the program's negative vectors.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kNegativeSynopsis;
extern const char* const kNegativeHelp;

// args[0] is "negative". Returns the exit status.
int Negative(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace dkgvec::dkgtrace
