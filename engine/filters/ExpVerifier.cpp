/*
 * Types a parsed filter expression bottom-up. Verify dispatches on each node's kind and verifies
 * the children first, then sets the node's DataType, SubType, Size and Scale from theirs, so every
 * parent sees typed operands. Columns get their types from the owner's resolver callback.
 * Operators are checked with the Accepts predicates, Comparable and ArithmeticType, and a NULL
 * constant (family None) is accepted wherever a value is. On a mismatch the error lists, in kTypes
 * order, each engine type that would have passed, found by trying that type as a column operand
 * through the same check.
 */
#include "engine/filters/ExpVerifier.h"

#include "engine/filters/ExpValue.h"
#include "storage/FieldTypes.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vx {

namespace {

using O = TExpOperator;
using F = TTypeFamily;

// An engine type and subtype pair, copied into a node's DataType and SubType.
struct TType {
  uint8_t Type = 0;
  uint8_t Subtype = 0;
};

// Every engine type by its name, in the order messages list them.
struct TNamedType {
  std::string_view Name;
  TType Type;
};
// The error paths walk this table front to back, so its order is the order of names in messages.
// RaiseType leaves out entries whose family is None.
constexpr TNamedType kTypes[] = {
    {"String", {etString, estNone}},       {"FixedChar", {etString, estFixedChar}},
    {"GUID", {etString, estGuid}},         {"Bytes", {etBytes, estNone}},
    {"VarBytes", {etVarBytes, estNone}},   {"Boolean", {etBoolean, estNone}},
    {"SmallInt", {etSmallInt, estNone}},   {"Word", {etWord, estNone}},
    {"AutoInc", {etInteger, estAutoInc}},  {"Integer", {etInteger, estNone}},
    {"LargeInt", {etLargeInt, estNone}},   {"Currency", {etFloat, estCurrency}},
    {"Float", {etFloat, estNone}},         {"BCD", {etBCD, estNone}},
    {"Date", {etDate, estNone}},           {"Time", {etTime, estNone}},
    {"Timestamp", {etTimestamp, estNone}}, {"Memo", {etBlob, estMemo}},
    {"Graphic", {etBlob, estGraphic}},     {"BLOB", {etBlob, estNone}},
};

// "A, B or C".
std::string Listed(const std::vector<std::string_view>& names) {
  // Joins with commas and puts "or" before the last: {A, B, C} gives "A, B or C". A single name
  // stands alone, and an empty list gives an empty string.
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// An operand of a type, as a column of that type would be.
TExpToken Typed(TType type) {
  // Marked as a column, not a constant, so Comparable's conversion rule for constants never
  // applies to a candidate type.
  TExpToken node;
  node.Kind = TExpKind::Column;
  node.DataType = type.Type;
  node.SubType = type.Subtype;
  return node;
}

// IsInt admits only the Integer family; IsWhole adds LargeInt.
bool IsInt(F f) {
  return f == F::Integer;
}
bool IsWhole(F f) {
  return f == F::Integer || f == F::LargeInt;
}
bool IsDated(F f) {
  return f == F::Date || f == F::Time || f == F::Timestamp;
}

// The result type of arithmetic, by the rules of the language; none when the operands
// have no result. A NULL constant takes the other operand's type.
std::optional<TType> ArithmeticType(TExpOperator op, const TExpToken& left,
                                    const TExpToken& right) {
  const F a = FamilyOf(left), b = FamilyOf(right);
  // Two NULL constants give Integer.
  if (a == F::None && b == F::None) return TType{etInteger, estNone};
  // With one NULL side, the result is the other side's type when it is numeric or dated, or text
  // under Add; NULL - 'abc' has no result.
  if (a == F::None || b == F::None) {
    const TExpToken& typed = a == F::None ? right : left;
    const F f = FamilyOf(typed);
    if (IsNumericFamily(f) || IsDated(f) || (op == O::Add && IsTextFamily(f)))
      return TType{typed.DataType, typed.SubType};
    return std::nullopt;
  }
  // Only the left family x is widened from, so each rule is tried both ways by the swap below.
  // Integer * Float fails as (Integer, Float) and succeeds as (Float, Integer), giving Float.
  auto numbers = [](F x, F y) -> std::optional<TType> {
    if (IsInt(x) && IsInt(y)) return TType{etInteger, estNone};
    if (x == F::LargeInt && IsWhole(y)) return TType{etLargeInt, estNone};
    if (x == F::Float && IsNumericFamily(y)) return TType{etFloat, estNone};
    if (x == F::Bcd && (IsWhole(y) || y == F::Bcd)) return TType{etBCD, estNone};
    return std::nullopt;
  };
  auto oneWay = [&](F x, F y, const TExpToken& xs) -> std::optional<TType> {
    switch (op) {
    case O::Add:
      if (x == F::Text && y == F::Text) return TType{etString, estNone};
      // Text plus a memo is a memo.
      if (IsTextFamily(x) && y == F::Memo) return TType{etBlob, estMemo};
      // A dated value plus a whole number keeps the dated type, without subtype.
      if (IsDated(x) && IsWhole(y)) return TType{xs.DataType, estNone};
      return numbers(x, y);
    case O::Subtract:
      if (x == F::Date && y == F::Date) return TType{etInteger, estNone};
      if (x == F::Time && y == F::Time) return TType{etInteger, estNone};
      // Timestamp minus any dated value is Float, while Date - Date and Time - Time give Integer.
      if (x == F::Timestamp && IsDated(y)) return TType{etFloat, estNone};
      if (IsDated(x) && IsWhole(y)) return TType{xs.DataType, estNone};
      return numbers(x, y);
    case O::Multiply:
      return numbers(x, y);
    case O::Divide:
      // Whole by whole divides to Float: 7 / 2 is Float, not Integer.
      if (IsWhole(x) && (IsWhole(y) || y == F::Float)) return TType{etFloat, estNone};
      // BCD stays BCD unless the divisor is Float; BCD / Float then succeeds in the swapped call
      // through the Float rule.
      if (x == F::Bcd && IsNumericFamily(y) && y != F::Float) return TType{etBCD, estNone};
      if (x == F::Float && IsNumericFamily(y)) return TType{etFloat, estNone};
      return std::nullopt;
    case O::Mod:
      // Mod takes whole numbers only, so a Float operand has no result either way.
      if (IsInt(x) && IsInt(y)) return TType{etInteger, estNone};
      if (x == F::LargeInt && IsWhole(y)) return TType{etLargeInt, estNone};
      return std::nullopt;
    default:
      return std::nullopt;
    }
  };
  if (auto type = oneWay(a, b, left)) return type;
  // Swapped, except that a date is only ever subtracted from.
  if (op == O::Subtract && IsDated(b)) return std::nullopt;
  return oneWay(b, a, right);
}

// Whether two operands can be compared: texts with texts, numbers with numbers, dates
// with timestamps, and a constant with anything its value converts to.
bool Comparable(const TExpToken& left, const TExpToken& right) {
  const F a = FamilyOf(left), b = FamilyOf(right);
  // A NULL constant compares with anything.
  if (a == F::None || b == F::None) return true;
  // Checked before a == b, so two blobs never compare.
  if (a == F::Blob || b == F::Blob) return false;
  if (IsTextFamily(a) && IsTextFamily(b)) return true;
  if (IsNumericFamily(a) && IsNumericFamily(b)) return true;
  if ((a == F::Date || a == F::Timestamp) && (b == F::Date || b == F::Timestamp)) return true;
  // The same family covers the rest, e.g. Boolean with Boolean or Time with Time.
  if (a == b) return true;
  auto converts = [](const TExpToken& constant, F to) {
    // Only a constant converts, and never to a memo. A text constant converts to any other family,
    // any constant converts to text or bytes, and numeric and Boolean constants convert to each
    // other.
    if (constant.Kind != TExpKind::Constant || to == F::Memo) return false;
    const F from = FamilyOf(constant);
    return from == F::Text || to == F::Text || to == F::Bytes ||
           ((IsNumericFamily(from) || from == F::Boolean) &&
            (IsNumericFamily(to) || to == F::Boolean));
  };
  // Each side is tried as the constant, so a text constant compares with a Date column.
  return converts(left, b) || converts(right, a);
}

// Each Accepts predicate also takes the NULL constant. It is passed to RaiseType, so the listed
// types are exactly those the predicate takes.
bool AcceptsBoolean(const TExpToken& node) {
  return FamilyOf(node) == F::Boolean || FamilyOf(node) == F::None;
}
bool AcceptsNumber(const TExpToken& node) {
  return IsNumericFamily(FamilyOf(node)) || FamilyOf(node) == F::None;
}
bool AcceptsText(const TExpToken& node) {
  return IsTextFamily(FamilyOf(node)) || FamilyOf(node) == F::None;
}
bool AcceptsDated(const TExpToken& node) {
  return IsDated(FamilyOf(node)) || FamilyOf(node) == F::None;
}

void SetType(TExpToken& node, TType type) {
  node.DataType = type.Type;
  node.SubType = type.Subtype;
  // Fixed-size types overwrite Size. Others keep the node's Size, which callers set themselves, as
  // the text rules below do.
  const int32_t fixed = FixedValueSize(type.Type);
  if (fixed > 0) node.Size = fixed;
}

// The size of a text result: its characters and the terminating zero.
constexpr int32_t kTextResultSize = kMaxStringSize + 1;

} // namespace

void TExpressionVerifier::VerifyExpression(TExpToken& root) {
  // The whole tree is typed first, so the root's family is known before it is required to be
  // Boolean.
  Verify(root);
  if (FamilyOf(root) != F::Boolean)
    errors_.Raise("filter expression must be a boolean expression", 0, 0);
}

void TExpressionVerifier::RaiseType(const TExpToken& operand,
                                    bool (*accepts)(const TExpToken&)) const {
  // Each kTypes entry is tried as a column of that type. The error points at the operand's text,
  // line and column.
  std::vector<std::string_view> names;
  for (const TNamedType& t : kTypes)
    if (FamilyOf(t.Type.Type, t.Type.Subtype) != F::None && accepts(Typed(t.Type)))
      names.push_back(t.Name);
  errors_.RaiseExpected(Listed(names) + " expression", operand.Text, operand.Line, operand.Column);
}

void TExpressionVerifier::RequireComparable(const TExpToken& left, const TExpToken& right) const {
  // On failure, lists the types a column could have to compare with the left operand, and reports
  // the right operand.
  if (Comparable(left, right)) return;
  std::vector<std::string_view> names;
  for (const TNamedType& t : kTypes) {
    const TExpToken candidate = Typed(t.Type);
    if (Comparable(left, candidate)) names.push_back(t.Name);
  }
  errors_.RaiseExpected(Listed(names) + " expression", right.Text, right.Line, right.Column);
}

void TExpressionVerifier::Verify(TExpToken& node) {
  switch (node.Kind) {
  case TExpKind::Column:
    // The resolver fills the column's type from its name; an unknown name is reported as an
    // expected column name.
    if (!resolve_(node)) errors_.RaiseExpected("column name", node.Name, node.Line, node.Column);
    return;
  case TExpKind::Constant:
  // Constants and function names keep the types they already carry.
  case TExpKind::FunctionName:
    return;
  case TExpKind::Unary:
    return VerifyUnary(node);
  case TExpKind::Binary:
  case TExpKind::PreparedCompare:
    return VerifyBinary(node);
  case TExpKind::Extended:
    return VerifyExtended(node);
  case TExpKind::Function:
    return VerifyFunction(node);
  }
}

void TExpressionVerifier::VerifyUnary(TExpToken& node) {
  Verify(*node.Left);
  // NOT takes a Boolean or NULL and yields Boolean. Any other unary operator takes a number and
  // keeps its operand's type and scale, with NULL giving Integer.
  if (node.Operator == O::Not) {
    if (!AcceptsBoolean(*node.Left)) RaiseType(*node.Left, AcceptsBoolean);
    return SetType(node, {etBoolean, estNone});
  }
  if (!AcceptsNumber(*node.Left)) RaiseType(*node.Left, AcceptsNumber);
  const F family = FamilyOf(*node.Left);
  SetType(node, family == F::None ? TType{etInteger, estNone}
                                  : TType{node.Left->DataType, node.Left->SubType});
  node.Scale = node.Left->Scale;
}

void TExpressionVerifier::VerifyBinary(TExpToken& node) {
  // Both operands are typed before the operator is checked.
  Verify(*node.Left);
  Verify(*node.Right);
  const TExpToken& left = *node.Left;
  const TExpToken& right = *node.Right;
  if (node.Operator == O::And || node.Operator == O::Or) {
    if (!AcceptsBoolean(left)) RaiseType(left, AcceptsBoolean);
    if (!AcceptsBoolean(right)) RaiseType(right, AcceptsBoolean);
    return SetType(node, {etBoolean, estNone});
  }
  if (IsComparison(node.Operator)) {
    RequireComparable(left, right);
    return SetType(node, {etBoolean, estNone});
  }
  const std::optional<TType> result = ArithmeticType(node.Operator, left, right);
  if (!result) {
    // Name the types the right operand could have had; when none would do, the left
    // operand is the one at fault.
    std::vector<std::string_view> forRight, forLeft;
    // Tries each of the 20 types as the right operand, and also as a left operand against every
    // type. For 'a' * 2 no right type works with a Text left, so the left operand is reported with
    // the types that can stand left of *.
    for (const TNamedType& t : kTypes) {
      const TExpToken candidate = Typed(t.Type);
      if (ArithmeticType(node.Operator, left, candidate)) forRight.push_back(t.Name);
      for (const TNamedType& u : kTypes)
        if (ArithmeticType(node.Operator, candidate, Typed(u.Type))) {
          forLeft.push_back(t.Name);
          break;
        }
    }
    const bool rightAtFault = !forRight.empty();
    const TExpToken& at = rightAtFault ? right : left;
    errors_.RaiseExpected(Listed(rightAtFault ? forRight : forLeft) + " expression", at.Text,
                          at.Line, at.Column);
  }
  SetType(node, *result);
  // Scale is the larger of the operands' scales.
  node.Scale = std::max(left.Scale, right.Scale);
  // Sizes count the terminating zero, so one zero is dropped: sizes 4 and 3 give 6. The floor of 1
  // guards zero sizes.
  if (FamilyOf(node) == F::Text) node.Size = std::max(1, left.Size + right.Size - 1);
}

void TExpressionVerifier::VerifyExtended(TExpToken& node) {
  for (auto& argument : node.Arguments)
    Verify(*argument);
  // Needs at least one argument; the first is the tested value.
  const TExpToken& x = *node.Arguments[0];
  // LIKE and NOT LIKE require text or NULL in every argument. For the other operators, each
  // argument after the first must compare with the first.
  if (node.Operator == O::Like || node.Operator == O::NotLike) {
    for (const auto& argument : node.Arguments)
      if (!AcceptsText(*argument)) RaiseType(*argument, AcceptsText);
  } else {
    for (size_t i = 1; i < node.Arguments.size(); ++i)
      RequireComparable(x, *node.Arguments[i]);
  }
  SetType(node, {etBoolean, estNone});
}

void TExpressionVerifier::VerifyFunction(TExpToken& node) {
  // Arguments are typed first, so each rule below reads typed operands.
  for (auto& argument : node.Arguments)
    Verify(*argument);
  // An index past the last argument is skipped, so optional arguments are checked only when
  // present.
  auto require = [&](size_t i, bool (*accepts)(const TExpToken&)) {
    if (i < node.Arguments.size() && !accepts(*node.Arguments[i]))
      RaiseType(*node.Arguments[i], accepts);
  };
  auto text = [&](size_t i) { require(i, AcceptsText); };
  auto number = [&](size_t i) { require(i, AcceptsNumber); };
  // The result takes argument i's type, size and scale; a NULL argument gives a String of the full
  // text size.
  auto sameAs = [&](size_t i) {
    const TExpToken& a = *node.Arguments[i];
    SetType(node, FamilyOf(a) == F::None ? TType{etString, estNone} : TType{a.DataType, a.SubType});
    node.Size = FamilyOf(a) == F::None ? kTextResultSize : a.Size;
    node.Scale = a.Scale;
  };
  // The type of results that may come from several arguments: the first that is not the
  // NULL constant, widened to the widest number among them.
  auto fromResults = [&](std::vector<const TExpToken*> results) {
    const TExpToken* first = nullptr;
    for (const TExpToken* r : results)
      if (FamilyOf(*r) != F::None) {
        first = r;
        break;
      }
    if (first == nullptr)
      errors_.Raise("At least one of the " + node.Name +
                        " expression arguments must be a non-NULL value",
                    node.Line, node.Column);
    TType type{first->DataType, first->SubType};
    int32_t size = first->Size;
    for (const TExpToken* r : results) {
      const F f = FamilyOf(*r);
      // Only numbers widen, and only when the first result is numeric. Float beats all, BCD beats
      // all but Float, and LargeInt beats Integer; an Integer and a Float result give Float.
      if (IsNumericFamily(FamilyOf(*first)) && IsNumericFamily(f)) {
        const F have = FamilyOf(type.Type, type.Subtype);
        if (f == F::Float || (f == F::Bcd && have != F::Float) ||
            (f == F::LargeInt && have == F::Integer))
          type = {r->DataType, r->SubType};
      }
      size = std::max(size, r->Size);
    }
    SetType(node, type);
    // The largest size among the results is kept only for text; other types keep the size SetType
    // gave.
    node.Size = IsTextFamily(FamilyOf(type.Type, type.Subtype)) ? size : node.Size;
  };

  switch (node.Operator) {
  case O::Upper:
  case O::Lower:
    text(0);
    return sameAs(0);
  case O::Left:
  case O::Right:
  case O::Repeat:
    text(0);
    number(1);
    sameAs(0);
    // REPEAT can outgrow its argument, so its result gets the full text size.
    if (node.Operator == O::Repeat) node.Size = kTextResultSize;
    return;
  case O::Concat:
    text(0);
    text(1);
    SetType(node, {etString, estNone});
    // Sized as in binary text concatenation, with one terminating zero dropped.
    node.Size = std::max(1, node.Arguments[0]->Size + node.Arguments[1]->Size - 1);
    return;
  case O::Length:
  case O::Position:
  case O::Occurs:
    // Every argument must be text; the result is Integer.
    for (size_t i = 0; i < node.Arguments.size(); ++i)
      text(i);
    return SetType(node, {etInteger, estNone});
  case O::Substring:
    text(0);
    number(1);
    number(2);
    return sameAs(0);
  case O::Replace:
    text(0);
    text(1);
    text(2);
    SetType(node, {etString, estNone});
    node.Size = kTextResultSize;
    return;
  case O::TrimLeading:
  case O::TrimTrailing:
  case O::TrimBoth:
    text(0);
    text(1);
    // The result follows argument 1, not argument 0.
    return sameAs(1);
  case O::Cast:
    // The target type is already on the node. A text target gets one more byte for the terminating
    // zero, and is at least 2.
    if (FamilyOf(node) == F::Text) node.Size = std::max(node.Size, 1) + 1;
    return;
  case O::Abs:
  case O::Round:
  case O::Truncate:
    number(0);
    number(1);
    sameAs(0);
    // The second argument is optional. A NULL first argument gives String through sameAs, which
    // becomes Float here.
    if (FamilyOf(node) == F::None || FamilyOf(node) == F::Text) SetType(node, {etFloat, estNone});
    return;
  case O::Mod: {
    number(0);
    number(1);
    const std::optional<TType> type =
        ArithmeticType(O::Mod, *node.Arguments[0], *node.Arguments[1]);
    // With no whole-number result, the second argument is reported and the whole types are listed.
    if (!type)
      RaiseType(*node.Arguments[1],
                [](const TExpToken& n) { return IsWhole(FamilyOf(n)) || FamilyOf(n) == F::None; });
    return SetType(node, *type);
  }
  case O::Ceiling:
  case O::Floor:
    number(0);
    return SetType(node, {etLargeInt, estNone});
  case O::Sign:
    number(0);
    return SetType(node, {etInteger, estNone});
  case O::Pi:
  case O::Rand:
  case O::Power:
  case O::ATan2:
  case O::ACos:
  case O::ASin:
  case O::ATan:
  case O::Cos:
  case O::Cot:
  case O::Degrees:
  case O::Exp:
  case O::Log:
  case O::Log10:
  case O::Radians:
  case O::Sin:
  case O::Sqrt:
  case O::Tan:
    for (size_t i = 0; i < node.Arguments.size(); ++i)
      number(i);
    return SetType(node, {etFloat, estNone});
  case O::If:
    require(0, AcceptsBoolean);
    return fromResults({node.Arguments[1].get(), node.Arguments[2].get()});
  case O::IfNull:
    return fromResults({node.Arguments[1].get(), node.Arguments[2].get()});
  case O::Coalesce: {
    std::vector<const TExpToken*> results;
    for (const auto& a : node.Arguments)
      results.push_back(a.get());
    return fromResults(results);
  }
  case O::Case: {
    std::vector<const TExpToken*> results;
    // Arguments come as condition and result pairs, with the last as the default: with 5
    // arguments, conditions are 0 and 2, results 1 and 3, then 4.
    for (size_t i = 0; i + 1 < node.Arguments.size(); i += 2) {
      require(i, AcceptsBoolean);
      results.push_back(node.Arguments[i + 1].get());
    }
    results.push_back(node.Arguments.back().get());
    return fromResults(results);
  }
  case O::NullIf:
    RequireComparable(*node.Arguments[0], *node.Arguments[1]);
    return sameAs(0);
  case O::TextSearch:
  case O::TextOccurs:
    text(0);
    // The second argument must be a text column itself, not an expression. TextSearch yields
    // Boolean and TextOccurs a Word.
    if (node.Arguments[1]->Kind != TExpKind::Column || !AcceptsText(*node.Arguments[1]))
      RaiseType(*node.Arguments[1], AcceptsText);
    return SetType(node, node.Operator == O::TextSearch ? TType{etBoolean, estNone}
                                                        : TType{etWord, estNone});
  case O::LastAutoInc:
  case O::IdentCurrent:
    return SetType(node, {etInteger, estNone});
  case O::CurrentDate:
    return SetType(node, {etDate, estNone});
  case O::CurrentTime:
    return SetType(node, {etTime, estNone});
  case O::CurrentTimestamp:
    return SetType(node, {etTimestamp, estNone});
  case O::CurrentGuid:
    SetType(node, {etString, estGuid});
    // Room for the GUID text plus its terminating zero.
    node.Size = kGuidStringSize + 1;
    return;
  default:
    break;
  }
  const int op = static_cast<int>(node.Operator);
  // Relies on the Extract operators being contiguous in the enum from ExtractYear to
  // ExtractMSecond. These take a dated value, the rest take a number, and all yield Integer.
  if (op >= static_cast<int>(O::ExtractYear) && op <= static_cast<int>(O::ExtractMSecond))
    require(0, AcceptsDated);
  else
    number(0); // the ...FROMMSECS functions
  SetType(node, {etInteger, estNone});
}

} // namespace vx
