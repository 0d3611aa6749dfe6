/*
 * Builds a one-line text naming the processor: CPUID leaf 0 gives the vendor, leaf 1 the family
 * and model, and the compiler's CPU feature checks the SIMD level. Builds for other architectures
 * return a fixed string.
 */
#include "known_answer/bench/host_description.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstring>

namespace dkgvec::kat {

std::string HostDescription() {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return "x86-64 without cpuid";
  char vendor[13] = {};
  // The vendor text lies in EBX, EDX, ECX order, so d goes before c; the untouched 13th byte ends
  // the string.
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  __get_cpuid(1, &a, &b, &c, &d);
  // The extended fields count only where the base family is 15 (family) or 6 or 15 (model).
  const unsigned baseFamily = (a >> 8) & 0xF, baseModel = (a >> 4) & 0xF;
  // The extended family is added: 15 + 11 gives 26.
  const unsigned family = baseFamily == 15 ? baseFamily + ((a >> 20) & 0xFF) : baseFamily;
  // The extended model is instead the high four bits: base 1, extended 2 gives 33.
  const unsigned model =
      baseFamily == 6 || baseFamily == 15 ? baseModel | (((a >> 16) & 0xF) << 4) : baseModel;
  __builtin_cpu_init();
  std::string simd;
  if (__builtin_cpu_supports("avx512f")) {
    simd = "AVX-512 (F";
    if (__builtin_cpu_supports("avx512bw")) simd += " BW";
    if (__builtin_cpu_supports("avx512dq")) simd += " DQ";
    if (__builtin_cpu_supports("avx512vl")) simd += " VL";
    if (__builtin_cpu_supports("avx512ifma")) simd += " IFMA";
    simd += ")";
  } else {
    simd = __builtin_cpu_supports("avx2") ? "AVX2" : "no AVX2";
  }
  return std::string(vendor) + " family " + std::to_string(family) + " model " +
         std::to_string(model) + ", " + simd;
#else
  return "not x86-64";
#endif
}

}  // namespace dkgvec::kat
