/*
 * Implements the numeric base and the integer fields. TNumericField right-aligns its text, keeps
 * the display and edit picture formats, and picks between them. One TIntegerField class serves
 * every integer type: it switches on DataType to choose the native width (2, 4 or 8 bytes) for
 * reads and writes, the bounds for range checks, and the default width. All setters end in
 * SetAsLargeInt, which checks the range and then writes; all getters read through GetValue.
 */
#include "dataset/NumericFields.h"

#include "dataset/DataErrors.h"
#include "platform/MessageFormat.h"
#include "platform/NumberFormat.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx {

// ---- TNumericField --------------------------------------------------------------------

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
  SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const std::string& value) {
  displayFormat_ = value;
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(const std::string& value) {
  editFormat_ = value;
  PropertyChanged(false);
}

const std::string& TNumericField::TextFormat(bool displayText) const {
  // Example: DisplayFormat "#,##0.00" with an empty EditFormat gives edit text in the display
  // format as well.
  return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
}

bool TNumericField::IsValidChar(char32_t c) const {
  // Only the ASCII sign characters and digits; subclasses add more characters.
  return c == U'+' || c == U'-' || (c >= U'0' && c <= U'9');
}

// ---- TIntegerField --------------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftInteger);
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftSmallint);
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftWord);
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftAutoInc);
}

TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner) {
  // Each subclass constructs as ftInteger and then retags. The DataType alone decides how the
  // shared TIntegerField methods size and bound the value.
  SetDataType(ftLargeint);
}

void TIntegerField::TypeRange(int64_t& low, int64_t& high) const {
  switch (DataType()) {
  case ftSmallint:
    low = INT16_MIN, high = INT16_MAX;
    break;
  case ftWord:
    low = 0, high = UINT16_MAX;
    break;
  case ftLargeint:
    low = INT64_MIN, high = INT64_MAX;
    break;
  default:
    // ftInteger and ftAutoInc both take this 32-bit default.
    low = INT32_MIN, high = INT32_MAX;
    break;
  }
}

int TIntegerField::DefaultDisplayWidth() const {
  switch (DataType()) {
  case ftSmallint:
    // These widths equal the length of the widest value text: "-32768" is 6, "65535" is 5, and
    // "-2147483648" is 11.
    return 6;
  case ftWord:
    return 5;
  case ftLargeint:
    return 15;
  default:
    return 11;
  }
}

bool TIntegerField::GetValue(int64_t& value) const {
  // Eight bytes fit the widest type. Only the type's width is read back, then sign-extended, or
  // zero-extended for ftWord.
  uint8_t buffer[8];
  if (!GetData(buffer)) return false;
  switch (DataType()) {
  case ftSmallint: {
    int16_t v;
    std::memcpy(&v, buffer, sizeof v);
    value = v;
    break;
  }
  case ftWord: {
    uint16_t v;
    std::memcpy(&v, buffer, sizeof v);
    value = v;
    break;
  }
  case ftLargeint:
    std::memcpy(&value, buffer, sizeof value);
    break;
  default: {
    int32_t v;
    std::memcpy(&v, buffer, sizeof v);
    value = v;
    break;
  }
  }
  return true;
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  int64_t low = minValue_, high = maxValue_;
  // The type range applies only when both bounds are 0. Example: an ftSmallint with no bounds
  // rejects 40000, because 40000 > 32767.
  if (low == 0 && high == 0) TypeRange(low, high);
  if (value < low || value > high)
    DatabaseError(Format(msg::IntegerRangeError, {value, DisplayName(), low, high}));
  uint8_t buffer[8];
  // The value is narrowed to the native width only after the range check has passed.
  switch (DataType()) {
  case ftSmallint: {
    const int16_t v = static_cast<int16_t>(value);
    std::memcpy(buffer, &v, sizeof v);
    break;
  }
  case ftWord: {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(buffer, &v, sizeof v);
    break;
  }
  case ftLargeint:
    std::memcpy(buffer, &value, sizeof value);
    break;
  default: {
    const int32_t v = static_cast<int32_t>(value);
    std::memcpy(buffer, &v, sizeof v);
    break;
  }
  }
  // Only DataSize bytes are handed over, so a 2-byte type writes 2 bytes of the 8-byte buffer.
  SetData(std::span<const uint8_t>(buffer, static_cast<size_t>(DataSize())));
}

int64_t TIntegerField::AsLargeInt() const {
  int64_t value = 0;
  return GetValue(value) ? value : 0;
}

int32_t TIntegerField::AsInteger() const {
  const int64_t value = AsLargeInt();
  // Example: a largeint holding 3000000000 raises AccessError("Integer").
  if (value < INT32_MIN || value > INT32_MAX) AccessError("Integer");
  return static_cast<int32_t>(value);
}

void TIntegerField::SetAsInteger(int32_t value) {
  SetAsLargeInt(value);
}

double TIntegerField::AsFloat() const {
  return static_cast<double>(AsLargeInt());
}

void TIntegerField::SetAsFloat(double value) {
  const double rounded = std::round(value);
  // The rounded value must fit int64 before conversion. The upper test is strict because 2^63
  // itself does not fit, and NaN fails both tests. Example: 1e19 gives FloatRangeError here, while
  // 40000.4 on a smallint rounds to 40000 and fails later in SetAsLargeInt.
  if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) {
    int64_t low = minValue_, high = maxValue_;
    if (low == 0 && high == 0) TypeRange(low, high);
    DatabaseError(Format(msg::FloatRangeError, {value, DisplayName(), static_cast<double>(low),
                                                static_cast<double>(high)}));
  }
  SetAsLargeInt(static_cast<int64_t>(rounded));
}

std::string TIntegerField::AsString() const {
  int64_t value = 0;
  return GetValue(value) ? std::to_string(value) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
  const size_t begin = value.find_first_not_of(' ');
  // Empty or all-space text sets null; only spaces are trimmed.
  if (begin == std::string::npos) {
    Clear();
    return;
  }
  const std::string text = value.substr(begin, value.find_last_not_of(' ') - begin + 1);
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  // At most one sign, followed by 1 to 19 digits, so "-" alone is invalid. Nineteen digits can
  // still exceed int64 (e.g. 9999999999999999999); strtoll reports that through ERANGE, which is
  // why errno is cleared first.
  bool valid = i < text.size() && text.size() - i <= 19;
  for (size_t k = i; valid && k < text.size(); ++k)
    valid = std::isdigit(static_cast<unsigned char>(text[k])) != 0;
  errno = 0;
  const long long number = valid ? std::strtoll(text.c_str(), nullptr, 10) : 0;
  if (!valid || errno == ERANGE)
    DatabaseError(Format(msg::InvalidIntegerValue, {value, DisplayName()}));
  SetAsLargeInt(number);
}

void TIntegerField::GetText(std::string& text, bool displayText) const {
  int64_t value = 0;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  const std::string& format = TextFormat(displayText);
  // Unformatted text is the exact decimal; formatted text passes through Extended for the number
  // formatter.
  text = format.empty() ? std::to_string(value) : FormatFloat(format, static_cast<Extended>(value));
}

TVariant TIntegerField::VariantValue() const {
  // The variant carries the full 64-bit value, so largeints are not narrowed.
  return TVariant(AsLargeInt());
}

} // namespace vx
