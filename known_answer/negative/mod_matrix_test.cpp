// Elimination over Z_Q, on which the slot ranks and the second opening rest: ranks of matrices
// whose dependencies are known by construction, and solutions checked by multiplying back.

#include "known_answer/negative/mod_matrix.h"

#include <gtest/gtest.h>

#include "protocols/dkg/params.h"
#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::negative {
namespace {

constexpr uint64_t kQ = dkg::kQ;

// Needs at least one row, and no row longer than the first, which sets the width. The reduction
// keeps ModMatrix's rule that its words lie below the modulus.
ModMatrix matrix(std::vector<std::vector<uint64_t>> rows) {
  ModMatrix m(rows.size(), rows[0].size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j) m.at(i, j) = rows[i][j] % kQ;
  return m;
}

// The row with kQ - 5 and kQ - 7 is (-5, -7) modulo Q, so it cancels against (5, 7) only if the
// elimination works modulo Q; over the integers the two rows are independent. In the 8x7 case the
// last three rows are equal and the last column never yields a pivot, leaving six.
TEST(ModMatrix, RankCountsIndependentRows) {
  const struct {
    const char* what;
    ModMatrix m;
    std::size_t rank;
  } cases[] = {
      {"zero", matrix({{0, 0}, {0, 0}}), 0},
      {"second row twice the first", matrix({{1, 2}, {2, 4}}), 1},
      {"second row Q - 1 times the first", matrix({{5, 7}, {kQ - 5, kQ - 7}}), 1},
      {"independent", matrix({{1, 2}, {3, 4}}), 2},
      {"third row the sum of the others, pivot needing a swap",
       matrix({{0, 1, 2}, {1, 0, 3}, {1, 1, 5}}), 2},
      {"8x7 with a zero column",
       matrix({{1, 0, 0, 0, 0, 0, 0},
               {0, 1, 0, 0, 0, 0, 0},
               {0, 0, 1, 0, 0, 0, 0},
               {0, 0, 0, 1, 0, 0, 0},
               {0, 0, 0, 0, 1, 0, 0},
               {0, 0, 0, 0, 0, 1, 0},
               {0, 0, 0, 0, 0, 1, 0},
               {0, 0, 0, 0, 0, 1, 0}}),
       6},
  };
  for (const auto& c : cases) EXPECT_EQ(Rank(c.m, kQ), c.rank) << c.what;
}

TEST(ModMatrix, SolveGivesXWithMTimesXEqualB) {
  // The zero in the top left corner forces a row swap, which must carry b along.
  const ModMatrix m = matrix({{0, 3, kQ - 1}, {2, 1, 0}, {7, kQ - 2, 5}});
  const std::vector<uint64_t> b = {1, kQ - 1, 12345};
  const auto x = Solve(m, b, kQ);
  ASSERT_TRUE(x);
  for (std::size_t i = 0; i < 3; ++i) {
    ring::u128 sum = 0;
    for (std::size_t j = 0; j < 3; ++j) sum += ring::mul128(m.at(i, j), (*x)[j]) % kQ;
    EXPECT_EQ(static_cast<uint64_t>(sum % kQ), b[i]) << i;
  }
  // Twice the first row would need 2 on the right, not 1; Solve refuses because it finds one pivot
  // for two columns.
  EXPECT_FALSE(Solve(matrix({{1, 2}, {2, 4}}), {1, 1}, kQ));
  for (const uint64_t v : {uint64_t{1}, uint64_t{2}, kQ - 1, uint64_t{0x123456789}})
    EXPECT_EQ(static_cast<uint64_t>(ring::mul128(InvMod(v, kQ), v) % kQ), 1u) << v;
}

}  // namespace
}  // namespace dkgvec::negative
