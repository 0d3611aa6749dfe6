#pragma once

// Poly: one ring element, a table of coefficient words with one row per modulus. It records
// neither modulus nor form (coefficient or NTT, plain or Montgomery): that is the producer's
// contract. A Poly value is a handle on its rows: copying it shares them, and CopyNew is the deep
// copy, in one allocation as NewPoly's.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ringlib/utils/structs/matrix.h"

namespace dkgvec::ring {

struct Poly {
  static constexpr std::string_view kTypeName = "ring.Poly";

  structs::Matrix<uint64_t> Coeffs;

  // Row i as a span of words.
  std::span<uint64_t> At(std::size_t level) const { return Coeffs.RowSpan(level); }

  int64_t N() const { return Coeffs.empty() ? 0 : static_cast<int64_t>(Coeffs[0].size()); }
  int64_t Level() const { return static_cast<int64_t>(Coeffs.size()) - 1; }
  void Zero() const;
  // Copies other's words into this polynomial's storage, row by row, as far as both reach.
  void Copy(const Poly& other);

  Poly CopyNew() const { return Poly{Coeffs.CopyNew()}; }
  bool Equal(const Poly& other) const { return Coeffs.Equal(other.Coeffs); }
  int64_t BinarySize() const { return Coeffs.BinarySize(); }

  buffer::IOResult WriteTo(buffer::ByteSink& sink) const;
  buffer::IOResult ReadFrom(buffer::ByteSource& source);
  errors::Result<std::vector<uint8_t>> MarshalBinary() const;
  errors::Error UnmarshalBinary(std::span<const uint8_t> p);
};

// level+1 rows, each its own zero-filled array of exactly n words, all in one allocation.
Poly NewPoly(int64_t n, int64_t level);

// count polynomials as NewPoly(n, level) makes them, the rows of all of them in one allocation
// that they keep alive together: a copy of any one of them, or of one of its rows, keeps all.
structs::Vector<Poly> NewPolyVector(int64_t n, int64_t level, std::size_t count);

}  // namespace dkgvec::ring
