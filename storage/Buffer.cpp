#include "storage/Buffer.h"

#include "storage/BufferedFile.h"

#include <algorithm>
#include <cstring>

namespace vx {

TBuffer::TBuffer(TBufferedFile& owner, bool withData) : owner_(owner) {
  UseData(withData);
}

void TBuffer::UseData(bool used) {
  if (!used)
    std::vector<uint8_t>().swap(data_);
  else if (data_.size() != owner_.GetBufferDataSize())
    data_.resize(owner_.GetBufferDataSize());
}

void TBuffer::DirtyChanged(bool value) {
  owner_.SetDirtyFlag(*this, value);
}

void TBuffer::Assign(const TBuffer& source) {
  SetDirty(source.dirty_);
  number_ = source.number_;
  std::memcpy(data_.data(), source.data_.data(), std::min(data_.size(), source.data_.size()));
}

void TBuffer::SetData(const uint8_t* source) {
  std::memcpy(data_.data(), source, data_.size());
  SetDirty(true);
}

void TBuffer::GetData(uint8_t* destination) const {
  std::memcpy(destination, data_.data(), data_.size());
}

void TBuffer::Clear(int /*mode*/) {
  data_.assign(owner_.GetBufferDataSize(), uint8_t{0});
  SetDirty(false);
}

void TBuffer::LoadFromDisk(const uint8_t* raw) {
  std::memcpy(data_.data(), raw, data_.size());
  SetDirty(false);
}

void TBuffer::SaveToDisk(uint8_t* raw) {
  std::memcpy(raw, data_.data(), data_.size());
  SetDirty(false);
}

bool TBuffer::SameAs(const TBuffer& other) const {
  return other.Size() >= Size() && SameAsData(other.Data());
}

bool TBuffer::SameAsData(const uint8_t* data) const {
  return std::memcmp(data_.data(), data, data_.size()) == 0;
}

} // namespace vx
