#pragma once

// Arbitrary-precision integers are GMP's mpz_class; NewInt builds one from the kinds the ring
// library passes around.

#include <gmpxx.h>

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::bignum {

using Int = mpz_class;

// Text: "0x"-prefixed hexadecimal or decimal. A text that is not a number gives 0.
Int NewIntFromText(std::string_view s);
Int NewIntFromUint64(uint64_t x);
Int NewIntFromInt64(int64_t x);

inline Int NewInt() { return Int(0); }

template <class T>
Int NewInt(const T& x) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Int>) {
    return Int(x);
  } else if constexpr (std::is_same_v<U, mpf_class>) {
    return Int(x);  // truncates toward zero
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return NewIntFromText(std::string_view(x));
  } else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U>) {
    return NewIntFromUint64(static_cast<uint64_t>(x));
  } else if constexpr (std::is_integral_v<U>) {
    return NewIntFromInt64(static_cast<int64_t>(x));
  } else {
    static_assert(!sizeof(U),
                  "NewInt accepts a text, an unsigned or signed 64-bit integer, an mpz_class or an "
                  "mpf_class");
  }
}

// x mod 2^64, the floor remainder, for x of either sign: the low 64 bits of x in two's complement.
uint64_t Uint64(const Int& x);

// Makes a failed allocation inside GMP end the program through errors::OutOfMemory instead of
// GMP's default abort. Process-wide, as GMP's allocation functions are; for a program's start.
void EndOnOutOfMemory();

}  // namespace dkgvec::bignum
