// The first element of the Feldman public matrix, drawn from the stream of the all-zero key,
// through the forward transform and back, with the installed headers and libraries. Known
// values: the published test vectors for that element.

#include <dkgvec/ringlib/ring/ring.h>
#include <dkgvec/ringlib/ring/sampler_uniform.h>
#include <dkgvec/ringlib/utils/sampling/keyed_prng.h>
#include <dkgvec/version.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kQ = 0x1000000004A01;
constexpr std::array<uint64_t, 4> kSampled = {187704018258386, 203180153473021, 152286813848740,
                                              198634132928134};
constexpr std::array<uint64_t, 4> kTransformed = {240704132407161, 223306656863651, 268409250662521,
                                                  155094547912396};

bool startsWith(const dkgvec::ring::Poly& p, const std::array<uint64_t, 4>& want,
                const char* what) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (p.At(0)[i] != want[i]) {
      std::fprintf(stderr, "%s: coefficient %zu is %llu, want %llu\n", what, i,
                   static_cast<unsigned long long>(p.At(0)[i]),
                   static_cast<unsigned long long>(want[i]));
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  if (std::strcmp(dkgvec::kVersion, PACKAGE_VERSION) != 0) {
    std::fprintf(stderr, "header version %s, package version %s\n", dkgvec::kVersion,
                 PACKAGE_VERSION);
    return 1;
  }
  const std::vector<uint64_t> moduli = {kQ};
  auto r = dkgvec::ring::NewRing(256, moduli);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().Text().c_str());
    return 1;
  }
  auto ring = std::make_shared<const dkgvec::ring::Ring>(std::move(r).value());
  const std::vector<uint8_t> key(32, 0);
  auto sampler = dkgvec::ring::NewUniformSampler(dkgvec::sampling::NewKeyedPRNG(key).value(), ring);

  const dkgvec::ring::Poly a = sampler->ReadNew();
  const dkgvec::ring::Poly original = a.CopyNew();
  if (!startsWith(a, kSampled, "sampled")) return 1;
  ring->NTT(a, a);
  if (!startsWith(a, kTransformed, "transformed")) return 1;
  ring->INTT(a, a);
  if (!ring->Equal(a, original)) {
    std::fprintf(stderr, "the inverse transform does not give the sampled element back\n");
    return 1;
  }
  std::printf("dkgvec %s: A[0][0] sampled, transformed and back as expected\n", dkgvec::kVersion);
  return 0;
}
