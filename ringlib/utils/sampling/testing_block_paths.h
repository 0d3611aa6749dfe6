#pragma once

// For tests that must hold on every way of computing the stream's blocks: a fixture that runs
// its test once per path (the lane paths are skipped, with the reason printed, where the
// processor lacks AVX2 or AVX-512F).

#include <gtest/gtest.h>

#include <string>

#include "ringlib/utils/sampling/blake2xb_blocks.h"

namespace dkgvec::sampling::testing {

inline const BlockPath kBlockPaths[] = {BlockPath::kLibb2, BlockPath::kFourLane,
                                        BlockPath::kEightLane};

inline std::string BlockPathName(const ::testing::TestParamInfo<BlockPath>& info) {
  switch (info.param) {
    case BlockPath::kFourLane:
      return "fourLane";
    case BlockPath::kEightLane:
      return "eightLane";
    default:
      return "libb2";
  }
}

// The reason a lane path cannot run here, for GTEST_SKIP.
inline std::string UnsupportedReason(BlockPath path) {
  return std::string("the path ") + sampling::BlockPathName(path) +
         " is not supported here: the processor lacks it, or the build leaves it out "
         "(DKGVEC_FORCE_PORTABLE; DKGVEC_NO_AVX512 for eight lanes)";
}

class BlockPathTest : public ::testing::TestWithParam<BlockPath> {
 protected:
  void SetUp() override {
    if (!BlockPathSupported(GetParam())) GTEST_SKIP() << UnsupportedReason(GetParam());
    UseBlockPath(GetParam());
  }
  void TearDown() override { UseBlockPath(previous_); }

 private:
  BlockPath previous_ = ActiveBlockPath();
};

}  // namespace dkgvec::sampling::testing
