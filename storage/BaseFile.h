// TBaseFile: one file as the whole process shares it. Everything in the process that opens
// the same name gets the same object (the registry sees to that) and a small integer handle
// of its own, numbered 1, 2, 3 ... and never reused while the object lives. Two kinds:
// TPhysicalFile (an operating-system file) and TMemoryFile (held in memory).
//
// Every operation runs under the file's lock. Callers that seek and then read or write hold
// it across both (Enter/Leave), because a disk file has one position for all its handles.
// Operations that can fail return a non-negative result or a negative engine error code;
// Read and Write return -1.
#pragma once

#include "platform/FileLock.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vx {

class TStorageEngine;

enum class TSeekOrigin : uint8_t { Beginning = 0, Current = 1, End = 2 };

class TBaseFile {
public:
  TBaseFile(TStorageEngine& engine, std::string fileName);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  virtual uint64_t GetFileSize();
  // A new handle at position 0 on a file emptied or created: handle or -code.
  virtual int32_t CreateNew();
  // A new handle at position 0: handle or -code.
  virtual int32_t Open();
  virtual void Close(int32_t handle);
  virtual int32_t Rename(const std::string& newName);
  virtual int32_t Delete();
  // At most count bytes from the handle's position: the bytes read, 0 at or past the end.
  virtual int64_t Read(int32_t handle, void* buffer, uint32_t count);
  // count bytes at the handle's position; count 0 cuts the file off there.
  virtual int64_t Write(int32_t handle, const void* buffer, uint32_t count);
  // count (> 0) bytes at offset, the handle's position left where it is: as a seek, a write
  // and a seek back, under one hold of the lock.
  virtual int64_t WriteAt(int32_t handle, uint64_t offset, const void* buffer, uint32_t count);
  virtual bool Flush();
  // Moves the handle's position (offset signed); the new position, 0 for an unknown handle.
  virtual uint64_t Seek(int32_t handle, TSeekOrigin origin, int64_t offset);
  // Exclusive, never waiting; refused when any held range overlaps.
  virtual bool LockRegion(uint64_t offset, uint64_t length);
  // Unlocks the held range that starts at offset.
  virtual bool UnlockRegion(uint64_t offset, uint64_t length);
  // Unlocks held ranges that lie end to end and cover exactly [offset, offset + length - 1],
  // as one range; false, and nothing unlocked, when they do not.
  virtual bool UnlockRegions(uint64_t offset, uint64_t length);
  // Unlocks the held ranges that start at `first` and at `second`, with one system call where
  // the kind can (see TOsFile::UnlockRegionPair); false when either was not held.
  virtual bool UnlockRegionPair(uint64_t first, uint64_t second);
  // The file's first `length` bytes as other processes write them, without reading the
  // file (see TOsFile::MapHead); null where the kind has no such view (memory files, which
  // no other process sees).
  virtual const uint8_t* HeadView(size_t /*length*/) { return nullptr; }

  void Enter() { lock_.lock(); }
  void Leave() { lock_.unlock(); }

  TStorageEngine& Engine() const { return engine_; }
  const std::string& FileName() const { return fileName_; }
  int OpenCount() const { return static_cast<int>(handles_.size()); }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value) { exclusive_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool ReadOnlyForced() const { return readOnlyForced_; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  bool Hidden() const { return hidden_; }
  void SetHidden(bool value) { hidden_ = value; }

protected:
  struct THandle {
    int32_t Id;
    uint64_t Position;
  };
  THandle* FindHandle(int32_t handle);
  int32_t AddHandle();
  [[nodiscard]] std::lock_guard<std::recursive_mutex> Hold() {
    return std::lock_guard<std::recursive_mutex>(lock_);
  }

  std::recursive_mutex lock_;
  uint64_t size_ = 0; // kept by the memory kind; a disk file asks the system
  bool readOnlyForced_ = false;

private:
  TStorageEngine& engine_;
  std::string fileName_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool temporary_ = false;
  bool hidden_ = false;
  TLockRanges locks_;
  std::vector<THandle> handles_;
  int32_t lastHandleId_ = 0;
};

} // namespace vx
