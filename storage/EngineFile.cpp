/*
 * Carries out TEngineFile's operations through the engine's file registry for the in-memory flag.
 * Open and CreateNew store the registry's file, handle and read-only state through Opened, and
 * later reads, writes, seeks and locks go to them. Failures become engine errors naming
 * GetFileName. Writes go to the journal first when one is set.
 */
#include "storage/EngineFile.h"

#include "storage/EngineError.h"
#include "storage/Journal.h"
#include "storage/StorageEngine.h"

namespace vx {

TEngineFile::TEngineFile(TStorageEngine& engine) : engine_(engine) {}

TEngineFile::~TEngineFile() {
  if (!isOpen_) return;
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report; the registry has already forgotten the handle or never
    // knew it.
  }
}

std::string TEngineFile::GetFileName() const {
  return fileName_;
}

void TEngineFile::RaiseFileError(uint16_t code) const {
  RaiseEngineError(code, {.TableName = GetFileName()});
}

// Registry and base-file calls give a negative engine code on failure: a result of -13 raises code
// 13, while 0 or a positive count passes.
void TEngineFile::Check(int32_t result) const {
  if (result < 0) RaiseFileError(static_cast<uint16_t>(-result));
}

void TEngineFile::Opened(const TOpenedFile& opened) {
  file_ = opened.File;
  handle_ = opened.Handle;
  readOnly_ = opened.ReadOnly;
  readOnlyForced_ = opened.ReadOnlyForced;
  isOpen_ = true;
}

// A held file is closed first so its handle is released; a missing file raises VXDB_OSENOENT
// before the registry is asked.
void TEngineFile::Open() {
  if (isOpen_) Close();
  if (!Exists()) RaiseFileError(VXDB_OSENOENT);
  TOpenedFile opened;
  Check(engine_.Files(inMemory_).Open(fileName_, {exclusive_, readOnly_, temporary_, hidden_},
                                      opened));
  Opened(opened);
}

// State is cleared before the registry call, so if that raises, the object still counts as closed
// and the destructor does not close again.
void TEngineFile::Close() {
  if (!isOpen_) return;
  TBaseFile* file = file_;
  file_ = nullptr;
  isOpen_ = false;
  Check(engine_.Files(inMemory_).Close(*file, handle_));
}

void TEngineFile::CreateNew() {
  if (isOpen_) Close();
  TOpenedFile opened;
  // Read-only is passed as false whatever ReadOnly() held; Opened then takes the registry's
  // answer.
  Check(engine_.Files(inMemory_).CreateNew(fileName_, {exclusive_, false, temporary_, hidden_},
                                           opened));
  Opened(opened);
}

void TEngineFile::Delete() {
  Check(engine_.Files(inMemory_).Delete(fileName_));
}

void TEngineFile::Rename(const std::string& newName) {
  Check(engine_.Files(inMemory_).Rename(fileName_, newName));
  fileName_ = newName;
}

uint32_t TEngineFile::ReadBytes(void* buffer, uint32_t count, bool allowShort) {
  // A closed file counts as a failed read; with allowShort a shorter count is returned instead of
  // raised.
  int64_t n = isOpen_ ? file_->Read(handle_, buffer, count) : -1;
  if (n < 0 || (n != count && !allowShort)) RaiseFileError(VXDB_READERR);
  return static_cast<uint32_t>(n);
}

void TEngineFile::WriteBytes(const void* buffer, uint32_t count) {
  if (journal_ != nullptr && isOpen_) {
    // The position is read and handed to the journal under the file lock. When the journal takes
    // the bytes, the position moves past them as a direct write would, and nothing is written
    // here.
    TFileLockGuard hold(*this);
    const uint64_t offset = Seek(TSeekOrigin::Current, 0);
    if (journal_->TakeWrite(journalSlot_, *this, offset, buffer, count)) {
      Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset + count));
      return;
    }
  }
  int64_t n = isOpen_ ? file_->Write(handle_, buffer, count) : -1;
  if (n != count) RaiseFileError(VXDB_WRITEERR);
}

void TEngineFile::WriteTaken(uint64_t offset, const void* buffer, uint32_t count) {
  if (!isOpen_) RaiseFileError(VXDB_WRITEERR);
  if (file_->WriteAt(handle_, offset, buffer, count) != count) RaiseFileError(VXDB_WRITEERR);
}

uint32_t TEngineFile::KnownBytes(uint64_t /*offset*/, uint8_t* /*out*/, uint32_t /*count*/) {
  return 0;
}

const uint8_t* TEngineFile::KnownView(uint64_t /*offset*/, uint32_t /*count*/) {
  return nullptr;
}

void TEngineFile::FlushToDisk() {
  if (!isOpen_ || file_->Flush()) return;
  NoteOSFailure(); // the system's reason travels with the error
  RaiseFileError(VXDB_WRITEERR);
}

bool TEngineFile::Exists() const {
  return engine_.Files(inMemory_).Exists(fileName_);
}

uint64_t TEngineFile::Seek(TSeekOrigin origin, int64_t offset) {
  return isOpen_ ? file_->Seek(handle_, origin, offset) : 0;
}

// Asked of the file itself: the position stays where it is, untouched.
uint64_t TEngineFile::GetPhysicalSize() {
  return isOpen_ ? file_->GetFileSize() : 0;
}

bool TEngineFile::LockRegion(uint64_t offset, uint64_t length) {
  return isOpen_ && file_->LockRegion(offset, length);
}

bool TEngineFile::UnlockRegion(uint64_t offset, uint64_t length) {
  return isOpen_ && file_->UnlockRegion(offset, length);
}

bool TEngineFile::UnlockRegions(uint64_t offset, uint64_t length) {
  return isOpen_ && file_->UnlockRegions(offset, length);
}

bool TEngineFile::UnlockRegionPair(uint64_t first, uint64_t second) {
  return isOpen_ && file_->UnlockRegionPair(first, second);
}

void TEngineFile::EnterFile() {
  if (isOpen_) file_->Enter();
}

void TEngineFile::LeaveFile() {
  if (isOpen_) file_->Leave();
}

} // namespace vx
