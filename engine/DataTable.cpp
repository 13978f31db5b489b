#include "engine/DataTable.h"

#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/LockRetry.h"
#include "engine/TableLocks.h"
#include "platform/FileSystem.h"
#include "storage/DataFileChecks.h"
#include "storage/DataPassword.h"
#include "storage/EngineError.h"

#include <exception>
#include <memory>

namespace vx {

TDataTable::TDataTable(TDataDirectory& database, std::string fileBaseName, bool exclusive,
                       bool temporary)
    : database_(database), fileBaseName_(std::move(fileBaseName)), key_(FileNameKey(fileBaseName_)),
      exclusive_(exclusive), temporary_(temporary), data_(database.Engine(), this, fileBaseName_),
      index_(database.Engine(), this), blob_(database.Engine(), this), journal_(fileBaseName_),
      locks_(data_, database.Engine().LockLayout(), database.Session().LockSettings()) {
  data_.SetPasswordSearch([this](const TDigest& checkValue) { return CheckPassword(checkValue); });
  locks_.CheckForChanges = [this] { return CheckForChanges(); };
  journal_.Durable = [this] { return Session().ForceBufferFlush(); };
}

TDataTable::~TDataTable() {
  CloseFilesQuietly();
}

TDataSession& TDataTable::Session() const {
  return database_.Session();
}

std::string TDataTable::FileName(TTableFileKind kind) const {
  return database_.TableFileName(fileBaseName_, kind, temporary_);
}

bool TDataTable::NoLocking() const {
  return database_.Locks().NoLocking();
}

bool TDataTable::StrictChangeDetection() const {
  return Session().StrictChangeDetection();
}

bool TDataTable::ForceBufferFlush() const {
  return Session().ForceBufferFlush();
}

const TDataPassword* TDataTable::CheckPassword(const TDigest& checkValue) {
  return Session().PasswordFor(checkValue);
}

// Opening and closing

TBufferedFile& TDataTable::File(TTableFileKind kind) {
  switch (kind) {
  case TTableFileKind::Data:
    return data_;
  case TTableFileKind::Index:
    return index_;
  case TTableFileKind::Blob:
    break;
  }
  return blob_;
}

void TDataTable::PrepareFiles() {
  for (TTableFileKind kind : AllFileKinds) {
    TEngineFile& file = File(kind);
    file.SetFileName(FileName(kind));
    file.SetInMemory(database_.InMemory());
    file.SetExclusive(exclusive_);
    file.SetReadOnly(readOnly_);
    file.SetTemporary(temporary_);
  }
  data_.SetTableName(fileBaseName_);
  index_.SetTableName(fileBaseName_);
  blob_.SetTableName(fileBaseName_);
}

void TDataTable::OpenFiles(bool makeMissingIndex) {
  if (opened_) return;
  readOnly_ = database_.ReadOnly();
  readOnlyForced_ = false;
  indexMissing_ = false;
  modified_ = false;
  PrepareFiles();
  try {
    journal_.SetPath(database_.InMemory() || temporary_ ? std::string()
                                                        : database_.JournalFileName(fileBaseName_));
    HoldJournalForOpen();
    data_.Open();
    TCipherContext* cipher = Password() != nullptr ? &Password()->Cipher() : nullptr;
    index_.SetPageSize(static_cast<uint32_t>(data_.IndexPageSize()));
    index_.SetLocale(data_.Locale());
    index_.SetCipher(cipher);
    index_.SetTableFields(data_.Fields());
    try {
      index_.Open();
    } catch (const EVXDBEngineError& e) {
      if (e.ErrorCode() != VXDB_OSENOENT) throw;
      if (makeMissingIndex)
        CreateIndexFileAnew();
      else
        indexMissing_ = true;
    }
    if (HasBlobFields()) OpenBlobFile();
    for (TTableFileKind kind : AllFileKinds) {
      const TEngineFile& file = File(kind);
      if (!file.IsOpen()) continue;
      readOnly_ = readOnly_ || file.ReadOnly();
      readOnlyForced_ = readOnlyForced_ || file.ReadOnlyForced();
    }
    journal_.ReleaseWriterByte(); // the headers are read
    // Only a shared, writable table has others to detect and keep out.
    if (!exclusive_ && !readOnly_)
      locks_.SetLockEntry(&database_.Locks().FindOrAddTable(fileBaseName_));
    AttachJournal();
  } catch (...) {
    CloseFilesQuietly();
    throw;
  }
  opened_ = true;
}

void TDataTable::HoldJournalForOpen() {
  if (!Journalled()) return;
  const TLockSettings& wait = database_.Engine().EngineSettings().TableReadLock;
  std::array<std::string, TJournal::FileCount> names;
  for (TTableFileKind kind : AllFileKinds)
    names[static_cast<size_t>(kind)] = FileName(kind);
  journal_.HoldForOpen(database_.Engine(), names, wait.Retries, wait.WaitMs);
}

void TDataTable::AttachJournal() {
  if (!Journalled()) return;
  const TLockSettings& wait = database_.Engine().EngineSettings().TableWriteLock;
  journal_.SetLockWait(wait.Retries, wait.WaitMs);
  for (TTableFileKind kind : AllFileKinds)
    if (File(kind).IsOpen()) journal_.Attach(static_cast<int>(kind), File(kind));
}

void TDataTable::OpenBlobFile() {
  // Every block lies where the block size says: a size outside its limits is a damaged
  // header, not one to read the file by.
  const int32_t blockSize = data_.BlobBlockSize();
  if (blockSize < MinBlobBlockSize || blockSize > MaxBlobBlockSize)
    RaiseEngineError(VXDB_HEADERCORRUPT, {.TableName = fileBaseName_});
  blob_.SetBlockSize(static_cast<uint32_t>(blockSize));
  blob_.SetCipher(Password() != nullptr ? &Password()->Cipher() : nullptr);
  blob_.SetEngineSignature(database_.Engine().SignatureDigest());
  blob_.Open();
  // A BLOB file opened on a table already open (a repair that mended the header) is
  // journalled like the others.
  if (opened_) AttachJournal();
}

// The index file was lost: an empty one takes its place, with the default primary index
// and the empty full-text index; the first cursor rebuilds the primary index's keys.
void TDataTable::CreateIndexFileAnew() {
  index_.SetTemporary(false); // made and closed here: a temporary file would go at its close
  index_.CreateNew();
  try {
    index_.WriteHeader(true);
    index_.WriteIndexDefinitions(true);
    index_.Close();
  } catch (...) {
    try {
      index_.Close();
      index_.Delete();
    } catch (const std::exception&) {
      // The first failure is the one to report.
    }
    throw;
  }
  index_.SetTemporary(temporary_);
  index_.Open();
  indexMissing_ = true;
}

void TDataTable::CloseFiles() {
  if (!opened_) return;
  if (inTransaction_) {
    // A transaction that did not end is undone: its changes never reach the files.
    try {
      RollbackTransaction();
    } catch (const std::exception&) {
      inTransaction_ = false;
    }
  }
  std::exception_ptr failure;
  if (exclusive_ && !readOnly_) {
    try {
      if (temporary_) {
        for (TTableFileKind kind : AllFileKinds)
          File(kind).DiscardBuffers();
      } else {
        WriteChanges(false, false, false);
      }
    } catch (...) {
      failure = std::current_exception(); // the files close all the same
    }
  }
  CloseFilesQuietly();
  if (failure) std::rethrow_exception(failure);
}

void TDataTable::CloseFilesQuietly() {
  for (TTableFileKind kind : AllFileKinds)
    File(kind).SetJournal(nullptr, 0);
  journal_.Close(); // a change still in flight stays in the journal, to be rolled back
  locks_.ReleaseAll();
  if (TDataTableLocks* entry = locks_.LockEntry()) entry->ReleaseAll();
  locks_.SetLockEntry(nullptr);
  // The data file last: the others belong to it.
  for (TTableFileKind kind : {TTableFileKind::Index, TTableFileKind::Blob, TTableFileKind::Data}) {
    try {
      File(kind).Close();
    } catch (const std::exception&) {
      // Closing gives the handle back whatever the registry reports.
    }
  }
  indexMissing_ = false;
  inTransaction_ = false;
  restrictedTransaction_ = false;
  opened_ = false;
}

// Flushing and change detection

void TDataTable::Flush(bool blobsChanged, bool flushToDisk, bool trimBuffers) {
  if (readOnly_ || !opened_) return;
  if (inTransaction_) {
    MarkHeadersChanged(blobsChanged);
    return;
  }
  // Every header is written, so that other processes see the change by its counter.
  WriteChanges(true, flushToDisk, trimBuffers, blobsChanged);
}

void TDataTable::MarkHeadersChanged(bool blobsChanged) {
  if (readOnly_ || !opened_) return;
  data_.MarkHeaderChanged();
  index_.MarkHeaderChanged();
  if (blobsChanged && blob_.IsOpen()) blob_.MarkHeaderChanged();
}

void TDataTable::WriteChanges(bool forceHeaders, bool flushToDisk, bool trimBuffers,
                              bool withBlobFile, bool complete) {
  if (readOnly_ || !opened_) return;
  const bool toDisk = flushToDisk || Session().ForceBufferFlush();
  auto written = [&](TTableFileKind kind) {
    return kind != TTableFileKind::Blob || (withBlobFile && HasBlobFields() && blob_.IsOpen());
  };
  try {
    // Everything written goes to the journal with one write, before any of it is made.
    journal_.BeginGroup();
    for (TTableFileKind kind : AllFileKinds) {
      TBufferedFile& file = File(kind);
      if (!written(kind)) continue;
      bool wrote = file.WriteBack();
      wrote = file.WriteHeader(forceHeaders) || wrote;
      if (kind == TTableFileKind::Data && data_.FieldDefinitionsChanged()) {
        data_.WriteFieldDefinitions();
        wrote = true;
      }
      if (kind == TTableFileKind::Index) wrote = index_.WriteIndexDefinitions(false) || wrote;
      // A journalled change flushes its files as it completes.
      if (wrote && toDisk && !journal_.Active()) file.FlushToDisk();
    }
    journal_.EndGroup();
    // Every file holds the whole change now.
    if (complete) journal_.Commit(toDisk);
  } catch (...) {
    AbandonChange();
    throw;
  }
  if (trimBuffers) {
    for (TTableFileKind kind : AllFileKinds)
      if (written(kind)) File(kind).TrimBuffers();
  }
}

bool TDataTable::AbandonChange() {
  if (!Journalled() || !opened_) return true;
  bool back = true;
  try {
    journal_.RollBack();
  } catch (const std::exception&) {
    // The journal stays for the next user of the table, who rolls it back.
    back = false;
    leftInJournal_ = true;
  }
  for (TTableFileKind kind : AllFileKinds) {
    TBufferedFile& file = File(kind);
    file.DiscardBuffers();
    file.ForgetHeaderOnDisk();
    try {
      if (file.IsOpen()) file.ReadHeader();
    } catch (const std::exception&) {
      // The change's own failure is the one to report; the next change detection reads the
      // headers again.
    }
  }
  return back;
}

bool TDataTable::CheckForChanges() {
  // A journal left by a writer that is gone is rolled back before anything is read; the
  // counters of the restored headers then tell every cache to drop what it holds.
  if (Journalled()) {
    const TLockSettings& wait = database_.Engine().EngineSettings().TableReadLock;
    journal_.RecoverIfHot({&data_, &index_, blob_.IsOpen() ? &blob_ : nullptr}, wait.Retries,
                          wait.WaitMs);
  }
  const bool blobs = HasBlobFields() && blob_.IsOpen();
  auto dropChangedBlobs = [&] {
    if (blobs && blob_.HeaderChanged()) blob_.DiscardBuffers();
  };
  if (index_.IsOpen() && index_.HeaderChanged()) {
    index_.DiscardBuffers();
    data_.ReadHeader();
    data_.DiscardBuffers();
    dropChangedBlobs();
    return true;
  }
  if (data_.HeaderChanged()) {
    data_.DiscardBuffers();
    dropChangedBlobs();
    return true;
  }
  if (blobs && blob_.HeaderChanged()) {
    blob_.DiscardBuffers();
    return true;
  }
  return false;
}

void TDataTable::EndOperation() {
  if (TDataTableLocks* entry = locks_.LockEntry()) entry->ReadUnlock();
}

} // namespace vx
