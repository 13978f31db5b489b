// The evaluator and several conversions compute in 80-bit extended precision. On x86-64
// that is `long double`; the rest of the code relies on its 64-bit mantissa and its
// exponent range of about +-4932.
#pragma once

#include "platform/Exceptions.h"

#include <cfloat>
#include <cmath>

namespace vx {

using Extended = long double;

static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit x87 extended type");
static_assert(LDBL_MAX_10_EXP == 4932, "long double must be the 80-bit x87 extended type");

// Stores an extended value into an 8-byte double, rounded to the nearest, as the machine's
// store does: a finite value whose magnitude the double cannot hold is its overflow.
inline double ExtendedToDouble(Extended value) {
  const double result = static_cast<double>(value);
  if (std::isinf(result) && std::isfinite(value)) throw EOverflow();
  return result;
}

} // namespace vx
