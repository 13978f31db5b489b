#include "engine/filters/KeyRanges.h"

#include "engine/filters/ExpValue.h"
#include "storage/FieldDescriptor.h"
#include "storage/FieldTypes.h"
#include "storage/FullText.h"
#include "storage/IndexFileLayout.h"

#include <algorithm>

namespace vx {

namespace {

using O = TExpOperator;

bool IsCaseCall(const TExpToken& node) {
  return node.Kind == TExpKind::Function &&
         (node.Operator == O::Upper || node.Operator == O::Lower);
}

// A column, or UPPER or LOWER of one in a condition that ignores case (whose comparison
// upper-cases both sides, as a case-insensitive index keys them).
const TExpToken* ColumnOf(const TExpToken& operand, bool ignoreCase) {
  if (operand.Kind == TExpKind::Column) return &operand;
  if (ignoreCase && IsCaseCall(operand) && operand.Arguments.size() == 1 &&
      operand.Arguments[0]->Kind == TExpKind::Column)
    return operand.Arguments[0].get();
  return nullptr;
}

// The ranges of one index's keys for conditions on its first field.
class TRangeBuilder {
public:
  TRangeBuilder(const TFieldDescriptor& field, const TKeyLayout& index)
      : field_(field), index_(index), text_(field.Type() == etString),
        descending_(index.Fields()[0].Descending),
        fieldLength_(static_cast<uint16_t>(index.Fields()[0].Length + 1)) {
    nullKey_.assign(index.KeySize(), 0);
    presentKey_ = nullKey_;
    presentKey_[0] = 1; // also the key of the empty text
  }

  TKeyRanges Comparison(TExpOperator op, const TExpToken& constant, uint16_t partialLength) const;
  TKeyRanges Between(const TExpToken& low, const TExpToken& high) const;

private:
  static TKeyRanges Empty() { return {}; }
  static TKeyRanges All() { return {.Ranges = {TKeyRange{}}}; }
  static TKeyRanges One(TKeyInterval interval) {
    return {.Ranges = {TKeyRange{.Within = {std::move(interval)}}}};
  }
  // The keys whose first field's null byte is `present` (0: NULL).
  TKeyInterval NullByte(bool present) const {
    const std::vector<uint8_t>& key = present ? presentKey_ : nullKey_;
    return {{key, 1, true}, {key, 1, true}};
  }
  // An ordering comparison in index order: a descending field reverses it.
  TKeyInterval Ordered(TExpOperator op, const std::vector<uint8_t>& key) const;

  const TFieldDescriptor& field_;
  const TKeyLayout& index_;
  const bool text_;
  const bool descending_;
  const uint16_t fieldLength_; // the first field's null byte and value
  std::vector<uint8_t> nullKey_;
  std::vector<uint8_t> presentKey_;
};

TKeyInterval TRangeBuilder::Ordered(TExpOperator op, const std::vector<uint8_t>& key) const {
  if (descending_) op = Mirrored(op);
  const TKeyBound at{key, fieldLength_, op == O::GreaterEqual || op == O::LessEqual};
  if (op == O::Greater || op == O::GreaterEqual) return {at, {}};
  return {{}, at};
}

TKeyRanges TRangeBuilder::Comparison(TExpOperator op, const TExpToken& constant,
                                     uint16_t partialLength) const {
  std::vector<uint8_t> key;
  ConstantKey(field_, constant, index_, key);
  if (op == O::Equal || op == O::NotEqual) {
    if (constant.IsNull) return One(NullByte(op == O::NotEqual));
    uint16_t length = fieldLength_;
    if (text_ && partialLength > 0)
      length = static_cast<uint16_t>(1 + std::min<uint16_t>(partialLength, fieldLength_ - 1));
    if (op == O::Equal) return One({{key, length, true}, {key, length, true}});
    // Below and above the constant; NULL keys lie in one of the halves.
    return {.Ranges = {TKeyRange{.Within = {{{}, {key, length, false}}}},
                       TKeyRange{.Within = {{{key, length, false}, {}}}}}};
  }
  if (text_) {
    // A NULL text orders as the empty one, and no text orders before the empty one.
    if (constant.IsNull || TextOf(constant).empty()) {
      if (op == O::Less) return Empty();
      if (op == O::GreaterEqual) return All();
      key = presentKey_;
    }
    return One(Ordered(op, key));
  }
  // Other types: an ordering comparison with a NULL holds only for <= and >= of two NULLs.
  if (constant.IsNull) {
    if (op == O::Less || op == O::Greater) return Empty();
    return One(NullByte(false));
  }
  return {.Ranges = {TKeyRange{.Within = {Ordered(op, key), NullByte(true)}}}};
}

TKeyRanges TRangeBuilder::Between(const TExpToken& low, const TExpToken& high) const {
  TKeyRanges from = Comparison(O::GreaterEqual, low, 0);
  TKeyRanges to = Comparison(O::LessEqual, high, 0);
  if (from.Ranges.empty() || to.Ranges.empty()) return Empty();
  TKeyRange& both = from.Ranges[0];
  for (TKeyInterval& interval : to.Ranges[0].Within)
    both.Within.push_back(std::move(interval));
  return from;
}

} // namespace

const TExpToken* IndexableColumn(const TExpToken& node) {
  auto constant = [](const auto& operand) { return operand->Kind == TExpKind::Constant; };
  if ((node.Kind == TExpKind::Binary || node.Kind == TExpKind::PreparedCompare) &&
      IsComparison(node.Operator) && node.Left && node.Right && constant(node.Right))
    return ColumnOf(*node.Left, node.IgnoreCase);
  if (node.Kind == TExpKind::Extended && node.Arguments.size() >= 2 &&
      (node.Operator == O::In || node.Operator == O::NotIn || node.Operator == O::Between ||
       node.Operator == O::NotBetween) &&
      std::all_of(node.Arguments.begin() + 1, node.Arguments.end(), constant))
    return ColumnOf(*node.Arguments[0], node.IgnoreCase);
  if (node.Kind == TExpKind::Function && node.Operator == O::TextSearch &&
      node.Arguments.size() == 2 && constant(node.Arguments[0]) &&
      node.Arguments[1]->Kind == TExpKind::Column)
    return node.Arguments[1].get();
  return nullptr;
}

bool KeyFormHolds(const TFieldDescriptor& field, const TExpToken& constant) {
  if (field.IsBlob()) return false;
  if (constant.IsNull) return true;
  if (constant.DataType != field.Type() || constant.SubType != field.Subtype()) return false;
  if (field.Type() == etString)
    return TextOf(constant).size() <= static_cast<size_t>(field.PhysicalSize()) - 1;
  return constant.Value.size() >= static_cast<size_t>(field.PhysicalSize());
}

void ConstantKey(const TFieldDescriptor& field, const TExpToken& constant, const TKeyLayout& index,
                 std::vector<uint8_t>& key) {
  const TKeyFieldSource source{
      field.Type(), field.Subtype(), static_cast<uint16_t>(field.Size()), 0, field.IsVirtual(),
      false};
  const TKeyLayout one(std::span(&source, 1), {true, index.CaseInsensitive(), index.Locale()});
  // The constant laid out as the field's slot, so that the one encoder of keys takes it.
  std::vector<uint8_t> slot;
  if (!field.IsVirtual()) slot.push_back(constant.IsNull ? 0 : 1);
  if (!constant.IsNull) slot.insert(slot.end(), constant.Value.begin(), constant.Value.end());
  slot.resize(std::max(slot.size(), static_cast<size_t>(field.SlotSize())), 0);
  key.assign(std::max(index.KeySize(), one.KeySize()), 0);
  one.BuildKey(slot.data(), 0, key.data());
}

TKeyRanges ConditionRanges(const TExpToken& node, const TFieldDescriptor& field,
                           const TKeyLayout& index) {
  const TRangeBuilder builder(field, index);
  switch (node.Operator) {
  case O::In:
  case O::NotIn: {
    TKeyRanges ranges{.Ranges = {}, .Complement = node.Operator == O::NotIn};
    for (size_t i = 1; i < node.Arguments.size(); ++i)
      for (TKeyRange& range : builder.Comparison(O::Equal, *node.Arguments[i], 0).Ranges)
        ranges.Ranges.push_back(std::move(range));
    return ranges;
  }
  case O::Between:
  case O::NotBetween: {
    TKeyRanges ranges = builder.Between(*node.Arguments[1], *node.Arguments[2]);
    ranges.Complement = node.Operator == O::NotBetween;
    return ranges;
  }
  default:
    return builder.Comparison(node.Operator, *node.Right, node.PartialLength);
  }
}

std::vector<TKeyInterval> SearchWordRanges(const TExpToken& textSearch, const TWordSplitter& words,
                                           const TTextLocale& locale) {
  const TExpToken& search = *textSearch.Arguments[0];
  const auto fieldNumber = textSearch.Arguments[1]->FieldNumber;
  std::vector<TKeyInterval> ranges;
  for (const TTextWord& word : words.Split(TextOf(search), true)) {
    // A prefix is the word up to its first asterisk; a whole word that is a stop word
    // matches every text.
    const size_t star = word.Text.find('*');
    const bool prefix = !word.Text.empty() && word.Text.back() == '*';
    if (!prefix && words.IsStopWord(word.Text)) continue;
    const std::string stem = prefix ? word.Text.substr(0, star) + "*" : word.Text;
    TKeyInterval range{{std::vector<uint8_t>(IndexLayout::FullTextKeySize), 0, true},
                       {std::vector<uint8_t>(IndexLayout::FullTextKeySize), 0, true}};
    FullTextSearchRange(fieldNumber, stem, locale, range.Low.Key.data(), range.High.Key.data());
    range.Low.Length = range.High.Length = IndexLayout::FullTextKeySize;
    ranges.push_back(std::move(range));
  }
  return ranges;
}

} // namespace vx
