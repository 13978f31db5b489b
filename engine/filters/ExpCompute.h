// ComputeNode: computes an expression tree for one record. Every node computes its
// operands first (except where a construct takes only one branch) and leaves its result in
// its own Value, in the stored encoding of its type; so a tree computed for a record holds
// every intermediate value, and the nodes' buffers are reused from record to record.
//
// The NULL rules: = and <> treat NULL as a value of its own; < and > count a NULL string
// as the empty one and are false with any other NULL; <= and >= are true for two NULLs;
// arithmetic with a NULL is NULL (a NULL string concatenates as the empty one); NOT, AND
// and OR are two-valued.
#pragma once

#include "engine/filters/ExpNode.h"

#include <functional>
#include <span>
#include <string>

namespace vx {

class TFieldDescriptor;
class TTextLocale;
class TWordSplitter;

// What computing needs of the table.
struct TExpContext {
  std::span<const TFieldDescriptor> Fields{};
  const TTextLocale* Locale = nullptr; // the table's; never null
  // The table's full-text parameters, for TEXTSEARCH and TEXTOCCURS; asked for only when
  // one is computed, so that they are read inside the operation that computes it. Without
  // it the default parameters apply.
  std::function<const TWordSplitter&()> Words{};
  // The text of a memo field of a record; false when it is NULL. Without it a memo is NULL.
  std::function<bool(const TFieldDescriptor& field, const uint8_t* record, std::string& text)>
      MemoText{};
};

void ComputeNode(TExpToken& node, const uint8_t* record, const TExpContext& context);

// Whether a LIKE pattern matches a value: % any run of characters, _ one character, the
// escape character (0: none) makes the next one literal; other characters match when the
// locale's collation finds them equal.
bool LikeMatches(std::string_view value, std::string_view pattern, char escape,
                 const TTextLocale& locale);

} // namespace vx
