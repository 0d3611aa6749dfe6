#pragma once

// Generators for tests: one that serves chosen bytes, one that records what is read.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::testutil {

// What a ScriptPRNG serves once its script is spent.
enum class AfterScript { kEndOfStream, kZeros };

// Serves a fixed script of bytes, then the end of the stream (or zeros, for a sampler that
// reads whole chunks past what a test scripts); records the size of every read.
class ScriptPRNG final : public sampling::PRNG {
 public:
  explicit ScriptPRNG(std::vector<uint8_t> script, AfterScript after = AfterScript::kEndOfStream)
      : script_(std::move(script)), after_(after) {}
  buffer::IOResult Read(std::span<uint8_t> p) override {
    requests.push_back(p.size());
    const std::size_t n = std::min(p.size(), script_.size() - pos_);
    std::copy_n(script_.begin() + static_cast<std::ptrdiff_t>(pos_), n, p.begin());
    pos_ += n;
    if (after_ == AfterScript::kZeros) {
      std::fill(p.begin() + static_cast<std::ptrdiff_t>(n), p.end(), uint8_t{0});
      return {static_cast<int64_t>(p.size()), {}};
    }
    if (n == 0 && !p.empty()) return {0, sampling::ErrEndOfStream};
    return {static_cast<int64_t>(n), {}};
  }
  std::vector<std::size_t> requests;

 private:
  std::vector<uint8_t> script_;
  AfterScript after_;
  std::size_t pos_ = 0;
};

// Passes reads through to another generator and records their sizes and total.
class RecordingPRNG final : public sampling::PRNG {
 public:
  explicit RecordingPRNG(std::shared_ptr<sampling::PRNG> inner) : inner_(std::move(inner)) {}
  buffer::IOResult Read(std::span<uint8_t> p) override {
    requests.push_back(p.size());
    bytes += p.size();
    return inner_->Read(p);
  }
  std::vector<std::size_t> requests;
  uint64_t bytes = 0;

 private:
  std::shared_ptr<sampling::PRNG> inner_;
};

}  // namespace dkgvec::testutil
