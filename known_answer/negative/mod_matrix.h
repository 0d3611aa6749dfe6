#pragma once

// Small dense matrices over Z_q for a prime q < 2^63, with Gaussian elimination: the rank, and
// the solution of a square system. Used on the public matrices one NTT slot at a time, where
// the ring's product is a product of field elements.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dkgvec::negative {

struct ModMatrix {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<uint64_t> a;  // row-major, every word reduced

  ModMatrix(std::size_t r, std::size_t c) : rows(r), cols(c), a(r * c, 0) {}
  uint64_t& at(std::size_t i, std::size_t j) { return a[i * cols + j]; }
  uint64_t at(std::size_t i, std::size_t j) const { return a[i * cols + j]; }
};

// x^-1 mod q for x in [1, q).
uint64_t InvMod(uint64_t x, uint64_t q);

std::size_t Rank(ModMatrix m, uint64_t q);

// The x with m x = b, for a square m; nothing when m is singular.
std::optional<std::vector<uint64_t>> Solve(ModMatrix m, std::vector<uint64_t> b, uint64_t q);

}  // namespace dkgvec::negative
