// TDataDirectory: one open database of a session, a directory on disk or the in-memory
// store. It owns the directory's lock manager (the lock file) and the tables of the
// directory that the session has open, one TDataTable per table, and does what acts on
// whole tables: resolving their names, opening and closing them, creating, deleting,
// renaming and listing them, and transactions.
//
// A directory whose lock file can be neither created nor written is used read-only and
// without locking.
//
// Tables are kept sorted by file base name (compared without regard to case). A table
// stays while a cursor has it open or it takes part in a transaction, and with keep
// tables open until the database closes (unless it was opened exclusively).
#pragma once

#include "engine/DirectoryLocks.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TDataCursor;
class TDataEngine;
class TDataSession;
class TDataTable;
struct TTableStructure;
enum class TTableFileKind : uint8_t;

class TDataDirectory {
public:
  // `directory` as the session keeps it: ending with "/", or empty (in-memory store only).
  TDataDirectory(TDataSession& session, std::string name, std::string directory, bool inMemory,
                 bool keepTablesOpen);
  // Closes and detaches the cursors still on it (last made first), ends any transaction,
  // closes and frees the tables and closes the lock file.
  ~TDataDirectory();
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  TDataSession& Session() const { return session_; }
  TDataEngine& Engine() const;
  const std::string& DatabaseName() const { return name_; }
  const std::string& Directory() const { return directory_; }
  bool InMemory() const { return inMemory_; }
  // The lock file was neither creatable nor writable: nothing can be changed or locked.
  bool ReadOnly() const { return locks_->NoLocking(); }
  bool KeepTablesOpen() const { return keepTablesOpen_; }
  int32_t ReferenceCount() const { return referenceCount_; }
  TDataDirectoryLocks& Locks() const { return *locks_; }
  // The name errors about the database give: the database name of the in-memory store,
  // else the directory without its final delimiter.
  std::string NameForMessages() const;

  // Names.
  // The file base name of a table named `name` (see ResolveTableName).
  std::string ResolveTableName(std::string_view name) const;
  // The full name of one of a table's files, for use, as a temporary table, or as a backup.
  std::string TableFileName(std::string_view fileBaseName, TTableFileKind kind,
                            bool temporary = false) const;
  // The name of a table's journal (see TDataTable): the data file's name as it is on disk,
  // with ".jnl" in place of the data extension, found without regard to case.
  std::string JournalFileName(std::string_view fileBaseName) const;

  // Shared tables.
  // The table object of a file base name, if the session has one.
  TDataTable* FindTable(std::string_view fileBaseName) const;
  size_t TableCount() const { return tables_.size(); }
  // The cursors made on the database and not yet destroyed or detached.
  size_t CursorCount() const { return cursors_.size(); }
  // Opens the table for one more cursor, making its object and opening its files when
  // needed. Fails with "Access denied to table or backup file '%s'" (11013) at once when
  // the table is held (by cursors, a transaction or keep tables open) and either the table
  // or the request is exclusive, unless only a transaction holds it. A failed open leaves
  // no files open and no new object behind. Inside a transaction on all tables the table
  // joins the transaction.
  TDataTable& OpenTable(std::string_view fileBaseName, bool exclusive = false,
                        bool temporary = false);
  // One cursor leaves the table; when nothing holds it any more its files are closed (an
  // exclusive table's changes written first) and the object freed.
  void CloseTable(TDataTable& table);

  // Whole tables. Create, delete and rename fail with 11013 in a read-only database and
  // for a table that a cursor has open or a transaction holds.
  // Creates the table's files and closes them again, replacing a table of the name; a
  // failure leaves no file of its own behind, and one in the checks leaves the table it
  // would replace as it was. A temporary table gets the temporary extensions (its files go
  // at their last close once opened as temporary).
  void CreateTable(std::string_view fileBaseName, const TTableStructure& structure,
                   bool temporary = false);
  void DeleteTable(std::string_view fileBaseName);
  // Renames each existing file of the table to the file name part of `newName`, or with
  // toBackup to the table's own name with the backup extensions (replacing an older
  // backup). A failure puts back the files already renamed.
  void RenameTable(std::string_view fileBaseName, std::string_view newName, bool toBackup);
  // Whether a table of the name (with or without the data extension) exists: as a table
  // object of the session, in the file registry or on disk.
  bool TableExists(std::string_view name, bool temporary = false);
  // The file base names of the directory's tables (its data files).
  std::vector<std::string> ListTables();
  // A name no table has: five digits of the thread identifier and a counter, with the
  // temporary data extension.
  std::string UniqueTemporaryTableName();

  // Transactions. While a table takes part, its changes stay in its caches: commit writes
  // them, rollback drops them. Nothing happens in a read-only database or while a
  // transaction is active.
  bool InTransaction() const { return inTransaction_; }
  bool RestrictedTransaction() const { return restricted_; }
  // A transaction on every open table, under the database transaction lock.
  void StartTransaction();
  // A transaction on the listed tables only, opened for it when needed; their transaction
  // locks are taken in lock-file slot order, the same in every process.
  void StartTransaction(std::span<const std::string> tableNames);
  void Commit(bool forceFlush = false);
  void Rollback();

private:
  friend class TDataCursor;
  friend class TDataSession;

  void RegisterCursor(TDataCursor& cursor) { cursors_.push_back(&cursor); }
  void UnregisterCursor(TDataCursor& cursor);

  // Where a table of the case-folded name is or belongs in the sorted list.
  size_t TablePlace(const std::string& key) const;
  // Opens a table object (new or kept) without counting a cursor.
  TDataTable& Acquire(std::string_view fileBaseName, bool exclusive, bool temporary);
  // Closes and frees a table that no cursor has open and no transaction holds, unless
  // keep tables open keeps it.
  void ReleaseIfUnused(TDataTable& table);
  void EraseTable(TDataTable& table);
  // The checks before a table's files are created, deleted or renamed; a table object that
  // nothing uses is freed.
  void CheckCanChange(std::string_view fileBaseName);
  [[noreturn]] void RaiseAccessDenied(std::string_view tableName) const;
  void StartTables(std::vector<TDataTable*> tables, bool restricted);
  // Leaves the transaction: gives back the database locks and frees the tables only the
  // transaction held; rethrows the first failure (the one given, else its own).
  void EndTransaction(std::exception_ptr failure);

  TDataSession& session_;
  const std::string name_;
  const std::string directory_;
  const bool inMemory_;
  const bool keepTablesOpen_;
  int32_t referenceCount_ = 0;
  std::unique_ptr<TDataDirectoryLocks> locks_;
  std::vector<std::unique_ptr<TDataTable>> tables_; // sorted by file base name
  std::vector<TDataCursor*> cursors_;               // in the order they were made
  bool inTransaction_ = false;
  bool restricted_ = false;
  std::vector<TDataTable*> transactionTables_; // in the order they were started
};

} // namespace vx
