/*
 * Creates zero-filled polynomials, singly or many from one allocation, and clears, copies and
 * encodes them. Everything works through the coefficient matrix, so Zero and Copy write into
 * existing rows and are seen by every handle sharing them. MarshalBinary and UnmarshalBinary pass
 * the polynomial itself to the buffer helpers.
 */
#include "ringlib/ring/poly.h"

#include <algorithm>

namespace dkgvec::ring {

Poly NewPoly(int64_t n, int64_t level) {
  return Poly{
      structs::Matrix<uint64_t>(static_cast<std::size_t>(level + 1), static_cast<std::size_t>(n))};
}

structs::Vector<Poly> NewPolyVector(int64_t n, int64_t level, std::size_t count) {
  std::vector<structs::Matrix<uint64_t>> coeffs = structs::NewMatrices<uint64_t>(
      count, static_cast<std::size_t>(level + 1), static_cast<std::size_t>(n));
  std::vector<Poly> polys;
  polys.reserve(count);
  for (structs::Matrix<uint64_t>& c : coeffs) polys.push_back(Poly{std::move(c)});
  return structs::Vector<Poly>(std::move(polys));
}

void Poly::Zero() const {
  for (const auto& row : Coeffs) std::fill(row.begin(), row.end(), 0);
}

void Poly::Copy(const Poly& other) {
  // Taking the smaller shape means nothing is resized: words and rows past the overlap keep their
  // old values.
  const std::size_t rows = std::min(Coeffs.size(), other.Coeffs.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t n = std::min(Coeffs[i].size(), other.Coeffs[i].size());
    std::copy_n(other.Coeffs[i].begin(), n, Coeffs[i].begin());
  }
}

buffer::IOResult Poly::WriteTo(buffer::ByteSink& sink) const {
  return buffer::WithWriter(sink, [this](buffer::Writer& w) {
    buffer::IOResult r = Coeffs.WriteTo(w);
    if (r.err) return r;
    // r.n was counted before the flush, so the flush's own error must be returned with it or a
    // failed final write would look complete.
    return buffer::IOResult{r.n, w.Flush()};
  });
}

buffer::IOResult Poly::ReadFrom(buffer::ByteSource& source) {
  return buffer::WithReader(source, [this](buffer::Reader& r) { return Coeffs.ReadFrom(r); });
}

errors::Result<std::vector<uint8_t>> Poly::MarshalBinary() const {
  return buffer::MarshalBinaryOf(*this);
}

errors::Error Poly::UnmarshalBinary(std::span<const uint8_t> p) {
  return buffer::UnmarshalBinaryInto(*this, p);
}

}  // namespace dkgvec::ring
