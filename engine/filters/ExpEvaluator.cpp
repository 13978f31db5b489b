/*
 * Compiles an expression tree once into a flat list of steps, then answers for each record by
 * walking those steps from the root. A column-to-constant comparison becomes an entry in
 * comparisons_. It holds a one-field key layout, the constant as a key and the number of key bytes
 * to compare. At evaluation the record's value is built as a key into the shared scratch buffer
 * and compared with the constant. Any other boolean node is handed to ComputeNode.
 */
#include "engine/filters/ExpEvaluator.h"

#include "engine/filters/ExpValue.h"
#include "engine/filters/KeyRanges.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FieldTypes.h"
#include "storage/IndexDescriptor.h"

#include <algorithm>

namespace vx {

TExpEvaluator::TExpEvaluator(TExpToken& root, TExpContext context, const std::string& tableName)
    : context_(std::move(context)), tableName_(tableName) {
  // Compile must run first because it fills comparisons_. The scratch buffer is then sized to the
  // longest key so that Compare never has to grow it per record.
  root_ = Compile(root);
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

// Children are compiled before the node's own step is pushed, so steps_ is in post-order and the
// root is the last entry.
int TExpEvaluator::Compile(TExpToken& node) {
  TStep step;
  // A comparison of a column with a constant in key form; -1 for any other node.
  const int keyComparison =
      (node.Kind == TExpKind::Binary || node.Kind == TExpKind::PreparedCompare) &&
              IsComparison(node.Operator)
          ? CompileComparison(node)
          : -1;
  // keyComparison is taken first, so a comparison whose key form holds the constant becomes a key
  // step even when it is not a constant node.
  if (node.Kind == TExpKind::Constant) {
    // A constant is true when it is not NULL and any byte of its stored value is nonzero; for
    // example, the single byte 0 is false.
    step.Constant = !node.IsNull &&
                    std::any_of(node.Value.begin(), node.Value.end(), [](uint8_t b) { return b; });
  } else if (keyComparison >= 0) {
    step.Comparison = keyComparison;
  } else if (node.Kind == TExpKind::Binary &&
             (node.Operator == TExpOperator::And || node.Operator == TExpOperator::Or) &&
             node.Left && node.Right) {
    step.Operator = node.Operator;
    step.Left = Compile(*node.Left);
    step.Right = Compile(*node.Right);
  } else if (node.Kind == TExpKind::Unary && node.Operator == TExpOperator::Not && node.Left) {
    step.Operator = node.Operator;
    step.Left = Compile(*node.Left);
  } else if (node.DataType == etBoolean && node.Kind != TExpKind::Constant) {
    // A verified condition of any other kind.
    step.Computed = &node;
  } else {
    // Any node left over, such as a constant-free node that is not boolean, cannot be a condition.
    RaiseUnsupported(node);
  }
  steps_.push_back(step);
  return static_cast<int>(steps_.size()) - 1;
}

int TExpEvaluator::CompileComparison(const TExpToken& node) {
  // A comparison missing an operand cannot be compiled, whatever its kind.
  if (!node.Left || !node.Right) RaiseUnsupported(node);
  const bool columnLeft = node.Left->Kind == TExpKind::Column;
  const TExpToken& column = columnLeft ? *node.Left : *node.Right;
  const TExpToken& constant = columnLeft ? *node.Right : *node.Left;
  // Two columns, or two constants, are not a key comparison; the -1 lets Compile treat the node as
  // a computed boolean step instead.
  if (column.Kind != TExpKind::Column || constant.Kind != TExpKind::Constant) return -1;
  const TFieldDescriptor* field =
      FindTableField(context_.Fields, static_cast<int16_t>(column.FieldNumber));
  if (field == nullptr || !KeyFormHolds(*field, constant)) return -1;

  TComparison comparison;
  // The record's key is always the left side of Compare, so with the constant on the left the
  // operator is mirrored, e.g. 5 < Col becomes Col > 5.
  comparison.Operator = columnLeft ? node.Operator : Mirrored(node.Operator);
  comparison.Text = field->Type() == etString;
  const bool ignoreCase = node.IgnoreCase && comparison.Text;
  const TKeyFieldSource source{field->Type(),
                               field->Subtype(),
                               static_cast<uint16_t>(field->Size()),
                               static_cast<uint16_t>(field->Offset()),
                               field->IsVirtual(),
                               false};
  const TKeyOptions options{true, ignoreCase, context_.Locale->Lcid()};
  comparison.Layout = TKeyLayout(std::span(&source, 1), options);
  comparison.Comparator = TKeyComparator(comparison.Layout);
  ConstantKey(*field, constant, comparison.Layout, comparison.Constant);
  comparison.Empty.assign(comparison.Constant.size(), 0);
  // A leading key byte of 0 marks NULL (see Compare). The empty text is therefore a leading 1
  // followed by zeros, the size of the constant.
  comparison.Empty[0] = 1;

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
    // The subtree is computed in place into its node's Value, and the node's truth is then read
    // from there.
    if (step.Computed != nullptr) {
      ComputeNode(*step.Computed, record, context_);
      return IsTrue(*step.Computed);
    }
    // A step with no comparison index is a compiled constant.
    return step.Comparison < 0
               ? step.Constant
               : Compare(comparisons_[static_cast<size_t>(step.Comparison)], record);
  }
}

// NULL rules: = and <> treat NULL as a value of its own; in < and > a NULL text orders as
// the empty one (whose key follows NULL's directly); for other types < and > with a NULL
// are false, <= and >= true only for two NULLs.
bool TExpEvaluator::Compare(const TComparison& comparison, const uint8_t* record) const {
  uint8_t* value = scratch_.data();
  comparison.Layout.BuildKey(record, 0, value);
  // A key's leading byte is 0 when its value is NULL.
  const bool anyNull = value[0] == 0 || comparison.Constant[0] == 0;
  const bool bothNull = value[0] == 0 && comparison.Constant[0] == 0;
  const bool ordering =
      comparison.Operator != TExpOperator::Equal && comparison.Operator != TExpOperator::NotEqual;
  // Only ordering operators on text swap a NULL for the empty text. With = and <> a NULL keeps its
  // own key, so NULL = NULL is true and NULL = '' is false.
  const uint8_t* a = ordering && comparison.Text && value[0] == 0 ? comparison.Empty.data() : value;
  const uint8_t* b = ordering && comparison.Text && comparison.Constant[0] == 0
                         ? comparison.Empty.data()
                         : comparison.Constant.data();
  const int order = comparison.Comparator.Compare(a, b, comparison.Length);
  switch (comparison.Operator) {
  case TExpOperator::Equal:
    return order == 0;
  case TExpOperator::NotEqual:
    return order != 0;
  case TExpOperator::Less:
    // For a non-text column, < with a NULL on either side is false.
    return (comparison.Text || !anyNull) && order < 0;
  case TExpOperator::Greater:
    return (comparison.Text || !anyNull) && order > 0;
  case TExpOperator::LessEqual:
    // For a non-text column with a NULL, <= is true only when both sides are NULL.
    return comparison.Text || !anyNull ? order <= 0 : bothNull;
  case TExpOperator::GreaterEqual:
    return comparison.Text || !anyNull ? order >= 0 : bothNull;
  default:
    // Operators other than the six comparisons never pass.
    return false;
  }
}

} // namespace vx
