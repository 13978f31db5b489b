// TExpToken: one node of a filter expression tree. A tree is made by the filter language's
// parser, or directly by the engine (Locate's comparisons); either way it is prepared before
// a filter takes it: column nodes carry their field number, type and size, constants their
// value in the column's stored encoding, and string comparisons their comparison modes.
//
// A node owns its operands. Parent links point back up for the optimiser's reordering of
// AND chains and are kept by the builders below.
#pragma once

#include "storage/FieldDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

enum class TExpKind : uint8_t {
  Unary = 1,           // NOT, unary minus, unary plus
  Binary = 2,          // arithmetic, comparison, AND, OR
  PreparedCompare = 3, // = or <> of strings with PartialLength and IgnoreCase
  Extended = 4,        // BETWEEN, LIKE, IN and their negations
  Column = 5,
  Constant = 6,
  FunctionName = 7,
  Function = 8,
};

enum class TExpOperator : uint8_t {
  None = 0,
  Equal = 3,
  NotEqual = 4,
  Greater = 5,
  Less = 6,
  GreaterEqual = 7,
  LessEqual = 8,
  Not = 9,
  And = 10,
  Or = 11,
};

// The comparison operators, whose operands are a column and a constant once prepared.
constexpr bool IsComparison(TExpOperator op) {
  return op >= TExpOperator::Equal && op <= TExpOperator::LessEqual;
}

struct TExpToken {
  std::string Text; // the node's source text, for messages
  TExpKind Kind = TExpKind::Constant;
  TExpOperator Operator = TExpOperator::None;
  // Set by the optimiser: 0 computed per record, 1 partly and 2 wholly from indexes.
  uint8_t OptimizeLevel = 0;
  int32_t EstimatedCount = 0;
  int64_t EstimatedCost = 0;
  int32_t Depth = 0;
  std::string Name; // of a column or function
  uint16_t FieldNumber = 0;
  bool IsNull = false;
  uint16_t PartialLength = 0; // prepared string comparisons: leading characters compared
  bool IgnoreCase = false;
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  int32_t Size = 0;
  uint8_t Scale = 0;
  int32_t Line = 0;
  int32_t Column = 0;
  TExpToken* Parent = nullptr;
  std::unique_ptr<TExpToken> Left;
  std::unique_ptr<TExpToken> Right;
  std::vector<std::unique_ptr<TExpToken>> Arguments;
  std::vector<uint8_t> Value; // a constant's value in its column's stored encoding
};

// A reference to a field of the table.
std::unique_ptr<TExpToken> ColumnNode(const TFieldDescriptor& field);
// A constant of a field's type taken from the field's slot in a record image (its null
// byte, then the value); NULL when the null byte is 0.
std::unique_ptr<TExpToken> FieldConstantNode(const TFieldDescriptor& field, const uint8_t* record);
// A binary node over two operands, which it takes over.
std::unique_ptr<TExpToken> BinaryNode(TExpOperator op, std::unique_ptr<TExpToken> left,
                                      std::unique_ptr<TExpToken> right);

} // namespace vx
