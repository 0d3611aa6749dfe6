#include "ringlib/utils/hash/blake3.h"

#include <blake3.h>

#include <cstring>

namespace dkgvec::hash {

namespace {
// The C library probes the CPU on its first hash and keeps the answer in a plain variable, so
// first hashes on two threads at once race. Hashing once while the program starts, before any
// thread can exist, makes every later hash only read it.
[[maybe_unused]] const bool kProbedBeforeThreads = [] {
  blake3_hasher h;
  blake3_hasher_init(&h);
  uint8_t out[32];
  blake3_hasher_finalize(&h, out, sizeof out);
  return true;
}();
}  // namespace

// Encoders write in small pieces (each polynomial flushes its own 2064 bytes), at offsets that
// do not fall on BLAKE3's 1 KiB chunks; fed like that, BLAKE3 compresses one block at a time.
// The sink therefore passes it whole runs of 16 chunks, each starting on a run boundary, which
// it hashes many chunks at a time, and keeps the rest until more arrives or Sum is called.
constexpr std::size_t kRun = 16 * BLAKE3_CHUNK_LEN;

struct Blake3Sink::State {
  blake3_hasher h;
  std::size_t held = 0;
  uint8_t buf[kRun];
};

Blake3Sink::Blake3Sink() : s_(std::make_unique<State>()) { blake3_hasher_init(&s_->h); }
Blake3Sink::~Blake3Sink() = default;

buffer::IOResult Blake3Sink::Write(std::span<const uint8_t> p) {
  if (p.empty()) return {0, {}};  // its data() may be null, which memcpy must not get
  State& s = *s_;
  const uint8_t* in = p.data();
  std::size_t left = p.size();
  if (s.held > 0 || left < kRun) {
    const std::size_t k = std::min(left, kRun - s.held);
    std::memcpy(s.buf + s.held, in, k);
    s.held += k, in += k, left -= k;
    if (s.held < kRun) return {static_cast<int64_t>(p.size()), {}};
    blake3_hasher_update(&s.h, s.buf, kRun);
    s.held = 0;
  }
  const std::size_t whole = left - left % kRun;
  if (whole > 0) blake3_hasher_update(&s.h, in, whole);
  std::memcpy(s.buf, in + whole, left - whole);
  s.held = left - whole;
  return {static_cast<int64_t>(p.size()), {}};
}

std::array<uint8_t, 32> Blake3Sink::Sum() const {
  blake3_hasher h = s_->h;  // the held bytes are hashed on a copy, so the sink can go on
  blake3_hasher_update(&h, s_->buf, s_->held);
  std::array<uint8_t, 32> out{};
  blake3_hasher_finalize(&h, out.data(), out.size());
  return out;
}

std::array<uint8_t, 32> Blake3(std::span<const uint8_t> p) {
  Blake3Sink s;
  s.Write(p);
  return s.Sum();
}

}  // namespace dkgvec::hash
