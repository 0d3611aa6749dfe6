#pragma once

// The bytes tests compare: an object's wire format, and words as little-endian 8-byte groups.

#include <cstdint>
#include <span>
#include <vector>

#include "testing/must.h"

namespace dkgvec::testutil {

// object.MarshalBinary(); a failure stops the binary with its text.
template <class T>
std::vector<uint8_t> Wire(const T& object) {
  return Must(object.MarshalBinary());
}

// Each word as 8 bytes, least significant first.
inline std::vector<uint8_t> LE64(std::span<const uint64_t> words) {
  std::vector<uint8_t> out;
  for (const uint64_t w : words)
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}
inline std::vector<uint8_t> LE64(const std::vector<uint64_t>& words) {
  return LE64(std::span<const uint64_t>(words));
}
inline std::vector<uint8_t> LE64(uint64_t word) {
  return LE64(std::span<const uint64_t>(&word, 1));
}

}  // namespace dkgvec::testutil
