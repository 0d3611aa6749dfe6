#pragma once

// The names that error texts print for an element type: "uint64", "float64", "ring.Poly".

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace dkgvec::structs {

template <class T>
constexpr std::string_view TypeName() {
  if constexpr (requires { T::kTypeName; }) {
    return T::kTypeName;
  } else if constexpr (std::is_same_v<T, double>) {
    return "float64";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) == 8)
      return "uint64";
    else if constexpr (sizeof(T) == 4)
      return "uint32";
    else if constexpr (sizeof(T) == 2)
      return "uint16";
    else
      return "uint8";
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (sizeof(T) == 8)
      return "int64";
    else if constexpr (sizeof(T) == 4)
      return "int32";
    else if constexpr (sizeof(T) == 2)
      return "int16";
    else
      return "int8";
  } else {
    return "unknown";
  }
}

// Number kinds are encoded in bulk as words of their width; every other type brings its own
// encoding.
template <class T>
inline constexpr bool kIsNumber =
    std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

}  // namespace dkgvec::structs
