// The errors of an expression text: who raises them (the engine error code, the table and
// the context label that messages name) and the four forms their messages take. The parser
// and the verifier of an owner share one source, so that every message about a text names
// the same table and context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

struct TExpErrorSource {
  uint16_t ErrorCode = 0; // the engine error raised (filter errors for filters)
  std::string TableName;
  std::string Context = "filter expression";

  // "Expected WHAT but instead found FOUND in CONTEXT".
  [[noreturn]] void RaiseExpected(std::string_view what, std::string_view found, int32_t line,
                                  int32_t column) const;
  // "Missing CHARACTER in CONTEXT".
  [[noreturn]] void RaiseMissing(std::string_view character, int32_t line, int32_t column) const;
  // "Invalid expression TEXT found  in CONTEXT": a construct a filter does not allow.
  [[noreturn]] void RaiseInvalid(std::string_view text, int32_t line, int32_t column) const;
  // Any other message, as it stands.
  [[noreturn]] void Raise(std::string message, int32_t line, int32_t column) const;
};

} // namespace vx
