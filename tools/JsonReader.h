// Reads one JSON text (RFC 8259, strictly): the records `vxdb insert` takes, one per line.
// Strings must be valid UTF-8 and come back as UTF-8, with \u escapes decoded (surrogate
// pairs joined; a lone surrogate is an error). Numbers keep the text they were written in,
// so that the reader of a value decides whether it is a 64-bit integer or a double without
// a detour through floating point. Nesting is limited, so that no input can exhaust the
// stack.
#pragma once

#include "platform/Exceptions.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::tools {

struct TJsonValue {
  enum class TKind { Null, Boolean, Number, String, Array, Object };

  TKind Kind = TKind::Null;
  bool Boolean = false;
  std::string Text; // a string's value, or a number as written
  std::vector<TJsonValue> Items;
  std::vector<std::pair<std::string, TJsonValue>> Members; // in the order written

  bool IsNull() const { return Kind == TKind::Null; }
  // The JSON name of a kind, for messages ("a string", "an object", ...).
  static std::string_view KindName(TKind kind);
};

// A text that is not JSON. Column is the 1-based position, in bytes, of the fault; the
// message reads "column N: what is wrong".
class EJsonError : public Exception {
public:
  EJsonError(size_t column, const std::string& what);
  size_t Column() const { return column_; }

private:
  size_t column_;
};

// Parses the whole text as one value; whitespace may surround it.
TJsonValue ParseJson(std::string_view text);

} // namespace vx::tools
