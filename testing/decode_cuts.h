#pragma once

// The every-cut check of a decoder: each strict prefix of an encoding must fail with the text
// of the part the cut falls in, and the whole encoding must decode.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ringlib/utils/buffer/io.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::testutil {

// Where a cut falls in an encoding, and the error text a cut there must give.
struct CutRegion {
  std::size_t end;  // the region is [previous end, end)
  std::string want;
};

// regions cover enc in order, the last ending at enc.size(). Every error is an end of input.
inline void ExpectEveryCut(const std::vector<uint8_t>& enc, const std::vector<CutRegion>& regions,
                           const std::function<errors::Error(std::span<const uint8_t>)>& decode) {
  ASSERT_EQ(regions.back().end, enc.size());
  std::size_t r = 0;
  for (std::size_t cut = 0; cut < enc.size(); ++cut) {
    while (cut >= regions[r].end) ++r;
    errors::Error err = decode(std::span(enc).first(cut));
    EXPECT_EQ(err.Text(), regions[r].want) << "cut at " << cut;
    EXPECT_TRUE(err.Is(buffer::ErrEOF)) << "cut at " << cut;
  }
  EXPECT_FALSE(decode(enc)) << "whole encoding";
}

}  // namespace dkgvec::testutil
