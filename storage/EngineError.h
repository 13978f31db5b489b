// Engine errors. Every failure inside the engine is reported one way: the failing code names
// what failed (table, field, index, database ...), the engine's error context takes the code
// and those names under its lock, and an EVXDBEngineError is built from the context and
// thrown. The message comes from the code alone, through the error table, so a condition is
// reported in the same words wherever it is found:
//   "VXDB Engine Error # 8710 Record not found in the table 'Vars'"
//
// The context is one per engine; there is one engine per process, so it is process-wide
// (EngineErrors()) and shared by every session and thread.
#pragma once

#include "platform/Exceptions.h"
#include "platform/OsError.h"
#include "storage/ErrorCodes.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

namespace vx {

// What a failure names. Items that do not apply stay empty or 0.
struct TEngineErrorInfo {
  std::string ServerName{};
  std::string UserName{};
  std::string DatabaseName{};
  std::string TableName{};
  std::string FieldName{};
  std::string IndexName{};
  std::string Message{}; // a further message: filter, SQL, import/export, trigger errors
  std::string ProcedureName{};
  std::string EventName{};
  int32_t Line = 0; // of a filter or SQL text
  int32_t Column = 0;
};

// The error context: the code, the operating-system error of the failing file call (0 when
// none), a second numeric code (kept, never set by the engine itself) and the names.
struct TErrorContext : TEngineErrorInfo {
  uint16_t Code = VXDB_NONE;
  uint32_t OSError = 0;
  uint32_t SecondCode = 0;
};

class EVXDBEngineError : public EDatabaseError {
public:
  // Copies the context, so the exception stays valid when the context is reused.
  explicit EVXDBEngineError(const TErrorContext& context);

  uint16_t ErrorCode() const { return context_.Code; }
  uint32_t OSErrorCode() const { return context_.OSError; }
  uint32_t SecondErrorCode() const { return context_.SecondCode; }
  const std::string& ErrorServerName() const { return context_.ServerName; }
  const std::string& ErrorUserName() const { return context_.UserName; }
  const std::string& ErrorDatabaseName() const { return context_.DatabaseName; }
  const std::string& ErrorTableName() const { return context_.TableName; }
  const std::string& ErrorFieldName() const { return context_.FieldName; }
  const std::string& ErrorIndexName() const { return context_.IndexName; }
  const std::string& ErrorMessage() const { return context_.Message; }
  const std::string& ErrorProcedureName() const { return context_.ProcedureName; }
  const std::string& ErrorEventName() const { return context_.EventName; }
  int32_t ErrorLine() const { return context_.Line; }
  int32_t ErrorColumn() const { return context_.Column; }

private:
  TErrorContext context_;
};

// The engine's error context with its lock, and the pending operating-system error and
// second code that the next raised error takes over.
class TEngineErrors {
public:
  // Fills the context from the code, the pending numbers and the names (names cut to 255
  // characters), resets the pending numbers and throws the exception built from it.
  [[noreturn]] void Raise(uint16_t code, const TEngineErrorInfo& info);
  // The message text of a code filled from the present context.
  std::string MessageOf(uint16_t code);
  // Keeps the last failed platform call's error as the pending OS error and returns the
  // engine code it maps to. The file layer raises that code (or one of its own).
  uint16_t NoteOSFailure();
  void SetPendingSecondCode(uint32_t code);
  TErrorContext Context();

private:
  std::mutex lock_;
  TErrorContext context_;
  uint32_t pendingOSError_ = 0;
  uint32_t pendingSecondCode_ = 0;
};

TEngineErrors& EngineErrors();

// The one way the engine raises an error.
[[noreturn]] void RaiseEngineError(uint16_t code, const TEngineErrorInfo& info = {});
inline uint16_t NoteOSFailure() {
  return EngineErrors().NoteOSFailure();
}

// The code of an exception: its ErrorCode for an engine error, else VXDB_OSUNKNOWN.
uint16_t ErrorCodeOf(const std::exception& error);

// The engine code of an operating-system error.
uint16_t EngineCodeOfOsError(TOsError error);

// The template of the code with its placeholders filled from the context, or "An unknown
// error occurred" for a code without one; at most 254 characters.
std::string ErrorText(uint16_t code, const TErrorContext& context);
// The symbolic name of a code ("VXDB_KEYVIOL"); empty when it has none or is unknown.
std::string ErrorSymbolicName(uint16_t code);

} // namespace vx
