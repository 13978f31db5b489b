// Transactions of a database and the part each table plays in them. While a table takes
// part its changed buffers stay in its caches (the caches never write inside a
// transaction) and its record and table unlocks are deferred; commit writes the buffers
// and headers, rollback drops them and reads the headers again, and either one carries out
// the deferred unlocks.
//
// Other processes are kept out of the tables by transaction locks: the database
// transaction lock (every table's transaction byte) for a transaction on all tables, each
// table's own byte for one restricted to a list. Restricted transactions take their bytes
// in lock-file slot order, the same order in every process, so two of them cannot each
// wait for a byte the other holds.
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableLocks.h"

#include <algorithm>
#include <exception>

namespace vx {

// The database's side

void TDataDirectory::StartTransaction() {
  if (ReadOnly() || inTransaction_) return;
  locks_->LockDatabaseForTransaction();
  std::vector<TDataTable*> tables;
  for (const auto& table : tables_)
    if (table->Opened()) tables.push_back(table.get());
  StartTables(std::move(tables), false);
}

void TDataDirectory::StartTransaction(std::span<const std::string> tableNames) {
  if (ReadOnly() || inTransaction_) return;
  std::vector<TDataTable*> tables;
  try {
    for (const std::string& name : tableNames) {
      const std::string fileBaseName = ResolveTableName(name);
      TDataTable* table = FindTable(fileBaseName);
      // Tables the session does not have open are opened for the transaction.
      if (table == nullptr || !table->Opened()) table = &Acquire(fileBaseName, false, false);
      if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    }
  } catch (...) {
    for (TDataTable* table : tables) {
      try {
        ReleaseIfUnused(*table);
      } catch (const std::exception&) {
        // Opening is what failed.
      }
    }
    throw;
  }
  auto slot = [](const TDataTable* table) {
    return table->LockEntry() != nullptr ? table->LockEntry()->Slot() : 0;
  };
  std::stable_sort(tables.begin(), tables.end(),
                   [&slot](const TDataTable* a, const TDataTable* b) { return slot(a) < slot(b); });
  StartTables(std::move(tables), true);
}

void TDataDirectory::StartTables(std::vector<TDataTable*> tables, bool restricted) {
  size_t started = 0;
  try {
    for (; started < tables.size(); ++started)
      tables[started]->StartTransaction(restricted);
  } catch (...) {
    while (started > 0) {
      try {
        tables[--started]->RollbackTransaction();
      } catch (const std::exception&) {
        // The failure to start is the one to report.
      }
    }
    try {
      if (!restricted) locks_->UnlockDatabaseForTransaction();
      for (TDataTable* table : tables)
        ReleaseIfUnused(*table);
    } catch (const std::exception&) {
      // Starting is what failed.
    }
    throw;
  }
  transactionTables_ = std::move(tables);
  restricted_ = restricted;
  inTransaction_ = true;
}

void TDataDirectory::Commit(bool forceFlush) {
  if (ReadOnly() || !inTransaction_) return;
  if (!restricted_) locks_->WriteLockAllTables();
  try {
    for (auto table = transactionTables_.rbegin(); table != transactionTables_.rend(); ++table)
      (*table)->CommitTransaction(forceFlush);
  } catch (...) {
    // The table that failed is back as it was before the commit and its changes are gone:
    // the tables not yet written are rolled back too, so that the transaction ends and a
    // second commit cannot report the lost changes as stored.
    for (TDataTable* table : transactionTables_) {
      try {
        table->RollbackTransaction();
      } catch (const std::exception&) {
        // The commit's failure is the one to report.
      }
    }
    EndTransaction(std::current_exception());
  }
  EndTransaction(nullptr);
}

void TDataDirectory::Rollback() {
  if (ReadOnly() || !inTransaction_) return;
  std::exception_ptr failure;
  for (auto table = transactionTables_.rbegin(); table != transactionTables_.rend(); ++table) {
    try {
      (*table)->RollbackTransaction();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  EndTransaction(failure);
}

void TDataDirectory::EndTransaction(std::exception_ptr failure) {
  auto attempt = [&failure](auto&& step) {
    try {
      step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  const bool restricted = restricted_;
  inTransaction_ = false;
  restricted_ = false;
  transactionTables_.clear();
  if (!restricted) {
    attempt([this] { locks_->WriteUnlockAllTables(); }); // held only while committing
    attempt([this] { locks_->UnlockDatabaseForTransaction(); });
  }
  // Tables that only the transaction held go now.
  std::vector<TDataTable*> unused;
  for (const auto& table : tables_)
    if (table->OpenCount() == 0) unused.push_back(table.get());
  for (TDataTable* table : unused)
    attempt([this, table] { ReleaseIfUnused(*table); });
  if (failure) std::rethrow_exception(failure);
}

// The table's side

void TDataTable::StartTransaction(bool restricted) {
  if (readOnly_ || inTransaction_) return;
  // What an exclusive table keeps in its caches belongs before the transaction.
  if (exclusive_) WriteChanges(false, false, false);
  if (TDataTableLocks* entry = locks_.LockEntry()) {
    // Until now others could write: what this process has cached may be stale.
    if (restricted) {
      if (entry->TransactionLock()) CheckForChanges();
    } else {
      entry->SetCoveredByDatabase(true);
      CheckForChanges();
    }
  }
  restrictedTransaction_ = restricted;
  locks_.BeginTransaction();
  inTransaction_ = true;
}

void TDataTable::CommitTransaction(bool forceFlush) {
  if (!inTransaction_) return;
  inTransaction_ = false;
  // Readers are kept out while the changes are written, as the database write lock keeps
  // them out of a commit on all tables: a reader would otherwise see half a commit.
  TDataTableLocks* writeLocked = restrictedTransaction_ ? locks_.LockEntry() : nullptr;
  try {
    if (writeLocked != nullptr) writeLocked->WriteLock(false);
    WriteChanges(false, forceFlush, false);
    if (writeLocked != nullptr) writeLocked->WriteUnlock(false);
  } catch (...) {
    if (writeLocked != nullptr) {
      try {
        writeLocked->WriteUnlock(false);
      } catch (const std::exception&) {
        // The commit's failure is the one to report.
      }
    }
    // The files went back to where the commit began and the caches dropped the changes
    // (AbandonChange): the table's part ends as a rollback ends it.
    inTransaction_ = true;
    try {
      RollbackTransaction();
    } catch (const std::exception&) {
      // The commit's failure is the one to report.
    }
    throw;
  }
  // The cache grew to hold the transaction's changes: it goes back to its usual size.
  for (TTableFileKind kind : AllFileKinds) {
    File(kind).DiscardBuffers();
    File(kind).TrimBuffers();
  }
  EndTransactionLocks();
}

void TDataTable::RollbackTransaction() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  std::exception_ptr failure;
  try {
    for (TTableFileKind kind : AllFileKinds) {
      TBufferedFile& file = File(kind);
      file.DiscardBuffers();
      file.TrimBuffers();
      if (file.IsOpen()) file.ReadHeader();
    }
  } catch (...) {
    failure = std::current_exception(); // the locks are given back all the same
  }
  EndTransactionLocks();
  if (failure) std::rethrow_exception(failure);
}

void TDataTable::EndTransactionLocks() {
  const bool restricted = restrictedTransaction_;
  restrictedTransaction_ = false;
  std::exception_ptr failure;
  try {
    locks_.EndTransaction(); // the deferred unlocks
  } catch (...) {
    failure = std::current_exception();
  }
  if (restricted && locks_.LockEntry() != nullptr) {
    try {
      locks_.LockEntry()->TransactionUnlock();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

} // namespace vx
