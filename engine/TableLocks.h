// TDataTableLocks: one table's entry in its database's lock file, and the locks this
// process holds through it. Each entry is a slot of the list (see LockFile.h) with a
// reader region, a write lock over that region and a transaction byte (see LockLayout.h).
//
//   read lock         one random byte of the region; readers share, writers exclude them
//   write lock        the whole region, taken after the transaction byte outside transactions
//   transaction lock  the slot's byte; it keeps writers of other processes out of the table
//                     for as long as a transaction lasts
//
// The flags tell what this entry holds: while it holds any lock the table's files cannot be
// changed by others, so the read lock (and the change check that goes with it) is skipped.
// The transaction byte may be held by a write lock, by a transaction on this table, or by
// the database transaction lock that covers every slot; only the holder that took it gives
// it back.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

class TDataDirectoryLocks;

class TDataTableLocks {
public:
  static constexpr uint8_t ReadLocked = 1;
  static constexpr uint8_t WriteLocked = 2;
  static constexpr uint8_t TransactionLocked = 4;

  TDataTableLocks(TDataDirectoryLocks& owner, int32_t slot, std::string tableName)
      : owner_(owner), slot_(slot), tableName_(std::move(tableName)) {}
  TDataTableLocks(const TDataTableLocks&) = delete;
  TDataTableLocks& operator=(const TDataTableLocks&) = delete;

  TDataDirectoryLocks& Owner() const { return owner_; }
  int32_t Slot() const { return slot_; }
  const std::string& TableName() const { return tableName_; }
  uint8_t Flags() const;

  // Takes the table read lock unless any lock is held already; whether it was taken now.
  // "Cannot read lock the table '%s'" after the retries.
  bool ReadLock();
  void ReadUnlock();
  // Takes the write lock, first with the transaction byte when asked (outside transactions).
  // Returns whether the transaction byte was taken now: the table has then been open to
  // other writers until this moment and must check its files for changes. Fails with "Cannot
  // write lock the table '%s'" and then holds nothing it did not hold before.
  bool WriteLock(bool withTransactionByte);
  void WriteUnlock(bool withTransactionByte);
  // Takes the transaction byte for a transaction on this table; whether it was taken now.
  // "Transaction cannot lock the database '%s'" after the retries.
  bool TransactionLock();
  void TransactionUnlock();

  // Whether this process holds the slot's transaction byte for a transaction (its own byte
  // or the database transaction lock). Every writer of another process needs that byte, so
  // while it is held nobody else can change the table or add records to it.
  bool KeepsWritersOut() const {
    return transactionByte_ == TByteHolder::TransactionLock ||
           transactionByte_ == TByteHolder::Database;
  }
  // The database transaction lock, which covers this slot's transaction byte, was taken or
  // released.
  void SetCoveredByDatabase(bool covered);
  // Gives back whatever this entry holds, ignoring failures (the database is closing).
  void ReleaseAll();

private:
  enum class TByteHolder : uint8_t { None, WriteLock, TransactionLock, Database };

  TDataDirectoryLocks& owner_;
  const int32_t slot_;
  const std::string tableName_;
  uint64_t readByte_ = 0;
  bool readLocked_ = false;
  bool writeLocked_ = false;
  TByteHolder transactionByte_ = TByteHolder::None;
};

} // namespace vx
