/*
 * Implements float, currency and BCD fields on the numeric field base. Each field reads its native
 * value into a local buffer through GetData and copies it out with memcpy. It writes by copying
 * into a buffer passed to SetData. Conversions and text getters go through GetValue, so null reads
 * as 0 or as empty text. Display and edit text use the format chosen by TextFormat, or else fall
 * back to currency or plain formatting in UnformattedText.
 */
#include "dataset/FloatFields.h"

#include "dataset/DataErrors.h"
#include "platform/FormatSettings.h"
#include "platform/MessageFormat.h"
#include "platform/NumberFormat.h"

#include <cmath>
#include <cstring>

namespace vx {

namespace {

char32_t DecimalSeparator() {
  // The separator is a char. Casting through unsigned char keeps bytes above 127 as code points
  // 128–255 instead of sign-extending them.
  return static_cast<unsigned char>(FormatSettings().DecimalSeparator);
}

// Text without a format string: money as the locale shows it (display) or types it
// (edit), otherwise `plain`.
template <class Plain>
std::string UnformattedText(Extended value, bool currency, bool displayText, Plain&& plain) {
  if (!currency) return plain();
  // Edit text is fixed-point with the locale's CurrencyDecimals places. Display text uses the
  // currency formatter.
  return displayText ? FloatToStrCurrency(value)
                     : FloatToStrFixed(value, FormatSettings().CurrencyDecimals);
}

} // namespace

// ---- TFloatField ----------------------------------------------------------------------

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftFloat);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  // Same storage as a float field; only the type tag and the Currency flag differ.
  SetDataType(ftCurrency);
  SetCurrency(true);
}

void TFloatField::SetPrecision(int value) {
  // Clamped to 2..15, e.g. 20 becomes 15 and 0 becomes 2.
  precision_ = value < 2 ? 2 : (value > 15 ? 15 : value);
  PropertyChanged(false);
}

void TFloatField::SetCurrency(bool value) {
  currency_ = value;
  PropertyChanged(false);
}

bool TFloatField::GetValue(double& value) const {
  uint8_t buffer[sizeof(double)];
  // False means null, and `value` is then left untouched.
  if (!GetData(buffer)) return false;
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

double TFloatField::AsFloat() const {
  double value = 0;
  return GetValue(value) ? value : 0;
}

void TFloatField::SetAsFloat(double value) {
  // Bounds of 0 and 0 switch the check off. Setting only MaxValue 100 leaves MinValue 0 as a live
  // bound, so -1 is rejected.
  const bool checkRange = minValue_ != 0 || maxValue_ != 0;
  if (checkRange && (value < minValue_ || value > maxValue_))
    DatabaseError(Format(msg::FloatRangeError, {value, DisplayName(), minValue_, maxValue_}));
  uint8_t buffer[sizeof(double)];
  std::memcpy(buffer, &value, sizeof value);
  SetData(buffer);
}

std::string TFloatField::AsString() const {
  double value = 0;
  // Always 15 significant digits; Precision affects only GetText.
  return GetValue(value) ? FloatToStrGeneral(value, 15) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  auto number = TextToFloat(value);
  // Text that does not parse, or that parses to infinity or NaN, is rejected before the range
  // check in SetAsFloat.
  if (!number || !std::isfinite(static_cast<double>(*number)))
    DatabaseError(Format(msg::InvalidFloatValue, {value, DisplayName()}));
  SetAsFloat(static_cast<double>(*number));
}

int32_t TFloatField::AsInteger() const {
  const double value = std::round(AsFloat());
  // The negated test also rejects NaN. Example: 2147483647.6 rounds to 2147483648 and fails.
  // std::round sends halves away from zero, so -2.5 becomes -3.
  if (!(value >= INT32_MIN && value <= INT32_MAX)) AccessError("Integer");
  return static_cast<int32_t>(value);
}

bool TFloatField::IsValidChar(char32_t c) const {
  return TNumericField::IsValidChar(c) || c == U'E' || c == U'e' || c == DecimalSeparator();
}

void TFloatField::GetText(std::string& text, bool displayText) const {
  double value = 0;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  const std::string& format = TextFormat(displayText);
  // A format string takes priority. Without one, text is general format with precision_
  // significant digits, or currency text.
  if (!format.empty())
    text = FormatFloat(format, value);
  else
    text = UnformattedText(value, currency_, displayText,
                           [&] { return FloatToStrGeneral(value, precision_); });
}

// ---- TBCDField ------------------------------------------------------------------------

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  // Size here is the number of decimal places, 4 by default.
  SetSize(4);
}

void TBCDField::CheckTypeSize(int value) const {
  // Sizes from 0 to TBcd::MaxPlaces are accepted.
  if (value < 0 || value > TBcd::MaxPlaces) DatabaseError(msg::InvalidFieldSize);
}

int TBCDField::DefaultDisplayWidth() const {
  // With Precision 10 the width is 12; with Precision 0 it is 10.
  return precision_ > 0 ? precision_ + 2 : 10;
}

void TBCDField::SetPrecision(int value) {
  // Clamped to 0..TBcd::MaxDigits. 0 turns off the digit limit in StoreChecked.
  precision_ = value < 0 ? 0 : (value > TBcd::MaxDigits ? TBcd::MaxDigits : value);
  PropertyChanged(false);
}

void TBCDField::SetCurrency(bool value) {
  currency_ = value;
  PropertyChanged(false);
}

bool TBCDField::GetValue(TBcd& value) const {
  uint8_t buffer[sizeof(TBcd)];
  if (!GetData(buffer)) return false;
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

void TBCDField::SetValue(const TBcd& value) {
  uint8_t buffer[sizeof(TBcd)];
  std::memcpy(buffer, &value, sizeof value);
  SetData(buffer);
}

void TBCDField::StoreChecked(const std::optional<TBcd>& value, const std::string& text) {
  // Example: Precision 5 and a value whose Precision is 6 (such as 1234.56) fail with the caller's
  // original text in the message.
  const bool fits = value && (precision_ == 0 || value->Precision <= precision_);
  if (!fits) DatabaseError(Format(msg::InvalidBcdValue, {text, DisplayName()}));
  SetValue(*value);
}

std::string TBCDField::AsString() const {
  TBcd value;
  // Goes from the packed decimal straight to text, so no digits pass through a double.
  return GetValue(value) ? BcdToText(value, FormatSettings().DecimalSeparator) : std::string();
}

void TBCDField::SetAsString(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  // Text is converted at Size decimal places with the locale's separator; empty text above sets
  // null instead.
  StoreChecked(TextToBcd(value, FormatSettings().DecimalSeparator, Size()), value);
}

double TBCDField::AsFloat() const {
  TBcd value;
  return GetValue(value) ? static_cast<double>(BcdToFloat(value)) : 0;
}

void TBCDField::SetAsFloat(double value) {
  // The error message shows the double in 15-digit general form, because there is no source text.
  StoreChecked(FloatToBcd(value, Size()), FloatToStrGeneral(value, 15));
}

void TBCDField::SetVariantValue(const TVariant& value) {
  // Integers and text keep every digit; everything else goes through a double.
  if (value.VarType() == TVariant::TVarType::Integer)
    SetAsString(value.AsString());
  else if (value.VarType() == TVariant::TVarType::String) {
    // Text that cannot be parsed raises EVariantError. Text that parses but has too many digits
    // fails in StoreChecked with a DatabaseError.
    auto bcd = TextToBcd(value.AsString(), FormatSettings().DecimalSeparator, Size());
    if (!bcd) throw EVariantError("Invalid BCD text");
    StoreChecked(bcd, value.AsString());
  } else {
    // Any other variant type is converted to double and stored at Size decimal places.
    SetAsFloat(value.AsFloat());
  }
}

int32_t TBCDField::AsInteger() const {
  // Same rounding and 32-bit range check as the float field.
  const double value = std::round(AsFloat());
  if (!(value >= INT32_MIN && value <= INT32_MAX)) AccessError("Integer");
  return static_cast<int32_t>(value);
}

bool TBCDField::IsValidChar(char32_t c) const {
  // No exponent letters, unlike the float field.
  return TNumericField::IsValidChar(c) || c == DecimalSeparator();
}

void TBCDField::GetText(std::string& text, bool displayText) const {
  TBcd value;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  const std::string& format = TextFormat(displayText);
  if (!format.empty())
    text = FormatFloat(format, BcdToFloat(value));
  else
    text = UnformattedText(BcdToFloat(value), currency_, displayText,
                           [&] { return BcdToText(value, FormatSettings().DecimalSeparator); });
}

} // namespace vx
