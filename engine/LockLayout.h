// Where every lock lies. Processes sharing a database directory coordinate through
// exclusive byte-range locks far beyond the end of two kinds of file: the database's lock
// file (table read, write and transaction locks) and each table's data file (record locks,
// the table lock, semaphores). Every process must compute the same offsets, so they are
// written here once and fixed when the engine is activated.
//
// Let A be the last lockable byte (2^32 - 1, or 2^63 - 1 with large file support), M the
// maximum record count, R0 = A - 65535 and R1 = R0 - 4096. A reader takes one byte of a
// 65535-byte region (region start + k - 1 for a random k in 1..65534); a writer takes the
// whole region, so readers share and a writer excludes everyone.
//
// Lock file, from the top down:
//   [R0, A - 1]            lock file region: a reader byte, or the whole for its writer
//   R0 - s                 transaction byte of table slot s (1..4096)
//   [R0 - 4096, R0 - 1]    database transaction lock: every slot's transaction byte
//   [R1 - 65535 s, +65534] region of table slot s: reader bytes, or the whole for the writer
//   [R1 - 4096 * 65535, R1 - 1]  database write lock: every slot's region
// Data file:
//   A - n                  record n (1..M)
//   [A - M, A - 1]         table lock: every record
//   A - M - v              semaphore v (1..1024)
#pragma once

#include <cstdint>

namespace vx {

struct TStorageSettings;

struct TLockRegion {
  uint64_t Offset = 0;
  uint64_t Length = 0;
};

class TLockLayout {
public:
  static constexpr int32_t MaxTables = 4096;
  static constexpr int32_t MaxSemaphores = 1024;
  // A reader or writer region: the reader bytes plus one that no reader takes.
  static constexpr uint64_t RegionSize = 65535;
  static constexpr uint32_t ReaderBytes = 65534;

  explicit TLockLayout(bool largeFileSupport, uint32_t maxRecordCount);
  explicit TLockLayout(const TStorageSettings& settings);

  // A: the last lockable byte.
  uint64_t LastByte() const { return lastByte_; }
  // M: the highest record number that can exist.
  uint32_t MaxRecords() const { return maxRecords_; }

  // Lock file.
  // The first byte of the region whose bytes readers of the list take.
  uint64_t LockFileReadRegion() const { return r0_; }
  TLockRegion LockFileWriteLock() const { return {r0_, RegionSize}; }
  uint64_t TableTransactionByte(int32_t slot) const { return r0_ - static_cast<uint64_t>(slot); }
  TLockRegion DatabaseTransactionLock() const { return {r0_ - MaxTables, MaxTables}; }
  // The first byte of slot s's region, whose bytes the table's readers take.
  uint64_t TableReadRegion(int32_t slot) const {
    return r1_ - RegionSize * static_cast<uint64_t>(slot);
  }
  TLockRegion TableWriteLock(int32_t slot) const { return {TableReadRegion(slot), RegionSize}; }
  TLockRegion DatabaseWriteLock() const {
    return {r1_ - RegionSize * MaxTables, RegionSize * MaxTables};
  }

  // Data file.
  uint64_t RecordByte(int32_t record) const { return lastByte_ - static_cast<uint64_t>(record); }
  TLockRegion TableLock() const { return {lastByte_ - maxRecords_, maxRecords_}; }
  uint64_t SemaphoreByte(int32_t semaphore) const {
    return lastByte_ - maxRecords_ - static_cast<uint64_t>(semaphore);
  }

private:
  uint64_t lastByte_;
  uint32_t maxRecords_;
  uint64_t r0_;
  uint64_t r1_;
};

} // namespace vx
