// What a table file's buffer cache asks of the engine objects above it: the open table
// that owns the file (transactions, write-back bookkeeping, change detection) and the
// cursor on whose behalf a buffer is fetched (how far to read ahead). The engine's shared
// table and cursor implement these; the defaults describe a file that belongs to no table.
#pragma once

#include <cstdint>

namespace vx {

class TBufferedFile;

enum class TReadDirection : uint8_t { None = 0, Forward = 1, Backward = 2 };

class TBufferedTable {
public:
  virtual ~TBufferedTable() = default;

  // Changed buffers stay in memory until the transaction ends.
  virtual bool InTransaction() const { return false; }
  // Whether this process has written to the table's files since opening them: appended
  // buffers may then not be on disk yet, and a short read is no error.
  virtual bool ModifiedByThisProcess() const { return false; }
  virtual void MarkModified() {}
  virtual bool StrictChangeDetection() const { return false; }
  virtual bool ForceBufferFlush() const { return false; }
  // Change detection on a cache miss: when another process changed the table since its
  // headers were read, drops the stale caches and returns true; the caller then starts its
  // operation again.
  virtual bool DetectChanges() { return false; }
};

class TFileCursor {
public:
  virtual ~TFileCursor() = default;

  // How many consecutive buffers, the current one included, the cursor will visit next in
  // the direction, at most `limit`.
  virtual uint32_t ReadAheadCount(const TBufferedFile& file, TReadDirection direction,
                                  uint32_t limit) = 0;
};

} // namespace vx
