#pragma once

// SHA-256 through OpenSSL's EVP interface, as a ByteSink so that encoders write straight into it.

#include <array>
#include <cstdint>
#include <span>

#include "ringlib/utils/buffer/io.h"

struct evp_md_ctx_st;

namespace dkgvec::hash {

class Sha256Sink final : public buffer::ByteSink {
 public:
  Sha256Sink();
  ~Sha256Sink() override;
  Sha256Sink(const Sha256Sink&) = delete;
  Sha256Sink& operator=(const Sha256Sink&) = delete;

  buffer::IOResult Write(std::span<const uint8_t> p) override;
  // The digest of everything written; the sink starts over afterwards.
  std::array<uint8_t, 32> Sum();

 private:
  evp_md_ctx_st* ctx_;
};

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> p);

}  // namespace dkgvec::hash
