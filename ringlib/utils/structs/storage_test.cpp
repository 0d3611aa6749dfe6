// The storage of Vector and Matrix: a matrix of rows of one length (a polynomial's), several
// of them made together, and their copies are one allocation each; handles share storage and a
// row taken from a matrix keeps it alive; rows grow past their room without disturbing the
// others; a matrix that holds a row of its own allocation does not keep itself alive. The
// allocations are counted by this binary's own operator new (operator_new_test.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "ringlib/utils/structs/matrix.h"
#include "ringlib/utils/structs/testing_allocations.h"
#include "ringlib/utils/structs/vector.h"

namespace dkgvec::structs {
namespace {

using Words = Matrix<uint64_t>;

// Allocations made by f, and those it left behind.
template <class F>
std::pair<long, long> allocationsOf(F f) {
  const long made = testalloc::made, live = testalloc::live;
  f();
  return {testalloc::made - made, testalloc::live - live};
}

TEST(StorageTest, OneAllocationPerMatrixOfEvenRows) {
  struct Case {
    const char* name;
    std::function<void()> make;
    long allocations;
  };
  const Words source(2, 256);
  const Case cases[] = {
      {"a matrix of one row of 256 words", [] { Words m(1, 256); }, 1},
      {"three rows", [] { Words m(3, 8); }, 1},
      {"no rows", [] { Words m(0, 8); }, 1},
      {"the CopyNew of two even rows", [&] { Words c = source.CopyNew(); }, 1},
      {"seven matrices together", [] { std::vector<Words> ms = NewMatrices<uint64_t>(7, 1, 256); },
       2},  // the block, and the std::vector of handles
      {"a vector of 256 words", [] { Vector<uint64_t> v(256); }, 1},
      {"a copy of a handle, and a row taken out",
       [&] {
         const Words shared = source;
         const Vector<uint64_t> row = source[1];
       },
       0},
  };
  for (const Case& c : cases) {
    const auto [made, left] = allocationsOf(c.make);
    EXPECT_EQ(made, c.allocations) << c.name;
    EXPECT_EQ(left, 0) << c.name;
  }
}

TEST(StorageTest, RowsAreZeroAndApartAndHandlesShare) {
  const Words m(3, 5);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(m[i].size(), 5u);
    for (uint64_t w : m[i]) EXPECT_EQ(w, 0u);
  }
  for (std::size_t i = 0; i < 3; ++i) m[i][4] = 100 + i;  // a row's last word is its own
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(m[i][4], 100 + i);
  EXPECT_EQ(m[1][0], 0u);

  const Words shared = m;
  shared[2][0] = 7;
  EXPECT_EQ(m[2][0], 7u);
  EXPECT_TRUE(shared.Aliases(m));
  EXPECT_TRUE(m[0].Aliases(shared[0]));

  const Words copy = m.CopyNew();
  EXPECT_TRUE(copy.Equal(m));
  copy[2][0] = 8;
  EXPECT_EQ(m[2][0], 7u);
  EXPECT_FALSE(copy[2].Aliases(m[2]));
}

// A row taken out of a matrix, or out of one of several made together, outlives them (the
// sanitizer build would report a read of freed memory) and frees everything once let go.
TEST(StorageTest, ARowTakenOutKeepsItsWordsAlive) {
  const auto [made, left] = allocationsOf([] {
    Vector<uint64_t> row;
    {
      const Words m(2, 4);
      m[1][3] = 33;
      row = m[1];
    }
    EXPECT_EQ(row[3], 33u);
    {
      std::vector<Words> ms = NewMatrices<uint64_t>(3, 1, 4);
      ms[2][0][1] = 21;
      ms[0][0][1] = 1;
      row = ms[2][0];
    }
    EXPECT_EQ(row[1], 21u);
    row[1] = 22;
  });
  EXPECT_GT(made, 0);
  EXPECT_EQ(left, 0);
}

// Growing a row past its room in the allocation moves it alone; the handles of it see the
// grown row and the other rows stay where they were. A matrix grows past its room the same way.
TEST(StorageTest, RowsAndMatricesGrowPastTheirRoom) {
  const auto [made, left] = allocationsOf([] {
    const Words m(2, 4);
    for (std::size_t k = 0; k < 4; ++k) m[0][k] = k + 1;
    const Vector<uint64_t> handle = m[0];
    const uint64_t* other = m[1].data();
    handle.Resize(600);
    EXPECT_EQ(m[0].size(), 600u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(m[0][k], k + 1);
    EXPECT_EQ(m[0][599], 0u);
    EXPECT_EQ(m[1].data(), other);
    m[1].PushBack(9);
    EXPECT_EQ(m[1].size(), 5u);
    EXPECT_EQ(m[1][4], 9u);
    m[1].Resize(2);
    EXPECT_EQ(m[1].size(), 2u);

    m.PushBack(Vector<uint64_t>{5, 6});
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2][1], 6u);
    EXPECT_EQ(m[0][2], 3u);
    EXPECT_EQ(m.BinarySize(), 8 + (8 + 8 * 600) + (8 + 8 * 2) + (8 + 8 * 2));
  });
  EXPECT_GT(made, 0);
  EXPECT_EQ(left, 0);
}

// A matrix that takes in a row of its own allocation (its own, or that of another matrix made
// together with it) holds it without owning it: otherwise the allocation would hold itself
// and never be freed.
TEST(StorageTest, ARowOfTheSameAllocationDoesNotKeepItAlive) {
  const auto [made, left] = allocationsOf([] {
    const Words m(2, 4);
    m[0][0] = 5;
    m.PushBack(m[0]);
    EXPECT_TRUE(m[2].Aliases(m[0]));
    EXPECT_EQ(m[2][0], 5u);

    std::vector<Words> ms = NewMatrices<uint64_t>(2, 1, 4);
    ms[0].PushBack(ms[1][0]);
    ms[1][0][3] = 4;
    EXPECT_EQ(ms[0][1][3], 4u);
    const Vector<uint64_t> kept = ms[0][1];  // taken out again: owning, as every row handed out
    ms.clear();
    EXPECT_EQ(kept[3], 4u);
  });
  EXPECT_GT(made, 0);
  EXPECT_EQ(left, 0);
}

// Decoding into a matrix made in one allocation, of the right shape, keeps that storage; of
// another shape, it grows where it must and gives the same value as a fresh decoder.
TEST(StorageTest, ReadingIntoABlockMatrix) {
  Words src(2, 3);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 3; ++k) src[i][k] = 10 * i + k;
  const std::vector<uint8_t> bytes = src.MarshalBinary().value();

  Words same(2, 3);
  const uint64_t* row0 = same[0].data();
  ASSERT_FALSE(same.UnmarshalBinary(bytes));
  EXPECT_EQ(same[0].data(), row0);
  EXPECT_TRUE(same.Equal(src));

  Words small(1, 1);
  ASSERT_FALSE(small.UnmarshalBinary(bytes));
  EXPECT_TRUE(small.Equal(src));
  Words big(3, 8);
  ASSERT_FALSE(big.UnmarshalBinary(bytes));
  EXPECT_TRUE(big.Equal(src));
  EXPECT_EQ(big.size(), 2u);
}

}  // namespace
}  // namespace dkgvec::structs
