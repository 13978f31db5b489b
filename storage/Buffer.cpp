/*
 * Holds a cached buffer's data and copies it to and from disk images. SizeData sizes the data to
 * the owner's buffer data size, moving it to an owned block only when that size exceeds the room
 * at hand, and UseData(false) gives the owned block up. Dirty-flag changes go to the owner through
 * SetDirtyFlag. The base disk image is the data bytes unchanged.
 */
#include "storage/Buffer.h"

#include "storage/BufferedFile.h"

#include <algorithm>
#include <cstring>

namespace vx {

TBuffer::TBuffer(TBufferedFile& owner, bool withData) : owner_(owner) {
  UseData(withData);
}

TBuffer::TBuffer(TBufferedFile& owner, uint8_t* storage, uint32_t room)
    : owner_(owner), data_(storage), room_(room) {
  UseData(true);
}

void TBuffer::SizeData(uint32_t size) {
  if (size > room_) {
    // Existing bytes are copied over, so a buffer with no room that is sized to 512 gets a
    // 512-byte block, and a later smaller size keeps that room.
    auto block = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (size_ > 0) std::memcpy(block.get(), data_, size_);
    owned_ = std::move(block);
    data_ = owned_.get();
    room_ = size;
  }
  size_ = size;
}

void TBuffer::UseData(bool used) {
  if (used) {
    SizeData(owner_.GetBufferDataSize());
    return;
  }
  size_ = 0;
  if (owned_) { // a block of its own is given up; room in place stays
    owned_.reset();
    data_ = nullptr;
    room_ = 0;
  }
}

uint32_t TBuffer::DiskBytesUsed(const uint8_t* /*raw*/) const {
  return owner_.GetDiskBufferSize();
}

void TBuffer::DirtyChanged(bool value) {
  owner_.SetDirtyFlag(*this, value);
}

void TBuffer::Assign(const TBuffer& source) {
  SetDirty(source.dirty_);
  number_ = source.number_;
  if (const uint32_t n = std::min(size_, source.size_); n > 0) std::memcpy(data_, source.data_, n);
}

void TBuffer::SetData(const uint8_t* source) {
  std::memcpy(data_, source, size_);
  SetDirty(true);
}

void TBuffer::GetData(uint8_t* destination) const {
  std::memcpy(destination, data_, size_);
}

void TBuffer::Clear(int /*mode*/) {
  SizeData(owner_.GetBufferDataSize());
  std::memset(data_, 0, size_);
  SetDirty(false);
}

void TBuffer::LoadFromDisk(const uint8_t* raw) {
  std::memcpy(data_, raw, size_);
  SetDirty(false);
}

void TBuffer::SaveToDisk(uint8_t* raw) {
  std::memcpy(raw, data_, size_);
  SetDirty(false);
}

bool TBuffer::SameAs(const TBuffer& other) const {
  // The other buffer must hold at least Size() bytes, since SameAsData compares that many.
  return other.Size() >= Size() && SameAsData(other.Data());
}

bool TBuffer::SameAsData(const uint8_t* data) const {
  return std::memcmp(data_, data, size_) == 0;
}

} // namespace vx
