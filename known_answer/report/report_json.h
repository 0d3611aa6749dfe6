#pragma once

// The report's JSON text: two-space indentation, one member or element per line, ": " after a
// key, members in insertion order; strings escaped per RFC 8259 with "<", ">", "&", U+2028 and
// U+2029 as \u escapes and all other non-ASCII text as raw UTF-8.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::kat {

using Json = nlohmann::ordered_json;

// depth: the level at which the value stands, for a value written inside a larger document;
// its inner lines are indented one level deeper than that, its closing bracket at it.
std::string IndentedJSON(const Json& value, int depth = 0);

// The same text in pieces of some 64 KiB, in order; sink returns false to stop the writing, and
// then so does WriteIndentedJSON. Memory holds one piece and one entry per open container.
using TextSink = std::function<bool(std::string_view piece)>;
bool WriteIndentedJSON(const Json& value, const TextSink& sink, int depth = 0);

// Writes the text and a line feed to path with WriteReportFile: an existing report is replaced
// only by a complete one. Errors carry the platform's text and name the path.
errors::Error WriteJSON(const std::string& path, const Json& value);

}  // namespace dkgvec::kat
