#pragma once

// The hash-only cost of a report entry, for benchmarks: the same number of BLAKE2b output blocks
// and the same number of SHA-256 input bytes as the entry, with no protocol work around them.
//
// Two floors, since which BLAKE2b code is fastest depends on the host (libb2's dispatched SIMD
// code is slower than its own portable code on some processors): the portable reference code of
// libb2, the same on every host, and the fastest block path this library takes on the host.

#include <cstdint>

namespace dkgvec::kat {

struct HashLoad {
  uint64_t blake2bBlocks = 0;  // 64-byte BLAKE2Xb output blocks
  uint64_t sha256Bytes = 0;
};

enum class HashFloor {
  kReference,  // libb2's portable reference functions, one block at a time
  kFastest,    // the keyed stream's own block path (sampling::ActiveBlockPath())
};

inline const char* HashFloorName(HashFloor f) {
  return f == HashFloor::kReference ? "reference" : "fastest";
}

// Stream blocks and hashed bytes of one entry: `matrices` public matrices per session, 7*t
// (feldvec) or 14*t (pedvec) Gaussian polynomials per party, and the report's hashed objects.
HashLoad FeldmanLoad(int t, int n);
HashLoad PedersenLoad(int t, int n);

// Computes that many blocks on the floor's path and hashes that many bytes with libcrypto's
// SHA-256, as the programs do.
void RunHashLoad(const HashLoad& load, HashFloor floor);

}  // namespace dkgvec::kat
