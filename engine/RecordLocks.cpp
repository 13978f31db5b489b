#include "engine/RecordLocks.h"

#include "engine/TableLocks.h"
#include "platform/System.h"
#include "storage/EngineError.h"
#include "storage/EngineFile.h"

#include <algorithm>

namespace vx {

TRecordLocks::TRecordLocks(TEngineFile& dataFile, const TLockLayout& layout,
                           const TSessionLockSettings& session)
    : dataFile_(dataFile), layout_(layout), session_(session) {}

void TRecordLocks::Raise(uint16_t code) const {
  RaiseEngineError(code, {.TableName = dataFile_.GetFileName()});
}

TRecordLocks::TReadLockStep TRecordLocks::ReadLockAndCheck() {
  TReadLockStep step;
  if (entry_ == nullptr || tableLocked_ || tableUnlockDeferred_) return step;
  step.Taken = entry_->ReadLock();
  step.Changed = step.Taken && CheckForChanges && CheckForChanges();
  return step;
}

bool TRecordLocks::ReadLockAndDetectChanges() {
  return ReadLockAndCheck().Changed;
}

bool TRecordLocks::LockRecord(int32_t n) {
  if (tableLocked_ || tableUnlockDeferred_) return false;
  // A record beyond the greatest record count cannot exist, and its byte is a semaphore's.
  if (n < 1 || static_cast<uint32_t>(n) > layout_.MaxRecords() || locked_.Contains(n))
    Raise(VXDB_RECLOCKFAILED);
  bool changed = false;
  // A pending record's byte is still held from a deferred unlock, unless it was covered.
  if (covered_.Contains(n) || !pending_.Contains(n)) {
    const TLockSettings& wait = session_.Lock;
    for (uint32_t attempt = 0;; ++attempt) {
      TReadLockStep step;
      if (!session_.StrictChangeDetection) step = ReadLockAndCheck();
      changed = changed || step.Changed;
      if (dataFile_.LockRegion(layout_.RecordByte(n), 1)) break;
      // The record's holder may need the table's write lock to finish with it: no read
      // lock is held while waiting.
      if (step.Taken) entry_->ReadUnlock();
      if (attempt >= wait.Retries) Raise(VXDB_RECLOCKFAILED);
      SleepMs(wait.WaitMs);
    }
  }
  Reserve(n);
  covered_.Exclude(n);
  pending_.Exclude(n);
  locked_.Include(n);
  return changed;
}

bool TRecordLocks::LockAddedRecord(int32_t n) {
  if (!WritersKeptOut() || tableLocked_ || tableUnlockDeferred_ || n < 1 ||
      static_cast<uint32_t>(n) > layout_.MaxRecords() || locked_.Contains(n) ||
      pending_.Contains(n))
    return LockRecord(n);
  Reserve(n);
  covered_.Include(n);
  locked_.Include(n);
  return false;
}

bool TRecordLocks::WritersKeptOut() const {
  return inTransaction_ && entry_ != nullptr && entry_->KeepsWritersOut();
}

void TRecordLocks::DropCovered() {
  int32_t n = 0;
  while (covered_.FindNext(n, 1)) {
    locked_.Exclude(n);
    pending_.Exclude(n);
  }
  covered_.ExcludeAll();
}

void TRecordLocks::UnlockRecord(int32_t n) {
  if (tableLocked_ || tableUnlockDeferred_) return;
  if (!locked_.Contains(n) && !pending_.Contains(n)) Raise(VXDB_UNLOCKFAILED);
  locked_.Exclude(n);
  if (inTransaction_) {
    pending_.Include(n);
    return;
  }
  pending_.Exclude(n);
  if (!dataFile_.UnlockRegion(layout_.RecordByte(n), 1)) Raise(VXDB_UNLOCKFAILED);
}

void TRecordLocks::UnlockAllRecords(bool deferredOnly) {
  if (inTransaction_) {
    if (!deferredOnly) {
      pending_.UnionWith(locked_);
      locked_.ExcludeAll();
    }
    return;
  }
  bool released = Release(pending_);
  if (!deferredOnly) released = Release(locked_) && released;
  if (!released) Raise(VXDB_UNLOCKFAILED);
}

void TRecordLocks::LockTable() {
  if (tableLocked_ || locked_.Any() || pending_.Any()) Raise(VXDB_LOCKED);
  if (!tableUnlockDeferred_) { // else the lock is still held from a deferred unlock
    TLockRegion range = layout_.TableLock();
    if (!TryLock(dataFile_, range.Offset, range.Length, session_.Lock)) Raise(VXDB_LOCKED);
    // With every record locked nobody can change the table any more; see whether they
    // did before, unless a lock of the lock file already kept them out.
    if (entry_ != nullptr && entry_->Flags() == 0 && CheckForChanges) CheckForChanges();
  }
  tableLocked_ = true;
  tableUnlockDeferred_ = false;
}

void TRecordLocks::UnlockTable() {
  if (!tableLocked_ && !tableUnlockDeferred_) Raise(VXDB_UNLOCKFAILED);
  tableLocked_ = false;
  if (inTransaction_) {
    tableUnlockDeferred_ = true;
    return;
  }
  if (!ReleaseTableLock()) Raise(VXDB_UNLOCKFAILED);
}

bool TRecordLocks::LockSemaphore(int32_t v) {
  if (v < 1 || v > TLockLayout::MaxSemaphores || semaphores_.Contains(v)) return false;
  if (!TryLock(dataFile_, layout_.SemaphoreByte(v), 1, session_.Lock)) return false;
  semaphores_.Include(v);
  return true;
}

bool TRecordLocks::UnlockSemaphore(int32_t v) {
  if (!semaphores_.Contains(v)) return false;
  semaphores_.Exclude(v);
  return dataFile_.UnlockRegion(layout_.SemaphoreByte(v), 1);
}

bool TRecordLocks::WriteLock() {
  if (entry_ == nullptr || WritersKeptOut()) return false;
  if (!entry_->WriteLock(!inTransaction_)) return false;
  try {
    return CheckForChanges && CheckForChanges();
  } catch (...) {
    WriteUnlock();
    throw;
  }
}

void TRecordLocks::WriteUnlock() {
  if (entry_ != nullptr) entry_->WriteUnlock(!inTransaction_);
}

void TRecordLocks::EndTransaction() {
  inTransaction_ = false;
  DropCovered();
  bool released = Release(pending_);
  if (tableUnlockDeferred_) released = ReleaseTableLock() && released;
  if (!released) Raise(VXDB_UNLOCKFAILED);
}

void TRecordLocks::ReleaseAll() {
  inTransaction_ = false;
  DropCovered();
  Release(pending_);
  Release(locked_);
  if (tableLocked_ || tableUnlockDeferred_) ReleaseTableLock();
  tableLocked_ = false;
  int32_t v = 0;
  while (semaphores_.FindNext(v, 1))
    dataFile_.UnlockRegion(layout_.SemaphoreByte(v), 1);
  semaphores_.ExcludeAll();
}

void TRecordLocks::Reserve(int32_t n) {
  if (n <= locked_.RecordCapacity()) return;
  int64_t capacity = std::max<int64_t>(n, int64_t{locked_.RecordCapacity()} * 2);
  capacity = std::min<int64_t>(capacity, layout_.MaxRecords());
  locked_.SetCapacity(static_cast<int32_t>(capacity));
  pending_.SetCapacity(static_cast<int32_t>(capacity));
  covered_.SetCapacity(static_cast<int32_t>(capacity));
}

// Consecutive records have adjacent lock bytes (record n's lies below record n - 1's): a
// run of them is given back with one call.
bool TRecordLocks::Release(TRecordsBitmap& records) {
  bool released = true;
  int32_t n = 0;
  while (records.FindNext(n, 1)) {
    int32_t last = n;
    while (last < records.RecordCapacity() && records.Contains(last + 1))
      ++last;
    const uint64_t count = static_cast<uint64_t>(last - n) + 1;
    if (count == 1 || !dataFile_.UnlockRegions(layout_.RecordByte(last), count)) {
      // Not one held run after all: each record on its own, as far as they go.
      for (int32_t r = n; r <= last; ++r)
        released = dataFile_.UnlockRegion(layout_.RecordByte(r), 1) && released;
    }
    n = last;
  }
  records.ExcludeAll();
  return released;
}

bool TRecordLocks::ReleaseTableLock() {
  tableUnlockDeferred_ = false;
  TLockRegion range = layout_.TableLock();
  return dataFile_.UnlockRegion(range.Offset, range.Length);
}

} // namespace vx
