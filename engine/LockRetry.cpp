#include "engine/LockRetry.h"

#include "engine/LockLayout.h"
#include "platform/System.h"
#include "storage/EngineFile.h"

#include <atomic>
#include <pthread.h>
#include <random>
#include <unistd.h>

namespace vx {

namespace {

// Bumped in every child a fork creates, so that each thread's generator knows to seed
// itself afresh there without asking the kernel for its process id on every lock.
std::atomic<uint32_t> forkGeneration{1};

void CountFork() {
  forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

// A reader's offset in its region, 0 to 65533. Each thread has its own generator, seeded
// afresh in a forked process so that parent and child do not pick the same bytes.
uint64_t RandomReaderOffset() {
  static const bool registered = [] {
    return ::pthread_atfork(nullptr, nullptr, CountFork) == 0;
  }();
  thread_local uint32_t seededIn = 0;
  thread_local std::minstd_rand generator;
  if (const uint32_t generation = forkGeneration.load(std::memory_order_relaxed);
      generation != seededIn || !registered) {
    seededIn = generation;
    generator.seed(std::random_device{}() ^ static_cast<uint32_t>(::getpid()));
  }
  return std::uniform_int_distribution<uint64_t>(0, TLockLayout::ReaderBytes - 1)(generator);
}

} // namespace

bool TryLock(TEngineFile& file, uint64_t offset, uint64_t length, const TLockSettings& settings) {
  for (uint32_t attempt = 0;; ++attempt) {
    if (file.LockRegion(offset, length)) return true;
    if (attempt >= settings.Retries) return false;
    SleepMs(settings.WaitMs);
  }
}

bool TryReadLock(TEngineFile& file, uint64_t regionStart, const TLockSettings& settings,
                 uint64_t& byte) {
  for (uint32_t attempt = 0;; ++attempt) {
    uint64_t candidate = regionStart + RandomReaderOffset();
    if (file.LockRegion(candidate, 1)) {
      byte = candidate;
      return true;
    }
    if (attempt >= settings.Retries) return false;
    SleepMs(settings.WaitMs);
  }
}

} // namespace vx
