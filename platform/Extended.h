// The evaluator and several conversions compute in 80-bit extended precision. On x86-64
// that is `long double`; the rest of the code relies on its 64-bit mantissa and its
// exponent range of about +-4932.
#pragma once

#include <cfloat>

namespace vx {

using Extended = long double;

static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit x87 extended type");
static_assert(LDBL_MAX_10_EXP == 4932, "long double must be the 80-bit x87 extended type");

} // namespace vx
