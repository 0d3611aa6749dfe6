// One read of the keyed stream of the all-zero key (libb2), and one SHA-256 (libcrypto) and one
// BLAKE3 digest, with the installed headers and libraries. Known values: the published test
// vectors for that stream, and Python's hashlib and b3sum for the digests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A user's own habits, before the library's headers: the whole of std in the global namespace
// and a macro named TRY (a macro of the library by that name would be a redefinition, which
// -Werror fails).
using namespace std;
#define TRY(result)                                             \
  do {                                                          \
    if (!(result).ok()) {                                       \
      fprintf(stderr, "%s\n", (result).error().Text().c_str()); \
      return 1;                                                 \
    }                                                           \
  } while (0)

#include <dkgvec/ringlib/utils/hash/blake3.h>
#include <dkgvec/ringlib/utils/hash/hex.h>
#include <dkgvec/ringlib/utils/hash/sha256.h>
#include <dkgvec/ringlib/utils/sampling/keyed_prng.h>

struct Check {
  const char* what;
  string got;
  const char* want;
};

int main() {
  const vector<uint8_t> key(32, 0);
  auto prng = dkgvec::sampling::NewKeyedPRNG(key);
  TRY(prng);
  vector<uint8_t> head(32);
  if (prng.value()->Read(head).n != 32) {
    fprintf(stderr, "short read\n");
    return 1;
  }
  const vector<uint8_t> abc = {'a', 'b', 'c'};
  const Check checks[] = {
      {"stream bytes 0..31", dkgvec::hash::Hex(head),
       "6e3725700db8c1517b73403200a4e5174d55a468ca7daf8a0b12aab73f54c9d2"},
      {"SHA-256(abc)", dkgvec::hash::Hex(dkgvec::hash::Sha256(abc)),
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"BLAKE3()", dkgvec::hash::Hex(dkgvec::hash::Blake3({})),
       "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
  };
  bool ok = true;
  for (const Check& c : checks) {
    if (c.got == c.want) continue;
    fprintf(stderr, "%s: got %s, want %s\n", c.what, c.got.c_str(), c.want);
    ok = false;
  }
  if (!ok) return 1;
  printf("keyed stream, SHA-256 and BLAKE3 as expected\n");
  return 0;
}
