/*
 * Grows slash-separated paths key by key, starting from an empty root.
 */
#include "known_answer/compare/json_path.h"

namespace dkgvec::dkgtrace {

std::string JoinPath(const std::string& path, const std::string& key) {
  // The root adds no leading slash: "" and "entries" give "entries", then "entries/0".
  return path.empty() ? key : path + "/" + key;
}

std::string Where(const std::string& path) { return path.empty() ? "(top level)" : path; }

}  // namespace dkgvec::dkgtrace
