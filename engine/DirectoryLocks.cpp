/*
 * Mirrors one database's lock file as TDataTableLocks entries, one per slot, and takes the
 * database-wide transaction and write locks. OpenLockFile must come first: it creates or opens the
 * file and reads the list under a reader byte, and it turns locking off when the file stays
 * unopened or is read-only. FindOrAddTable rereads and extends the list under the lock file's
 * write lock. tables_ and keys_ grow together through Add, so index i is slot i + 1. CloseLockFile
 * releases every lock before forgetting both.
 */
#include "engine/DirectoryLocks.h"

#include "platform/FileSystem.h"
#include "platform/System.h"
#include "storage/EngineError.h"

#include <exception>

namespace vx {

namespace {

// Opening the lock file is attempted this often, this far apart, before locking is given up.
constexpr int OpenAttempts = 11;
constexpr uint32_t OpenWaitMs = 100;

} // namespace

TDataDirectoryLocks::TDataDirectoryLocks(TStorageEngine& engine, const TLockLayout& layout,
                                         const TDirectoryLockSettings& settings,
                                         std::string databaseName, const std::string& lockFileName,
                                         bool inMemory)
    : layout_(layout), settings_(settings), databaseName_(std::move(databaseName)),
      lockFile_(engine, lockFileName, inMemory) {}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  try {
    CloseLockFile();
  } catch (const std::exception&) {
    // A destructor cannot report; closing the file gives its locks back to the system.
  }
}

void TDataDirectoryLocks::OpenLockFile(const TTableLister& listTables) {
  // CloseLockFile leaves this flag alone, so a reopen clears it; otherwise the primitives would
  // keep skipping the file.
  noLocking_ = false;
  if (!lockFile_.File().Exists()) {
    try {
      // Create leaves the list loaded and the file closed, so the loop below only has to open it
      // and then stops at the Loaded check.
      lockFile_.Create(listTables ? listTables() : std::vector<std::string>{});
      AddNewEntries();
    } catch (const std::exception&) {
      // Read-only media, or another process creating the file at this moment: opening it
      // below tells which.
    }
  }
  // Any failure in the body sleeps 100 ms before the next attempt: 11 attempts wait through at
  // most 10 pauses, about one second on top of the lock retries.
  for (int attempt = 1; attempt <= OpenAttempts; ++attempt) {
    try {
      if (!lockFile_.IsOpen()) lockFile_.Open();
      if (lockFile_.ReadOnly()) noLocking_ = true;
      if (lockFile_.Loaded()) break;
      // readByte_ remembers which random byte was taken, so both the error path and the normal
      // path unlock exactly that byte.
      if (!TryReadLock(layout_.LockFileReadRegion(), settings_.LockFile, readByte_))
        RaiseEngineError(VXDB_LOCKREADLOCK, {.DatabaseName = databaseName_});
      try {
        lockFile_.Read();
      } catch (...) {
        Unlock(readByte_, 1);
        throw;
      }
      if (!Unlock(readByte_, 1))
        RaiseEngineError(VXDB_LOCKREADUNLOCK, {.DatabaseName = databaseName_});
      AddNewEntries();
      break;
    } catch (const std::exception&) {
      if (attempt < OpenAttempts) SleepMs(OpenWaitMs);
    }
  }
  // If every attempt failed before the file opened, locking is off; a file that opened but whose
  // list was never read keeps locking on.
  if (!lockFile_.IsOpen()) noLocking_ = true;
}

void TDataDirectoryLocks::CloseLockFile() {
  // Tables give back their own locks first, while the file is still open to unlock on.
  for (auto& table : tables_)
    table->ReleaseAll();
  if (databaseTransactionLocked_) {
    TLockRegion range = layout_.DatabaseTransactionLock();
    Unlock(range.Offset, range.Length);
  }
  if (databaseWriteLocked_) {
    TLockRegion range = layout_.DatabaseWriteLock();
    Unlock(range.Offset, range.Length);
  }
  // Flags are cleared whatever Unlock returned, so a reopened object never believes it still holds
  // a range.
  databaseTransactionLocked_ = false;
  databaseWriteLocked_ = false;
  tables_.clear();
  keys_.clear();
  lockFile_.Close();
}

TDataTableLocks& TDataDirectoryLocks::FindOrAddTable(const std::string& tableName) {
  // A 300-byte name is looked up by its first 255 bytes, which is what Append stores.
  std::string name = tableName.substr(0, TLockFile::MaxNameLength); // as the list holds it
  if (noLocking_) {
    // Nothing is locked, so the slot only has to be stable within this process.
    if (TDataTableLocks* found = Find(name)) return *found;
    if (TableCount() >= TLockLayout::MaxTables)
      RaiseEngineError(VXDB_DATABASEFULL, {.DatabaseName = databaseName_});
    return Add(name);
  }
  // The whole read region shuts out readers and other writers, so the reread is current and no two
  // processes append a name at once.
  TLockRegion writeLock = layout_.LockFileWriteLock();
  if (!TryLock(writeLock.Offset, writeLock.Length, settings_.LockFile))
    RaiseEngineError(VXDB_LOCKWRITELOCK, {.DatabaseName = databaseName_});
  TDataTableLocks* entry = nullptr;
  try {
    // Read reloads only when the counter moved; names another process appended get entries here
    // before the search, so an existing table is found rather than appended twice.
    lockFile_.Read();
    AddNewEntries();
    entry = Find(name);
    if (entry == nullptr) {
      if (TableCount() >= TLockLayout::MaxTables)
        RaiseEngineError(VXDB_DATABASEFULL, {.DatabaseName = databaseName_});
      lockFile_.Append(name);
      AddNewEntries();
      entry = tables_.back().get();
    }
  } catch (...) {
    Unlock(writeLock.Offset, writeLock.Length);
    throw;
  }
  // The entry outlives later Adds: tables_ holds pointers, so vector growth does not move it.
  if (!Unlock(writeLock.Offset, writeLock.Length))
    RaiseEngineError(VXDB_LOCKWRITEUNLOCK, {.DatabaseName = databaseName_});
  return *entry;
}

void TDataDirectoryLocks::LockDatabaseForTransaction() {
  if (databaseTransactionLocked_ || noLocking_) return;
  TLockRegion range = layout_.DatabaseTransactionLock();
  if (!TryLock(range.Offset, range.Length, settings_.TableTransaction))
    RaiseEngineError(VXDB_TRANSLOCK, {.DatabaseName = databaseName_});
  databaseTransactionLocked_ = true;
  for (auto& table : tables_)
    table->SetCoveredByDatabase(true);
}

void TDataDirectoryLocks::UnlockDatabaseForTransaction() {
  if (!databaseTransactionLocked_) return;
  // Cleared before unlocking, so a failed unlock still leaves this object treating the lock as
  // released.
  databaseTransactionLocked_ = false;
  for (auto& table : tables_)
    table->SetCoveredByDatabase(false);
  TLockRegion range = layout_.DatabaseTransactionLock();
  if (!Unlock(range.Offset, range.Length))
    RaiseEngineError(VXDB_TRANSUNLOCK, {.DatabaseName = databaseName_});
}

void TDataDirectoryLocks::WriteLockAllTables() {
  if (databaseWriteLocked_ || noLocking_) return;
  TLockRegion range = layout_.DatabaseWriteLock();
  if (!TryLock(range.Offset, range.Length, settings_.TableWrite))
    RaiseEngineError(VXDB_TRANSLOCK, {.DatabaseName = databaseName_});
  databaseWriteLocked_ = true;
}

void TDataDirectoryLocks::WriteUnlockAllTables() {
  if (!databaseWriteLocked_) return;
  databaseWriteLocked_ = false;
  TLockRegion range = layout_.DatabaseWriteLock();
  if (!Unlock(range.Offset, range.Length))
    RaiseEngineError(VXDB_TRANSUNLOCK, {.DatabaseName = databaseName_});
}

bool TDataDirectoryLocks::TryReadLock(uint64_t regionStart, const TLockSettings& settings,
                                      uint64_t& byte) {
  if (noLocking_) return true;
  return vx::TryReadLock(lockFile_.File(), regionStart, settings, byte);
}

bool TDataDirectoryLocks::TryLock(uint64_t offset, uint64_t length, const TLockSettings& settings) {
  if (noLocking_) return true;
  return vx::TryLock(lockFile_.File(), offset, length, settings);
}

bool TDataDirectoryLocks::Unlock(uint64_t offset, uint64_t length) {
  if (noLocking_) return true;
  return lockFile_.File().UnlockRegion(offset, length);
}

bool TDataDirectoryLocks::UnlockPair(uint64_t first, uint64_t second) {
  if (noLocking_) return true;
  return lockFile_.File().UnlockRegionPair(first, second);
}

// Names are only appended, so tables_.size() is the index of the first unknown name: with 3
// entries and 5 names, names[3] and names[4] become slots 4 and 5.
void TDataDirectoryLocks::AddNewEntries() {
  const std::vector<std::string>& names = lockFile_.Names();
  while (tables_.size() < names.size())
    Add(names[tables_.size()]);
}

TDataTableLocks* TDataDirectoryLocks::Find(const std::string& name) {
  std::string key = FileNameKey(name);
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return tables_[i].get();
  return nullptr;
}

TDataTableLocks& TDataDirectoryLocks::Add(const std::string& name) {
  // The slot is counted before the push, so the first entry gets slot 1.
  tables_.push_back(std::make_unique<TDataTableLocks>(*this, TableCount() + 1, name));
  keys_.push_back(FileNameKey(name));
  if (databaseTransactionLocked_) tables_.back()->SetCoveredByDatabase(true);
  return *tables_.back();
}

} // namespace vx
