#include "storage/BufferIndex.h"

#include <bit>

namespace vx {

namespace {

constexpr size_t FirstSlotCount = 64;

} // namespace

bool TBufferIndex::Insert(std::unique_ptr<TBuffer>& buffer) {
  if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
  const int32_t number = buffer->Number();
  size_t at = Home(number);
  for (; slots_[at].Number != 0; at = (at + 1) & mask_)
    if (slots_[at].Number == number) return false;
  slots_[at].Number = number;
  slots_[at].Buffer = std::move(buffer);
  ++size_;
  return true;
}

std::unique_ptr<TBuffer> TBufferIndex::Remove(int32_t number) {
  if (size_ == 0) return nullptr;
  size_t at = Home(number);
  for (; slots_[at].Number != number; at = (at + 1) & mask_)
    if (slots_[at].Number == 0) return nullptr;
  std::unique_ptr<TBuffer> removed = std::move(slots_[at].Buffer);
  slots_[at].Number = 0;
  --size_;
  // Entries after the hole that could sit in it move back, so that every entry stays
  // reachable from its home slot without crossing an empty one.
  for (size_t next = (at + 1) & mask_; slots_[next].Number != 0; next = (next + 1) & mask_) {
    const size_t home = Home(slots_[next].Number);
    // Does `home` lie cyclically outside (at, next]? Then the entry may fill the hole.
    if (((next - home) & mask_) >= ((next - at) & mask_)) {
      slots_[at].Number = slots_[next].Number;
      slots_[at].Buffer = std::move(slots_[next].Buffer);
      slots_[next].Number = 0;
      at = next;
    }
  }
  return removed;
}

void TBufferIndex::Grow() {
  std::vector<TSlot> old = std::move(slots_);
  const size_t count = old.empty() ? FirstSlotCount : old.size() * 2;
  slots_ = std::vector<TSlot>(count);
  mask_ = count - 1;
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(count));
  for (TSlot& slot : old) {
    if (slot.Number == 0) continue;
    size_t at = Home(slot.Number);
    while (slots_[at].Number != 0)
      at = (at + 1) & mask_;
    slots_[at].Number = slot.Number;
    slots_[at].Buffer = std::move(slot.Buffer);
  }
}

} // namespace vx
