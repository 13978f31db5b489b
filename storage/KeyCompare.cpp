/*
 * Builds the segment list that TKeyComparator walks for any key that is not one plain byte run,
 * and walks it. Each segment compares as unsigned bytes or, for locale text, by collation, with
 * the sign reversed when it is descending. The first segment that differs decides.
 */
#include "storage/KeyCompare.h"

#include "storage/FieldTypes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vx {

namespace L = IndexLayout;

namespace {

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// The text ends at its first zero byte, or at the segment's end when there is none.
std::string_view TextAt(const uint8_t* bytes, size_t limit) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return {text, strnlen(text, limit)};
}

} // namespace

TKeyComparator::TKeyComparator(const TKeyLayout& layout) : keySize_(layout.KeySize()) {
  const bool collate = layout.Locale() != 0;
  if (collate) collation_ = &TTextLocale::Get(layout.Locale());
  if (layout.IsFullText()) {
    Add(0, L::FullTextWordOffset, false, false);
    Add(L::FullTextWordOffset, L::FullTextWordSize, collate, false);
    Add(L::FullTextSuffixOffset, L::RecordIDSuffixSize, false, false);
  } else {
    for (const TKeyField& field : layout.Fields()) {
      // A collated string splits into its null byte, compared as a byte, and its text. Any other
      // field is one byte run: its null byte plus its Length bytes.
      const bool text = collate && field.Type == etString && field.Subtype != estWideString;
      if (text) {
        Add(field.KeyOffset, 1, false, field.Descending);
        Add(static_cast<uint16_t>(field.KeyOffset + 1), field.Length, true, field.Descending);
      } else {
        Add(field.KeyOffset, static_cast<uint16_t>(field.Length + 1), false, field.Descending);
      }
    }
    // Key bytes past the value (the RecordID suffix) compare ascending.
    if (layout.KeySize() > layout.ValueSize())
      Add(layout.ValueSize(), static_cast<uint16_t>(layout.KeySize() - layout.ValueSize()), false,
          false);
  }
  plain_ = segments_.size() == 1 && !segments_[0].Text && !segments_[0].Descending;
}

// Adds a segment, joining it to the previous one when both are byte runs in one direction.
void TKeyComparator::Add(uint16_t offset, uint16_t length, bool text, bool descending) {
  if (!segments_.empty()) {
    TSegment& last = segments_.back();
    // E.g. ascending fields at offset 0 (4 + 1 bytes) and offset 5 (3 + 1 bytes) become one 9-byte
    // segment at offset 0.
    if (!text && !last.Text && last.Descending == descending &&
        last.Offset + last.Length == offset) {
      last.Length = static_cast<uint16_t>(last.Length + length);
      return;
    }
  }
  segments_.push_back({offset, length, text, descending});
}

int TKeyComparator::CompareSegments(const uint8_t* a, const uint8_t* b, size_t length) const {
  for (const TSegment& s : segments_) {
    // A partial key ends here: segments wholly past `length` are skipped, and a segment cut by it
    // compares only its first bytes.
    if (s.Offset >= length) return 0;
    const size_t n = std::min<size_t>(s.Length, length - s.Offset);
    const int result = s.Text
                           ? collation_->Compare(TextAt(a + s.Offset, n), TextAt(b + s.Offset, n))
                           : CompareBytes(a + s.Offset, b + s.Offset, n);
    if (result != 0) return s.Descending ? -Sign(result) : Sign(result);
  }
  return 0;
}

} // namespace vx
