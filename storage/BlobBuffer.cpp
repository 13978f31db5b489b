/*
 * Keeps one cursor's open BLOB values and switches the record image between referring to a handle
 * and to a stored chain. A field's slot holds the null byte at Offset, then the reference and the
 * change counter. Opening reads the chain into a new handle and writes the negated identity into
 * the record. Writes and truncations change only the in-memory value and the null byte. Closing
 * the last user, or posting, writes the chain's first block and counter back into the record.
 */
#include "storage/BlobBuffer.h"

#include "storage/BlobFile.h"
#include "storage/BlobFileLayout.h"
#include "storage/EngineError.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vx {

using namespace blobfile;

namespace {

// The BLOB field's bytes in a record: the null byte, then the reference and the counter.
uint8_t* NullByte(uint8_t* record, const TBlobField& field) {
  return record + field.Offset;
}
int32_t Reference(const uint8_t* record, const TBlobField& field) {
  // The reference and counter offsets count from just past the null byte.
  return GetLE<int32_t>(record + field.Offset + 1 + FieldFirstBlockOffset);
}
void SetReference(uint8_t* record, const TBlobField& field, int32_t reference) {
  PutLE<int32_t>(record + field.Offset + 1 + FieldFirstBlockOffset, reference);
}
int32_t Counter(const uint8_t* record, const TBlobField& field) {
  return GetLE<int32_t>(record + field.Offset + 1 + FieldCounterOffset);
}
void SetCounter(uint8_t* record, const TBlobField& field, int32_t counter) {
  PutLE<int32_t>(record + field.Offset + 1 + FieldCounterOffset, counter);
}

// The record refers to an open value: present unless it is empty.
void ReferToHandle(uint8_t* record, const TBlobBuffer& handle) {
  // The null byte follows the in-memory value, so a value emptied by a truncation reads as null
  // before posting.
  SetReference(record, handle.Field, -handle.Identity);
  *NullByte(record, handle.Field) = handle.Value.empty() ? 0 : 1;
}

// The record refers to the stored value: present when there is a chain.
void ReferToChain(uint8_t* record, const TBlobBuffer& handle) {
  // A first block of 0 means no chain, so the field becomes null.
  SetReference(record, handle.Field, handle.FirstBlock);
  SetCounter(record, handle.Field, handle.BlobCounter);
  *NullByte(record, handle.Field) = handle.FirstBlock != 0 ? 1 : 0;
}

} // namespace

TBlobHandles::TBlobHandles(TBlobFile& file) : file_(file) {}

TBlobHandles::~TBlobHandles() = default;

TBlobBuffer* TBlobHandles::Find(int32_t identity) const {
  auto at = std::find_if(handles_.begin(), handles_.end(),
                         [identity](const auto& handle) { return handle->Identity == identity; });
  return at != handles_.end() ? at->get() : nullptr;
}

TBlobBuffer* TBlobHandles::HandleOf(const TBlobField& field, const uint8_t* record) const {
  // Zero or positive is a block number, never a handle.
  const int32_t reference = Reference(record, field);
  if (reference >= 0) return nullptr;
  TBlobBuffer* handle = Find(-reference);
  // Another field's handle is not this field's value.
  return handle != nullptr && handle->Field.Offset == field.Offset ? handle : nullptr;
}

TBlobBuffer& TBlobHandles::Required(const TBlobField& field, const uint8_t* record) const {
  TBlobBuffer* handle = HandleOf(field, record);
  if (handle == nullptr) file_.RaiseTableError(VXDB_INVALIDBLOBHANDLE);
  return *handle;
}

// Identities only grow, so a stale reference to a freed handle never finds another one.
int32_t TBlobHandles::NewIdentity() {
  do {
    // After the largest int32 identity the count starts again at 1, skipping any identity still
    // held by a live handle.
    lastIdentity_ = lastIdentity_ == std::numeric_limits<int32_t>::max() ? 1 : lastIdentity_ + 1;
  } while (Find(lastIdentity_) != nullptr);
  return lastIdentity_;
}

void TBlobHandles::FreeHandle(const TBlobBuffer* handle) {
  std::erase_if(handles_, [handle](const auto& owned) { return owned.get() == handle; });
}

int32_t TBlobHandles::OpenBlobHandle(const TBlobField& field, uint8_t* record, TBlobMode mode,
                                     bool transient) {
  if (Reference(record, field) < 0) {
    TBlobBuffer* handle = HandleOf(field, record);
    if (handle == nullptr) file_.RaiseTableError(VXDB_INVALIDBLOBOFFSET);
    // An open for writing by the record set takes over the handle without adding a user; every
    // other open adds one, which a close must match.
    if (mode == TBlobMode::ReadWrite && !transient) {
      handle->Transient = false;
      // Opened for reading first: writes through it must not be dropped.
      if (handle->Mode == TBlobMode::Read) handle->Mode = TBlobMode::ReadWrite;
    } else {
      ++handle->OpenCount;
    }
    // The size returned is the in-memory value's, with any unposted changes.
    return static_cast<int32_t>(handle->Value.size());
  }
  if (handles_.size() >= MaxHandles) file_.RaiseTableError(VXDB_OPENBLOBLIMIT);
  auto handle = std::make_unique<TBlobBuffer>();
  handle->Field = field;
  handle->FirstBlock = Reference(record, field);
  handle->BlobCounter = Counter(record, field);
  handle->Mode = mode;
  handle->Transient = transient;
  // The record is rewritten only after this read, so until then it still refers to its chain.
  file_.ReadBlob(*handle);
  handle->OpenCount = 1;
  // Copied before any write, so it holds the value as opened.
  if (field.FullTextIndexed) handle->SavedValue = handle->Value;
  handle->Identity = NewIdentity();
  ReferToHandle(record, *handle);
  handles_.push_back(std::move(handle));
  return static_cast<int32_t>(handles_.back()->Value.size());
}

uint32_t TBlobHandles::ReadBlobHandle(const TBlobField& field, const uint8_t* record,
                                      uint32_t offset, uint32_t count, uint8_t* destination) {
  const TBlobBuffer& handle = Required(field, record);
  const size_t size = handle.Value.size();
  if (offset >= size) return 0;
  // Example: size 10, offset 4, count 100 copies 6 bytes.
  const auto copied = static_cast<uint32_t>(std::min<size_t>(count, size - offset));
  if (copied > 0) std::memcpy(destination, handle.Value.data() + offset, copied);
  return copied;
}

void TBlobHandles::WriteBlobHandle(const TBlobField& field, uint8_t* record, uint32_t offset,
                                   uint32_t count, const uint8_t* source) {
  TBlobBuffer& handle = Required(field, record);
  // A handle opened for reading ignores writes without an error.
  if (handle.Mode != TBlobMode::ReadWrite) return;
  // Summed in 64 bits so offset + count cannot wrap; for example offset 0xFFFFFFF0 with count 0x20
  // gives 0x100000010, above the int32 limit, and raises VXDB_INVALIDBLOBLEN.
  const uint64_t end = uint64_t{offset} + count;
  if (end > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    file_.RaiseTableError(VXDB_INVALIDBLOBLEN);
  handle.Modified = true;
  // Growing fills any gap with zeros: writing 3 bytes at offset 10 into a 5-byte value gives 13
  // bytes, bytes 5 to 9 zero.
  if (end > handle.Value.size()) handle.Value.resize(end);
  if (count > 0) std::memcpy(handle.Value.data() + offset, source, count);
  *NullByte(record, field) = handle.Value.empty() ? 0 : 1;
}

void TBlobHandles::TruncateBlobHandle(const TBlobField& field, uint8_t* record, uint32_t newSize) {
  TBlobBuffer& handle = Required(field, record);
  if (handle.Mode != TBlobMode::ReadWrite) return;
  if (newSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    file_.RaiseTableError(VXDB_INVALIDBLOBLEN);
  // Marked modified even when newSize equals the current size, so posting still issues a new
  // counter.
  handle.Modified = true;
  handle.Value.resize(newSize);
  *NullByte(record, field) = handle.Value.empty() ? 0 : 1;
}

int32_t TBlobHandles::GetBlobHandleSize(const TBlobField& field, const uint8_t* record) {
  return static_cast<int32_t>(Required(field, record).Value.size());
}

void TBlobHandles::CloseBlobHandle(const TBlobField& field, uint8_t* record) {
  TBlobBuffer& handle = Required(field, record);
  // Keeps the 16-bit count from wrapping below zero.
  if (handle.OpenCount > 0) --handle.OpenCount;
  if (handle.OpenCount > 0) return;
  // The record refers to FirstBlock and BlobCounter again; unposted changes in Value are lost when
  // the handle is freed.
  ReferToChain(record, handle);
  FreeHandle(&handle);
}

void TBlobHandles::PostBlobHandles(uint8_t* record,
                                   const std::function<int32_t()>& nextBlobCounter) {
  // Only the handles this record refers to: another record's open value must not become
  // this record's.
  std::vector<TBlobBuffer*> posted;
  for (const auto& handle : handles_)
    if (handle->Mode != TBlobMode::Trigger && HandleOf(handle->Field, record) == handle.get())
      posted.push_back(handle.get());
  for (TBlobBuffer* handle : posted) {
    // An unchanged handle keeps its counter and chain.
    if (!handle->Modified) continue;
    // The new counter goes into the record at once, before the chain is written or freed.
    handle->BlobCounter = nextBlobCounter();
    SetCounter(record, handle->Field, handle->BlobCounter);
    if (handle->Value.empty())
      file_.FreeBlob(*handle);
    else
      file_.WriteBlob(*handle);
  }
  // Every changed value is written or freed before any reference in the record turns back into a
  // block number.
  for (TBlobBuffer* handle : posted)
    ReferToChain(record, *handle);
  // Every transient handle in the list is freed, not only those this record referred to.
  std::erase_if(handles_, [](const auto& handle) { return handle->Transient; });
}

} // namespace vx
