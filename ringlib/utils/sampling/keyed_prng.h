#pragma once

// KeyedPRNG: the BLAKE2Xb byte stream of a key (BLAKE2X, 2016), with the output length left
// open (XOF digest length 0xFFFFFFFF). Root H0 = keyed BLAKE2b of the empty message; block i =
// BLAKE2b of H0 with node offset i. The stream ends after 2^38 bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "ringlib/utils/buffer/io.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::sampling {

inline const errors::Sentinel ErrKeyTooLong{"blake2b: invalid key size"};
inline const errors::Sentinel ErrEndOfStream{"blake2x: end of the output stream"};

// A source of pseudo-random bytes.
class PRNG {
 public:
  virtual ~PRNG() = default;
  virtual buffer::IOResult Read(std::span<uint8_t> sum) = 0;
};

class KeyedPRNG final : public PRNG {
 public:
  static constexpr uint64_t kStreamBytes = uint64_t{1} << 38;

  // Keys of 0 to 64 bytes; a longer key gives ErrKeyTooLong and no generator.
  friend errors::Result<std::shared_ptr<KeyedPRNG>> NewKeyedPRNG(std::span<const uint8_t> key);

  // The next sum.size() bytes of the stream. At the end, the remaining bytes; with nothing left,
  // count 0 and ErrEndOfStream.
  buffer::IOResult Read(std::span<uint8_t> sum) override;
  // The root H0 from which every block is hashed (computed now if no Read has computed it yet,
  // or after Reset).
  std::array<uint8_t, 64> Root();
  // Back to byte 0 of block 0; H0 is recomputed at the next Read.
  void Reset();
  const std::vector<uint8_t>& Key() const { return key_; }

 private:
  explicit KeyedPRNG(std::span<const uint8_t> key) : key_(key.begin(), key.end()) {}
  void computeRoot();

  std::mutex mutex_;
  std::vector<uint8_t> key_;
  bool rootReady_ = false;
  std::array<uint8_t, 64> root_{};
  std::array<uint8_t, 64> block_{};
  uint64_t pos_ = 0;  // stream bytes handed out; block_ holds block pos_/64 when pos_%64 != 0
};

errors::Result<std::shared_ptr<KeyedPRNG>> NewKeyedPRNG(std::span<const uint8_t> key);

}  // namespace dkgvec::sampling
