/*
 * Wraps the Linux calls for a monotonic millisecond tick, the kernel thread id, the temporary
 * directory and sleeping.
 */
#include "platform/System.h"

#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace vx {

uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // Truncating to 32 bits makes the count wrap about every 49.7 days.
  return static_cast<uint32_t>(ms);
}

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

std::filesystem::path TempDirectory() {
  return std::filesystem::temp_directory_path();
}

void SleepMs(uint32_t milliseconds) {
  timespec pause{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the remaining time in pause, so each retry sleeps only what is
  // left.
  while (nanosleep(&pause, &pause) != 0) {
  }
}

} // namespace vx
