#pragma once

// Reading JSON that comes from outside (another implementation's report, a recipe) with bounded
// resources: time linear in the input, memory bounded by the input's size, and a clear refusal
// of what no report or recipe can be.
//
// Refused, each with a message that names the input by its label ("<label> is not valid JSON:
// <reason>" for text that is not JSON, "<label> cannot be read: <reason>" for a limit or a
// repeated key):
// - more than kMaxInputBytes bytes (a file is refused before it is read whole);
// - a NUL byte anywhere (JSON text holds none; the parser would take it for the end);
// - anything but white space after the top-level value;
// - containers nested more than kMaxNesting deep;
// - more than kMaxValues values in all (every number, string, literal, array and object);
// - a key that appears twice in one object;
// - any other invalid JSON, with the parser's message (escaped, and cut when long).
// Object members keep their order; a key is looked up once per member as it is read, so an
// object of many members costs no more than a list of as many.

#include <cstddef>
#include <string>
#include <string_view>

#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::kat {

// 1 GiB: a report that held every configuration 1 <= t < n <= 64 (pedvec: about 870 MB) or the
// file `dkgtrace accumulate --dump` writes for K = 64 still fits.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;
// A report nests 5 deep (root, entries, entry, parties, party, and a hash list in it).
inline constexpr std::size_t kMaxNesting = 64;
// 2^24: such a report of every configuration holds about 1.1e7 values.
inline constexpr std::size_t kMaxValues = std::size_t{1} << 24;

// The whole file at path, or "cannot read <path>: <reason>", "<label> is larger than ..." or
// "<label> is not valid JSON: a NUL byte at byte N". Only a regular file is read: anything
// else (a FIFO, a device such as /dev/zero, a directory) is refused at once, never waited on
// ("cannot read <path>: not a regular file (a FIFO)").
errors::Result<std::string> ReadInputFile(const std::string& path, const std::string& label);

// The same for the whole of standard input, "cannot read standard input: <reason>" when it
// fails.
errors::Result<std::string> ReadStandardInput(const std::string& label);

// The document text holds, or the refusal.
errors::Result<Json> ParseInput(std::string_view text, const std::string& label);

}  // namespace dkgvec::kat
