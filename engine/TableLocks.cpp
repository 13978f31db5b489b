/*
 * Tracks and changes the locks one table's entry holds in its database's lock file, through the
 * owning TDataDirectoryLocks, which does the byte-range locking and supplies the layout and retry
 * settings. Three pieces of state are kept: whether the reader byte is held, whether the write
 * range is held, and which holder owns the transaction byte. Flags folds these into bits. Each
 * lock call returns early when its lock is already held or locking is off. Failures raise an
 * engine error naming the table, or the database for the transaction byte.
 */
#include "engine/TableLocks.h"

#include "engine/DirectoryLocks.h"
#include "storage/EngineError.h"

namespace vx {

namespace {

[[noreturn]] void RaiseTable(uint16_t code, const TDataTableLocks& entry) {
  RaiseEngineError(code, {.TableName = entry.TableName()});
}

[[noreturn]] void RaiseDatabase(uint16_t code, const TDataTableLocks& entry) {
  RaiseEngineError(code, {.DatabaseName = entry.Owner().DatabaseName()});
}

} // namespace

uint8_t TDataTableLocks::Flags() const {
  return (readLocked_ ? ReadLocked : 0) | (writeLocked_ ? WriteLocked : 0) |
         (transactionByte_ != TByteHolder::None ? TransactionLocked : 0);
}

bool TDataTableLocks::ReadLock() {
  // Any lock already held keeps other processes from changing the table's files, so no read lock
  // is needed; false is also returned when locking is off.
  if (Flags() != 0 || owner_.NoLocking()) return false;
  // TryReadLock stores the byte it chose inside the reader region in readByte_; ReadUnlock and
  // ReleaseAll give back exactly that byte.
  if (!owner_.TryReadLock(owner_.Layout().TableReadRegion(slot_), owner_.Settings().TableRead,
                          readByte_))
    RaiseTable(VXDB_READLOCK, *this);
  readLocked_ = true;
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if (!readLocked_) return;
  // The flag is cleared before unlocking, so a failed unlock raises with the entry no longer
  // claiming the byte.
  readLocked_ = false;
  if (!owner_.Unlock(readByte_, 1)) RaiseTable(VXDB_READUNLOCK, *this);
}

bool TDataTableLocks::WriteLock(bool withTransactionByte) {
  if (writeLocked_ || owner_.NoLocking()) return false;
  const TLockLayout& layout = owner_.Layout();
  const TLockSettings& settings = owner_.Settings().TableWrite;
  bool byteTaken = false;
  // The byte is taken only when no holder has it; if a transaction or the database lock already
  // holds it, byteTaken stays false and no change check is signalled.
  if (withTransactionByte && transactionByte_ == TByteHolder::None) {
    if (!owner_.TryLock(layout.TableTransactionByte(slot_), 1, settings))
      RaiseTable(VXDB_WRITELOCK, *this);
    transactionByte_ = TByteHolder::WriteLock;
    byteTaken = true;
  }
  // The write lock covers reading, and this entry's reader byte lies inside the range.
  if (readLocked_) ReadUnlock();
  TLockRegion range = layout.TableWriteLock(slot_);
  if (!owner_.TryLock(range.Offset, range.Length, settings)) {
    // Only a byte taken by this call is given back, so a failure leaves the transaction byte as it
    // was before the call.
    if (byteTaken) {
      transactionByte_ = TByteHolder::None;
      owner_.Unlock(layout.TableTransactionByte(slot_), 1);
    }
    RaiseTable(VXDB_WRITELOCK, *this);
  }
  writeLocked_ = true;
  return byteTaken;
}

void TDataTableLocks::WriteUnlock(bool withTransactionByte) {
  if (!writeLocked_) return;
  // Cleared first, as in ReadUnlock, so a failure raises without the entry still claiming the
  // range.
  writeLocked_ = false;
  const TLockRegion range = owner_.Layout().TableWriteLock(slot_);
  bool released = false;
  // The byte goes back only when a write lock took it; once TransactionLock has adopted it, it
  // stays until TransactionUnlock.
  if (withTransactionByte && transactionByte_ == TByteHolder::WriteLock) {
    transactionByte_ = TByteHolder::None;
    // The range and then the byte, given back at one moment: what other processes can see
    // of it is what they may see of two calls made one right after the other.
    released = owner_.UnlockPair(range.Offset, owner_.Layout().TableTransactionByte(slot_));
  } else {
    released = owner_.Unlock(range.Offset, range.Length);
  }
  if (!released) RaiseTable(VXDB_WRITEUNLOCK, *this);
}

bool TDataTableLocks::TransactionLock() {
  if (owner_.NoLocking()) return false;
  // Whoever already holds the byte, no new lock is taken and false is returned; a byte held by the
  // database lock is left as it is.
  if (transactionByte_ != TByteHolder::None) {
    // A byte taken for a write lock now lasts as long as the transaction.
    if (transactionByte_ == TByteHolder::WriteLock) transactionByte_ = TByteHolder::TransactionLock;
    return false;
  }
  if (!owner_.TryLock(owner_.Layout().TableTransactionByte(slot_), 1,
                      owner_.Settings().TableTransaction))
    RaiseDatabase(VXDB_TRANSLOCK, *this);
  transactionByte_ = TByteHolder::TransactionLock;
  return true;
}

void TDataTableLocks::TransactionUnlock() {
  // Only a byte this entry took for a transaction is released; a byte held for the database lock
  // is dropped through SetCoveredByDatabase(false).
  if (transactionByte_ != TByteHolder::TransactionLock) return;
  transactionByte_ = TByteHolder::None;
  if (!owner_.Unlock(owner_.Layout().TableTransactionByte(slot_), 1))
    RaiseDatabase(VXDB_TRANSUNLOCK, *this);
}

void TDataTableLocks::SetCoveredByDatabase(bool covered) {
  // A holder that took the byte itself is never overwritten; for example, a byte held as
  // TransactionLock stays so while the database lock comes and goes.
  if (covered && transactionByte_ == TByteHolder::None) transactionByte_ = TByteHolder::Database;
  if (!covered && transactionByte_ == TByteHolder::Database) transactionByte_ = TByteHolder::None;
}

void TDataTableLocks::ReleaseAll() {
  const TLockLayout& layout = owner_.Layout();
  if (readLocked_) owner_.Unlock(readByte_, 1);
  if (writeLocked_) {
    TLockRegion range = layout.TableWriteLock(slot_);
    owner_.Unlock(range.Offset, range.Length);
  }
  // A byte held for the database lock is not unlocked here, because that lock owns it.
  if (transactionByte_ == TByteHolder::WriteLock ||
      transactionByte_ == TByteHolder::TransactionLock)
    owner_.Unlock(layout.TableTransactionByte(slot_), 1);
  readLocked_ = false;
  writeLocked_ = false;
  transactionByte_ = TByteHolder::None;
}

} // namespace vx
