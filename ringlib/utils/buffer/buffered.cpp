/*
 * Gathers small writes, and serves small reads, from memory so that a plain sink or source sees
 * fewer, larger calls. The writer holds n_ bytes and passes them on when room runs out or on
 * Flush; its destructor does not flush, so writing has to end with Flush. The reader refills
 * through fill(). A sink error stays for good, while a source error is stored, reported once and
 * cleared.
 */
#include "ringlib/utils/buffer/buffered.h"

#include <algorithm>
#include <cstring>

namespace dkgvec::buffer {

namespace {
// A source that returns nothing, forever, without an error would make fill() spin.
constexpr int kMaxEmptyReads = 100;
inline const errors::Sentinel ErrNoProgress{"multiple Read calls return no data or error"};
inline const errors::Sentinel ErrNegativeCount{"reader returned negative count from Read"};
inline const errors::Sentinel ErrShortWrite{"short write"};
}  // namespace

BufferedWriter::BufferedWriter(ByteSink& sink, int64_t size)
    : sink_(sink), buf_(static_cast<std::size_t>(std::max<int64_t>(size, 16)), 0) {}

std::span<uint8_t> BufferedWriter::AvailableBuffer() {
  return {buf_.data() + n_, buf_.size() - static_cast<std::size_t>(n_)};
}

errors::Error BufferedWriter::Flush() {
  if (err_) return err_;
  if (n_ == 0) return {};
  IOResult r = sink_.Write({buf_.data(), static_cast<std::size_t>(n_)});
  // Without this, bytes the sink left behind would be dropped when n_ is set to 0.
  if (!r.err && r.n < n_) r.err = ErrShortWrite;
  if (r.err) {
    // Keep what the sink did not take, in order.
    if (r.n > 0 && r.n < n_) {
      std::memmove(buf_.data(), buf_.data() + r.n, static_cast<std::size_t>(n_ - r.n));
      n_ -= r.n;
    }
    err_ = r.err;
    return err_;
  }
  n_ = 0;
  return {};
}

IOResult BufferedWriter::Write(std::span<const uint8_t> p) {
  int64_t total = 0;
  // With a 16-byte buffer holding 10, a 30-byte write copies 6, flushes 16 and sends the remaining
  // 24 directly.
  while (static_cast<int64_t>(p.size()) > Available() && !err_) {
    int64_t k;
    if (n_ == 0) {
      // Nothing held: large writes go straight to the sink.
      IOResult r = sink_.Write(p);
      k = r.n;
      // As in Flush: taking less without an error is a failure, not a reason to retry forever.
      if (!r.err && r.n < static_cast<int64_t>(p.size())) r.err = ErrShortWrite;
      if (r.err) err_ = r.err;
    } else {
      k = Available();
      std::memmove(buf_.data() + n_, p.data(), static_cast<std::size_t>(k));
      n_ += k;
      // The result can be ignored: a failure stays in err_, which ends the loop.
      Flush();
    }
    total += k;
    p = p.subspan(static_cast<std::size_t>(k));
  }
  if (err_) return {total, err_};
  // A prefix of AvailableBuffer() is already in place.
  if (!p.empty() && p.data() != buf_.data() + n_)
    std::memmove(buf_.data() + n_, p.data(), p.size());
  n_ += static_cast<int64_t>(p.size());
  return {total + static_cast<int64_t>(p.size()), {}};
}

BufferedReader::BufferedReader(ByteSource& source, int64_t size)
    : source_(source), buf_(static_cast<std::size_t>(std::max<int64_t>(size, 16)), 0) {}

// Clearing the error lets a later call try the source again.
errors::Error BufferedReader::readErr() {
  errors::Error e = err_;
  err_ = {};
  return e;
}

// k must not exceed the buffer's size, which Peek ensures by capping it. Held bytes move to the
// front, so a span from an earlier Peek may no longer show the same data.
void BufferedReader::fill(int64_t k) {
  if (r_ > 0) {
    std::memmove(buf_.data(), buf_.data() + r_, static_cast<std::size_t>(w_ - r_));
    w_ -= r_;
    r_ = 0;
  }
  int empty = 0;
  while (w_ < k && !err_) {
    IOResult r = source_.Read({buf_.data() + w_, buf_.size() - static_cast<std::size_t>(w_)});
    if (r.n < 0) {
      err_ = ErrNegativeCount;
      break;
    }
    // Counted before the error is looked at, so bytes that arrive together with an error are still
    // delivered.
    w_ += r.n;
    if (r.err) {
      err_ = r.err;
      break;
    }
    if (r.n == 0 && ++empty >= kMaxEmptyReads) {
      err_ = ErrNoProgress;
      break;
    }
  }
}

std::pair<std::span<const uint8_t>, errors::Error> BufferedReader::Peek(int64_t k) {
  if (k < 0) k = 0;
  errors::Error tooLarge;
  // With 4096 bytes of buffer, a request for 5000 gives at most 4096 and an error.
  if (k > Size()) {
    k = Size();
    tooLarge = errors::Error("bufio: buffer full");
  }
  if (w_ - r_ < k) fill(k);
  const int64_t held = w_ - r_;
  std::span<const uint8_t> v{buf_.data() + r_, static_cast<std::size_t>(std::min(held, k))};
  if (held < k) return {v, readErr()};
  return {v, tooLarge};
}

IOResult BufferedReader::Discard(int64_t k) {
  if (k < 0) k = 0;
  int64_t done = 0;
  while (done < k) {
    if (w_ == r_) {
      fill(1);
      if (w_ == r_) return {done, readErr()};
    }
    const int64_t step = std::min(k - done, w_ - r_);
    r_ += step;
    done += step;
  }
  return {done, {}};
}

IOResult BufferedReader::Read(std::span<uint8_t> p) {
  if (p.empty()) return {0, {}};
  if (w_ == r_) {
    if (err_) return {0, readErr()};
    fill(1);
    if (w_ == r_) return {0, readErr()};
  }
  // May return less than asked without an error: 100 wanted with 10 held gives 10.
  const int64_t m = std::min<int64_t>(static_cast<int64_t>(p.size()), w_ - r_);
  std::memcpy(p.data(), buf_.data() + r_, static_cast<std::size_t>(m));
  r_ += m;
  return {m, {}};
}

}  // namespace dkgvec::buffer
