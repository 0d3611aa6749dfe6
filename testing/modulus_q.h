#pragma once

// The programs' modulus, for tests at every layer: Q = 0x1000000004A01 = 281474976729601, a
// 49-bit prime with Q = 1 mod 512, so that degree 256 has its negacyclic transform.

#include <cstdint>

namespace dkgvec::testutil {

inline constexpr uint64_t kQ = 0x1000000004A01;

}  // namespace dkgvec::testutil
