// Process services: a millisecond tick count, the current thread's identifier, the
// temporary directory, and sleeping between lock attempts.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vx {

// Milliseconds of a monotonic clock; wraps as a 32-bit count does.
uint32_t TickCount();

// The kernel's identifier of the calling thread.
uint32_t CurrentThreadId();

std::filesystem::path TempDirectory();

void SleepMs(uint32_t milliseconds);

} // namespace vx
