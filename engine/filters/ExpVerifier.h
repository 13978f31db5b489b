// TExpressionVerifier: resolves the column names of a parsed expression and checks its
// types bottom-up, giving every node its DataType, SubType, Size and Scale. Columns are
// resolved by the owner's callback (the cursor's fields, names compared without regard to
// case). A type error names the engine types that would have been accepted, as the
// language's messages do.
#pragma once

#include "engine/filters/ExpErrors.h"
#include "engine/filters/ExpNode.h"

#include <functional>

namespace vx {

class TExpressionVerifier {
public:
  // Fills FieldNumber, DataType, SubType, Size and Scale of a column node from its Name;
  // false when the table has no such column.
  using TColumnResolver = std::function<bool(TExpToken& column)>;

  TExpressionVerifier(TExpErrorSource errors, TColumnResolver resolve)
      : errors_(std::move(errors)), resolve_(std::move(resolve)) {}

  // Checks a filter's tree, whose root must be Boolean.
  void VerifyExpression(TExpToken& root);

private:
  void Verify(TExpToken& node);
  void VerifyUnary(TExpToken& node);
  void VerifyBinary(TExpToken& node);
  void VerifyExtended(TExpToken& node);
  void VerifyFunction(TExpToken& node);
  // An operand the operator cannot take: the accepted types, then the operand's text.
  [[noreturn]] void RaiseType(const TExpToken& operand, bool (*accepts)(const TExpToken&)) const;
  void RequireComparable(const TExpToken& left, const TExpToken& right) const;

  TExpErrorSource errors_;
  TColumnResolver resolve_;
};

} // namespace vx
