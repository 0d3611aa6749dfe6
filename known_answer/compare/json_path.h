#pragma once

// Paths into JSON documents ("entries/0/parties/1/seed_hex").

#include <string>

namespace dkgvec::dkgtrace {

std::string JoinPath(const std::string& path, const std::string& key);

// The path, or "(top level)" for the empty one.
std::string Where(const std::string& path);

}  // namespace dkgvec::dkgtrace
