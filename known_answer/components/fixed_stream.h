#pragma once

// A byte source of given bytes followed by zero bytes without end: the samplers fed chosen
// candidate words or slots directly, for what no key's stream reaches (a candidate equal to Q, a
// wedge test whose decision hangs on one rounding).

#include <cstdint>
#include <span>
#include <vector>

#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::components {

class FixedStream final : public sampling::PRNG {
 public:
  explicit FixedStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  buffer::IOResult Read(std::span<uint8_t> sum) override;

 private:
  std::vector<uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace dkgvec::components
