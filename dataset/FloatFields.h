// Fields of fractional numbers: TFloatField (ftFloat, an 8-byte double), TCurrencyField
// (ftCurrency, a float field shown as money) and TBCDField (ftBCD, a packed decimal with
// Size decimal places).
#pragma once

#include "dataset/NumericFields.h"
#include "platform/Bcd.h"

#include <optional>
#include <string>

namespace vx {

class TFloatField : public TNumericField {
public:
  explicit TFloatField(TComponent* owner = nullptr);

  // Significant digits of the general format (15).
  int Precision() const { return precision_; }
  void SetPrecision(int value);
  // Shown in the locale's currency format.
  bool Currency() const { return currency_; }
  void SetCurrency(bool value);
  // The range check is on when either is not 0.
  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }

  // The value, false when null.
  bool GetValue(double& value) const;

  // Null reads as 0.
  double AsFloat() const override;
  // "%g is not a valid value for field '%s'. The allowed range is %g to %g" outside the
  // range.
  void SetAsFloat(double value) override;
  // General format with 15 significant digits and the locale's decimal separator.
  std::string AsString() const override;
  // An empty text sets null; otherwise the whole text must be a number written with the
  // locale's decimal separator.
  void SetAsString(const std::string& value) override;
  // Rounded to the nearest integer.
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsFloat(value); }

  // Also 'E', 'e' and the locale's decimal separator.
  bool IsValidChar(char32_t c) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  TVariant VariantValue() const override { return TVariant(AsFloat()); }
  void SetVariantValue(const TVariant& value) override { SetAsFloat(value.AsFloat()); }

private:
  int precision_ = 15;
  bool currency_ = false;
  double minValue_ = 0;
  double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
public:
  explicit TCurrencyField(TComponent* owner = nullptr);
};

// Size is the number of decimal places (default 4); Precision, when not 0, the most digits
// a value may have. Text conversions are exact.
class TBCDField : public TNumericField {
public:
  explicit TBCDField(TComponent* owner = nullptr);

  int Precision() const { return precision_; }
  void SetPrecision(int value);
  bool Currency() const { return currency_; }
  void SetCurrency(bool value);

  // The value, false when null.
  bool GetValue(TBcd& value) const;
  void SetValue(const TBcd& value);

  std::string AsString() const override;
  // Rounded to Size decimal places.
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsString(std::to_string(value)); }

  // '+', '-', the digits and the locale's decimal separator.
  bool IsValidChar(char32_t c) const override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  TVariant VariantValue() const override { return TVariant(AsFloat()); }
  void SetVariantValue(const TVariant& value) override;
  void CheckTypeSize(int value) const override;
  int DefaultDisplayWidth() const override;

private:
  // Stores a value that fits the field, else fails with the text given.
  void StoreChecked(const std::optional<TBcd>& value, const std::string& text);

  int precision_ = 0;
  bool currency_ = false;
};

} // namespace vx
