// TEngineFile: how one user (the data file of an open table, a backup, a lock file) works
// with one file. It opens, creates, closes, deletes and renames through the engine's
// registry, reads and writes at the shared position, locks byte ranges, and copies whole
// files, compressed or not. Every failure raises an engine error that names the file
// through GetFileName.
//
// Whole-file copies move pieces of 65528 bytes. A compressed copy (level 1 to 9) starts with
// a 17-byte marker, the MD5 digest of "VXDB_COMP" and the level, and then holds each piece
// as a 32-bit little-endian signed length and that many bytes of compressed data. A copy
// without the marker is the raw bytes.
#pragma once

#include "storage/BaseFile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vx {

class TJournal;
class TStorageEngine;
struct TOpenedFile;

// Told the file name and the percentage done: 0 first, then whenever the percentage has
// grown by the progress step, 100 at the end.
using TCopyProgress = std::function<void(const std::string& fileName, int percent)>;

class TEngineFile {
public:
  static constexpr uint32_t CopyPieceSize = 65528;
  static constexpr size_t MarkerSize = 17;

  explicit TEngineFile(TStorageEngine& engine);
  // Closes the file when open.
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  TStorageEngine& Engine() const { return engine_; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }
  bool InMemory() const { return inMemory_; }
  void SetInMemory(bool value) { inMemory_ = value; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value) { exclusive_ = value; }
  // Asked for before opening; after opening, whether the file is read-only.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  // After opening: read-only because the file itself is.
  bool ReadOnlyForced() const { return readOnlyForced_; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  bool Hidden() const { return hidden_; }
  void SetHidden(bool value) { hidden_ = value; }
  bool IsOpen() const { return isOpen_; }
  TBaseFile* File() const { return file_; }
  int32_t Handle() const { return handle_; }
  // The journal every write goes through (see Journal.h), as file `slot` of its table; none
  // by default.
  void SetJournal(TJournal* journal, int slot) {
    journal_ = journal;
    journalSlot_ = slot;
  }
  bool Journalled() const { return journal_ != nullptr; }
  // Copies into `out` what this object knows, without reading, of the file's bytes from
  // `offset` on: how many of the `count` bytes it could give (a prefix; 0 by default). What
  // it gives is exactly what the file holds, for as long as no other process changes the
  // file: the journal takes a region's original bytes from here before reading them.
  virtual uint32_t KnownBytes(uint64_t offset, uint8_t* out, uint32_t count);
  // The same bytes in place, when this object holds all `count` of them in one piece; null
  // otherwise (by default). Valid until the next write to the file.
  virtual const uint8_t* KnownView(uint64_t offset, uint32_t count);

  // The name errors show: the file name (a table's data file gives the table name).
  virtual std::string GetFileName() const;
  virtual void Open();
  virtual void Close();
  virtual void CreateNew();
  virtual void Delete();
  virtual void Rename(const std::string& newName);

  // Copies this whole file into a newly created file.
  virtual void CopyToFile(uint32_t progressStep, const TCopyProgress& progress,
                          int compressionLevel, const std::string& targetName, bool targetInMemory);
  // Replaces this file's contents with those of a copy (compressed or raw).
  virtual void CopyFromFile(uint32_t progressStep, const TCopyProgress& progress,
                            const std::string& sourceName, bool sourceInMemory);
  // Appends this whole file to an open target at its position.
  virtual void CopyToStream(TEngineFile& target, uint32_t progressStep,
                            const TCopyProgress& progress, int compressionLevel);
  // Writes byteCount bytes of uncompressed data, read from an open source at its position,
  // at this file's position.
  virtual void CopyFromStream(TEngineFile& source, uint32_t progressStep,
                              const TCopyProgress& progress, uint64_t byteCount);
  // Moves an open source past byteCount bytes of uncompressed data.
  virtual void SkipInStream(TEngineFile& source, uint64_t byteCount);

  // Reads at the current position; "Error reading from the table or backup file '%s'"
  // unless exactly count bytes came or allowShort is set.
  virtual uint32_t ReadBytes(void* buffer, uint32_t count, bool allowShort = false);
  // Writes at the current position; count 0 cuts the file off there. "Error writing to the
  // table or backup file '%s'" unless exactly count bytes were written.
  virtual void WriteBytes(const void* buffer, uint32_t count);
  // Writes at offset, keeping the position, past the journal: how the journal makes the
  // writes it took. "Error writing to the table or backup file '%s'" unless all were written.
  void WriteTaken(uint64_t offset, const void* buffer, uint32_t count);
  virtual void FlushToDisk();

  bool Exists() const;
  uint64_t Seek(TSeekOrigin origin, int64_t offset);
  uint64_t GetPhysicalSize();
  // False when the file is not open or the range is held (see TBaseFile).
  bool LockRegion(uint64_t offset, uint64_t length);
  bool UnlockRegion(uint64_t offset, uint64_t length);
  // Ranges locked one by one that lie end to end, unlocked as one (see TBaseFile).
  bool UnlockRegions(uint64_t offset, uint64_t length);
  // Two held ranges unlocked together (see TBaseFile).
  bool UnlockRegionPair(uint64_t first, uint64_t second);
  // The first `length` bytes of the open file as other processes write them, read without a
  // system call (see TBaseFile::HeadView); null when the file has no such view.
  const uint8_t* HeadView(size_t length) { return isOpen_ ? file_->HeadView(length) : nullptr; }
  void EnterFile();
  void LeaveFile();

protected:
  // Raises the code naming this file.
  [[noreturn]] void RaiseFileError(uint16_t code) const;
  // Raises the code of a failed base-file or registry result (negative).
  void Check(int32_t result) const;

private:
  // Writes this whole file to target at its position, raw or compressed.
  void WriteCopy(TEngineFile& target, uint32_t progressStep, const TCopyProgress& progress,
                 int compressionLevel);
  void Opened(const TOpenedFile& opened);

  TStorageEngine& engine_;
  std::string fileName_;
  TBaseFile* file_ = nullptr;
  int32_t handle_ = 0;
  TJournal* journal_ = nullptr;
  int journalSlot_ = 0;
  bool inMemory_ = false;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool readOnlyForced_ = false;
  bool isOpen_ = false;
  bool temporary_ = false;
  bool hidden_ = false;
};

// Holds an open file's lock for a scope (a seek and the read or write after it).
class TFileLockGuard {
public:
  explicit TFileLockGuard(TEngineFile& file) : file_(file.File()) {
    if (file_ != nullptr) file_->Enter();
  }
  ~TFileLockGuard() {
    if (file_ != nullptr) file_->Leave();
  }
  TFileLockGuard(const TFileLockGuard&) = delete;
  TFileLockGuard& operator=(const TFileLockGuard&) = delete;

private:
  TBaseFile* file_;
};

} // namespace vx
