// Key ranges of the conditions an index can answer: a comparison, IN or BETWEEN of a column
// (or of UPPER or LOWER of one, compared ignoring case) with constants, and the words of a
// TEXTSEARCH in the full-text index.
//
// A bound is a key compared with the index's own comparison over its first bytes, inclusive
// or not. A condition that excludes its constant (>, <, the two halves of <>) is bounded
// exclusively at the constant's key, so that the keys it selects are exactly those whose
// comparison with the constant says so: the same answer a record test gives, under every
// collation and for texts ending before the field does. The NULL rules are those of the
// per-record comparison (TExpEvaluator): NULL is a value of its own for = and <>, a NULL
// text orders as the empty one, and other ordering comparisons with a NULL are false.
#pragma once

#include "engine/filters/ExpNode.h"
#include "storage/IndexKey.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vx {

class TFieldDescriptor;
class TTextLocale;
class TWordSplitter;

struct TKeyBound {
  std::vector<uint8_t> Key; // the index's KeySize
  uint16_t Length = 0;      // bytes compared; 0: the bound is open
  bool Inclusive = true;
};

// The keys between two bounds.
struct TKeyInterval {
  TKeyBound Low;
  TKeyBound High;
};

// The keys that lie in every interval: all keys when there is none.
struct TKeyRange {
  std::vector<TKeyInterval> Within;
};

// The keys a condition selects: those of any of its ranges or, for NOT IN and NOT
// BETWEEN, every key of a record outside them.
struct TKeyRanges {
  std::vector<TKeyRange> Ranges;
  bool Complement = false;
};

// The column a condition is about when the condition has a shape an index can answer (see
// above), else null.
const TExpToken* IndexableColumn(const TExpToken& node);

// Whether a constant compared with a field has the key form of the field's values: of the
// field's type and, for a text, no longer than the field holds. A longer text would be cut
// and compare equal to its leading part.
bool KeyFormHolds(const TFieldDescriptor& field, const TExpToken& constant);

// The value of a constant (of the field's type, or NULL) in the key form of `field` as
// the first key field of an index with the layout `index`: null byte and value, the rest
// of the index's key size zero.
void ConstantKey(const TFieldDescriptor& field, const TExpToken& constant, const TKeyLayout& index,
                 std::vector<uint8_t>& key);

// The ranges of an indexable condition (IndexableColumn) on `field`, the first key field of
// an index with the layout `index`. The constants hold their key form (KeyFormHolds).
TKeyRanges ConditionRanges(const TExpToken& node, const TFieldDescriptor& field,
                           const TKeyLayout& index);

// The ranges of the words of a TEXTSEARCH in the full-text index: one range per search
// word that is not a stop word, whose records are intersected. None when every word is a
// stop word (every record passes).
std::vector<TKeyInterval> SearchWordRanges(const TExpToken& textSearch, const TWordSplitter& words,
                                           const TTextLocale& locale);

} // namespace vx
