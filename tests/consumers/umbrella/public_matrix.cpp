// The Feldman session's public matrix A, made through the installed package and hashed over its
// wire bytes, against the a_hash_hex of the shipped report kat/feldvec.json (the same in every
// entry); and the version macros of <dkgvec/version.h> against the package's version.

#include <dkgvec/protocols/dkg/session.h>
#include <dkgvec/ringlib/utils/hash/hex.h>
#include <dkgvec/ringlib/utils/hash/sha256.h>
#include <dkgvec/version.h>

#include <cstdio>
#include <string>

static_assert(DKGVEC_VERSION_MAJOR == PACKAGE_VERSION_MAJOR &&
                  DKGVEC_VERSION_MINOR == PACKAGE_VERSION_MINOR &&
                  DKGVEC_VERSION_PATCH == PACKAGE_VERSION_PATCH,
              "dkgvec/version.h and the CMake package disagree on the version");
static_assert(DKGVEC_VERSION ==
              PACKAGE_VERSION_MAJOR * 10000 + PACKAGE_VERSION_MINOR * 100 + PACKAGE_VERSION_PATCH);

int main() {
  const std::string want = std::to_string(PACKAGE_VERSION_MAJOR) + "." +
                           std::to_string(PACKAGE_VERSION_MINOR) + "." +
                           std::to_string(PACKAGE_VERSION_PATCH);
  if (want != DKGVEC_VERSION_STRING || want != dkgvec::kVersion) {
    std::fprintf(stderr, "version string %s, package %s\n", DKGVEC_VERSION_STRING, want.c_str());
    return 1;
  }
  auto params = dkgvec::dkg::NewParams();
  if (!params.ok()) {
    std::fprintf(stderr, "%s\n", params.error().Text().c_str());
    return 1;
  }
  auto session = dkgvec::dkg::NewDKGSession(params.value(), 0, 3, 2);
  if (!session.ok()) {
    std::fprintf(stderr, "%s\n", session.error().Text().c_str());
    return 1;
  }
  auto wire = session.value().A().MarshalBinary();
  if (!wire.ok()) {
    std::fprintf(stderr, "%s\n", wire.error().Text().c_str());
    return 1;
  }
  const std::string got = dkgvec::hash::Hex(dkgvec::hash::Sha256(wire.value()));
  // a_hash_hex of kat/feldvec.json
  const char* const kWant = "d661dfb003a9e08e07f56def14df276a065f023b3ef6b3d8450f1592caa3c395";
  if (got != kWant) {
    std::fprintf(stderr, "SHA-256 of A: got %s, want %s\n", got.c_str(), kWant);
    return 1;
  }
  std::printf("dkgvec %s: the public matrix A hashes as in kat/feldvec.json (%zu bytes)\n",
              DKGVEC_VERSION_STRING, wire.value().size());
  return 0;
}
