/*
 * Turns a JSON value into the report's indented text and hands it to the file writer. A recursive
 * walk appends everything to one string: containers are laid out here, strings and object keys go
 * through the same escaping, and other scalars use the JSON library's own dump. The file form is
 * the same text plus a final newline.
 */
#include "known_answer/run/report_json.h"

#include "known_answer/run/report_file.h"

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
      // Skips two of the three bytes; the loop's own increment passes the remaining one.
      i += 2;
      continue;
    }
    // Bytes of other multi-byte characters pass through unchanged.
    out += static_cast<char>(c);
  }
  out += '"';
}

// The opening bracket gets no indent, because the caller has already written what precedes it on
// the line. At depth 1, members get four spaces and the closing bracket two.
void emit(std::string& out, const Json& v, int depth) {
  const std::string inner(2 * static_cast<std::size_t>(depth + 1), ' ');
  const std::string outer(2 * static_cast<std::size_t>(depth), ' ');
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        // The separator goes before every member but the first, so no comma trails the last.
        if (!first) out += ",\n";
        first = false;
        out += inner;
        quote(out, it.key());
        out += ": ";
        emit(out, it.value(), depth + 1);
      }
      out += '\n';
      out += outer;
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const Json& e : v) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        emit(out, e, depth + 1);
      }
      out += '\n';
      out += outer;
      out += ']';
      return;
    }
    case Json::value_t::string:
      quote(out, v.get_ref<const std::string&>());
      return;
    default:
      // Numbers, booleans and null in their JSON text.
      out += v.dump();
      return;
  }
}

}  // namespace

std::string IndentedJSON(const Json& value, int depth) {
  std::string out;
  emit(out, value, depth);
  return out;
}

errors::Error writeJSON(const std::string& path, const Json& value) {
  std::string text = IndentedJSON(value);
  text += '\n';
  return WriteReportFile(path, text);
}

}  // namespace dkgvec::kat
