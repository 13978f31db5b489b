// The vocabulary the formula scanner hands to the parser: token kinds in the order of their
// internal codes, and the built-in functions a Function token names.
#pragma once

#include <cstdint>

namespace vx {

enum class TTokenKind : uint8_t {
  Plus,
  Minus,
  Times,
  Divide,
  Power,
  LeftParen,
  RightParen,
  Number, // a number literal, or a variable the owner knows
  Function,
  End,
  Bad,  // anything not recognised, including a name that is not a variable
  Fail, // '!'
  Mod,
};

inline constexpr int kTokenKindCount = static_cast<int>(TTokenKind::Mod) + 1;

// The built-in functions, in the order their names are tested.
enum class TFormulaFunction : uint8_t { Abs, Atan, Cos, Exp, Ln, Round, Sin, Sqrt, Sqr, Trunc };

} // namespace vx
