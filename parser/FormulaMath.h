// The arithmetic of formulas, in 80-bit extended precision.
//
// Two kinds of failure are kept apart. A math error (a zero divisor, an argument outside a
// function's domain, an unusable power) is part of the language: the operation returns no
// value and the formula fails quietly. Overflow of + - * / and an invalid operation are the
// arithmetic errors of the machine: they raise EOverflow and EInvalidOp, as an FPU with those
// exceptions unmasked would, and leave the evaluator altogether.
#pragma once

#include "parser/FormulaTokens.h"
#include "platform/Extended.h"

#include <cmath>
#include <optional>

namespace vx::formula {

// Raises EOverflow or EInvalidOp when `result`, computed from `a` and `b`, left the finite
// range although its operands were inside it (an infinite or NaN operand only propagates).
void CheckNonFinite(Extended result, Extended a, Extended b);

inline Extended Checked(Extended result, Extended a, Extended b) {
  if (!std::isfinite(result)) [[unlikely]]
    CheckNonFinite(result, a, b);
  return result;
}

inline Extended Add(Extended a, Extended b) {
  return Checked(a + b, a, b);
}
inline Extended Subtract(Extended a, Extended b) {
  return Checked(a - b, a, b);
}
inline Extended Multiply(Extended a, Extended b) {
  return Checked(a * b, a, b);
}

// Only a zero divisor is a math error.
inline std::optional<Extended> Divide(Extended a, Extended b) {
  if (b == 0) return std::nullopt;
  return Checked(a / b, a, b);
}

// a ^ b for a > 0 with |b ln a| <= 11356, else a math error.
std::optional<Extended> Power(Extended a, Extended b);

// The remainder of the operands rounded to 64-bit integers (halves to even), truncated
// toward zero. A zero divisor is a math error; an operand that does not fit 64 bits raises
// EInvalidOp.
std::optional<Extended> Remainder(Extended a, Extended b);

// The built-in function on `x`; outside its inclusive domain a math error.
std::optional<Extended> ApplyFunction(TFormulaFunction function, Extended x);

} // namespace vx::formula
