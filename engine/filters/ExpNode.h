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
  Negate = 15,
  UnaryPlus = 16,
  Add = 17, // also string concatenation (||)
  Subtract = 18,
  Multiply = 19,
  Divide = 20,
  Like = 28,
  In = 29,
  InSubquery = 30,
  Between = 33,
  NotBetween = 34,
  NotLike = 35,
  NotIn = 36,
  NotInSubquery = 37,
  // Function codes (the operator of a function call node).
  Upper = 31,
  Lower = 32,
  Substring = 38,
  Replace = 39,
  Position = 40,
  Occurs = 41,
  TrimLeading = 42,
  TrimTrailing = 43,
  TrimBoth = 44,
  Length = 45,
  Left = 46,
  Right = 47,
  Repeat = 48,
  Concat = 49,
  Cast = 50,
  // EXTRACT of YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND and
  // MSECOND: ExtractYear to ExtractMSecond in that order.
  ExtractYear = 51,
  ExtractMSecond = 60,
  // YEARS, DAYS, HOURS, MINS, SECS and MSECSFROMMSECS in that order.
  YearsFromMSecs = 61,
  MSecsFromMSecs = 66,
  If = 67,
  Coalesce = 68,
  IfNull = 69,
  Abs = 70,
  Round = 71,
  Mod = 72,
  ACos = 73,
  ASin = 74,
  ATan = 75,
  ATan2 = 76,
  Ceiling = 77,
  Cos = 78,
  Cot = 79,
  Degrees = 80,
  Exp = 81,
  Floor = 82,
  Log = 83,
  Log10 = 84,
  Pi = 85,
  Power = 86,
  Radians = 87,
  Rand = 88,
  Sign = 89,
  Sin = 90,
  Sqrt = 91,
  Tan = 92,
  Truncate = 93,
  TextSearch = 94,
  TextOccurs = 95,
  LastAutoInc = 96,
  IdentCurrent = 97,
  UserFunction = 98,
  CurrentDate = 99,
  CurrentTime = 100,
  CurrentTimestamp = 101,
  CurrentGuid = 102,
  NullIf = 105,
  Case = 106,
};

// The comparison operators =, <>, >, <, >=, <=.
constexpr bool IsComparison(TExpOperator op) {
  return op >= TExpOperator::Equal && op <= TExpOperator::LessEqual;
}

// The operator that holds with the operands swapped: a < b is b > a.
constexpr TExpOperator Mirrored(TExpOperator op) {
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

struct TExpToken {
  std::string Text; // the node's source text, for messages
  TExpKind Kind = TExpKind::Constant;
  TExpOperator Operator = TExpOperator::None;
  // Set by the optimiser: 0 computed per record, 1 partly and 2 wholly from indexes.
  uint8_t OptimizeLevel = 0;
  // Set by the optimiser on a condition an index answers: the index's slot (the full-text
  // slot for TEXTSEARCH); -1 for any other node.
  int8_t ServingIndex = -1;
  int32_t EstimatedCount = 0;
  int64_t EstimatedCost = 0;
  int32_t Depth = 0;
  std::string Name; // of a column or function
  uint16_t FieldNumber = 0;
  // Column nodes: the table's descriptor of the field, found by ComputeNode the first time
  // it reads the column and kept, so that a record's read looks nothing up.
  const TFieldDescriptor* Field = nullptr;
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
  // The value in the stored encoding of DataType, as records hold it: integers
  // little-endian, Float and Timestamp as doubles, Date as a day number, Time as
  // milliseconds, Boolean as a 16-bit 0 or 1, BCD in its 34-byte form. Strings and memo
  // texts hold their bytes, ending at the first zero byte or at the end of the buffer.
  std::vector<uint8_t> Value;
};

// A reference to a field of the table.
std::unique_ptr<TExpToken> ColumnNode(const TFieldDescriptor& field);
// Gives a column named in a text the number, type and size of the field it names.
void BindColumn(TExpToken& column, const TFieldDescriptor& field);
// A constant of a field's type taken from the field's slot in a record image (its null
// byte, then the value); NULL when the null byte is 0.
std::unique_ptr<TExpToken> FieldConstantNode(const TFieldDescriptor& field, const uint8_t* record);
// A binary node over two operands, which it takes over.
std::unique_ptr<TExpToken> BinaryNode(TExpOperator op, std::unique_ptr<TExpToken> left,
                                      std::unique_ptr<TExpToken> right);
// A copy of a subtree, with its own parent links (the copy's root has none).
std::unique_ptr<TExpToken> CopyNode(const TExpToken& node);
// Whether a subtree refers to a column of the table.
bool HasColumn(const TExpToken& node);

} // namespace vx
