#include "ringlib/utils/hash/sha256.h"

#include <openssl/evp.h>

#include <new>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::hash {

namespace {
// The implementation fetched once for the process: EVP_sha256() would make every
// initialisation look it up again in the provider tables (a lock, a name copy, a search).
const EVP_MD* sha256() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (md == nullptr) errors::Panic("sha256: no implementation available");
  return md;
}
}  // namespace

Sha256Sink::Sha256Sink() : ctx_(EVP_MD_CTX_new()) {
  // A context is refused only for want of memory.
  if (ctx_ == nullptr) throw std::bad_alloc();
  if (EVP_DigestInit_ex(ctx_, sha256(), nullptr) != 1)
    errors::Panic("sha256: cannot initialise the digest");
}

Sha256Sink::~Sha256Sink() { EVP_MD_CTX_free(ctx_); }

buffer::IOResult Sha256Sink::Write(std::span<const uint8_t> p) {
  if (EVP_DigestUpdate(ctx_, p.data(), p.size()) != 1)
    return {0, errors::Error("sha256: digest update failed")};
  return {static_cast<int64_t>(p.size()), {}};
}

std::array<uint8_t, 32> Sha256Sink::Sum() {
  std::array<uint8_t, 32> out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_, out.data(), &len) != 1 || len != out.size() ||
      EVP_DigestInit_ex(ctx_, sha256(), nullptr) != 1)
    errors::Panic("sha256: cannot finish the digest");
  return out;
}

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> p) {
  Sha256Sink s;
  s.Write(p);
  return s.Sum();
}

}  // namespace dkgvec::hash
