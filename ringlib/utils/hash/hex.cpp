/*
 * Encodes bytes as hex text through a digit table, into a string sized up front.
 */
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::hash {

std::string Hex(std::span<const uint8_t> p) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(2 * p.size(), '0');
  for (std::size_t i = 0; i < p.size(); ++i) {
    // With i = 1, byte 0xab puts 'a' at 2 and 'b' at 3.
    s[2 * i] = kDigits[p[i] >> 4];
    s[2 * i + 1] = kDigits[p[i] & 0xF];
  }
  return s;
}

}  // namespace dkgvec::hash
