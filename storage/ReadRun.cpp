#include "storage/ReadRun.h"

#include <algorithm>
#include <cstring>

namespace vx {

uint8_t* TReadRun::Prepare(size_t length) {
  count_ = 0;
  if (room_ < length) {
    // What it held is not wanted: a larger room takes its place without a copy.
    bytes_.reset();
    bytes_ = std::make_unique_for_overwrite<uint8_t[]>(length);
    room_ = length;
  }
  return bytes_.get();
}

void TReadRun::Hold(const void* owner, int32_t first, uint32_t count, uint32_t size,
                    uint64_t offset) {
  owner_ = owner;
  first_ = first;
  count_ = size == 0 ? 0 : count;
  size_ = size;
  offset_ = offset;
  used_ = true; // by the scan that read it, for the buffer it asked for
}

void TReadRun::Free() {
  count_ = 0;
  bytes_.reset();
  room_ = 0;
  owner_ = nullptr;
}

void TReadRun::Written(uint64_t offset, const uint8_t* bytes, uint32_t count) {
  if (count_ == 0) return;
  const uint64_t end = offset_ + uint64_t{count_} * size_;
  if (count == 0) {
    // A cut keeps the images wholly before it.
    if (offset < end)
      count_ = offset <= offset_ ? 0 : static_cast<uint32_t>((offset - offset_) / size_);
    return;
  }
  if (bytes == nullptr) { // nothing to copy from: none of the images can be trusted
    count_ = 0;
    return;
  }
  const uint64_t from = std::max(offset, offset_);
  const uint64_t to = std::min(offset + count, end);
  if (from < to) std::memcpy(bytes_.get() + (from - offset_), bytes + (from - offset), to - from);
}

} // namespace vx
