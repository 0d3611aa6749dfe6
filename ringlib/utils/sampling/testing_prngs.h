#pragma once

// Generators for tests: one that serves chosen bytes, one that records what is read.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ringlib/utils/sampling/keyed_prng.h"

namespace sampling::testing {

// Serves a fixed script of bytes, then the end of the stream; records the size of every read.
class ScriptPRNG final : public PRNG {
 public:
  explicit ScriptPRNG(std::vector<uint8_t> script) : script_(std::move(script)) {}
  buffer::IOResult Read(std::span<uint8_t> p) override {
    requests.push_back(p.size());
    const std::size_t n = std::min(p.size(), script_.size() - pos_);
    std::copy_n(script_.begin() + static_cast<std::ptrdiff_t>(pos_), n, p.begin());
    pos_ += n;
    if (n == 0 && !p.empty()) return {0, ErrEndOfStream};
    return {static_cast<int64_t>(n), {}};
  }
  std::vector<std::size_t> requests;

 private:
  std::vector<uint8_t> script_;
  std::size_t pos_ = 0;
};

// Passes reads through to another generator and records their sizes and total.
class RecordingPRNG final : public PRNG {
 public:
  explicit RecordingPRNG(std::shared_ptr<PRNG> inner) : inner_(std::move(inner)) {}
  buffer::IOResult Read(std::span<uint8_t> p) override {
    requests.push_back(p.size());
    bytes += p.size();
    return inner_->Read(p);
  }
  std::vector<std::size_t> requests;
  uint64_t bytes = 0;

 private:
  std::shared_ptr<PRNG> inner_;
};

}  // namespace sampling::testing
