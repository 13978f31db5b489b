#include "engine/filters/ExpEvaluator.h"

#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FieldTypes.h"
#include "storage/IndexDescriptor.h"

#include <algorithm>

namespace vx {

namespace {

// The operator that holds with the operands swapped: a < b is b > a.
TExpOperator Mirrored(TExpOperator op) {
  switch (op) {
  case TExpOperator::Greater:
    return TExpOperator::Less;
  case TExpOperator::Less:
    return TExpOperator::Greater;
  case TExpOperator::GreaterEqual:
    return TExpOperator::LessEqual;
  case TExpOperator::LessEqual:
    return TExpOperator::GreaterEqual;
  default:
    return op;
  }
}

} // namespace

TExpEvaluator::TExpEvaluator(const TExpToken& root, std::span<const TFieldDescriptor> fields,
                             TLCID locale, const std::string& tableName)
    : tableName_(tableName) {
  root_ = Compile(root, {fields, locale});
  size_t longest = 0;
  for (const TComparison& comparison : comparisons_)
    longest = std::max<size_t>(longest, comparison.Layout.KeySize());
  scratch_.assign(longest, 0);
}

void TExpEvaluator::RaiseUnsupported(const TExpToken& node) const {
  RaiseEngineError(VXDB_INVALIDFILTER, {.TableName = tableName_,
                                        .Message = "invalid filter specified",
                                        .Line = node.Line,
                                        .Column = node.Column});
}

int TExpEvaluator::Compile(const TExpToken& node, const TTable& table) {
  TStep step;
  if (node.Kind == TExpKind::Constant) {
    step.Constant = !node.IsNull &&
                    std::any_of(node.Value.begin(), node.Value.end(), [](uint8_t b) { return b; });
  } else if ((node.Kind == TExpKind::Binary || node.Kind == TExpKind::PreparedCompare) &&
             IsComparison(node.Operator)) {
    step.Comparison = CompileComparison(node, table);
  } else if (node.Kind == TExpKind::Binary &&
             (node.Operator == TExpOperator::And || node.Operator == TExpOperator::Or) &&
             node.Left && node.Right) {
    step.Operator = node.Operator;
    step.Left = Compile(*node.Left, table);
    step.Right = Compile(*node.Right, table);
  } else if (node.Kind == TExpKind::Unary && node.Operator == TExpOperator::Not && node.Left) {
    step.Operator = node.Operator;
    step.Left = Compile(*node.Left, table);
  } else {
    RaiseUnsupported(node);
  }
  steps_.push_back(step);
  return static_cast<int>(steps_.size()) - 1;
}

int TExpEvaluator::CompileComparison(const TExpToken& node, const TTable& table) {
  if (!node.Left || !node.Right) RaiseUnsupported(node);
  const bool columnLeft = node.Left->Kind == TExpKind::Column;
  const TExpToken& column = columnLeft ? *node.Left : *node.Right;
  const TExpToken& constant = columnLeft ? *node.Right : *node.Left;
  if (column.Kind != TExpKind::Column || constant.Kind != TExpKind::Constant)
    RaiseUnsupported(node);
  const TFieldDescriptor* field =
      FindTableField(table.Fields, static_cast<int16_t>(column.FieldNumber));
  if (field == nullptr || field->IsBlob() ||
      constant.Value.size() < static_cast<size_t>(field->PhysicalSize()))
    RaiseUnsupported(node);

  TComparison comparison;
  comparison.Operator = columnLeft ? node.Operator : Mirrored(node.Operator);
  comparison.Text = field->Type() == etString;
  const bool ignoreCase = node.IgnoreCase && comparison.Text;
  TKeyFieldSource source{field->Type(),
                         field->Subtype(),
                         static_cast<uint16_t>(field->Size()),
                         static_cast<uint16_t>(field->Offset()),
                         field->IsVirtual(),
                         false};
  const TKeyOptions options{true, ignoreCase, table.Locale};
  comparison.Layout = TKeyLayout(std::span(&source, 1), options);
  comparison.Comparator = TKeyComparator(comparison.Layout);

  // The constant, laid out as the field's slot so that the same encoder keys it.
  std::vector<uint8_t> slot;
  if (!field->IsVirtual()) slot.push_back(constant.IsNull ? 0 : 1);
  slot.insert(slot.end(), constant.Value.begin(), constant.Value.end());
  source.RecordOffset = 0;
  const TKeyLayout constantLayout(std::span(&source, 1), options);
  comparison.Constant.assign(constantLayout.KeySize(), 0);
  constantLayout.BuildKey(slot.data(), 0, comparison.Constant.data());

  comparison.Length = comparison.Layout.KeySize();
  const uint16_t valueLength = comparison.Layout.Fields()[0].Length;
  if (comparison.Text && node.PartialLength > 0)
    comparison.Length = static_cast<uint16_t>(1 + std::min(node.PartialLength, valueLength));
  comparisons_.push_back(std::move(comparison));
  return static_cast<int>(comparisons_.size()) - 1;
}

bool TExpEvaluator::Evaluate(int index, const uint8_t* record) const {
  const TStep& step = steps_[static_cast<size_t>(index)];
  switch (step.Operator) {
  case TExpOperator::And:
    return Evaluate(step.Left, record) && Evaluate(step.Right, record);
  case TExpOperator::Or:
    return Evaluate(step.Left, record) || Evaluate(step.Right, record);
  case TExpOperator::Not:
    return !Evaluate(step.Left, record);
  default:
    return step.Comparison < 0
               ? step.Constant
               : Compare(comparisons_[static_cast<size_t>(step.Comparison)], record);
  }
}

// NULL rules: = and <> treat NULL as a value of its own; a NULL string orders as the empty
// one; for other types < and > with a NULL are false, <= and >= true only for two NULLs.
bool TExpEvaluator::Compare(const TComparison& comparison, const uint8_t* record) const {
  uint8_t* value = scratch_.data();
  comparison.Layout.BuildKey(record, 0, value);
  const int order =
      comparison.Comparator.Compare(value, comparison.Constant.data(), comparison.Length);
  const bool anyNull = value[0] == 0 || comparison.Constant[0] == 0;
  const bool bothNull = value[0] == 0 && comparison.Constant[0] == 0;
  switch (comparison.Operator) {
  case TExpOperator::Equal:
    return order == 0;
  case TExpOperator::NotEqual:
    return order != 0;
  case TExpOperator::Less:
    return (comparison.Text || !anyNull) && order < 0;
  case TExpOperator::Greater:
    return (comparison.Text || !anyNull) && order > 0;
  case TExpOperator::LessEqual:
    return comparison.Text || !anyNull ? order <= 0 : bothNull;
  case TExpOperator::GreaterEqual:
    return comparison.Text || !anyNull ? order >= 0 : bothNull;
  default:
    return false;
  }
}

} // namespace vx
