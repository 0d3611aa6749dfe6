#pragma once

// The documented form of a value a response answers with, and the comparison of a response's
// value as that form, not as whatever JSON type it happens to be written in:
// - an integer is a JSON integer with exactly the expected value: 1.0, 1e0 or a negative value
//   wrapped to an unsigned 64-bit word is a failure that names the form it was written in;
// - a double is decimal text that reads back to the expected double: any text of the same
//   double passes (shortest round trip, %.17g, an exponent);
// - hex is compared regardless of case, with the expected number of digits; "0x" hex (a walk's
//   words) keeps its zero padding;
// - true, false, null and other text are compared exactly, as the same JSON type.

#include <optional>
#include <string>
#include <string_view>

#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

enum class Form { Integer, Double, Hex, PrefixedHex, Bool, Null, Text, List, Object, Other };

// The form of an expected value standing under key: the key names the doubles (x, y: the
// walk's deviates), the expected text the rest.
Form FormOf(std::string_view key, const kat::Json& want);

// One line for a request: what a value of this form is written as, e.g. "64 hex digits".
std::string DescribeForm(Form f, const kat::Json& want);

// Why got is not the scalar want (of form f), or nothing when it is. The text follows
// "got ...": e.g. "1.0, written as a float; an integer is expected".
std::optional<std::string> ScalarDifference(const kat::Json& got, const kat::Json& want, Form f);

// A value printed once through the one escaping function (strings quoted, never escaped
// twice), cut at about maxBytes.
std::string Shown(const kat::Json& v, std::size_t maxBytes = 200);

}  // namespace dkgvec::dkgtrace
