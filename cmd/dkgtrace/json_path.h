#pragma once

// Paths into JSON documents ("entries/0/parties/1/seed_hex").

#include <optional>
#include <string>

#include "cmd/common/report_json.h"

namespace dkgtrace {

std::string JoinPath(const std::string& path, const std::string& key);

// The path, or "(top level)" for the empty one.
std::string Where(const std::string& path);

// The first path at which two values differ, in document order; member order counts.
std::optional<std::string> FirstDifferingPath(const kat::Json& a, const kat::Json& b);

}  // namespace dkgtrace
