// PrepareExpression: readies a verified filter tree for computing and for indexes.
// Comparisons get their column on the left; every subtree without a column is computed
// once into a constant, which a comparison converts to its column's type; string = and <>
// with trailing asterisks, and LIKE with trailing percent signs, become prepared string
// comparisons over a leading part of the value, which an index can answer as a range; and
// the filter's case-insensitive option marks string comparisons to ignore case.
#pragma once

#include "engine/filters/ExpCompute.h"
#include "engine/filters/ExpNode.h"

#include <memory>

namespace vx {

std::unique_ptr<TExpToken> PrepareExpression(std::unique_ptr<TExpToken> root, bool ignoreCase,
                                             bool noPartialCompare, const TExpContext& context);

} // namespace vx
