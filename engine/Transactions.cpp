// Transactions of a database and the part each table plays in them. While a table takes
// part its changed buffers stay in its caches (the caches never write inside a
// transaction) and its record and table unlocks are deferred; commit writes the buffers
// and headers, rollback drops them and reads the headers again, and either one carries out
// the deferred unlocks.
//
// A commit that changes several journalled tables is one change of them all: a super
// journal (SuperJournal.h) names the tables' journals while their files are written, and
// erasing it is the commit point. A commit that changes one table is that table's journalled
// change alone.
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
#include "storage/SuperJournal.h"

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
  std::vector<TDataTable*> changed;
  for (TDataTable* table : transactionTables_)
    if (table->Journalled() && table->HasUnwrittenChanges()) changed.push_back(table);
  const bool durable = forceFlush || session_.ForceBufferFlush();
  TSuperJournal super;
  try {
    if (changed.size() > 1) {
      std::vector<std::string> journals;
      for (TDataTable* table : changed)
        journals.push_back(table->journal_.Path());
      super.Begin(directory_, journals, durable, changed.front()->NameForMessages());
      for (TDataTable* table : changed)
        table->journal_.SetSuperJournal(super.NameFor(table->journal_.Path()));
    }
    for (auto table = transactionTables_.rbegin(); table != transactionTables_.rend(); ++table)
      (*table)->WriteTransaction(forceFlush, !super.Active());
    if (super.Active()) {
      // What a power loss must not undo is on the disk before the commit point.
      for (TDataTable* table : changed)
        table->journal_.FlushFiles(forceFlush);
      super.Commit(durable, changed.front()->NameForMessages());
    }
  } catch (...) {
    // Every table goes back to where the commit began and its changes are gone, so that
    // the transaction ends and a second commit cannot report the lost changes as stored.
    // The super journal goes only once every table is back: until then it is what tells
    // the next user of a table left half written to roll it back.
    bool allBack = true;
    for (TDataTable* table : transactionTables_) {
      table->journal_.SetSuperJournal({});
      allBack = table->AbandonCommit() && allBack;
    }
    if (!allBack) super.Keep();
    EndTransaction(std::current_exception());
  }
  std::exception_ptr failure;
  for (TDataTable* table : transactionTables_) {
    table->journal_.SetSuperJournal({});
    try {
      table->EndCommit(forceFlush);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  EndTransaction(failure);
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

bool TDataTable::HasUnwrittenChanges() const {
  if (readOnly_ || !opened_) return false;
  return data_.HeaderIsChanged() || index_.HeaderDirty() || data_.DirtyCount() > 0 ||
         index_.DirtyCount() > 0 || blob_.DirtyCount() > 0;
}

void TDataTable::WriteTransaction(bool forceFlush, bool complete) {
  if (!inTransaction_) return;
  inTransaction_ = false; // the caches write from here on
  committing_ = true;
  leftInJournal_ = false;
  // Readers are kept out while the changes are written, as the database write lock keeps
  // them out of a commit on all tables: a reader would otherwise see half a commit.
  if (restrictedTransaction_ && locks_.LockEntry() != nullptr) {
    locks_.LockEntry()->WriteLock(false);
    commitLock_ = locks_.LockEntry();
  }
  WriteChanges(false, forceFlush, false, true, complete);
}

void TDataTable::EndCommit(bool forceFlush) {
  if (!committing_) return;
  committing_ = false;
  try {
    journal_.Commit(forceFlush);
  } catch (const std::exception&) {
    // Only a change left in flight for a commit over several tables gets here, and that
    // commit is complete (its super journal is gone): the journal, emptied now or by the
    // next user, rolls nothing back.
    try {
      journal_.RollBack();
    } catch (const std::exception&) {
      // The next user of the table empties it.
    }
  }
  std::exception_ptr failure;
  if (commitLock_ != nullptr) {
    try {
      commitLock_->WriteUnlock(false);
    } catch (...) {
      failure = std::current_exception();
    }
    commitLock_ = nullptr;
  }
  // The cache grew to hold the transaction's changes: it goes back to its usual size.
  for (TTableFileKind kind : AllFileKinds) {
    File(kind).DiscardBuffers();
    File(kind).TrimBuffers();
  }
  try {
    EndTransactionLocks();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

bool TDataTable::AbandonCommit() {
  bool back = true;
  if (committing_) {
    committing_ = false;
    // The files go back to where the commit began and the caches drop the changes (unless
    // writing them failed, and they went back then already, or not).
    back = AbandonChange() && !leftInJournal_;
    if (commitLock_ != nullptr) {
      try {
        commitLock_->WriteUnlock(false);
      } catch (const std::exception&) {
        // The commit's failure is the one to report.
      }
      commitLock_ = nullptr;
    }
    inTransaction_ = true; // the table's part ends as a rollback ends it
  }
  try {
    RollbackTransaction();
  } catch (const std::exception&) {
    // The commit's failure is the one to report.
  }
  return back;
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
