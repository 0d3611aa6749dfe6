// The first element of the Feldman public matrix, drawn from the stream of the all-zero key,
// through the forward transform and back, with the installed headers and libraries. Known
// values: the published test vectors for that element.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// A user's own habits, before the library's headers: the whole of std in the global namespace
// and a macro named TRY. Neither may clash with a name or macro of the library (with -Werror, a
// redefined macro fails the build).
using namespace std;
#define TRY(expr)                       \
  do {                                  \
    if (const auto e_ = (expr)) {       \
      fputs(e_.Text().c_str(), stderr); \
      return 1;                         \
    }                                   \
  } while (0)

#include <dkgvec/ringlib/ring/ring.h>
#include <dkgvec/ringlib/ring/sampler_uniform.h>
#include <dkgvec/ringlib/utils/sampling/keyed_prng.h>
#include <dkgvec/version.h>

namespace {

constexpr uint64_t kQ = 0x1000000004A01;
constexpr array<uint64_t, 4> kSampled = {187704018258386, 203180153473021, 152286813848740,
                                         198634132928134};
constexpr array<uint64_t, 4> kTransformed = {240704132407161, 223306656863651, 268409250662521,
                                             155094547912396};

bool startsWith(const dkgvec::ring::Poly& p, const array<uint64_t, 4>& want, const char* what) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (p.At(0)[i] != want[i]) {
      fprintf(stderr, "%s: coefficient %zu is %llu, want %llu\n", what, i,
              static_cast<unsigned long long>(p.At(0)[i]),
              static_cast<unsigned long long>(want[i]));
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  if (strcmp(dkgvec::kVersion, PACKAGE_VERSION) != 0) {
    fprintf(stderr, "header version %s, package version %s\n", dkgvec::kVersion, PACKAGE_VERSION);
    return 1;
  }
  const vector<uint64_t> moduli = {kQ};
  auto r = dkgvec::ring::NewRing(256, moduli);
  TRY(r.error());
  auto ring = make_shared<const dkgvec::ring::Ring>(std::move(r).value());
  const vector<uint8_t> key(32, 0);
  auto prng = dkgvec::sampling::NewKeyedPRNG(key);
  TRY(prng.error());
  auto sampler = dkgvec::ring::NewUniformSampler(std::move(prng).value(), ring);

  dkgvec::ring::Poly a = sampler->ReadNew();
  // A copy of a Poly shares its words; CopyNew is the one copy of its own.
  dkgvec::ring::Poly shared = a;
  const dkgvec::ring::Poly original = a.CopyNew();
  if (!startsWith(a, kSampled, "sampled")) return 1;
  ring->NTT(a, a);
  if (!startsWith(a, kTransformed, "transformed")) return 1;
  if (!startsWith(shared, kTransformed, "the copy sharing the transformed words")) return 1;
  if (!startsWith(original, kSampled, "the copy made with CopyNew")) return 1;
  ring->INTT(a, a);
  if (!ring->Equal(a, original)) {
    fprintf(stderr, "the inverse transform does not give the sampled element back\n");
    return 1;
  }
  printf("dkgvec %s: A[0][0] sampled, transformed and back as expected\n", dkgvec::kVersion);
  return 0;
}
