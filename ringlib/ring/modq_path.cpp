#include "ringlib/ring/modq_path.h"

#include <atomic>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::ring {

namespace {
bool detectIfma() {
// DKGVEC_NO_AVX512: the scalar kernels, as on a processor with AVX2 but without AVX-512.
#if defined(DKGVEC_FORCE_PORTABLE) || defined(DKGVEC_NO_AVX512) || !defined(__x86_64__)
  return false;
#else
  __builtin_cpu_init();  // may run before the constructors that would otherwise do it
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512ifma");
#endif
}

std::atomic<ModQPath>& activePath() {
  static std::atomic<ModQPath> path{IfmaSupported() ? ModQPath::kIfma : ModQPath::kScalar};
  return path;
}
}  // namespace

const char* ModQPathName(ModQPath path) {
  return path == ModQPath::kIfma ? "AVX-512 IFMA" : "scalar";
}

bool IfmaSupported() {
  static const bool supported = detectIfma();
  return supported;
}

ModQPath ActiveModQPath() { return activePath().load(std::memory_order_relaxed); }

ModQPath UseModQPath(ModQPath path) {
  if (path == ModQPath::kIfma && !IfmaSupported())
    errors::Panic("ring: the AVX-512 IFMA kernels are not supported here");
  return activePath().exchange(path);
}

}  // namespace dkgvec::ring
