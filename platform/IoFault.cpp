/*
 * Holds the process-wide fault settings in atomics. IoFaultHits counts each operation whose bit is
 * selected and fails the one whose 1-based number reaches failAt. SetIoFault resets the count and
 * the other fields while failAt is zero, then stores failAt last.
 */
#include "platform/IoFault.h"

#include <atomic>

namespace vx {

namespace {

// The armed fault is written only by tests between operations; the count is shared by every
// thread that touches a file.
std::atomic<uint64_t> counted{0};
std::atomic<uint64_t> failAt{0};
std::atomic<int> failErrno{EIO};
std::atomic<bool> shortWrites{false};
std::atomic<bool> sticky{false};
std::atomic<uint8_t> operations{0xF};

} // namespace

void SetIoFault(const TIoFault& fault) {
  failAt.store(0);
  counted.store(0);
  failErrno.store(fault.Errno);
  shortWrites.store(fault.ShortWrite);
  sticky.store(fault.Sticky);
  operations.store(fault.Operations);
  failAt.store(fault.Nth);
}

void ClearIoFault() {
  failAt.store(0);
  operations.store(0xF);
}

uint64_t IoOperationCount() {
  return counted.load(std::memory_order_relaxed);
}

bool IoFaultHits(TIoOperation operation, bool* shortWrite) {
  // Operations whose bit is not selected are neither counted nor failed.
  if ((operations.load(std::memory_order_relaxed) & static_cast<uint8_t>(operation)) == 0)
    return false;
  const uint64_t n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
  const uint64_t at = failAt.load(std::memory_order_relaxed);
  // With Nth 3, operations 1 and 2 pass, the third fails, and the fourth on pass unless Sticky is
  // set; with failAt 0 nothing fails.
  if (at == 0 || n < at || (n > at && !sticky.load(std::memory_order_relaxed))) return false;
  errno = failErrno.load(std::memory_order_relaxed);
  if (shortWrite != nullptr) *shortWrite = shortWrites.load(std::memory_order_relaxed);
  return true;
}

} // namespace vx
