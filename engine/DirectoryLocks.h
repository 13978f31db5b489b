// TDataDirectoryLocks: the lock file of one open database and the locks taken on it. It
// keeps the list of table names (LockFile.h) in step with the file, hands out one
// TDataTableLocks per slot, and takes the locks that span all tables: the database
// transaction lock and the database write lock (LockLayout.h).
//
// A directory whose lock file can be neither created nor opened for writing (read-only
// media, or a lock file that is itself read-only) is used without locking: every lock
// operation then succeeds without touching the file, and the database above is read-only.
//
// Settings are copied at construction: the engine's lock settings only change while the
// engine is inactive, and no database is open then.
#pragma once

#include "engine/LockFile.h"
#include "engine/LockLayout.h"
#include "engine/LockRetry.h"
#include "engine/TableLocks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class TStorageEngine;

// How the engine waits for the locks of the lock file.
struct TDirectoryLockSettings {
  TLockSettings TableRead{32768, 3};
  TLockSettings TableWrite{32768, 3};
  TLockSettings TableTransaction{32768, 3};
  // The read and write locks of the list itself; the engine has no setting for them.
  TLockSettings LockFile{32768, 3};
};

class TDataDirectoryLocks {
public:
  // The tables present in the directory, in its listing order: the first list of a new
  // lock file.
  using TTableLister = std::function<std::vector<std::string>()>;

  // databaseName is the database's name for messages; lockFileName the full name of the
  // lock file (a memory file for an in-memory database).
  TDataDirectoryLocks(TStorageEngine& engine, const TLockLayout& layout,
                      const TDirectoryLockSettings& settings, std::string databaseName,
                      const std::string& lockFileName, bool inMemory);
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  const std::string& DatabaseName() const { return databaseName_; }
  const TLockLayout& Layout() const { return layout_; }
  const TDirectoryLockSettings& Settings() const { return settings_; }
  // The lock file could not be created or written: nothing is locked, the database is
  // read-only.
  bool NoLocking() const { return noLocking_; }
  TLockFile& LockFile() { return lockFile_; }
  // The entries known, slot 1 first.
  int32_t TableCount() const { return static_cast<int32_t>(tables_.size()); }
  TDataTableLocks& Table(int32_t slot) { return *tables_[static_cast<size_t>(slot - 1)]; }

  // Opens the lock file, creating it from the directory's tables when missing, and reads
  // its list. Never fails: a lock file that cannot be used turns locking off.
  void OpenLockFile(const TTableLister& listTables);
  // Releases every lock taken through this object, closes the file and forgets the entries.
  void CloseLockFile();

  // The entry of a table (names compared without regard to case), appended to the list
  // when absent. "The database '%s' is full and cannot contain any more tables" for a
  // table beyond the last slot.
  TDataTableLocks& FindOrAddTable(const std::string& name);

  // The database transaction lock: every slot's transaction byte at once, for a
  // transaction on all tables. "Transaction cannot lock the database '%s'" (unlock: "...
  // cannot unlock ...").
  void LockDatabaseForTransaction();
  void UnlockDatabaseForTransaction();
  bool DatabaseTransactionLocked() const { return databaseTransactionLocked_; }
  // The database write lock: every table's write lock at once, held while a transaction on
  // all tables writes its changes. The same messages as the transaction lock.
  void WriteLockAllTables();
  void WriteUnlockAllTables();

  // The retrying primitives on the lock file; they succeed at once without locking.
  bool TryReadLock(uint64_t regionStart, const TLockSettings& settings, uint64_t& byte);
  bool TryLock(uint64_t offset, uint64_t length, const TLockSettings& settings);
  bool Unlock(uint64_t offset, uint64_t length);
  // Gives back two held ranges that start at `first` and at `second` together: one call when
  // this process holds nothing between them on the lock file.
  bool UnlockPair(uint64_t first, uint64_t second);

private:
  // Appends an entry for every name of the list beyond those known.
  void AddNewEntries();
  TDataTableLocks* Find(const std::string& name);
  TDataTableLocks& Add(const std::string& name);

  const TLockLayout layout_;
  const TDirectoryLockSettings settings_;
  const std::string databaseName_;
  TLockFile lockFile_;
  std::vector<std::unique_ptr<TDataTableLocks>> tables_;
  std::vector<std::string> keys_; // the case-folded name of each entry
  uint64_t readByte_ = 0;         // the lock file read lock of the last read
  bool noLocking_ = false;
  bool databaseTransactionLocked_ = false;
  bool databaseWriteLocked_ = false;
};

} // namespace vx
