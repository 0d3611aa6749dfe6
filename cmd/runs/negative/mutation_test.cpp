// The recipe steps on small messages: the sums the second opening makes, against values worked
// out with Python's integers.

#include "cmd/runs/negative/mutation.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocols/dkg/params.h"

namespace negative {
namespace {

namespace pu = protocols::utils;

constexpr uint64_t kQ = dkg::kQ;

// One polynomial of one row per list, holding the list's words.
pu::PolyVector vectorOf(const std::vector<std::vector<uint64_t>>& polys) {
  pu::PolyVector v;
  for (const std::vector<uint64_t>& words : polys) {
    ring::Poly p = ring::NewPoly(static_cast<int64_t>(words.size()), 0);
    std::ranges::copy(words, p.At(0).begin());
    v.PushBack(p);
  }
  return v;
}

std::vector<std::vector<uint64_t>> wordsOf(const pu::PolyVector& v) {
  std::vector<std::vector<uint64_t>> out;
  for (std::size_t i = 0; i < v.size(); ++i) out.emplace_back(v[i].At(0).begin(), v[i].At(0).end());
  return out;
}

TEST(AddModQ, AddsWordByWordModQWithoutWrapping) {
  pu::PolyVector a = vectorOf({{1, kQ - 1, ~uint64_t{0}}, {0, 7, kQ}});
  ASSERT_TRUE(AddModQ(a, vectorOf({{2, kQ - 1, 5}, {0, kQ - 7, 1}})));
  // (2^64 - 1 + 5) mod Q = 281473735150085; wrapping at 2^64 would give 4.
  const std::vector<std::vector<uint64_t>> want = {{3, kQ - 2, 281473735150085}, {0, 0, 1}};
  EXPECT_EQ(wordsOf(a), want);

  // Another shape leaves a as it was.
  for (const pu::PolyVector& d : {vectorOf({{1, 1, 1}}), vectorOf({{1, 1, 1}, {1, 1}}),
                                  vectorOf({{1, 1, 1}, {1, 1, 1, 1}})}) {
    EXPECT_FALSE(AddModQ(a, d));
    EXPECT_EQ(wordsOf(a), want);
  }
}

}  // namespace
}  // namespace negative
