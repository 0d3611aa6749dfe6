#include "ringlib/utils/hash/blake3.h"

#include <blake3.h>

namespace hash {

struct Blake3Sink::State {
  blake3_hasher h;
};

Blake3Sink::Blake3Sink() : s_(std::make_unique<State>()) { blake3_hasher_init(&s_->h); }
Blake3Sink::~Blake3Sink() = default;

buffer::IOResult Blake3Sink::Write(std::span<const uint8_t> p) {
  blake3_hasher_update(&s_->h, p.data(), p.size());
  return {static_cast<int64_t>(p.size()), {}};
}

std::array<uint8_t, 32> Blake3Sink::Sum() const {
  std::array<uint8_t, 32> out{};
  blake3_hasher_finalize(&s_->h, out.data(), out.size());
  return out;
}

std::array<uint8_t, 32> Blake3(std::span<const uint8_t> p) {
  Blake3Sink s;
  s.Write(p);
  return s.Sum();
}

}  // namespace hash
