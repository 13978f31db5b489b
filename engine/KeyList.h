// TKeyList: the sorted keys of a filtered cursor's visible records, through which the
// cursor navigates when few records pass its filters. Keys are held back to back in one
// array of fixed-size entries.
#pragma once

#include "storage/KeyCompare.h"

#include <cstdint>
#include <vector>

namespace vx {

class TKeyList {
public:
  // Empties the list for keys of `keySize` bytes.
  void Reset(uint16_t keySize);
  void Clear() { keys_.clear(); }
  void Add(const uint8_t* key);
  // Sorts the keys in index order.
  void Sort(const TKeyComparator& comparator);

  int32_t Count() const {
    return keySize_ == 0 ? 0 : static_cast<int32_t>(keys_.size() / keySize_);
  }
  bool Empty() const { return keys_.empty(); }
  const uint8_t* Key(int32_t i) const { return keys_.data() + static_cast<size_t>(i) * keySize_; }
  // The first entry whose key is not less than `key` (Count() when none) and whether it
  // equals it.
  int32_t LowerBound(const TKeyComparator& comparator, const uint8_t* key, bool& equal) const;

private:
  std::vector<uint8_t> keys_;
  uint16_t keySize_ = 0;
};

} // namespace vx
