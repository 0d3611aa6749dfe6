#include "ringlib/ring/modular_reduction.h"

#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::ring {

std::array<uint64_t, 2> GenBRedConstant(uint64_t q) {
  // A zero modulus only comes from a malformed description, which table generation rejects.
  if (q == 0) return {0, 0};
  static const bignum::Int kTwo128 = bignum::NewInt("0x100000000000000000000000000000000");
  const bignum::Int u = kTwo128 / bignum::NewInt(q);
  const bignum::Int high = u >> 64;
  return {bignum::Uint64(high), bignum::Uint64(u)};
}

uint64_t ModExp(uint64_t x, uint64_t e, uint64_t p) {
  const std::array<uint64_t, 2> u = GenBRedConstant(p);
  uint64_t result = 1;
  while (e != 0) {
    if (e & 1) result = BRed(result, x, p, u);
    x = BRed(x, x, p, u);
    e >>= 1;
  }
  return result;
}

}  // namespace dkgvec::ring
