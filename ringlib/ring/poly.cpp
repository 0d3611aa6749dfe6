#include "ringlib/ring/poly.h"

#include <algorithm>

namespace ring {

Poly NewPoly(int64_t n, int64_t level) {
  return Poly{structs::Matrix<uint64_t>(static_cast<std::size_t>(level + 1),
                                        static_cast<std::size_t>(n))};
}

void Poly::Zero() const {
  for (const auto& row : Coeffs) std::fill(row.begin(), row.end(), 0);
}

void Poly::Copy(const Poly& other) const {
  const std::size_t rows = std::min(Coeffs.size(), other.Coeffs.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t n = std::min(Coeffs[i].size(), other.Coeffs[i].size());
    std::copy_n(other.Coeffs[i].begin(), n, Coeffs[i].begin());
  }
}

buffer::IOResult Poly::WriteTo(buffer::ByteSink& sink) const {
  if (auto* w = dynamic_cast<buffer::Writer*>(&sink)) {
    buffer::IOResult r = Coeffs.WriteTo(*w);
    if (r.err) return r;
    return {r.n, w->Flush()};
  }
  buffer::BufferedWriter bw(sink);
  return WriteTo(bw);
}

buffer::IOResult Poly::ReadFrom(buffer::ByteSource& source) {
  if (auto* r = dynamic_cast<buffer::Reader*>(&source)) return Coeffs.ReadFrom(*r);
  buffer::BufferedReader br(source);
  return Coeffs.ReadFrom(br);
}

errors::Result<std::vector<uint8_t>> Poly::MarshalBinary() const {
  buffer::Buffer b = buffer::Buffer::NewBufferSize(BinarySize());
  buffer::IOResult r = WriteTo(b);
  std::span<const uint8_t> all = b.Bytes();
  return {std::vector<uint8_t>(all.begin(), all.end()), r.err};
}

errors::Error Poly::UnmarshalBinary(std::span<const uint8_t> p) {
  buffer::Buffer b = buffer::Buffer::NewBuffer(p);
  return ReadFrom(b).err;
}

}  // namespace ring
