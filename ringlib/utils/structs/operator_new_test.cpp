// This test binary's operator new and delete, which count into testing_allocations.h: the
// decoders' tests show that storage follows the bytes that arrived (the largest allocation),
// the storage tests how many allocations a container makes and that none is left behind.

#include <cstdlib>
#include <new>

#include "ringlib/utils/structs/testing_allocations.h"

namespace testalloc = dkgvec::structs::testalloc;

void* operator new(std::size_t n) {
  if (testalloc::tracking.load(std::memory_order_relaxed)) {
    std::size_t cur = testalloc::largest.load(std::memory_order_relaxed);
    while (n > cur && !testalloc::largest.compare_exchange_weak(cur, n)) {
    }
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  ++testalloc::made;
  ++testalloc::live;
  return p;
}
// Out of line: inlined into a container's deallocation, this free is taken by g++ 12 for the
// release of a standard operator new's block (a false -Wmismatched-new-delete).
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  --testalloc::live;
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
