/*
 * Implements string, wide string and GUID fields. Every getter and setter goes through ReadValue
 * and WriteValue, so all conversions share one storage path. Reads copy the native value into a
 * buffer through ReadNative. Strings end at the first zero byte; wide strings end at the first
 * zero unit and are converted from UTF-16 to UTF-8 with ICU. Writes cut the text to Size and add a
 * terminator, and string fields may translate between character sets through their data set.
 */
#include "dataset/StringFields.h"

#include "dataset/DataErrors.h"
#include "dataset/DataSet.h"
#include "platform/MessageFormat.h"
#include "platform/NumberFormat.h"

#include <array>
#include <cctype>
#include <cstring>
#include <unicode/unistr.h>
#include <vector>

namespace vx {

namespace {

// Values up to this size are read into a buffer on the stack.
constexpr size_t FixedBufferSize = 8192;

// Reads a field's native value into a buffer of at least `size` bytes and hands the
// filled buffer to `take`; false when the value is null.
template <class Take> bool ReadNative(const TField& field, size_t size, Take&& take) {
  // Small values use a fixed 8192-byte array, and the whole array goes to `take`, not just `size`
  // bytes. Callers find the end by the terminator. Larger values get a vector of exactly `size`
  // bytes.
  if (size <= FixedBufferSize) {
    std::array<uint8_t, FixedBufferSize> buffer;
    if (!field.GetData(buffer)) return false;
    take(std::span<const uint8_t>(buffer));
    return true;
  }
  std::vector<uint8_t> buffer(size);
  if (!field.GetData(buffer)) return false;
  take(std::span<const uint8_t>(buffer));
  return true;
}

bool IsHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsGuidText(const std::string& text) {
  // The accepted shape is 38 characters: braces, with dashes at offsets 9, 14, 19 and 24 and hex
  // digits of either case elsewhere, e.g. {12345678-1234-1234-1234-123456789ABC}.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

} // namespace

std::string CutToCharacters(const std::string& text, int count) {
  size_t i = 0;
  for (int chars = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count) break;
  }
  // Text with no more than `count` characters comes back whole.
  return i < text.size() ? text.substr(0, i) : text;
}

// ---- TStringField ---------------------------------------------------------------------

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // Default size is 20 characters.
  SetSize(20);
}

void TStringField::SetFixedChar(bool value) {
  fixedChar_ = value;
  // The type switches between ftString and ftFixedChar only. For wide and GUID fields only the
  // flag changes.
  if (DataType() == ftString || DataType() == ftFixedChar)
    SetDataType(value ? ftFixedChar : ftString);
}

void TStringField::CheckTypeSize(int value) const {
  // Any non-negative size is accepted.
  if (value < 0) DatabaseError(msg::InvalidFieldSize);
}

bool TStringField::ReadValue(std::string& value) const {
  const bool present = ReadNative(*this, static_cast<size_t>(DataSize()), [&](auto buffer) {
    const char* text = reinterpret_cast<const char*>(buffer.data());
    // strnlen is bounded by the buffer size, so the read stays inside the buffer even when no zero
    // byte is present.
    value.assign(text, strnlen(text, buffer.size()));
  });
  if (!present) return false;
  // Translation runs in the read direction (false) on non-empty values; WriteValue uses true.
  if (transliterate_ && !value.empty()) DataSet()->Translate(value, false, *this);
  return true;
}

void TStringField::WriteValue(const std::string& value) {
  std::string stored = CutToCharacters(value, Size());
  if (transliterate_ && DataSet() != nullptr) DataSet()->Translate(stored, true, *this);
  // The length plus one includes the zero terminator from c_str.
  SetData(std::span(reinterpret_cast<const uint8_t*>(stored.c_str()), stored.size() + 1));
}

std::string TStringField::AsString() const {
  std::string value;
  ReadValue(value);
  return value;
}

void TStringField::SetAsString(const std::string& value) {
  WriteValue(value);
}

double TStringField::AsFloat() const {
  std::string text;
  // Null reads as 0. Text that does not parse raises InvalidFloatValue.
  if (!ReadValue(text)) return 0;
  auto value = TextToFloat(text);
  if (!value) DatabaseError(Format(msg::InvalidFloatValue, {text, DisplayName()}));
  return static_cast<double>(*value);
}

void TStringField::SetAsFloat(double value) {
  WriteValue(FloatToStrGeneral(value, 15));
}

int32_t TStringField::AsInteger() const {
  std::string text;
  if (!ReadValue(text)) return 0;
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  std::string digits = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
  size_t i = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  // Spaces are trimmed, then an optional sign and 1 to 10 digits, which stoll cannot overflow. The
  // 32-bit check follows. Example: " -2147483649 " passes the shape test but fails the range
  // check. Blank text raises an error.
  bool valid = i < digits.size() && digits.size() - i <= 10;
  for (size_t k = i; valid && k < digits.size(); ++k)
    valid = std::isdigit(static_cast<unsigned char>(digits[k]));
  const long long number = valid ? std::stoll(digits) : 0;
  if (!valid || number < INT32_MIN || number > INT32_MAX)
    DatabaseError(Format(msg::InvalidIntegerValue, {text, DisplayName()}));
  return static_cast<int32_t>(number);
}

void TStringField::SetAsInteger(int32_t value) {
  WriteValue(std::to_string(value));
}

bool TStringField::AsBoolean() const {
  std::string text;
  if (!ReadValue(text) || text.empty()) return false;
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  // Only the first letter counts, case-insensitive: "yes" and "t" read true, while empty text and
  // null read false.
  return first == 'T' || first == 'Y';
}

void TStringField::SetAsBoolean(bool value) {
  // These words start with T and F, so AsBoolean reads them back as the same value.
  WriteValue(value ? "True" : "False");
}

TDateTime TStringField::AsDateTime() const {
  std::string text;
  if (!ReadValue(text)) return 0;
  auto value = TextToDateTime(text);
  if (!value) DatabaseError(Format(msg::InvalidDateTimeValue, {text, DisplayName()}));
  return *value;
}

void TStringField::SetAsDateTime(TDateTime value) {
  WriteValue(DateTimeToStr(value));
}

// ---- TWideStringField -----------------------------------------------------------------

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftWideString);
  // Wide values are stored as UTF-16, so character set translation is off.
  SetTransliterate(false);
}

bool TWideStringField::ReadValue(std::string& value) const {
  return ReadNative(*this, static_cast<size_t>(DataSize()), [&](auto buffer) {
    const size_t units = buffer.size() / 2;
    size_t length = 0;
    char16_t unit = 0;
    for (; length < units; ++length) {
      // Each unit is copied with memcpy rather than read through a char16_t pointer into the byte
      // buffer. The scan stops at a zero unit or at the end of the buffer.
      std::memcpy(&unit, buffer.data() + length * 2, 2);
      if (unit == 0) break;
    }
    std::u16string text(length, u'\0');
    std::memcpy(text.data(), buffer.data(), length * 2);
    value.clear();
    // The string is a read-only alias of `text`. toUTF8String appends, which is why `value` is
    // cleared first.
    icu::UnicodeString(false, text.data(), static_cast<int32_t>(length)).toUTF8String(value);
  });
}

void TWideStringField::WriteValue(const std::string& value) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(value);
  // At most Size code units, never half a surrogate pair.
  int32_t length = std::min(text.length(), Size());
  if (length > 0 && length < text.length() && U16_IS_LEAD(text.charAt(length - 1))) --length;
  // The vector is zero-filled, so the one unit past the text is the terminator.
  std::vector<uint8_t> native(static_cast<size_t>(length + 1) * 2, 0);
  std::memcpy(native.data(), text.getBuffer(), static_cast<size_t>(length) * 2);
  SetData(native);
}

// ---- TGuidField -----------------------------------------------------------------------

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  // 38 characters hold two braces, 32 hex digits and 4 dashes.
  SetSize(38);
}

void TGuidField::CheckTypeSize(int value) const {
  // Any size other than 38 is rejected.
  if (value != 38) DatabaseError(msg::InvalidFieldSize);
}

void TGuidField::WriteValue(const std::string& value) {
  // Empty text skips the check and is stored as an empty string, not null. The base write then
  // cuts and translates it like any string.
  if (!value.empty() && !IsGuidText(value))
    DatabaseError(Format(msg::InvalidGuidValue, {value, DisplayName()}));
  TStringField::WriteValue(value);
}

} // namespace vx
