/*
 * Takes and releases byte-range locks that never wait, as open-file-description locks owned by the
 * descriptor's open file description rather than the process, and keeps the book of ranges a file
 * holds. TLockRanges maps each held range's first byte to the range. Ranges never overlap, so a
 * new one can only collide with its successor or its predecessor. Failures set the last OS error,
 * and conflicts become ERROR_SHARING_VIOLATION.
 */
#include "platform/FileLock.h"

#include "platform/OsError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>

namespace vx {

namespace {

// The largest value of the signed off_t lock fields, which bounds every lock's last byte.
constexpr uint64_t MaxLockOffset = std::numeric_limits<int64_t>::max(); // 2^63 - 1

struct flock RangeLock(short type, uint64_t start, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0; // required by open file description locks
  return lock;
}

bool SetLock(int fd, short type, uint64_t start, uint64_t length) {
  if (!IsValidLockRange(start, length)) {
    SetLastOsError(OsErrorFromErrno(EINVAL));
    return false;
  }
  struct flock lock = RangeLock(type, start, length);
  // F_OFD_SETLK fails at once on a conflict instead of waiting, and reports it as EAGAIN or
  // EACCES.
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) {
    SetLastOsError({ERROR_SHARING_VIOLATION});
    return false;
  }
  return FailWithErrno();
}

} // namespace

bool IsValidLockRange(uint64_t start, uint64_t length) {
  // The last byte must not pass 2^63 - 1, tested without overflow: start 2^63 - 1 takes length 1
  // but not length 2.
  return length > 0 && start <= MaxLockOffset && length - 1 <= MaxLockOffset - start;
}

bool TLockRanges::Overlaps(uint64_t start, uint64_t length) const {
  uint64_t end = start + length - 1;
  // The first held range that starts after `start`, and the one before it.
  auto after = ranges_.upper_bound(start);
  if (after != ranges_.end() && after->second.Start <= end) return true;
  // Example: with [10,19] held, start 15 and length 3 have no later range to meet, but the
  // predecessor ends at 19 >= 15, so they overlap.
  return after != ranges_.begin() && std::prev(after)->second.End >= start;
}

bool TLockRanges::Add(uint64_t start, uint64_t length) {
  if (!IsValidLockRange(start, length) || Overlaps(start, length)) return false;
  const TLockRange range{start, start + length - 1, length};
  // A node kept by Retire is reused, so locking again after an unlock allocates nothing.
  if (spare_.empty()) {
    ranges_.emplace_hint(ranges_.upper_bound(start), start, range);
    return true;
  }
  spare_.key() = start;
  spare_.mapped() = range;
  ranges_.insert(ranges_.upper_bound(start), std::move(spare_));
  return true;
}

void TLockRanges::Retire(TMap::iterator at) {
  if (spare_.empty())
    spare_ = ranges_.extract(at);
  else
    ranges_.erase(at);
}

bool TLockRanges::RemoveRun(uint64_t start, uint64_t length) {
  if (!IsValidLockRange(start, length)) return false;
  const uint64_t end = start + length - 1;
  auto first = ranges_.find(start);
  auto last = first;
  // Each next range must start right after the previous one ends. With [0,9] and [10,19] held,
  // RemoveRun(0, 20) walks both and stops once an end reaches 19.
  for (auto at = first; at != ranges_.end() && at->first == start; ++at) {
    last = at;
    if (at->second.End >= end) break;
    start = at->second.End + 1;
  }
  // Nothing is removed unless the run ends exactly at end.
  if (first == ranges_.end() || last->second.End != end) return false;
  for (auto at = first, stop = std::next(last); at != stop;)
    Retire(at++);
  return true;
}

std::optional<TLockRange> TLockRanges::RemovePair(uint64_t first, uint64_t second) {
  if (first > second) std::swap(first, second);
  const auto low = ranges_.find(first);
  if (low == ranges_.end() || first == second) return std::nullopt;
  // The ranges are disjoint and sorted: none lies between two neighbours.
  const auto high = std::next(low);
  // The span returned also covers the unheld gap between the two ranges, where this file holds no
  // lock.
  if (high == ranges_.end() || high->first != second) return std::nullopt;
  const uint64_t end = high->second.End;
  Retire(low);
  Retire(high);
  return TLockRange{first, end, end - first + 1};
}

std::optional<TLockRange> TLockRanges::Remove(uint64_t start) {
  auto at = ranges_.find(start);
  if (at == ranges_.end()) return std::nullopt;
  // Copied before Retire moves or frees the node.
  TLockRange removed = at->second;
  Retire(at);
  return removed;
}

bool LockRangeExclusive(int fd, uint64_t start, uint64_t length, bool writable) {
  if (writable) return SetLock(fd, F_WRLCK, start, length);
  // A descriptor opened read-only cannot take a write lock, so a read lock plus a probe for anyone
  // else's lock stands in for one.
  if (!SetLock(fd, F_RDLCK, start, length)) return false;
  std::optional<bool> other = RangeLockedByOther(fd, start, length);
  if (other == false) return true;
  // The reason is taken before UnlockRange, which can overwrite the last error.
  TOsError why = other.has_value() ? TOsError{ERROR_SHARING_VIOLATION} : LastOsError();
  UnlockRange(fd, start, length);
  SetLastOsError(why);
  return false;
}

bool LockRangeShared(int fd, uint64_t start, uint64_t length) {
  return SetLock(fd, F_RDLCK, start, length);
}

bool UnlockRange(int fd, uint64_t start, uint64_t length) {
  return SetLock(fd, F_UNLCK, start, length);
}

std::optional<bool> RangeLockedByOther(int fd, uint64_t start, uint64_t length) {
  if (!IsValidLockRange(start, length)) {
    SetLastOsError(OsErrorFromErrno(EINVAL));
    return std::nullopt;
  }
  // A write lock conflicts with any lock; locks of fd's own description never conflict.
  struct flock probe = RangeLock(F_WRLCK, start, length);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) {
    FailWithErrno();
    return std::nullopt;
  }
  // GETLK leaves l_type at F_UNLCK when nothing conflicts.
  return probe.l_type != F_UNLCK;
}

} // namespace vx
