#pragma once

// Hexadecimal text of test vectors, decoded and encoded here rather than by the library's own
// encoder, so that expected values do not pass through the code under test.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::testutil {

// Two hexadecimal digits per byte, either case, nothing else; anything else is a broken test.
inline std::vector<uint8_t> FromHex(std::string_view h) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    errors::Panic("FromHex: not a hexadecimal digit");
  };
  if (h.size() % 2 != 0) errors::Panic("FromHex: odd number of digits");
  std::vector<uint8_t> out(h.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(digit(h[2 * i]) << 4 | digit(h[2 * i + 1]));
  return out;
}

// Lower case, high nibble first.
inline std::string ToHex(std::span<const uint8_t> b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const uint8_t x : b) {
    s += kDigits[x >> 4];
    s += kDigits[x & 15];
  }
  return s;
}

}  // namespace dkgvec::testutil
