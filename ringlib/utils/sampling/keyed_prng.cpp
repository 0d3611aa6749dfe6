#include "ringlib/utils/sampling/keyed_prng.h"

#include <blake2.h>

#include <algorithm>
#include <cstring>

#include "ringlib/utils/sampling/blake2xb_blocks.h"

namespace dkgvec::sampling {

errors::Result<std::shared_ptr<KeyedPRNG>> NewKeyedPRNG(std::span<const uint8_t> key) {
  if (key.size() > 64) return ErrKeyTooLong;
  return std::shared_ptr<KeyedPRNG>(new KeyedPRNG(key));
}

void KeyedPRNG::computeRoot() {
  blake2b_param p;
  std::memset(&p, 0, sizeof(p));
  p.digest_length = 64;
  p.key_length = static_cast<uint8_t>(key_.size());
  p.fanout = 1;
  p.depth = 1;
  // Parameter bytes 8-11 are the node offset (0) and 12-15 the XOF digest length; libb2 keeps
  // both in one 64-bit word, stored little-endian.
  p.node_offset = kOpenXofLength << 32;
  blake2b_state s;
  if (blake2b_init_param(&s, &p) != 0)
    errors::Panic("blake2b: cannot initialise the parameter block");
  if (!key_.empty()) {
    // The zero-padded key is the first and, with no message, the last block.
    std::array<uint8_t, 128> block{};
    std::copy(key_.begin(), key_.end(), block.begin());
    blake2b_update(&s, block.data(), block.size());
  }
  blake2b_final(&s, root_.data(), root_.size());
  rootReady_ = true;
}

std::array<uint8_t, 64> KeyedPRNG::Root() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!rootReady_) computeRoot();
  return root_;
}

buffer::IOResult KeyedPRNG::Read(std::span<uint8_t> sum) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sum.empty()) return {0, {}};
  if (pos_ >= kStreamBytes) return {0, ErrEndOfStream};
  if (!rootReady_) computeRoot();
  const uint64_t want = std::min<uint64_t>(sum.size(), kStreamBytes - pos_);
  uint8_t* out = sum.data();
  uint64_t done = 0;
  // Finish the block a previous Read stopped in.
  if (pos_ % 64 != 0) {
    const uint64_t k = std::min<uint64_t>(64 - pos_ % 64, want);
    std::memcpy(out, block_.data() + pos_ % 64, k);
    done += k;
    pos_ += k;
  }
  // Whole blocks straight into the caller's buffer. pos_ < 2^38 keeps block indices in 32 bits.
  const BlockPath path = ActiveBlockPath();
  if (const uint64_t whole = (want - done) / 64; whole > 0) {
    OutputBlocks(path, root_, static_cast<uint32_t>(pos_ / 64), whole, out + done);
    done += 64 * whole;
    pos_ += 64 * whole;
  }
  if (done < want) {
    OutputBlocks(path, root_, static_cast<uint32_t>(pos_ / 64), 1, block_.data());
    const uint64_t k = want - done;
    std::memcpy(out + done, block_.data(), k);
    done += k;
    pos_ += k;
  }
  return {static_cast<int64_t>(done), {}};
}

void KeyedPRNG::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  pos_ = 0;
  rootReady_ = false;
}

}  // namespace dkgvec::sampling
