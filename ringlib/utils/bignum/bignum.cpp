#include "ringlib/utils/bignum/bignum.h"

#include <cstdlib>
#include <string>

namespace dkgvec::bignum {

namespace {
// GMP cannot pass an exception through its C code: these end the program instead.
void* allocate(std::size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr) errors::OutOfMemory();
  return p;
}
void* reallocate(void* p, std::size_t, std::size_t n) {
  void* q = std::realloc(p, n);
  if (q == nullptr) errors::OutOfMemory();
  return q;
}
void release(void* p, std::size_t) { std::free(p); }
}  // namespace

// GMP's default functions allocate with malloc too, so blocks from before stay valid.
void EndOnOutOfMemory() { mp_set_memory_functions(allocate, reallocate, release); }

Int NewIntFromText(std::string_view s) {
  Int r;
  std::string t(s);
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t = t.substr(2);
    base = 16;
  }
  if (r.set_str(t, base) != 0) r = 0;
  return r;
}

Int NewIntFromUint64(uint64_t x) {
  Int r;
  mpz_import(r.get_mpz_t(), 1, -1, sizeof(x), 0, 0, &x);
  return r;
}

Int NewIntFromInt64(int64_t x) {
  // Magnitude of x without overflow for INT64_MIN.
  const uint64_t mag = x < 0 ? uint64_t{0} - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  Int r = NewIntFromUint64(mag);
  if (x < 0) r = -r;
  return r;
}

uint64_t Uint64(const Int& x) {
  if constexpr (GMP_NUMB_BITS == 64) {
    // x mod 2^64 from the lowest limb of |x|, without a copy: for x < 0 it is 2^64 - that
    // limb (mod 2^64), as the floor remainder gives.
    const auto low = static_cast<uint64_t>(mpz_getlimbn(x.get_mpz_t(), 0));
    return mpz_sgn(x.get_mpz_t()) < 0 ? uint64_t{0} - low : low;
  }
  uint64_t out = 0;
  std::size_t count = 0;
  Int low = x;
  mpz_fdiv_r_2exp(low.get_mpz_t(), low.get_mpz_t(), 64);
  mpz_export(&out, &count, -1, sizeof(out), 0, 0, low.get_mpz_t());
  return count == 0 ? 0 : out;
}

}  // namespace dkgvec::bignum
