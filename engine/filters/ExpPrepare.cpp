#include "engine/filters/ExpPrepare.h"

#include "engine/filters/ExpValue.h"
#include "storage/FieldTypes.h"

#include <cmath>
#include <string>

namespace vx {

namespace {

using O = TExpOperator;

class TPreparer {
public:
  TPreparer(bool ignoreCase, bool noPartialCompare, const TExpContext& context)
      : ignoreCase_(ignoreCase), noPartialCompare_(noPartialCompare), context_(context) {}

  void Prepare(std::unique_ptr<TExpToken>& slot);

private:
  void Fold(TExpToken& node) const;
  void ConvertToOperand(TExpToken& constant, const TExpToken& other) const;
  void PrepareStringComparison(std::unique_ptr<TExpToken>& slot);
  void PrepareLike(std::unique_ptr<TExpToken>& slot);
  void Replace(std::unique_ptr<TExpToken>& slot, std::unique_ptr<TExpToken> node) const;
  std::unique_ptr<TExpToken> BooleanConstant(const TExpToken& at, bool value) const;

  bool ignoreCase_;
  bool noPartialCompare_;
  const TExpContext& context_;
};

bool IsCaseCall(const TExpToken& node) {
  return node.Kind == TExpKind::Function &&
         (node.Operator == O::Upper || node.Operator == O::Lower);
}

// A column, or UPPER or LOWER of one.
bool IsColumnExpression(const TExpToken& node) {
  return node.Kind == TExpKind::Column ||
         (IsCaseCall(node) && node.Arguments[0]->Kind == TExpKind::Column);
}

void TPreparer::Replace(std::unique_ptr<TExpToken>& slot, std::unique_ptr<TExpToken> node) const {
  node->Parent = slot->Parent;
  slot = std::move(node);
}

std::unique_ptr<TExpToken> TPreparer::BooleanConstant(const TExpToken& at, bool value) const {
  auto constant = std::make_unique<TExpToken>();
  constant->Kind = TExpKind::Constant;
  constant->Text = at.Text;
  constant->Line = at.Line;
  constant->Column = at.Column;
  constant->DataType = etBoolean;
  constant->Size = 2;
  SetBoolean(*constant, value);
  return constant;
}

// Computes a subtree without columns once; the node becomes a constant of its type.
void TPreparer::Fold(TExpToken& node) const {
  ComputeNode(node, nullptr, context_);
  node.Kind = TExpKind::Constant;
  node.Left.reset();
  node.Right.reset();
  node.Arguments.clear();
  node.PartialLength = 0;
  node.IgnoreCase = false;
}

// A constant compared with an operand takes the operand's type, when its value survives the
// conversion: 2.5 stays 2.5 against an Integer column rather than becoming 2, so that
// Age < 2.5 still holds for 2. Texts keep their whole length against shorter columns.
void TPreparer::ConvertToOperand(TExpToken& constant, const TExpToken& other) const {
  if (constant.Kind != TExpKind::Constant || other.Kind == TExpKind::Constant) return;
  if (FamilyOf(other) == TTypeFamily::None) return;
  if (constant.DataType == other.DataType && constant.SubType == other.SubType) return;
  // A wide string's value is computed as text of the table's code page, as constants are.
  if (other.DataType == etString && other.SubType == estWideString &&
      FamilyOf(constant) == TTypeFamily::Text)
    return;
  std::unique_ptr<TExpToken> copy = CopyNode(constant);
  TExpToken& converted = *copy;
  ConvertValue(converted, other.DataType, other.SubType, other.Size, other.Scale, *context_.Locale,
               false);
  const bool numbers = IsNumericFamily(FamilyOf(constant)) && IsNumericFamily(FamilyOf(converted));
  if (numbers && !converted.IsNull && NumberOf(converted) != NumberOf(constant)) return;
  if (numbers && converted.IsNull && !constant.IsNull) return; // out of the type's range
  constant.DataType = converted.DataType;
  constant.SubType = converted.SubType;
  constant.Size = converted.Size;
  constant.Scale = converted.Scale;
  constant.IsNull = converted.IsNull;
  constant.Value = std::move(converted.Value);
}

void TPreparer::Prepare(std::unique_ptr<TExpToken>& slot) {
  TExpToken& node = *slot;
  if (node.Kind == TExpKind::Constant || node.Kind == TExpKind::Column) return;
  if (!HasColumn(node)) return Fold(node);

  // UPPER(column) compared with a call of the same function: the comparison ignores case,
  // so that a case-insensitive index can answer it. Seen before the call is folded.
  const bool caseCalls = IsComparison(node.Operator) && node.Left && node.Right &&
                         IsCaseCall(*node.Left) && IsCaseCall(*node.Right) &&
                         node.Left->Operator == node.Right->Operator;

  if (node.Left) Prepare(node.Left);
  if (node.Right) Prepare(node.Right);
  for (auto& argument : node.Arguments)
    Prepare(argument);

  if ((node.Kind == TExpKind::Binary) && IsComparison(node.Operator)) {
    if (HasColumn(*node.Right) && !HasColumn(*node.Left)) {
      std::swap(node.Left, node.Right);
      node.Operator = Mirrored(node.Operator);
    }
    ConvertToOperand(*node.Right, *node.Left);
    if (caseCalls) {
      node.Kind = TExpKind::PreparedCompare;
      node.IgnoreCase = true;
    }
    if (node.Operator == O::Equal || node.Operator == O::NotEqual) PrepareStringComparison(slot);
    return;
  }
  if (node.Kind == TExpKind::Extended) {
    if (node.Operator == O::Like || node.Operator == O::NotLike) return PrepareLike(slot);
    for (size_t i = 1; i < node.Arguments.size(); ++i)
      ConvertToOperand(*node.Arguments[i], *node.Arguments[0]);
  }
}

// = and <> of a column expression with a String constant: under the case-insensitive
// option, or with trailing asterisks, a prepared comparison; the asterisks (unless the
// option forbids partial comparisons) leave the leading part to compare.
void TPreparer::PrepareStringComparison(std::unique_ptr<TExpToken>& slot) {
  TExpToken& node = *slot;
  TExpToken& constant = *node.Right;
  if (!IsColumnExpression(*node.Left) || constant.Kind != TExpKind::Constant || constant.IsNull ||
      FamilyOf(constant) != TTypeFamily::Text || FamilyOf(*node.Left) != TTypeFamily::Text)
    return;
  std::string text(TextOf(constant));
  const size_t stem = text.find_last_not_of('*') + 1; // 0 when all asterisks
  const bool trailingOnly = stem < text.size() && text.find('*') == stem;
  const bool partial = trailingOnly && !noPartialCompare_;
  if (!ignoreCase_ && !partial) return;
  node.Kind = TExpKind::PreparedCompare;
  node.IgnoreCase = node.IgnoreCase || ignoreCase_;
  if (!partial) return;
  if (stem == 0) return Replace(slot, BooleanConstant(node, node.Operator == O::Equal));
  text.resize(stem);
  SetText(constant, text);
  node.PartialLength = static_cast<uint16_t>(stem);
}

// LIKE with a String pattern whose only wildcards are trailing percent signs: = (NOT LIKE:
// <>) over the text before them, the escape characters removed. A pattern without percent
// signs compares the whole value.
void TPreparer::PrepareLike(std::unique_ptr<TExpToken>& slot) {
  TExpToken& node = *slot;
  const TExpToken& pattern = *node.Arguments[1];
  if (pattern.Kind != TExpKind::Constant || pattern.IsNull ||
      FamilyOf(pattern) != TTypeFamily::Text)
    return;
  char escape = '\0';
  if (node.Arguments.size() > 2) {
    const TExpToken& e = *node.Arguments[2];
    if (e.Kind != TExpKind::Constant) return;
    if (!e.IsNull && !TextOf(e).empty()) escape = TextOf(e)[0];
  }
  const std::string_view source = TextOf(pattern);
  std::string text;
  bool run = false;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (run && c != '%') return; // a percent sign before the end
    if (escape != '\0' && c == escape && i + 1 < source.size()) {
      text += source[++i];
    } else if (c == '%') {
      run = true;
    } else if (c == '_') {
      return;
    } else {
      text += c;
    }
  }
  const bool like = node.Operator == O::Like;
  if (text.empty()) {
    if (run) Replace(slot, BooleanConstant(node, like));
    return;
  }
  auto constant = CopyNode(pattern);
  SetText(*constant, text);
  auto comparison =
      BinaryNode(like ? O::Equal : O::NotEqual, std::move(node.Arguments[0]), std::move(constant));
  comparison->Kind = TExpKind::PreparedCompare;
  comparison->Text = node.Text;
  comparison->Line = node.Line;
  comparison->Column = node.Column;
  comparison->DataType = etBoolean;
  comparison->Size = 2;
  comparison->PartialLength = run ? static_cast<uint16_t>(text.size()) : 0;
  Replace(slot, std::move(comparison));
}

} // namespace

std::unique_ptr<TExpToken> PrepareExpression(std::unique_ptr<TExpToken> root, bool ignoreCase,
                                             bool noPartialCompare, const TExpContext& context) {
  TPreparer(ignoreCase, noPartialCompare, context).Prepare(root);
  return root;
}

} // namespace vx
