// TBufferIndex: the buffer cache's index from buffer number to buffer, which owns the cached
// buffers. Every cache request looks a number up here, and every read from disk removes one
// buffer and adds another, so it is an open-addressing table (linear probing, Fibonacci
// hashing of the number, at most three quarters full): a lookup reads one or two adjacent
// slots of one array instead of following a bucket list through the heap. Removal shifts
// the following entries back, so that no deleted-slot markers accumulate.
#pragma once

#include "storage/Buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

class TBufferIndex {
public:
  size_t size() const { return size_; }

  // The buffer numbered `number`, or null.
  TBuffer* Find(int32_t number) const {
    if (size_ == 0) return nullptr;
    for (size_t at = Home(number);; at = (at + 1) & mask_) {
      const TSlot& slot = slots_[at];
      if (slot.Number == number) return slot.Buffer.get();
      if (slot.Number == 0) return nullptr;
    }
  }
  // Adds a buffer (numbered from 1); false, leaving `buffer` with the caller, when one of
  // that number is there already.
  bool Insert(std::unique_ptr<TBuffer>& buffer);
  // Takes the buffer numbered `number` out; null when there is none.
  std::unique_ptr<TBuffer> Remove(int32_t number);
  // Empties the index, handing every buffer to `take` (which may keep it).
  template <class F> void Clear(F&& take) {
    for (TSlot& slot : slots_) {
      if (slot.Number == 0) continue;
      take(std::move(slot.Buffer));
      slot.Buffer.reset();
      slot.Number = 0;
    }
    size_ = 0;
  }

private:
  struct TSlot {
    int32_t Number = 0; // 0: empty
    std::unique_ptr<TBuffer> Buffer;
  };

  size_t Home(int32_t number) const {
    return static_cast<size_t>(
        (static_cast<uint64_t>(static_cast<uint32_t>(number)) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow();

  std::vector<TSlot> slots_; // a power of two in size, or empty
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t size_ = 0;
};

} // namespace vx
