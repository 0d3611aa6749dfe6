#pragma once

// For tests that must hold on both ways of computing the stream's blocks: a fixture that runs
// its test once per path (the four-lane one is skipped where the processor lacks AVX2).

#include <gtest/gtest.h>

#include <string>

#include "ringlib/utils/sampling/blake2xb_blocks.h"

namespace dkgvec::sampling::testing {

inline const BlockPath kBlockPaths[] = {BlockPath::kLibb2, BlockPath::kFourLane};

inline std::string BlockPathName(const ::testing::TestParamInfo<BlockPath>& info) {
  return info.param == BlockPath::kLibb2 ? "libb2" : "fourLane";
}

class BlockPathTest : public ::testing::TestWithParam<BlockPath> {
 protected:
  void SetUp() override {
    if (GetParam() == BlockPath::kFourLane && !FourLaneSupported())
      GTEST_SKIP() << "no AVX2 here, or a build with DKGVEC_FORCE_PORTABLE";
    UseBlockPath(GetParam());
  }
  void TearDown() override { UseBlockPath(previous_); }

 private:
  BlockPath previous_ = ActiveBlockPath();
};

}  // namespace dkgvec::sampling::testing
