/*
 * Implements the operating-system file behind a base file. Each call takes the file's lock and
 * then works on one shared OS file and one shared position, position_. Read and Write advance that
 * position, Seek sets it, and WriteAt leaves it alone. The first Open opens the OS file and the
 * last Close shuts it, going by the base class's open count. Failures record the system error and
 * return either -1 or a negated engine code.
 */
#include "storage/PhysicalFile.h"

#include "platform/FileSystem.h"
#include "platform/OsError.h"
#include "storage/EngineError.h"

namespace vx {

namespace {

// Negates the engine code that NoteOSFailure gives for the pending OS error, so every int32_t
// result on failure is below zero.
int32_t Failed() {
  return -static_cast<int32_t>(NoteOSFailure());
}

} // namespace

uint64_t TPhysicalFile::GetFileSize() {
  auto hold = Hold();
  return file_.IsOpen() ? file_.Size().value_or(0) : 0;
}

int32_t TPhysicalFile::CreateNew() {
  auto hold = Hold();
  if (!file_.Create(FileName())) return Failed();
  SetReadOnly(false);
  readOnlyForced_ = false;
  position_ = 0;
  return TBaseFile::CreateNew();
}

int32_t TPhysicalFile::Open() {
  auto hold = Hold();
  if (!file_.IsOpen()) {
    TFileAttributes attributes = GetFileAttributes(FileName());
    // A missing path reports file-not-found and a directory reports access denied, both before any
    // open is tried.
    if (!attributes.Exists || attributes.IsDirectory) {
      SetLastOsError({attributes.Exists ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND});
      return Failed();
    }
    if (attributes.ReadOnly) {
      SetReadOnly(true);
      readOnlyForced_ = true;
    }
    if (!file_.Open(FileName(), ReadOnly(), Exclusive())) {
      // If opening for writing fails, the file is opened again read-only once; a caller that
      // already asked for read-only gets no retry. A file made read-only this way keeps
      // readOnlyForced_ false, unlike one whose attributes say read-only.
      if (ReadOnly() || !file_.Open(FileName(), true, Exclusive())) return Failed();
      SetReadOnly(true);
    }
    position_ = 0;
  }
  return TBaseFile::Open();
}

void TPhysicalFile::Close(int32_t handle) {
  auto hold = Hold();
  TBaseFile::Close(handle);
  // The OS file stays open while any handle remains, since every handle shares it.
  if (OpenCount() == 0) file_.Close();
}

int32_t TPhysicalFile::Rename(const std::string& newName) {
  auto hold = Hold();
  if (!RenameFile(FileName(), newName)) return Failed();
  return TBaseFile::Rename(newName);
}

int32_t TPhysicalFile::Delete() {
  auto hold = Hold();
  return DeleteFile(FileName()) ? 0 : Failed();
}

int64_t TPhysicalFile::Read(int32_t /*handle*/, void* buffer, uint32_t count) {
  auto hold = Hold();
  int64_t n = file_.ReadAt(position_, buffer, count);
  if (n < 0) {
    NoteOSFailure();
    return -1;
  }
  position_ += static_cast<uint64_t>(n);
  return n;
}

int64_t TPhysicalFile::Write(int32_t /*handle*/, const void* buffer, uint32_t count) {
  auto hold = Hold();
  if (count == 0) {
    // A zero-byte write sets the file's size to the current position: after Seek to 4096, Write(h,
    // p, 0) leaves a 4096-byte file.
    if (file_.SetSize(position_)) return 0;
    NoteOSFailure();
    return -1;
  }
  int64_t n = file_.WriteAt(position_, buffer, count);
  if (n < 0) {
    NoteOSFailure();
    return -1;
  }
  position_ += static_cast<uint64_t>(n);
  return n;
}

int64_t TPhysicalFile::WriteAt(int32_t /*handle*/, uint64_t offset, const void* buffer,
                               uint32_t count) {
  auto hold = Hold();
  const int64_t n = file_.WriteAt(offset, buffer, count);
  if (n < 0) NoteOSFailure();
  return n < 0 ? -1 : n;
}

bool TPhysicalFile::Flush() {
  auto hold = Hold();
  return file_.Flush();
}

uint64_t TPhysicalFile::Seek(int32_t /*handle*/, TSeekOrigin origin, int64_t offset) {
  auto hold = Hold();
  uint64_t base = origin == TSeekOrigin::Beginning ? 0
                  : origin == TSeekOrigin::Current ? position_
                                                   : GetFileSize();
  // back is the size of a negative offset. When it passes the base, the position stops at 0
  // instead of wrapping: from 100, an offset of -150 gives 0, while -40 gives 60 through unsigned
  // wraparound.
  uint64_t back = offset < 0 ? uint64_t{0} - static_cast<uint64_t>(offset) : 0;
  position_ = back > base ? 0 : base + static_cast<uint64_t>(offset);
  return position_;
}

bool TPhysicalFile::LockRegion(uint64_t offset, uint64_t length) {
  auto hold = Hold();
  return file_.LockRegion(offset, length);
}

bool TPhysicalFile::UnlockRegion(uint64_t offset, uint64_t /*length*/) {
  auto hold = Hold();
  return file_.UnlockRegion(offset);
}

const uint8_t* TPhysicalFile::HeadView(size_t length) {
  auto hold = Hold();
  // Returns null when no file is open, so nothing is mapped.
  return file_.IsOpen() ? file_.MapHead(length) : nullptr;
}

bool TPhysicalFile::UnlockRegions(uint64_t offset, uint64_t length) {
  auto hold = Hold();
  return file_.UnlockRegions(offset, length);
}

bool TPhysicalFile::UnlockRegionPair(uint64_t first, uint64_t second) {
  auto hold = Hold();
  return file_.UnlockRegionPair(first, second);
}

} // namespace vx
