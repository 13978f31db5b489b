#include "platform/HeadMapping.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace vx {

namespace {

// A registered mapping. The handler reads the slots without a lock, so each field is an
// atomic; a slot is in use while Begin is not zero, and Begin is cleared before the
// mapping goes away.
struct TSlot {
  std::atomic<uintptr_t> Begin{0};
  std::atomic<size_t> Length{0};
  std::atomic<bool> Lost{false};
};

// Four watched files per open table: room for a few hundred tables. A file that finds no
// slot is watched by reading its header instead.
constexpr size_t SlotCount = 1024;
TSlot slots[SlotCount];

struct sigaction previousAction;
std::once_flag handlerInstalled;
uintptr_t pageSize = 0; // set with the handler, so that the handler asks the system nothing

// The bytes a mapping of `length` bytes covers: whole pages.
size_t PageSpan(size_t length) {
  return (length + pageSize - 1) / pageSize * pageSize;
}

// Passes a fault that is not ours on as if this handler had never been installed.
void PassOn(int signal, siginfo_t* info, void* context) {
  if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
    previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
    return;
  }
  // Returning re-runs the faulting access, which now meets the default action.
  ::signal(signal, SIG_DFL);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (TSlot& slot : slots) {
    const uintptr_t begin = slot.Begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin ||
        address - begin >= slot.Length.load(std::memory_order_relaxed))
      continue;
    void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
    void* fresh = ::mmap(page, pageSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (fresh == MAP_FAILED) break;
    std::memset(fresh, 0xFF, pageSize);
    ::mprotect(fresh, pageSize, PROT_READ);
    slot.Lost.store(true, std::memory_order_release);
    return;
  }
  PassOn(signal, info, context);
}

void InstallHandler() {
  pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previousAction);
}

} // namespace

THeadMapping MapGuardedHead(int fd, size_t length) {
  std::call_once(handlerInstalled, InstallHandler);
  for (size_t i = 0; i < SlotCount; ++i) {
    // Claim the slot with a placeholder so that no other thread takes it meanwhile.
    uintptr_t expected = 0;
    if (!slots[i].Begin.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      slots[i].Begin.store(0, std::memory_order_release);
      return {};
    }
    slots[i].Length.store(PageSpan(length), std::memory_order_relaxed);
    slots[i].Lost.store(false, std::memory_order_relaxed);
    slots[i].Begin.store(reinterpret_cast<uintptr_t>(view), std::memory_order_release);
    return {static_cast<const uint8_t*>(view), i};
  }
  return {};
}

void UnmapGuardedHead(const THeadMapping& mapping, size_t length) {
  if (mapping.Bytes == nullptr) return;
  TSlot& slot = slots[mapping.Slot];
  slot.Begin.store(0, std::memory_order_release);
  slot.Length.store(0, std::memory_order_relaxed);
  ::munmap(const_cast<uint8_t*>(mapping.Bytes), length);
}

bool HeadMappingLost(const THeadMapping& mapping) {
  return mapping.Bytes != nullptr && slots[mapping.Slot].Lost.load(std::memory_order_acquire);
}

} // namespace vx
