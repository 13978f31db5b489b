// TRecordLocks: the lock bookkeeping of one shared open table (TDataTable). The locks live on
// the table's data file (see LockLayout.h): one byte per record, the table lock over every
// record's byte, and semaphore bytes below them. The system keeps them per file description,
// and every table object of a process that opens the file shares one, so the system alone
// cannot tell this table's locks from another's: the bitmaps here remember which records and
// semaphores this table object holds.
//
// Inside a transaction an unlocked record keeps its byte until the transaction ends (it moves
// to the pending set), and so does an unlocked table lock, so that no other process can
// change what the transaction changed before it is written or rolled back.
//
// Waiting uses the session's lock settings, which the session may change at any time. Record
// locks and the table lock look for changes by other processes the way a cache miss does
// (ReadLockAndDetectChanges): the table connects CheckForChanges, which re-reads the file
// headers and drops stale caches, and learns from the results whether its cursors must
// resynchronise.
#pragma once

#include "engine/LockLayout.h"
#include "engine/LockRetry.h"
#include "engine/RecordsBitmap.h"

#include <cstdint>
#include <functional>

namespace vx {

class TDataTableLocks;
class TEngineFile;

// The session's side of locking.
struct TSessionLockSettings {
  // Record locks, the table lock and semaphores.
  TLockSettings Lock{15, 100};
  // Whether every cursor operation checks for changes first (then record locks need not).
  bool StrictChangeDetection = false;
};

class TRecordLocks {
public:
  static constexpr int32_t InitialCapacity = 8192;

  // Messages name the table through dataFile.GetFileName().
  TRecordLocks(TEngineFile& dataFile, const TLockLayout& layout,
               const TSessionLockSettings& session);
  TRecordLocks(const TRecordLocks&) = delete;
  TRecordLocks& operator=(const TRecordLocks&) = delete;

  // Re-reads the table's file headers and drops the caches of changed files; true when
  // another process changed the table. Connected by the table.
  std::function<bool()> CheckForChanges;

  // The table's entry in the lock file: set for a shared, writable open, null otherwise
  // (then there is nobody to detect changes from and no write lock to take).
  void SetLockEntry(TDataTableLocks* entry) { entry_ = entry; }
  TDataTableLocks* LockEntry() const { return entry_; }

  // The change detection of a cache miss: when the table has a lock entry, is not locked as
  // a whole and holds no read, write or transaction lock, takes the table read lock (held
  // until the caller's operation ends) and checks for changes. Whether a change was found.
  bool ReadLockAndDetectChanges();

  // Locks record n; true when a change by another process was detected on the way. Nothing
  // while the table is locked. "Cannot lock record in the table '%s'" for record 0, a record
  // beyond the last possible one, a record this table holds, or after the retries.
  bool LockRecord(int32_t n);
  // Locks record n, which a change is about to add at the end of the table. Inside a
  // transaction that keeps every other writer out (the table's transaction byte is held) no
  // other process can learn of the record before the transaction ends, so its byte is not
  // taken: the record is only bookkept as held (and as covered, so that nothing gives back
  // a byte that was never taken). Otherwise as LockRecord.
  bool LockAddedRecord(int32_t n);
  // Inside a transaction the record's byte stays locked until the transaction ends. "Cannot
  // unlock the table or record in the table '%s'" for a record this table does not hold.
  void UnlockRecord(int32_t n);
  // Releases the pending records, and with deferredOnly false the held ones too (inside a
  // transaction those become pending instead).
  void UnlockAllRecords(bool deferredOnly);

  // Locks every record. "Cannot lock the table '%s'" when locked already, while this table
  // holds or has pending record locks, or after the retries.
  void LockTable();
  // "Cannot unlock the table or record in the table '%s'" when the table is not locked.
  void UnlockTable();

  // Semaphores 1 to 1024: whether obtained (false at once for one this table holds).
  bool LockSemaphore(int32_t v);
  bool UnlockSemaphore(int32_t v);

  // The table write lock around a record change, with the transaction byte outside
  // transactions; true when the files were checked and had changed. Nothing without a lock
  // entry, and nothing inside a transaction that holds the table's transaction byte: that
  // byte already keeps every other writer out, and the transaction writes nothing to the
  // files before it commits (under the database write lock), so readers cannot see a change
  // half made.
  bool WriteLock();
  void WriteUnlock();

  void BeginTransaction() { inTransaction_ = true; }
  // Leaves the transaction and carries out the deferred unlocks.
  void EndTransaction();
  bool InTransaction() const { return inTransaction_; }

  // Releases everything this table holds, ignoring failures (the table is closing).
  void ReleaseAll();

  bool TableLocked() const { return tableLocked_; }
  bool TableUnlockDeferred() const { return tableUnlockDeferred_; }
  const TRecordsBitmap& LockedRecords() const { return locked_; }
  const TRecordsBitmap& PendingRecords() const { return pending_; }
  const TRecordsBitmap& Semaphores() const { return semaphores_; }

private:
  struct TReadLockStep {
    bool Taken = false;
    bool Changed = false;
  };
  TReadLockStep ReadLockAndCheck();
  void Reserve(int32_t n);
  // Whether the transaction byte keeps other writers out (see WriteLock).
  bool WritersKeptOut() const;
  // Forgets the covered records (whose bytes were never taken) in locked_ and pending_.
  void DropCovered();
  // Unlocks every record of the set and empties it; false when any unlock failed.
  bool Release(TRecordsBitmap& records);
  bool ReleaseTableLock();
  [[noreturn]] void Raise(uint16_t code) const;

  TEngineFile& dataFile_;
  const TLockLayout layout_;
  const TSessionLockSettings& session_;
  TDataTableLocks* entry_ = nullptr;
  TRecordsBitmap locked_{InitialCapacity};
  TRecordsBitmap pending_{InitialCapacity};
  // Records added inside the transaction whose bytes were not taken (LockAddedRecord); they
  // also stand in locked_ or pending_. Empty outside transactions.
  TRecordsBitmap covered_{InitialCapacity};
  TRecordsBitmap semaphores_{TLockLayout::MaxSemaphores};
  bool tableLocked_ = false;
  bool tableUnlockDeferred_ = false;
  bool inTransaction_ = false;
};

} // namespace vx
