#include "engine/DataTable.h"

#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/TableLocks.h"
#include "platform/FileSystem.h"
#include "storage/DataFileChecks.h"
#include "storage/DataPassword.h"
#include "storage/EngineError.h"

#include <exception>

namespace vx {

TDataTable::TDataTable(TDataDirectory& database, std::string fileBaseName, bool exclusive,
                       bool temporary)
    : database_(database), fileBaseName_(std::move(fileBaseName)), key_(FileNameKey(fileBaseName_)),
      exclusive_(exclusive), temporary_(temporary), data_(database.Engine(), this, fileBaseName_),
      index_(database.Engine(), this), blob_(database.Engine(), this),
      locks_(data_, database.Engine().LockLayout(), database.Session().LockSettings()) {
  data_.SetPasswordSearch([this](const TDigest& checkValue) { return CheckPassword(checkValue); });
  locks_.CheckForChanges = [this] { return CheckForChanges(); };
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
    // Only a shared, writable table has others to detect and keep out.
    if (!exclusive_ && !readOnly_)
      locks_.SetLockEntry(&database_.Locks().FindOrAddTable(fileBaseName_));
  } catch (...) {
    CloseFilesQuietly();
    throw;
  }
  opened_ = true;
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
                              bool withBlobFile) {
  if (readOnly_ || !opened_) return;
  const bool toDisk = flushToDisk || Session().ForceBufferFlush();
  for (TTableFileKind kind : AllFileKinds) {
    TBufferedFile& file = File(kind);
    if (kind == TTableFileKind::Blob && !(withBlobFile && HasBlobFields() && file.IsOpen()))
      continue;
    bool wrote = file.WriteBack();
    wrote = file.WriteHeader(forceHeaders) || wrote;
    if (kind == TTableFileKind::Data && data_.FieldDefinitionsChanged()) {
      data_.WriteFieldDefinitions();
      wrote = true;
    }
    if (kind == TTableFileKind::Index) wrote = index_.WriteIndexDefinitions(false) || wrote;
    if (wrote && toDisk) file.FlushToDisk();
    if (trimBuffers) file.TrimBuffers();
  }
}

bool TDataTable::CheckForChanges() {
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
