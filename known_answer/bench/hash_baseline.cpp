#include "known_answer/bench/hash_baseline.h"

#include <blake2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ringlib/utils/hash/sha256.h"
#include "ringlib/utils/sampling/blake2xb_blocks.h"

// libb2 exports its portable reference code beside the dispatched entry points, under the same
// signatures with a _ref suffix, without declaring it in its header.
extern "C" {
int blake2b_init_param_ref(blake2b_state* S, const blake2b_param* P);
int blake2b_update_ref(blake2b_state* S, const uint8_t* in, size_t inlen);
int blake2b_final_ref(blake2b_state* S, uint8_t* out, size_t outlen);
}

namespace dkgvec::kat {

namespace {
// Wire sizes: a polynomial of one row of 256 words, vectors of 7 and 8, the 8x7 matrix.
constexpr uint64_t kPoly = 8 + 8 + 8 * 256;
constexpr uint64_t kVec7 = 8 + 7 * kPoly;
constexpr uint64_t kVec8 = 8 + 8 * kPoly;
constexpr uint64_t kMatrix = 8 + 8 * kVec7;
// Stream bytes: a uniform matrix of the zero key takes 258048; a Gaussian polynomial mostly 3072.
constexpr uint64_t kMatrixBlocks = 258048 / 64;
constexpr uint64_t kGaussianPolyBlocks = 3072 / 64;
// The samplers read the stream 1024 bytes at a time.
constexpr uint64_t kReadBlocks = 1024 / 64;

void referenceBlocks(uint64_t count) {
  std::array<uint8_t, 64> root{};
  std::array<uint8_t, 64> out{};
  for (uint64_t i = 0; i < count; ++i) {
    blake2b_state s;
    blake2b_param p;
    std::memset(&p, 0, sizeof(p));
    p.digest_length = 64;
    p.leaf_length = 64;
    p.node_offset = (i & 0xFFFFFFFF) | (uint64_t{0xFFFFFFFF} << 32);
    p.inner_length = 64;
    blake2b_init_param_ref(&s, &p);
    blake2b_update_ref(&s, root.data(), root.size());
    blake2b_final_ref(&s, out.data(), out.size());
    root[0] ^= out[0];
  }
}

void fastestBlocks(uint64_t count) {
  const sampling::BlockPath path = sampling::ActiveBlockPath();
  std::array<uint8_t, 64> root{};
  std::array<uint8_t, 64 * kReadBlocks> out{};
  for (uint64_t done = 0; done < count; done += kReadBlocks) {
    const uint64_t k = std::min(kReadBlocks, count - done);
    sampling::OutputBlocks(path, root, static_cast<uint32_t>(done & 0xFFFFFF), k, out.data());
    root[0] ^= out[0];
  }
}
}  // namespace

// The SHA-256 input is the report's hashed objects: the public matrices once, every party's
// commitments, shares (and blinds), round-2 share (and blind share) and rounded key. The checks
// that parties agree compare words and hash only what differs, so they add nothing here.
HashLoad FeldmanLoad(int t, int n) {
  const uint64_t T = static_cast<uint64_t>(t), N = static_cast<uint64_t>(n);
  HashLoad l;
  l.blake2bBlocks = N * kMatrixBlocks + N * 7 * T * kGaussianPolyBlocks;
  l.sha256Bytes = kMatrix + N * T * kVec8 + N * N * kVec7 + N * kVec7 + N * kVec8;
  return l;
}

HashLoad PedersenLoad(int t, int n) {
  const uint64_t T = static_cast<uint64_t>(t), N = static_cast<uint64_t>(n);
  HashLoad l;
  l.blake2bBlocks = 2 * N * kMatrixBlocks + N * 14 * T * kGaussianPolyBlocks;
  l.sha256Bytes = 2 * kMatrix + N * T * kVec8 + 2 * N * N * kVec7 + 2 * N * kVec7 + N * kVec8;
  return l;
}

void RunHashLoad(const HashLoad& load, HashFloor floor) {
  if (floor == HashFloor::kReference)
    referenceBlocks(load.blake2bBlocks);
  else
    fastestBlocks(load.blake2bBlocks);
  static const std::vector<uint8_t> chunk(4096, 0x5a);
  hash::Sha256Sink sha;
  for (uint64_t done = 0; done < load.sha256Bytes; done += chunk.size()) {
    const uint64_t k = std::min<uint64_t>(chunk.size(), load.sha256Bytes - done);
    sha.Write({chunk.data(), static_cast<std::size_t>(k)});
  }
  const uint8_t first = sha.Sum()[0];
  asm volatile("" : : "r"(first));  // keep the digest, so the hashing is not left out
}

}  // namespace dkgvec::kat
