/*
 * Keeps fixed-size keys back to back in one byte array; Reset must set the key size before Add,
 * Sort orders the keys by the comparator, and LowerBound binary-searches that order.
 */
#include "engine/KeyList.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vx {

void TKeyList::Reset(uint16_t keySize) {
  keys_.clear();
  keySize_ = keySize;
}

void TKeyList::Add(const uint8_t* key) {
  keys_.insert(keys_.end(), key, key + keySize_);
}

void TKeyList::Sort(const TKeyComparator& comparator) {
  const int32_t count = Count();
  // Indices are sorted rather than the bytes, since entries are only sized at run time; the keys
  // are then copied into a new array in that order.
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return comparator.Compare(Key(a), Key(b)) < 0; });
  std::vector<uint8_t> sorted(keys_.size());
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(sorted.data() + static_cast<size_t>(i) * keySize_,
                Key(order[static_cast<size_t>(i)]), keySize_);
  keys_.swap(sorted);
}

int32_t TKeyList::LowerBound(const TKeyComparator& comparator, const uint8_t* key,
                             bool& equal) const {
  int32_t low = 0, high = Count();
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (comparator.Compare(Key(middle), key) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  equal = low < Count() && comparator.Compare(Key(low), key) == 0;
  return low;
}

} // namespace vx
