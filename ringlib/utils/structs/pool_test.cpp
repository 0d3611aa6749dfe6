/*
 * Checks that the pool calls its factory only when nothing is pooled, and that the arrays it makes
 * are zero-filled, of the asked length and distinct.
 */
#include "ringlib/utils/structs/pool.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dkgvec::structs {
namespace {

TEST(SyncPoolTest, GetUsesTheFactoryUntilSomethingIsPut) {
  int made = 0;
  auto pool = NewSyncPool<std::shared_ptr<int>>([&made] { return std::make_shared<int>(++made); });
  std::shared_ptr<int> a = pool->Get();
  std::shared_ptr<int> b = pool->Get();
  EXPECT_EQ(*a, 1);
  EXPECT_EQ(*b, 2);
  pool->Put(a);
  EXPECT_EQ(pool->Get(), a);  // the pooled object comes back
  EXPECT_EQ(made, 2);
  // The Get above emptied the pool again, so the factory runs a third time and numbers its object
  // 3.
  EXPECT_EQ(*pool->Get(), 3);
}

TEST(SyncPoolTest, Uint64ArraysAreZeroFilledAndExactlyN) {
  auto pool = NewSyncPoolUint64(256);
  BufferPool<std::shared_ptr<std::vector<uint64_t>>>& iface = *pool;
  auto a = iface.Get();
  ASSERT_EQ(a->size(), 256u);
  EXPECT_TRUE(std::all_of(a->begin(), a->end(), [](uint64_t w) { return w == 0; }));
  EXPECT_NE(iface.Get(), a);  // each new one is its own array
}

}  // namespace
}  // namespace dkgvec::structs
