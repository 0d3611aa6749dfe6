#pragma once

// For the tests: a vector of one-row polynomials encoded by hand, as the wire format says, so
// that the bytes a step or a decoder sees do not come from the encoder under test.

#include <cstdint>
#include <vector>

namespace dkgvec::negative::testutil {

// The count, then per polynomial its row count 1, its length and its words, every integer 8
// bytes little-endian.
inline std::vector<uint8_t> EncodedByHand(const std::vector<std::vector<uint64_t>>& polys) {
  std::vector<uint8_t> out;
  const auto word = [&](uint64_t w) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  };
  word(polys.size());
  for (const auto& p : polys) {
    word(1);
    word(p.size());
    for (const uint64_t w : p) word(w);
  }
  return out;
}

}  // namespace dkgvec::negative::testutil
