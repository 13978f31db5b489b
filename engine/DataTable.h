// TDataTable: one table of one database as a session sees it, shared by every cursor of the
// session that opens the table. It owns the table's three files (data, index and BLOB file)
// and their caches, counts the cursors that have it open, knows how it was opened
// (exclusive, read-only, temporary), holds its entry in the database's lock file, its
// record-lock bookkeeping and the password that unlocked it.
//
// To the caches it is the owning table (TBufferedTable): it says whether a transaction
// keeps changes in memory, and on a cache miss it takes the table read lock and looks at
// the file headers for changes made by other processes (CheckForChanges). The read lock
// taken there is held until the cursor's operation ends (EndOperation).
//
// Files are open exactly while Opened() is set. The database opens and closes them.
#pragma once

#include "engine/RecordLocks.h"
#include "storage/BlobFile.h"
#include "storage/CacheClients.h"
#include "storage/DataFile.h"
#include "storage/IndexFile.h"
#include "storage/Journal.h"

#include <cstdint>
#include <string>

namespace vx {

class TDataDirectory;
class TDataPassword;
class TDataSession;
class TDataTableLocks;
struct TTableStructure;
enum class TTableFileKind : uint8_t;

class TDataTable final : public TBufferedTable {
public:
  // Messages name the table by its file base name.
  TDataTable(TDataDirectory& database, std::string fileBaseName, bool exclusive, bool temporary);
  // Closes the files if open, ignoring failures.
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  TDataDirectory& Database() const { return database_; }
  TDataSession& Session() const;
  const std::string& FileBaseName() const { return fileBaseName_; }
  const std::string& TableName() const { return fileBaseName_; }
  const std::string& NameForMessages() const { return fileBaseName_; }
  // The full name of one of the table's files.
  std::string FileName(TTableFileKind kind) const;

  // Cursors that have the table open.
  int32_t OpenCount() const { return openCount_; }
  bool Opened() const { return opened_; }
  bool Exclusive() const { return exclusive_; }
  // Nothing may be written: the database is read-only or a file opened read-only.
  bool ReadOnly() const { return readOnly_; }
  // A file of the table is itself read-only.
  bool ReadOnlyForced() const { return readOnlyForced_; }
  bool Temporary() const { return temporary_; }
  // The directory is used without locking (read-only database): cursors take no locks.
  bool NoLocking() const;
  // The index file was missing at open and was made anew, empty: the first cursor to open
  // the table rebuilds its indexes from the records. (Opened for a verification, the
  // table keeps no index file at all: IndexFile() is then not open.)
  bool IndexMissing() const { return indexMissing_; }
  void ClearIndexMissing() { indexMissing_ = false; }

  TDataFile& DataFile() { return data_; }
  TIndexFile& IndexFile() { return index_; }
  // Open only when the table has BLOB fields.
  TBlobFile& BlobFile() { return blob_; }
  // Opens the BLOB file (checking the block size the data file gives it). For a repair
  // whose mended data file header counts BLOB fields the damaged one did not.
  void OpenBlobFile();
  bool HasBlobFields() const { return data_.BlobFieldCount() > 0; }
  // The record locks, table lock and semaphores this table holds, and its lock-file entry
  // (set for a shared, writable open).
  TRecordLocks& Locks() { return locks_; }
  TDataTableLocks* LockEntry() const { return locks_.LockEntry(); }
  // The password that unlocked an encrypted table; null for a table in clear.
  const TDataPassword* Password() const { return data_.Password(); }

  // Table-level flushing after a change. Inside a transaction the file headers are only
  // marked changed (the BLOB file's when blobsChanged). Otherwise the data, index and BLOB
  // file write back their changed buffers, their headers and changed definitions, then
  // flush the system's buffers when asked or the session's ForceBufferFlush is on, and
  // trim their caches when asked. Nothing for a read-only table.
  void Flush(bool blobsChanged, bool flushToDisk = false, bool trimBuffers = false);
  // A change that failed part way, written through or being committed: the files go back to
  // where the change began (through the journal), and the caches drop what the change had
  // made of them and read the headers again. Failures on the way are left to the next user
  // of the table, who finds the journal. Nothing for a table without a journal (the
  // in-memory store and temporary tables keep their old behaviour: a failure leaves the
  // cache as far as the change got). Whether the files are back (false: the journal is
  // left for the next user).
  bool AbandonChange();
  // Whether changes of the files are journalled: a table on disk that is not temporary.
  bool Journalled() const { return !journal_.Path().empty(); }

  // What a change does where it is not written through (an exclusive cursor, a
  // transaction): the headers of the data and index file, and the BLOB file's when
  // blobsChanged, are marked changed. They are written when the table closes or the
  // transaction commits.
  void MarkHeadersChanged(bool blobsChanged);

  // Re-reads the file headers and drops the caches of the files another process changed;
  // whether any had changed.
  bool CheckForChanges();
  // The begin step of a cursor operation under strict change detection, and what a cache
  // miss does otherwise: takes the table read lock, when this table needs one and holds no
  // lock yet, and checks for changes. Whether the table had changed.
  bool ReadLockAndDetectChanges() { return locks_.ReadLockAndDetectChanges(); }
  // The end step of a cursor operation: gives back the read lock the operation took.
  void EndOperation();

  // TBufferedTable.
  bool InTransaction() const override { return inTransaction_; }
  bool ModifiedByThisProcess() const override { return modified_; }
  void MarkModified() override { modified_ = true; }
  bool StrictChangeDetection() const override;
  bool ForceBufferFlush() const override;
  bool DetectChanges() override { return ReadLockAndDetectChanges(); }

  // The password an encrypted table's stored check value asks for, from the session
  // (asking the user while it has none); null when the user gives up.
  const TDataPassword* CheckPassword(const TDigest& checkValue);

private:
  friend class TDataDirectory;

  // Opens the three files (the index file made anew when missing, the BLOB file only for
  // a table with BLOB fields) and finds the lock-file entry of a shared, writable open.
  // A failure closes what was opened. Without makeMissingIndex a lost index file stays
  // lost: the table opens without it.
  void OpenFiles(bool makeMissingIndex = true);
  // Ends the table's part in a transaction, writes an exclusive table's changes back (a
  // temporary table's are dropped), gives back its locks and closes the files.
  void CloseFiles();
  // Closes every open file, ignoring failures.
  void CloseFilesQuietly();
  // Writes the changed buffers of the data, index and (when asked and present) BLOB file,
  // their headers (all, or the changed ones) and changed definitions; then flushes the
  // system's buffers and trims the caches as asked.
  // Unless `complete` is false, the journal's change then completes; otherwise it stays in
  // flight until the caller completes it (a commit over several tables).
  void WriteChanges(bool forceHeaders, bool flushToDisk, bool trimBuffers, bool withBlobFile = true,
                    bool complete = true);
  void CreateIndexFileAnew();
  // The header every table file begins with.
  static constexpr uint64_t FileHeaderSize = 512;
  // Before the table's files are opened and their headers read: takes the journal's writer
  // byte, so that no writer changes the files meanwhile (it is given back once they are
  // open), and rolls back a journal left by a writer that is gone.
  void HoldJournalForOpen();
  // The journal protects the open files from here until they close.
  void AttachJournal();
  // Names and opening flags of the three files.
  void PrepareFiles();
  TBufferedFile& File(TTableFileKind kind);

  // Makes the table's files from a structure whose definitions passed the creation checks.
  void CreateFiles(const TTableStructure& structure, const TDataPassword* password);

  // The table's part in a database transaction. A commit is two steps, so that the tables
  // of a commit can be made one change: WriteTransaction writes the changes (with the table
  // write-locked in a restricted transaction), its journal still in flight unless
  // `complete`; then EndCommit completes the journal, gives back the locks and trims the
  // caches, or, when the commit failed anywhere, AbandonCommit puts the files back through
  // the journal (whether they are back) and ends the table's part as a rollback.
  void StartTransaction(bool restricted);
  void WriteTransaction(bool forceFlush, bool complete);
  void EndCommit(bool forceFlush);
  bool AbandonCommit();
  // Whether the transaction changed anything of the table's files.
  bool HasUnwrittenChanges() const;
  void RollbackTransaction();
  // Carries out the deferred unlocks and gives back a restricted transaction's lock.
  void EndTransactionLocks();

  TDataDirectory& database_;
  std::string fileBaseName_;
  std::string key_; // the file base name case-folded: the database keeps its tables by it
  int32_t openCount_ = 0;
  bool opened_ = false;
  bool exclusive_;
  bool readOnly_ = false;
  bool readOnlyForced_ = false;
  bool temporary_;
  bool indexMissing_ = false;
  bool inTransaction_ = false;
  bool restrictedTransaction_ = false;
  bool committing_ = false;               // between WriteTransaction and its end
  TDataTableLocks* commitLock_ = nullptr; // write-locked for the commit
  bool leftInJournal_ = false; // a change could not be rolled back since the commit began
  bool modified_ = false;
  TDataFile data_;
  TIndexFile index_;
  TBlobFile blob_;
  TJournal journal_;
  // Declared after the data file, on which its locks lie.
  TRecordLocks locks_;
};

} // namespace vx
