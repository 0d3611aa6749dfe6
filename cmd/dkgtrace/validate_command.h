#pragma once

// The validate verb: judges the response files of a conformance round against the expected
// files prompt wrote.

#include <iosfwd>
#include <string>
#include <vector>

namespace dkgvec::dkgtrace {

extern const char* const kValidateSynopsis;
extern const char* const kValidateHelp;

// args[0] is "validate". Returns the exit status: kExitDone when every test passed,
// kExitValueDiffers when a value differs (or a response answers a tc_id the request has
// not), kExitAgrees when tests are missing but every one present passed, kExitFailed when a
// file cannot be read or is not shaped as its kind's.
int ValidateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace dkgvec::dkgtrace
