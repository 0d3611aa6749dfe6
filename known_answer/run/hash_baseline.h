#pragma once

// The hash-only cost of a report entry, for benchmarks: the same number of BLAKE2b output blocks
// and the same number of SHA-256 input bytes as the entry, with no protocol work around them.

#include <cstdint>

namespace dkgvec::kat {

struct HashLoad {
  uint64_t blake2bBlocks = 0;  // 64-byte BLAKE2Xb output blocks
  uint64_t sha256Bytes = 0;
};

// Stream blocks and hashed bytes of one entry: `matrices` public matrices per session, 7*t
// (feldvec) or 14*t (pedvec) Gaussian polynomials per party, and the report's hashed objects.
HashLoad FeldmanLoad(int t, int n);
HashLoad PedersenLoad(int t, int n);

// Computes that many blocks with libb2 and hashes that many bytes with libcrypto.
void RunHashLoad(const HashLoad& load);

}  // namespace dkgvec::kat
