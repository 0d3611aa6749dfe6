#pragma once

// Unkeyed BLAKE3 with 32-byte output, through the official C implementation, as a ByteSink.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "ringlib/utils/buffer/io.h"

namespace dkgvec::hash {

class Blake3Sink final : public buffer::ByteSink {
 public:
  Blake3Sink();
  ~Blake3Sink() override;
  Blake3Sink(const Blake3Sink&) = delete;
  Blake3Sink& operator=(const Blake3Sink&) = delete;

  buffer::IOResult Write(std::span<const uint8_t> p) override;
  std::array<uint8_t, 32> Sum() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

std::array<uint8_t, 32> Blake3(std::span<const uint8_t> p);

}  // namespace dkgvec::hash
