// The one key comparison of every index. A comparator is built once from an index's key
// layout: it splits the key into segments compared as unsigned bytes (ascending, or
// reversed for a descending field) or, for String values of a table with a locale, by the
// locale's collation over at most the field's key length. The null byte of a field is
// compared as a byte before its text, so NULLs sort first; the RecordID suffix compares
// ascending. An index with only ascending byte segments compares with one memcmp.
//
// A comparison over fewer bytes than the key (a partial search key) stops after them; a
// text cut there compares its remaining characters by collation. No allocation, no
// virtual call: this runs for every key met in a descent, so the one-run case is inline
// and compares eight bytes at a time.
#pragma once

#include "platform/Locale.h"
#include "storage/BigEndian.h"
#include "storage/IndexKey.h"

#include <algorithm>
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
  int Compare(const uint8_t* a, const uint8_t* b, size_t length) const {
    return plain_ ? CompareBytes(a, b, std::min<size_t>(length, keySize_))
                  : CompareSegments(a, b, length);
  }
  int Compare(const uint8_t* a, const uint8_t* b) const { return Compare(a, b, keySize_); }

  // -1, 0 or 1 as the `n` bytes at a sort before, with or after those at b as unsigned
  // bytes: memcmp's order, without the call.
  static int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    for (; n >= 8; n -= 8, a += 8, b += 8) {
      const auto x = GetBE<uint64_t>(a);
      const auto y = GetBE<uint64_t>(b);
      if (x != y) return x < y ? -1 : 1;
    }
    if (n >= 4) {
      const auto x = GetBE<uint32_t>(a);
      const auto y = GetBE<uint32_t>(b);
      if (x != y) return x < y ? -1 : 1;
      n -= 4, a += 4, b += 4;
    }
    for (; n > 0; --n, ++a, ++b)
      if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
  }

private:
  int CompareSegments(const uint8_t* a, const uint8_t* b, size_t length) const;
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
