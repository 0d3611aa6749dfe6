#pragma once

// Which code computes the mod-q kernels that have faster forms: the scalar kernels, on every
// processor and the reference for the others; the AVX-512 IFMA kernels (ifma_kernels.h), where
// the processor has AVX-512F and IFMA and the build allows it (not with DKGVEC_FORCE_PORTABLE or
// DKGVEC_NO_AVX512); or the AVX2 FMA kernels (avx2_kernels.h), where the processor has AVX2 and
// FMA and the build is not portable. All give the same words for every input the faster one
// accepts; it hands any other input to the scalar kernel.

namespace dkgvec::ring {

enum class ModQPath { kScalar, kIfma, kAvx2Fma };

// "scalar", "AVX-512 IFMA", "AVX2 FMA".
const char* ModQPathName(ModQPath path);

// Whether this process can take kIfma.
bool IfmaSupported();

// Whether this process can take kAvx2Fma.
bool Avx2FmaSupported();

// The path the transforms and the matrix-vector product take: kIfma where supported, else
// kAvx2Fma where supported, unless UseModQPath chose otherwise.
ModQPath ActiveModQPath();

// Switches the whole process to `path`, for tests and benchmarks that run both; a path that is
// not supported stops the program. Returns the previous path.
ModQPath UseModQPath(ModQPath path);

}  // namespace dkgvec::ring
