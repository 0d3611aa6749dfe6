#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dkgvec::hash {

// Two lower-case characters per byte, high nibble first, no separators.
std::string Hex(std::span<const uint8_t> p);

}  // namespace dkgvec::hash
