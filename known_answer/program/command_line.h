#pragma once

// What a program answers without doing its work: --help (or -h) and --version.

#include <optional>
#include <string>
#include <string_view>

#include "known_answer/run/program_info.h"

namespace dkgvec::kat {

// "<program> <version>" and a line feed: the answer to --version.
std::string VersionLine(std::string_view program);

// The answer to a generator's --help: its command line, what it runs and writes, where it writes
// by default, and its exit statuses.
std::string GeneratorUsage(const ProgramInfo& program);

// When argv[1] is exactly --help, -h or --version, writes the answer to standard output and
// returns the exit status: 0, or 2 with the reason on standard error if standard output cannot
// be written. nullopt for any other
// command line, whose first argument, if any, is then the report path.
std::optional<int> AnswerInfoRequest(int argc, char** argv, const ProgramInfo& program);

}  // namespace dkgvec::kat
