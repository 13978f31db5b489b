#include "engine/DataDirectory.h"

#include "engine/DataCursor.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableNames.h"
#include "platform/FileSystem.h"
#include "storage/EngineError.h"

#include <algorithm>
#include <exception>

namespace vx {

TDataDirectory::TDataDirectory(TDataSession& session, std::string name, std::string directory,
                               bool inMemory, bool keepTablesOpen)
    : session_(session), name_(std::move(name)), directory_(std::move(directory)),
      inMemory_(inMemory), keepTablesOpen_(keepTablesOpen) {
  TDataEngine& engine = Engine();
  locks_ = std::make_unique<TDataDirectoryLocks>(
      engine, engine.LockLayout(), engine.DirectoryLockSettings(), NameForMessages(),
      directory_ + engine.EngineSettings().LockFileName, inMemory_);
  locks_->OpenLockFile([this] { return ListTables(); });
}

TDataDirectory::~TDataDirectory() {
  // A cursor outliving its database is left closed, never pointing at freed tables.
  while (!cursors_.empty())
    cursors_.back()->Detach();
  // Each table undoes its part in an unfinished transaction as it closes.
  for (auto& table : tables_) {
    try {
      table->CloseFiles();
    } catch (const std::exception&) {
      // A destructor cannot report; the files are closed all the same.
    }
  }
  tables_.clear();
  locks_.reset(); // gives back the database locks and closes the lock file
}

void TDataDirectory::UnregisterCursor(TDataCursor& cursor) {
  std::erase(cursors_, &cursor);
}

TDataEngine& TDataDirectory::Engine() const {
  return session_.Engine();
}

std::string TDataDirectory::NameForMessages() const {
  if (inMemory_) return name_;
  return directory_.ends_with('/') ? directory_.substr(0, directory_.size() - 1) : directory_;
}

std::string TDataDirectory::ResolveTableName(std::string_view name) const {
  return vx::ResolveTableName(
      name, Engine().EngineSettings().Extension(TExtensionUse::Table, TTableFileKind::Data));
}

std::string TDataDirectory::TableFileName(std::string_view fileBaseName, TTableFileKind kind,
                                          bool temporary) const {
  const TExtensionUse use = temporary ? TExtensionUse::Temporary : TExtensionUse::Table;
  return directory_ + std::string(fileBaseName) + Engine().EngineSettings().Extension(use, kind);
}

// Shared tables

size_t TDataDirectory::TablePlace(const std::string& key) const {
  auto at =
      std::lower_bound(tables_.begin(), tables_.end(), key,
                       [](const auto& table, const std::string& k) { return table->key_ < k; });
  return static_cast<size_t>(at - tables_.begin());
}

TDataTable* TDataDirectory::FindTable(std::string_view fileBaseName) const {
  const std::string key = FileNameKey(fileBaseName);
  const size_t place = TablePlace(key);
  return place < tables_.size() && tables_[place]->key_ == key ? tables_[place].get() : nullptr;
}

void TDataDirectory::RaiseAccessDenied(std::string_view tableName) const {
  RaiseEngineError(VXDB_OSEACCES,
                   {.DatabaseName = NameForMessages(), .TableName = std::string(tableName)});
}

TDataTable& TDataDirectory::Acquire(std::string_view fileBaseName, bool exclusive, bool temporary,
                                    bool makeMissingIndex) {
  const std::string name = FirstCharacters(fileBaseName, MaxNameCharacters);
  if (TDataTable* found = FindTable(name)) {
    TDataTable& table = *found;
    const bool cursors = table.openCount_ > 0;
    if (cursors || table.InTransaction() || keepTablesOpen_) {
      // Nobody waits for an exclusive table: the answer is at once. A table that only a
      // transaction holds may be opened either way.
      const bool onlyTransaction = !cursors && table.InTransaction();
      if ((table.Exclusive() || exclusive) && !onlyTransaction)
        RaiseAccessDenied(table.TableName());
    } else {
      table.exclusive_ = exclusive;
      table.temporary_ = temporary;
    }
    table.OpenFiles(makeMissingIndex);
    return table;
  }
  auto table = std::make_unique<TDataTable>(*this, name, exclusive, temporary);
  table->OpenFiles(makeMissingIndex); // a failure leaves no object behind
  const size_t place = TablePlace(table->key_);
  return **tables_.insert(tables_.begin() + static_cast<ptrdiff_t>(place), std::move(table));
}

TDataTable& TDataDirectory::OpenTable(std::string_view fileBaseName, bool exclusive, bool temporary,
                                      bool makeMissingIndex) {
  TDataTable& table = Acquire(fileBaseName, exclusive, temporary, makeMissingIndex);
  ++table.openCount_;
  // A table opened inside a transaction on all tables is one of them: its changes wait
  // for the commit like the others'.
  if (inTransaction_ && !restricted_ && !table.InTransaction() && !table.ReadOnly()) {
    try {
      table.StartTransaction(false);
    } catch (...) {
      CloseTable(table);
      throw;
    }
    transactionTables_.push_back(&table);
  }
  return table;
}

void TDataDirectory::CloseTable(TDataTable& table) {
  if (table.openCount_ > 0) --table.openCount_;
  ReleaseIfUnused(table);
}

void TDataDirectory::ReleaseIfUnused(TDataTable& table) {
  if (table.openCount_ > 0 || table.InTransaction() || (keepTablesOpen_ && !table.Exclusive()))
    return;
  std::exception_ptr failure;
  try {
    table.CloseFiles();
  } catch (...) {
    failure = std::current_exception(); // the files are closed; the object goes all the same
  }
  EraseTable(table);
  if (failure) std::rethrow_exception(failure);
}

void TDataDirectory::EraseTable(TDataTable& table) {
  std::erase(transactionTables_, &table);
  std::erase_if(tables_, [&table](const auto& t) { return t.get() == &table; });
}

void TDataDirectory::CheckCanChange(std::string_view fileBaseName) {
  if (ReadOnly()) RaiseAccessDenied(fileBaseName);
  TDataTable* table = FindTable(fileBaseName);
  if (table == nullptr) return;
  // A table in a transaction may have changes waiting in its caches.
  if (table->openCount_ > 0 || table->InTransaction()) RaiseAccessDenied(table->TableName());
  // Kept open by keep tables open and used by nobody: its files close first.
  table->CloseFiles();
  EraseTable(*table);
}

} // namespace vx
