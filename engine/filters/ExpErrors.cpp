/*
 * Builds the three fixed message forms from their parts and the source's context label, and sends
 * each of them, like any other message, through Raise. Raise raises the source's engine error code
 * with the table name and the position.
 */
#include "engine/filters/ExpErrors.h"

#include "storage/EngineError.h"

namespace vx {

void TExpErrorSource::RaiseExpected(std::string_view what, std::string_view found, int32_t line,
                                    int32_t column) const {
  Raise("Expected " + std::string(what) + " but instead found " + std::string(found) + " in " +
            Context,
        line, column);
}

void TExpErrorSource::RaiseMissing(std::string_view character, int32_t line, int32_t column) const {
  Raise("Missing " + std::string(character) + " in " + Context, line, column);
}

void TExpErrorSource::RaiseInvalid(std::string_view text, int32_t line, int32_t column) const {
  // Two blanks between "found" and "in", as the message has always had them.
  Raise("Invalid expression " + std::string(text) + " found " + " in " + Context, line, column);
}

// Every message leaves through here, so the error code, table name and line and column always
// travel together.
void TExpErrorSource::Raise(std::string message, int32_t line, int32_t column) const {
  RaiseEngineError(
      ErrorCode,
      {.TableName = TableName, .Message = std::move(message), .Line = line, .Column = column});
}

} // namespace vx
