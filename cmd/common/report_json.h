#pragma once

// The report's JSON text: two-space indentation, one member or element per line, ": " after a
// key, members in insertion order; strings escaped per RFC 8259 with "<", ">", "&", U+2028 and
// U+2029 as \u escapes and all other non-ASCII text as raw UTF-8.

#include <nlohmann/json.hpp>
#include <string>

#include "ringlib/utils/errors/errors.h"

namespace kat {

using Json = nlohmann::ordered_json;

std::string IndentedJSON(const Json& value);

// Creates the missing directories of path (0755), then writes the text and a line feed to path
// (created 0644, or truncated). Errors carry the platform's text and name the path.
errors::Error writeJSON(const std::string& path, const Json& value);

}  // namespace kat
