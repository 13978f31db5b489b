#include "parser/FormulaMath.h"

#include "platform/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vx::formula {

namespace {

// Beyond e^11356 an extended value is close to its limit (about e^11356.5).
constexpr Extended kMaxExponent = 11356;
// Well inside kMaxExponent, whatever the rounding of b ln a; and ln 2 rounded up.
constexpr Extended kSafeExponent = 11000;
constexpr Extended kLn2Above = 0.6931471805599453095L;

bool InRange(Extended x, Extended low, Extended high) {
  return x >= low && x <= high;
}

// A bound on |ln a| for a > 0: for a normal a in [2^e, 2^(e+1)), |ln a| <= (|e| + 1) ln 2,
// with e read from the exponent field of the extended value. Zero, subnormal, infinite and
// NaN values (exponent field 0 or all ones) get an infinite bound.
Extended BinaryLogBound(Extended a) {
  uint16_t signAndExponent;
  std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&a) + 8, 2);
  const int field = signAndExponent & 0x7FFF;
  if (field == 0 || field == 0x7FFF) return HUGE_VALL;
  return (std::abs(field - 16383) + 1) * kLn2Above;
}

// `x` rounded to the nearest integer, halves to even, as the FPU stores a 64-bit integer;
// a value outside the 64-bit range (or NaN) is its invalid operation.
int64_t RoundToInt64(Extended x) {
  const Extended rounded = roundevenl(x);
  constexpr Extended kLimit = 9223372036854775808.0L; // 2^63
  if (!(rounded >= -kLimit && rounded < kLimit)) throw EInvalidOp();
  return static_cast<int64_t>(rounded);
}

} // namespace

void CheckNonFinite(Extended result, Extended a, Extended b) {
  if (std::isnan(result)) {
    if (!std::isnan(a) && !std::isnan(b)) throw EInvalidOp();
  } else if (std::isfinite(a) && std::isfinite(b)) {
    throw EOverflow();
  }
}

std::optional<Extended> Power(Extended a, Extended b) {
  // Also whole exponents of a non-positive base fail: the power is e^(b ln a).
  if (!(a > 0)) return std::nullopt;
  // The limit on t = b ln a. When a bound on |ln a| keeps |t| far inside it, t need not be
  // computed (the logarithm costs as much as the power). NaN and infinite operands take
  // the full test.
  if (!(fabsl(b) * BinaryLogBound(a) <= kSafeExponent)) {
    const Extended t = b * logl(a);
    if (!InRange(t, -kMaxExponent, kMaxExponent)) return std::nullopt;
  }
  // powl rather than expl(t): the same value, but exact where the power is exact (2^9 = 512),
  // where expl(9 ln 2) is off in its last bits.
  return powl(a, b);
}

std::optional<Extended> Remainder(Extended a, Extended b) {
  if (b == 0) return std::nullopt;
  const int64_t dividend = RoundToInt64(a);
  const int64_t divisor = RoundToInt64(b);
  if (divisor == 0) return std::nullopt;
  // INT64_MIN % -1 traps on x86-64; the remainder of any division by -1 is 0.
  if (divisor == -1) return 0;
  return static_cast<Extended>(dividend % divisor);
}

std::optional<Extended> ApplyFunction(TFormulaFunction function, Extended x) {
  switch (function) {
  case TFormulaFunction::Abs:
    return fabsl(x);
  case TFormulaFunction::Atan:
    return atanl(x);
  case TFormulaFunction::Cos:
    if (!InRange(x, -9E18L, 9E18L)) return std::nullopt;
    return cosl(x);
  case TFormulaFunction::Exp:
    if (!InRange(x, -kMaxExponent, kMaxExponent)) return std::nullopt;
    return expl(x);
  case TFormulaFunction::Ln:
    if (!(x > 0)) return std::nullopt;
    return logl(x);
  case TFormulaFunction::Round:
    if (!InRange(x, -1E9L, 1E9L)) return std::nullopt;
    return roundevenl(x);
  case TFormulaFunction::Sin:
    if (!InRange(x, -9E18L, 9E18L)) return std::nullopt;
    return sinl(x);
  case TFormulaFunction::Sqrt:
    if (!(x >= 0)) return std::nullopt;
    return sqrtl(x);
  case TFormulaFunction::Sqr:
    if (!InRange(x, -1E2466L, 1E2466L)) return std::nullopt;
    return x * x;
  case TFormulaFunction::Trunc:
    if (!InRange(x, -1E9L, 1E9L)) return std::nullopt;
    return truncl(x);
  }
  return std::nullopt;
}

} // namespace vx::formula
