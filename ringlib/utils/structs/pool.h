#pragma once

// A concurrency-safe object pool with a factory. Get hands out a pooled object or a new one;
// Put takes one back.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dkgvec::structs {

template <class T>
class BufferPool {
 public:
  virtual ~BufferPool() = default;
  virtual T Get() = 0;
  virtual void Put(T v) = 0;
};

template <class T>
class SyncPool final : public BufferPool<T> {
 public:
  explicit SyncPool(std::function<T()> factory) : factory_(std::move(factory)) {}
  T Get() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (free_.empty()) return factory_();
    T v = std::move(free_.back());
    free_.pop_back();
    return v;
  }
  void Put(T v) override {
    std::lock_guard<std::mutex> lock(mu_);
    free_.push_back(std::move(v));
  }

 private:
  std::mutex mu_;
  std::function<T()> factory_;
  std::vector<T> free_;
};

template <class T>
std::shared_ptr<SyncPool<T>> NewSyncPool(std::function<T()> f) {
  return std::make_shared<SyncPool<T>>(std::move(f));
}

// Arrays of N words, each new one zero-filled and exactly N long.
inline std::shared_ptr<SyncPool<std::shared_ptr<std::vector<uint64_t>>>> NewSyncPoolUint64(
    std::size_t n) {
  return NewSyncPool<std::shared_ptr<std::vector<uint64_t>>>(
      [n] { return std::make_shared<std::vector<uint64_t>>(n, 0); });
}

}  // namespace dkgvec::structs
