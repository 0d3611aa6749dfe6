#include "known_answer/report/report_json.h"

#include <vector>

#include "known_answer/report/report_file.h"

namespace dkgvec::kat {

namespace {

void quote(std::string& out, const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '"';
}

// Writes value's text, keeping no more than about kPiece bytes before handing them to sink. The
// walk keeps its own stack of open containers, so a deeply nested value costs memory for its
// stack and not for the call stack; indentation is appended, never built as a string per level.
constexpr std::size_t kPiece = 1 << 16;

struct Open {
  const Json* value;
  std::size_t next;  // the member or element to write next
};

// false when sink stopped the writing.
bool emit(std::string& out, const Json& value, int depth, const TextSink* sink) {
  std::vector<Open> open;
  // A scalar or an empty container is written whole; any other container is opened.
  const auto start = [&](const Json& v) {
    if (v.is_object() || v.is_array()) {
      out += v.is_object() ? '{' : '[';
      if (v.empty())
        out += v.is_object() ? '}' : ']';
      else
        open.push_back({&v, 0});
    } else if (v.is_string()) {
      quote(out, v.get_ref<const std::string&>());
    } else {
      // Numbers, booleans and null in their JSON text.
      out += v.dump();
    }
  };
  start(value);
  while (!open.empty()) {
    if (sink && out.size() >= kPiece) {
      if (!(*sink)(out)) return false;
      out.clear();
    }
    Open& o = open.back();
    const std::size_t level = static_cast<std::size_t>(depth) + open.size();  // of the members
    if (o.next == o.value->size()) {
      out += '\n';
      out.append(2 * (level - 1), ' ');
      out += o.value->is_object() ? '}' : ']';
      open.pop_back();
      continue;
    }
    out += o.next == 0 ? "\n" : ",\n";
    out.append(2 * level, ' ');
    const std::size_t i = o.next++;
    if (o.value->is_object()) {
      // The members in their order, by position: the object is a vector of them.
      const auto& member = static_cast<const Json::object_t::Container&>(
          o.value->get_ref<const Json::object_t&>())[i];
      quote(out, member.first);
      out += ": ";
      start(member.second);
    } else {
      start((*o.value)[i]);
    }
  }
  return !sink || out.empty() || (*sink)(out);
}

}  // namespace

std::string IndentedJSON(const Json& value, int depth) {
  std::string out;
  emit(out, value, depth, nullptr);
  return out;
}

bool WriteIndentedJSON(const Json& value, const TextSink& sink, int depth) {
  std::string out;
  return emit(out, value, depth, &sink);
}

errors::Error WriteJSON(const std::string& path, const Json& value) {
  std::string text = IndentedJSON(value);
  text += '\n';
  return WriteReportFile(path, text);
}

}  // namespace dkgvec::kat
