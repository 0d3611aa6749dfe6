#pragma once

// What this test binary's operator new (operator_new_test.cpp) counts: every allocation made,
// those not yet freed, and the largest single one made while tracking is on. For the tests of
// this folder only.

#include <atomic>
#include <cstddef>

namespace dkgvec::structs::testalloc {

inline std::atomic<long> made{0};
inline std::atomic<long> live{0};
inline std::atomic<bool> tracking{false};
inline std::atomic<std::size_t> largest{0};

}  // namespace dkgvec::structs::testalloc
