#pragma once

// Text taken from outside input (a file's keys and values, a parser's last token), made safe to
// put into a message: nothing in it can move the cursor, clear the screen or start a line of its
// own on a terminal, and a long text is cut with its length said.

#include <cstddef>
#include <string>
#include <string_view>

namespace dkgvec::errors {

// Texts longer than this are cut by Printable unless told otherwise.
inline constexpr std::size_t kPrintableLength = 100;

// s with every C0 control character, DEL and C1 control character written as \u00XX, the line
// and paragraph separators and the bidirectional controls (U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) as \uXXXX, a backslash as \\ (so that an escape in the output always stands
// for one in the input), and a byte that starts no valid UTF-8 sequence as \xNN. Other UTF-8
// text stays as it is. When s is longer than maxBytes, only the complete characters within its
// first maxBytes bytes are written, followed by "... (N bytes)", N being s's length.
std::string Printable(std::string_view s, std::size_t maxBytes = kPrintableLength);

}  // namespace dkgvec::errors
