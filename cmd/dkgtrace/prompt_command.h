#pragma once

// The prompt verb: writes the request files of a conformance round and, apart from them, their
// expected files.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kPromptSynopsis;
extern const char* const kPromptHelp;

// args[0] is "prompt". Returns the exit status.
int PromptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace dkgvec::dkgtrace
