#pragma once

// One JSON document written piece by piece, in the report's layout (IndentedJSON), so that only
// the piece being written is held in memory.

#include <ostream>
#include <string_view>
#include <vector>

#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

class JsonStream {
 public:
  // Opens the root object.
  explicit JsonStream(std::ostream& out);

  // A member of the object open now.
  void Member(std::string_view key, const kat::Json& value);
  // An array as a member of the object open now; then Element, and Close.
  void OpenArray(std::string_view key);
  // An element of the array open now.
  void Element(const kat::Json& value);
  // Closes what was opened last; closing the root ends the document with a line feed.
  void Close();

 private:
  void next();  // the separator and indentation before a member or element
  std::ostream& out_;
  struct Open {
    char close;
    bool empty;
  };
  std::vector<Open> open_;
};

}  // namespace dkgvec::dkgtrace
