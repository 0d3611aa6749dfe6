#pragma once

// Which code computes the mod-q kernels that have a second form: the scalar kernels, on every
// processor and the reference for the other, or the AVX-512 IFMA kernels (ifma_kernels.h),
// where the processor has AVX-512F and IFMA and the build allows it (not with
// DKGVEC_FORCE_PORTABLE or DKGVEC_NO_AVX512). Both give the same words for every input the faster one accepts; it
// hands any other input to the scalar kernel.

namespace dkgvec::ring {

enum class ModQPath { kScalar, kIfma };

// "scalar", "AVX-512 IFMA".
const char* ModQPathName(ModQPath path);

// Whether this process can take kIfma.
bool IfmaSupported();

// The path the transforms and the matrix-vector product take: kIfma where supported, unless
// UseModQPath chose otherwise.
ModQPath ActiveModQPath();

// Switches the whole process to `path`, for tests and benchmarks that run both; a path that is
// not supported stops the program. Returns the previous path.
ModQPath UseModQPath(ModQPath path);

}  // namespace dkgvec::ring
