#pragma once

#include <charconv>
#include <optional>
#include <string>

namespace dkgvec::dkgtrace {

// A decimal integer and nothing else.
inline std::optional<int> ParseDecimal(const std::string& s) {
  int v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

}  // namespace dkgvec::dkgtrace
