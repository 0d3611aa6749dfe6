#pragma once

// What both key-generation protocols share: the rings of one configuration, R over
// Q = 0x1000000004A01 and RXi of modulus 2^18 (kept only for its shape, degree 256 and one
// level, although its tables cannot be built), and the constants of the vectors, the matrices,
// the Gaussian and the rounding.

#include <cstdint>
#include <memory>
#include <vector>

#include "ringlib/ring/ring.h"
#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::protocols::common {

inline constexpr uint64_t kQ = 0x1000000004A01;
inline constexpr uint64_t kQXi = 0x40000;
inline constexpr int64_t kN = 256;
inline constexpr int64_t kNthRoot = 512;
inline constexpr int kNvec = 7;
inline constexpr int kM = 8;
inline constexpr double kSigma = 6.108187070284607;
inline constexpr double kBound = 12.216374140569213;
inline constexpr uint64_t kXi = 30;

// kQ as the big integer the Horner evaluations take.
const bignum::Int& ModulusQ();

// The evaluation points of parties first .. first + count - 1: party j's share is the value at
// j + 1.
std::vector<uint64_t> SharePoints(int count, int first = 0);

struct Params {
  std::shared_ptr<const ring::Ring> R;
  std::shared_ptr<const ring::Ring> RXi;
};

errors::Result<Params> NewParams();

}  // namespace dkgvec::protocols::common
