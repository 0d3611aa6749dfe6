/*
 * Decides in which form an expected JSON value is to be compared, and words the difference when a
 * response's value does not match. FormOf picks the form from the key and the expected value;
 * DescribeForm and ScalarDifference then take that form as given and do not check it against want
 * again, so it must come from the same value. Quoted values go through Shown, which keeps the
 * messages short.
 */
#include "known_answer/conformance/member_form.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "ringlib/utils/errors/errors.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool allHex(std::string_view s) { return std::all_of(s.begin(), s.end(), isHexDigit); }

// Stricter than allHex: empty text and capitals do not count. It sorts expected values, so an
// expected "AB" is Text and compared exactly, while a response may answer an expected "ab" with
// "AB".
bool lowerHex(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

char lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameHex(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// Decimal text as JSON writes a number: an optional minus, digits, an optional fraction and
// exponent; read back to the nearest double. No "inf", "nan", "+1", hex floats or spaces.
std::optional<double> decimalDouble(std::string_view s) {
  // from_chars would accept "inf" and "nan", so the first character must be a minus or a digit;
  // the character set on the next line then stops "-inf".
  if (s.empty() || !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) return std::nullopt;
  if (s.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // The whole text must be consumed: "1.5e" parses as 1.5 and stops before the e, so it is
  // refused. A value beyond the range of a double, such as "1e999", fails through ec.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return d;
}

// Compares the bytes because == would take 0.0 and -0.0 for the same value.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// What JSON type got is written as, for a failure that says so.
std::string typeName(const Json& got) {
  // Floats are asked about first, since is_number holds for them as well.
  if (got.is_number_float()) return "a number with a fraction or an exponent";
  if (got.is_number()) return "an integer";
  if (got.is_string()) return "text";
  if (got.is_boolean()) return "true or false";
  if (got.is_null()) return "null";
  if (got.is_array()) return "a list";
  return "an object";
}

// Appends v to out. The limit is soft: it is tested between values, so out can end up longer than
// maxBytes, and Shown does the final cut.
void render(const Json& v, std::string& out, std::size_t maxBytes) {
  if (out.size() > maxBytes) return;
  if (v.is_string()) {
    out += '"' + errors::Printable(v.get_ref<const std::string&>(), maxBytes) + '"';
  } else if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size() && out.size() <= maxBytes; ++i) {
      if (i) out += ", ";
      render(v[i], out, maxBytes);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [k, x] : v.items()) {
      if (out.size() > maxBytes) break;
      if (!first) out += ", ";
      first = false;
      out += '"' + errors::Printable(k, maxBytes) + "\": ";
      render(x, out, maxBytes);
    }
    out += '}';
  } else {
    out += v.dump();
  }
}

}  // namespace

Form FormOf(std::string_view key, const Json& want) {
  if (want.is_number_integer()) return Form::Integer;
  if (want.is_boolean()) return Form::Bool;
  if (want.is_null()) return Form::Null;
  if (want.is_array()) return Form::List;
  if (want.is_object()) return Form::Object;
  if (!want.is_string()) return Form::Other;
  const std::string& s = want.get_ref<const std::string&>();
  // The walk's deviates; any other text of a double holds a point (%.17g writes 2.0 as "2",
  // which only the key tells apart, and hex such as "1e55" reads as a number too).
  if (key == "x" || key == "y" || (s.find('.') != std::string::npos && decimalDouble(s)))
    return decimalDouble(s) ? Form::Double : Form::Text;
  if (s.size() > 2 && s.compare(0, 2, "0x") == 0 && lowerHex(std::string_view(s).substr(2)))
    return Form::PrefixedHex;
  // Digits alone land here too: "12" is two hex digits under most keys, but a Double under x or y.
  // Text with a point that does not parse, such as "1.2.3", falls through to Text.
  if (lowerHex(s)) return Form::Hex;
  return Form::Text;
}

std::string DescribeForm(Form f, const Json& want) {
  const std::size_t size = want.is_string() ? want.get_ref<const std::string&>().size() : 0;
  switch (f) {
    case Form::Integer:
      return "integer";
    case Form::Double:
      return "decimal text of a double";
    case Form::Hex:
      return errors::Sprintf("%zu hex digits", size);
    case Form::PrefixedHex:
      // For "0x00ff" the size is 6 and the text says 4 digits. The subtraction cannot wrap for a
      // form from FormOf, which asks for more than two characters.
      return errors::Sprintf("0x and %zu hex digits", size - 2);
    case Form::Bool:
      return "true or false";
    case Form::Null:
      return "null";
    case Form::Text:
      return "text";
    case Form::List:
      return "list";
    case Form::Object:
      return "object";
    case Form::Other:
      break;
  }
  return "number";
}

std::optional<std::string> ScalarDifference(const Json& got, const Json& want, Form f) {
  const std::string shown = Shown(got);
  const auto wrongType = [&](const char* expected) {
    return shown + ", written as " + typeName(got) + "; " + expected + " is expected";
  };
  switch (f) {
    case Form::Integer: {
      if (!got.is_number_integer()) return wrongType("an integer");
      // The same value can be held signed or unsigned, depending on how the Json was made, so the
      // two kinds are compared across. With want -1 and got 18446744073709551615 the words are
      // equal, but g is -1, so they do not match and the wrapped message below is given.
      const bool gotSigned = !got.is_number_unsigned(), wantSigned = !want.is_number_unsigned();
      const auto g = got.get<int64_t>(), w = want.get<int64_t>();
      const auto gu = got.get<uint64_t>(), wu = want.get<uint64_t>();
      // Both are exact: equal as signed values when both are, else as words of the same sign.
      if (gotSigned == wantSigned ? gu == wu : (g >= 0 && w >= 0 && gu == wu)) return std::nullopt;
      if (!gotSigned && wantSigned && w < 0 && gu == wu)
        return shown + ", which is " + std::to_string(w) +
               " wrapped to an unsigned 64-bit word; a signed integer is expected";
      return shown;
    }
    case Form::Double: {
      if (!got.is_string()) return wrongType("decimal text in a string");
      const std::optional<double> g = decimalDouble(got.get_ref<const std::string&>());
      if (!g) return shown + ", which is not decimal text of a double";
      // want is dereferenced without a test because FormOf chooses Double only for text that
      // decimalDouble reads. "0.5" and "5e-1" give the same bits and match.
      if (sameBits(*g, *decimalDouble(want.get_ref<const std::string&>()))) return std::nullopt;
      return shown;
    }
    case Form::Hex:
    case Form::PrefixedHex: {
      if (!got.is_string()) return wrongType("text of hex digits");
      std::string_view g = got.get_ref<const std::string&>(),
                       w = want.get_ref<const std::string&>();
      if (f == Form::PrefixedHex) {
        // Past this test g has at least two characters, which remove_prefix needs; want has its 0x
        // by the choice of form.
        if (g.substr(0, 2) != "0x") return shown + ", without 0x in front";
        g.remove_prefix(2);
        w.remove_prefix(2);
      }
      if (!allHex(g)) return shown + ", which holds a character that is no hex digit";
      // Padding counts: "0x1f" against "0x001f" reports 2 digits where 4 are expected. Empty text
      // passes allHex and is caught here as 0 digits.
      if (g.size() != w.size())
        return errors::Sprintf("%s, %zu hex digits; %zu are expected", shown.c_str(), g.size(),
                               w.size());
      return sameHex(g, w) ? std::nullopt : std::optional<std::string>(shown);
    }
    case Form::Bool:
      if (!got.is_boolean()) return wrongType("true or false");
      return got == want ? std::nullopt : std::optional<std::string>(shown);
    case Form::Null:
      if (!got.is_null()) return shown;
      return std::nullopt;
    case Form::Text:
      if (!got.is_string()) return wrongType("text");
      return got == want ? std::nullopt : std::optional<std::string>(shown);
    case Form::List:
    case Form::Object:
    case Form::Other:
      break;
  }
  // The types are compared as well because the JSON library's == holds between 1 and 1.0.
  if (got.type() != want.type() || got != want) return shown;
  return std::nullopt;
}

std::string Shown(const Json& v, std::size_t maxBytes) {
  std::string out;
  render(v, out, maxBytes);
  // The slack of 20 bytes avoids cutting a value that is barely too long: at 200, a text of 215
  // bytes stays whole, and one of 221 is cut to at most 200 plus the dots.
  if (out.size() > maxBytes + 20) {
    // Cut at a character's first byte, never inside one.
    while (maxBytes > 0 && (static_cast<unsigned char>(out[maxBytes]) & 0xC0) == 0x80) --maxBytes;
    out.resize(maxBytes);
    out += "...";
  }
  return out;
}

}  // namespace dkgvec::dkgtrace
