// Byte-range locks. Two layers: the list of ranges one open file holds inside this process
// (so that a range overlapping a held one is refused even when it comes through the same
// file), and exclusive, never-blocking locks on an open file description (F_OFD_SETLK), which
// conflict with every other description of the file, in this process or in another.
//
// Ranges are [Start, End] with End = Start + Length - 1 and may reach 2^63 - 1, far beyond
// the end of the file. A lock conflict is reported as ERROR_SHARING_VIOLATION.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace vx {

struct TLockRange {
  uint64_t Start = 0;
  uint64_t End = 0;
  uint64_t Length = 0;
};

// Disjoint ranges sorted by start.
class TLockRanges {
public:
  bool Overlaps(uint64_t start, uint64_t length) const;
  // Adds the range; false when it overlaps a held one or is not a valid range.
  bool Add(uint64_t start, uint64_t length);
  // Removes and returns the range that starts at `start`, if any.
  std::optional<TLockRange> Remove(uint64_t start);
  // Removes the held ranges that lie end to end from `start` and together cover exactly
  // `length` bytes; false, and nothing removed, when they do not.
  bool RemoveRun(uint64_t start, uint64_t length);
  // Removes the held ranges that start at `first` and at `second` when no other held range
  // lies between them, and returns the span from the start of the lower one to the end of
  // the higher; nothing, and nothing removed, when either is not held or another lies between.
  std::optional<TLockRange> RemovePair(uint64_t first, uint64_t second);
  size_t Count() const { return ranges_.size(); }
  void Clear() { ranges_.clear(); }

private:
  using TMap = std::map<uint64_t, TLockRange>;
  // Takes the node out of the map, keeping it as the spare when there is none yet.
  void Retire(TMap::iterator at);

  // By start. Ordered so that adding and removing stay logarithmic however many ranges are
  // held (a transaction keeps a lock per record it changed).
  TMap ranges_;
  // The node of the range removed last, reused by the next Add: a table's read lock is taken
  // and given back around every operation, which then allocates nothing.
  TMap::node_type spare_;
};

// A range that locks can cover: at least one byte, ending no later than 2^63 - 1.
bool IsValidLockRange(uint64_t start, uint64_t length);

// Locks the range exclusively on the description behind fd, at once or not at all. A
// description open for writing takes a write lock. One open only for reading cannot hold a
// write lock, so it takes a read lock and gives it back when any other description holds a
// lock overlapping the range: two such lockers may both fail, never both succeed.
bool LockRangeExclusive(int fd, uint64_t start, uint64_t length, bool writable);
// Takes a read lock on the range: shared with other read locks, refused beside a write lock.
bool LockRangeShared(int fd, uint64_t start, uint64_t length);
bool UnlockRange(int fd, uint64_t start, uint64_t length);
// Whether a description other than fd's holds a lock overlapping the range. nullopt when
// the question itself failed (LastOsError tells why).
std::optional<bool> RangeLockedByOther(int fd, uint64_t start, uint64_t length);

} // namespace vx
