/*
 * Decides which mod-q kernels the process runs. Each processor probe runs once and its answer is
 * cached; the first use of the shared atomic path seeds it with the fastest supported choice.
 * After that, readers load it and UseModQPath replaces it.
 */
#include "ringlib/ring/modq_path.h"

#include <atomic>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::ring {

namespace {
bool detectIfma() {
// DKGVEC_NO_AVX512: the AVX2 FMA kernels, as on a processor with AVX2 but without AVX-512.
#if defined(DKGVEC_FORCE_PORTABLE) || defined(DKGVEC_NO_AVX512) || !defined(__x86_64__)
  return false;
#else
  __builtin_cpu_init();  // may run before the constructors that would otherwise do it
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512ifma");
#endif
}

// DKGVEC_NO_AVX512 is not tested here, so such a build can still pick kAvx2Fma.
bool detectAvx2Fma() {
#if defined(DKGVEC_FORCE_PORTABLE) || !defined(__x86_64__)
  return false;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
}

ModQPath fastest() {
  if (IfmaSupported()) return ModQPath::kIfma;
  return Avx2FmaSupported() ? ModQPath::kAvx2Fma : ModQPath::kScalar;
}

// Being a function-local static, the path is initialised on first call, even from another file's
// static constructor.
std::atomic<ModQPath>& activePath() {
  static std::atomic<ModQPath> path{fastest()};
  return path;
}
}  // namespace

const char* ModQPathName(ModQPath path) {
  switch (path) {
    case ModQPath::kIfma:
      return "AVX-512 IFMA";
    case ModQPath::kAvx2Fma:
      return "AVX2 FMA";
    // Shares the final return, so a value outside the enum also yields "scalar".
    case ModQPath::kScalar:
      break;
  }
  return "scalar";
}

bool IfmaSupported() {
  static const bool supported = detectIfma();
  return supported;
}

bool Avx2FmaSupported() {
  static const bool supported = detectAvx2Fma();
  return supported;
}

// Relaxed suffices because no other data is published through the path.
ModQPath ActiveModQPath() { return activePath().load(std::memory_order_relaxed); }

ModQPath UseModQPath(ModQPath path) {
  // Both checks precede the exchange, so an unsupported path is never stored.
  if (path == ModQPath::kIfma && !IfmaSupported())
    errors::Panic("ring: the AVX-512 IFMA kernels are not supported here");
  if (path == ModQPath::kAvx2Fma && !Avx2FmaSupported())
    errors::Panic("ring: the AVX2 FMA kernels are not supported here");
  return activePath().exchange(path);
}

}  // namespace dkgvec::ring
