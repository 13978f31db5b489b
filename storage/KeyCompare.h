// The one key comparison of every index. A comparator is built once from an index's key
// layout: it splits the key into segments compared as unsigned bytes (ascending, or
// reversed for a descending field) or, for String values of a table with a locale, by the
// locale's collation over at most the field's key length. The null byte of a field is
// compared as a byte before its text, so NULLs sort first; the RecordID suffix compares
// ascending. An index with only ascending byte segments compares with one memcmp.
//
// A comparison over fewer bytes than the key (a partial search key) stops after them; a
// text cut there compares its remaining characters by collation. No allocation, no
// virtual call: this runs for every key met in a descent.
#pragma once

#include "platform/Locale.h"
#include "storage/IndexKey.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class TKeyComparator {
public:
  TKeyComparator() = default;
  explicit TKeyComparator(const TKeyLayout& layout);

  uint16_t KeySize() const { return keySize_; }

  // < 0, 0 or > 0 as key a sorts before, with or after key b, over their first `length`
  // bytes.
  int Compare(const uint8_t* a, const uint8_t* b, size_t length) const;
  int Compare(const uint8_t* a, const uint8_t* b) const { return Compare(a, b, keySize_); }

private:
  struct TSegment {
    uint16_t Offset = 0;
    uint16_t Length = 0;
    bool Text = false; // by collation
    bool Descending = false;
  };
  void Add(uint16_t offset, uint16_t length, bool text, bool descending);

  std::vector<TSegment> segments_;
  const TTextLocale* collation_ = nullptr;
  uint16_t keySize_ = 0;
  bool plain_ = true; // one ascending byte run over the whole key
};

} // namespace vx
