#include "storage/EngineError.h"

#include "platform/MessageFormat.h"
#include "storage/ErrorTable.h"

#include <string_view>

namespace vx {

namespace {

constexpr size_t MaxNameLength = 255;
constexpr size_t MaxTextLength = 254;
constexpr const char* UnknownErrorText = "An unknown error occurred";

// Cuts a text to at most `limit` bytes without splitting a UTF-8 character.
std::string Cut(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  text.resize(end);
  return text;
}

// Which context item fills a placeholder, told by the words just before it: "table '%s'"
// takes the table name, "line %u" the line, and so on.
struct TWording {
  std::string_view Before;
  char Conversion;
  std::string TErrorContext::*Name; // null for the numbers below
  enum { NameItem, LineItem, ColumnItem, OSErrorItem } Number;
};

constexpr TWording Wordings[] = {
    {"table '", 's', &TErrorContext::TableName, TWording::NameItem},
    {"backup file '", 's', &TErrorContext::TableName, TWording::NameItem},
    {"field '", 's', &TErrorContext::FieldName, TWording::NameItem},
    {"field number or name '", 's', &TErrorContext::FieldName, TWording::NameItem},
    {"field number '", 's', &TErrorContext::FieldName, TWording::NameItem},
    {"field name '", 's', &TErrorContext::FieldName, TWording::NameItem},
    {"index '", 's', &TErrorContext::IndexName, TWording::NameItem},
    {"index name '", 's', &TErrorContext::IndexName, TWording::NameItem},
    {"database '", 's', &TErrorContext::DatabaseName, TWording::NameItem},
    {"server at '", 's', &TErrorContext::ServerName, TWording::NameItem},
    {"user '", 's', &TErrorContext::UserName, TWording::NameItem},
    {"procedure '", 's', &TErrorContext::ProcedureName, TWording::NameItem},
    {"event '", 's', &TErrorContext::EventName, TWording::NameItem},
    {"- ", 's', &TErrorContext::Message, TWording::NameItem},
    {"unknown error ('", 's', &TErrorContext::Message, TWording::NameItem},
    {"line ", 'u', nullptr, TWording::LineItem},
    {"column ", 'u', nullptr, TWording::ColumnItem},
    {"error ", 'u', nullptr, TWording::OSErrorItem},
};

// The value of the placeholder that follows `before`; the placeholder itself when no
// wording names an item, so that a faulty template shows rather than hides.
std::string PlaceholderValue(std::string_view before, char conversion,
                             const TErrorContext& context) {
  for (const TWording& w : Wordings) {
    if (w.Conversion != conversion || !before.ends_with(w.Before)) continue;
    switch (w.Number) {
    case TWording::NameItem:
      return context.*w.Name;
    case TWording::LineItem:
      return std::to_string(static_cast<uint32_t>(context.Line));
    case TWording::ColumnItem:
      return std::to_string(static_cast<uint32_t>(context.Column));
    case TWording::OSErrorItem:
      return std::to_string(context.OSError);
    }
  }
  return std::string{'%', conversion};
}

} // namespace

std::string ErrorText(uint16_t code, const TErrorContext& context) {
  const TErrorTableEntry* entry = FindErrorEntry(code);
  if (entry == nullptr || entry->Template == nullptr) return UnknownErrorText;
  std::string_view pattern = entry->Template;
  std::string text;
  size_t from = 0;
  for (size_t at = pattern.find('%'); at != std::string_view::npos && at + 1 < pattern.size();
       at = pattern.find('%', from)) {
    text.append(pattern, from, at - from);
    text += PlaceholderValue(pattern.substr(0, at), pattern[at + 1], context);
    from = at + 2;
  }
  text.append(pattern.substr(from));
  return Cut(std::move(text), MaxTextLength);
}

std::string ErrorSymbolicName(uint16_t code) {
  const TErrorTableEntry* entry = FindErrorEntry(code);
  return entry != nullptr ? entry->SymbolicName : "";
}

EVXDBEngineError::EVXDBEngineError(const TErrorContext& context)
    : EDatabaseError(
          Format("VXDB Engine Error # %u %s", {context.Code, ErrorText(context.Code, context)})),
      context_(context) {}

void TEngineErrors::Raise(uint16_t code, const TEngineErrorInfo& info) {
  // Held until the exception leaves: no other thread changes the context between filling
  // it and copying it into the exception.
  std::lock_guard<std::mutex> hold(lock_);
  context_ = TErrorContext{};
  static_cast<TEngineErrorInfo&>(context_) = info;
  for (std::string* name : {&context_.ServerName, &context_.UserName, &context_.DatabaseName,
                            &context_.TableName, &context_.FieldName, &context_.IndexName,
                            &context_.Message, &context_.ProcedureName, &context_.EventName})
    *name = Cut(std::move(*name), MaxNameLength);
  context_.Code = code;
  context_.OSError = pendingOSError_;
  context_.SecondCode = pendingSecondCode_;
  pendingOSError_ = 0;
  pendingSecondCode_ = 0;
  throw EVXDBEngineError(context_);
}

std::string TEngineErrors::MessageOf(uint16_t code) {
  std::lock_guard<std::mutex> hold(lock_);
  return ErrorText(code, context_);
}

uint16_t TEngineErrors::NoteOSFailure() {
  TOsError error = LastOsError();
  std::lock_guard<std::mutex> hold(lock_);
  pendingOSError_ = error.Code;
  return EngineCodeOfOsError(error);
}

void TEngineErrors::SetPendingSecondCode(uint32_t code) {
  std::lock_guard<std::mutex> hold(lock_);
  pendingSecondCode_ = code;
}

TErrorContext TEngineErrors::Context() {
  std::lock_guard<std::mutex> hold(lock_);
  return context_;
}

TEngineErrors& EngineErrors() {
  static TEngineErrors errors;
  return errors;
}

void RaiseEngineError(uint16_t code, const TEngineErrorInfo& info) {
  EngineErrors().Raise(code, info);
}

uint16_t ErrorCodeOf(const std::exception& error) {
  const auto* engineError = dynamic_cast<const EVXDBEngineError*>(&error);
  return engineError != nullptr ? engineError->ErrorCode() : VXDB_OSUNKNOWN;
}

uint16_t EngineCodeOfOsError(TOsError error) {
  if (!error.Mapped) return VXDB_OSUNKNOWN;
  switch (error.Code) {
  case 2: // file not found
  case 3: // path not found
    return VXDB_OSENOENT;
  case 4: // too many open files
    return VXDB_OSEMFILE;
  case 5:   // access denied
  case 32:  // sharing violation
  case 65:  // network access denied
  case 183: // already exists
    return VXDB_OSEACCES;
  case 6: // invalid handle
    return VXDB_OSEBADF;
  case 8:  // not enough memory
  case 14: // out of memory
    return VXDB_OSENOMEM;
  case 15: // invalid drive
    return VXDB_OSENODEV;
  case 17: // not same device
    return VXDB_OSENOTSAM;
  default:
    return VXDB_OSUNKNOWN;
  }
}

} // namespace vx
