// Taking a byte-range lock with waiting. The locks themselves never wait (a range that any
// holder overlaps is refused at once), so all waiting is done here: attempt, and after a
// refusal sleep and attempt again, up to a retry count. Nothing is held while sleeping
// except what the caller already holds.
#pragma once

#include <cstdint>

namespace vx {

class TEngineFile;

// How long a lock is waited for: retries after the first attempt, and the pause before each.
struct TLockSettings {
  uint32_t Retries = 0;
  uint32_t WaitMs = 0;
};

// Locks [offset, offset + length - 1] of the file, attempting 1 + Retries times.
bool TryLock(TEngineFile& file, uint64_t offset, uint64_t length, const TLockSettings& settings);

// Takes a reader's byte of the region that starts at regionStart: a random one of its first
// 65534 bytes, chosen afresh before every attempt, so that a reader whose byte another
// reader holds tries a different one. On success `byte` is the byte taken.
bool TryReadLock(TEngineFile& file, uint64_t regionStart, const TLockSettings& settings,
                 uint64_t& byte);

} // namespace vx
