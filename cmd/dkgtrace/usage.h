#pragma once

// What every verb of dkgtrace does alike on its command line: --help and -h answered with the
// verb's own usage, and a bad argument said in one line with one line pointing to that usage.

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "known_answer/programs/programs.h"

namespace dkgvec::dkgtrace {

// Whether an argument after the verb (args[0]) is --help or -h, other than the value of one of
// the options that take one (valued, e.g. "--party").
bool AsksForHelp(const std::vector<std::string>& args,
                 std::initializer_list<std::string_view> valued = {});

// The verb's usage on out: "usage: " and its synopsis, its section of the help, then the exit
// statuses. Returns kExitDone.
int WriteVerbUsage(std::ostream& out, std::string_view synopsis, std::string_view section);

// A bad command line: "dkgtrace VERB: msg" and "see dkgtrace VERB --help" on err; without a verb
// (none given, or an unknown one), "dkgtrace: msg" and "see dkgtrace --help". Returns
// kExitFailed.
int UsageError(std::ostream& err, std::string_view verb, std::string_view msg);

// The program a verb's argument names; for any other text, nullopt after the usage error
// "unknown program "NAME": feldvec or pedvec" on err (the caller returns kExitFailed).
std::optional<Protocol> ProgramArgument(std::ostream& err, std::string_view verb,
                                        std::string_view name);

}  // namespace dkgvec::dkgtrace
