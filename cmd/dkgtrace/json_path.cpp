/*
 * Compares two JSON values by descending through both at once, extending a slash-separated path at
 * each member or index.
 */
#include "cmd/dkgtrace/json_path.h"

#include <algorithm>

namespace dkgtrace {

std::string JoinPath(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "/" + key;
}

std::string Where(const std::string& path) { return path.empty() ? "(top level)" : path; }

namespace {
std::optional<std::string> walk(const kat::Json& a, const kat::Json& b, const std::string& path) {
  if (a.is_object() && b.is_object()) {
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
      // Members are paired by position, so a differing name ends the walk with the name from a.
      if (ia.key() != ib.key()) return JoinPath(path, ia.key());
      if (auto d = walk(ia.value(), ib.value(), JoinPath(path, ia.key()))) return d;
    }
    if (ia != a.end()) return JoinPath(path, ia.key());
    if (ib != b.end()) return JoinPath(path, ib.key());
    return std::nullopt;
  }
  if (a.is_array() && b.is_array()) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
      if (auto d = walk(a[i], b[i], JoinPath(path, std::to_string(i)))) return d;
    // Shared elements are compared first: [1,2] against [1,2,3] has n = 2 and yields "2", the
    // first index only one side has.
    if (a.size() != b.size()) return JoinPath(path, std::to_string(n));
    return std::nullopt;
  }
  // Scalars and values of different kinds, such as an object against an array, end up here.
  if (a == b) return std::nullopt;
  return Where(path);
}
}  // namespace

std::optional<std::string> FirstDifferingPath(const kat::Json& a, const kat::Json& b) {
  return walk(a, b, "");
}

}  // namespace dkgtrace
