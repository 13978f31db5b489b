/*
 * Replaces the global operator new, counting each call in a file-local counter; delete frees
 * through std::free, and Allocations reads the count.
 */
#include "support/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
size_t allocations = 0;
}

void* operator new(size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace vx::test {

size_t Allocations() {
  return allocations;
}

} // namespace vx::test
