/*
 * Turns arbitrary bytes into text that can be shown without breaking the line or changing its
 * direction. Printable walks the input one UTF-8 sequence at a time, copying ordinary characters
 * and escaping the rest. A byte that starts no valid sequence becomes \x and two digits, and
 * decoding resumes at the next byte.
 */
#include "ringlib/utils/errors/printable.h"

#include <cstdint>

namespace dkgvec::errors {

namespace {

void escape(std::string& out, char prefix, uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += prefix;
  for (int d = digits - 1; d >= 0; --d) out += kHex[(v >> (4 * d)) & 0xF];
}

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut).
std::size_t sequence(std::string_view s, std::size_t i, uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  uint32_t min = 0;
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  // The lead byte sets the length, the first payload bits and the smallest value that needs this
  // length. For 0xC3 0xA9, cp starts as 3 and becomes (3 << 6) | 0x29, which is 0xE9.
  if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F, min = 0x80;
  if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F, min = 0x800;
  if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07, min = 0x10000;
  if (len == 0 || i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // 0xC0 0x80 decodes to 0, below the minimum 0x80, and is refused as overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The largest value accepted here is 0x2069, so four hex digits are enough for the caller's
// escape.
bool shownAsEscape(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string Printable(std::string_view s, std::size_t maxBytes) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    const std::size_t len = sequence(s, i, cp);
    // The limit counts input bytes, not the longer escaped output, and never splits a character: a
    // 3-byte one at offset 2 is left out when maxBytes is 4.
    if (i + (len ? len : 1) > maxBytes) break;
    if (len == 0) {
      escape(out, 'x', static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    if (cp == '\\')
      out += "\\\\";
    else if (shownAsEscape(cp))
      escape(out, 'u', cp, 4);
    else
      out.append(s.substr(i, len));
    i += len;
  }
  // True just after the break above; the note gives the full input size.
  if (i < s.size()) out += "... (" + std::to_string(s.size()) + " bytes)";
  return out;
}

}  // namespace dkgvec::errors
