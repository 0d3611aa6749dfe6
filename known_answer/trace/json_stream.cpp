/*
 * Writes JSON through a stack of open brackets: its depth gives the indentation, its top entry the
 * closing character and whether a comma is due.
 */
#include "known_answer/trace/json_stream.h"

#include <string>

namespace dkgvec::dkgtrace {

JsonStream::JsonStream(std::ostream& out) : out_(out) {
  out_ << '{';
  open_.push_back({'}', true});
}

void JsonStream::next() {
  out_ << (open_.back().empty ? "\n" : ",\n") << std::string(2 * open_.size(), ' ');
  open_.back().empty = false;
}

void JsonStream::Member(std::string_view key, const kat::Json& value) {
  next();
  out_ << kat::IndentedJSON(kat::Json(key)) << ": "
       << kat::IndentedJSON(value, static_cast<int>(open_.size()));
}

void JsonStream::OpenArray(std::string_view key) {
  next();
  out_ << kat::IndentedJSON(kat::Json(key)) << ": [";
  open_.push_back({']', true});
}

void JsonStream::Element(const kat::Json& value) {
  next();
  out_ << kat::IndentedJSON(value, static_cast<int>(open_.size()));
}

void JsonStream::Close() {
  const Open o = open_.back();
  // Popped before indenting, so the bracket lines up with the line that opened it.
  open_.pop_back();
  // An empty array or object is written "[]" or "{}", as IndentedJSON writes it.
  if (!o.empty) out_ << '\n' << std::string(2 * open_.size(), ' ');
  out_ << o.close;
  // The root is now closed; next and Close read open_.back(), so no call may follow.
  if (open_.empty()) out_ << '\n';
}

}  // namespace dkgvec::dkgtrace
