// Numeric fields: the common base TNumericField and the integer fields TIntegerField
// (ftInteger), TSmallintField (ftSmallint), TWordField (ftWord), TAutoIncField (ftAutoInc)
// and TLargeintField (ftLargeint). The float and BCD fields are in FloatFields.h.
#pragma once

#include "dataset/Field.h"

#include <cstdint>
#include <string>

namespace vx {

class TNumericField : public TField {
public:
  explicit TNumericField(TComponent* owner = nullptr);

  // Picture formats of the platform's number formatter ("0.000", "#,##0.00"); display
  // text uses DisplayFormat, edit text EditFormat when it is set.
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& value);
  const std::string& EditFormat() const { return editFormat_; }
  void SetEditFormat(const std::string& value);

  // '+', '-' and the digits.
  bool IsValidChar(char32_t c) const override;

protected:
  // The format string for display or edit text: DisplayFormat when display text is asked
  // for or EditFormat is empty, else EditFormat.
  const std::string& TextFormat(bool displayText) const;

private:
  std::string displayFormat_;
  std::string editFormat_;
};

// Integers of up to 64 bits; the native size follows the data type. Writing checks the
// range MinValue..MaxValue when either is not 0, else the range of the type.
class TIntegerField : public TNumericField {
public:
  explicit TIntegerField(TComponent* owner = nullptr);

  int64_t MinValue() const { return minValue_; }
  void SetMinValue(int64_t value) { minValue_ = value; }
  int64_t MaxValue() const { return maxValue_; }
  void SetMaxValue(int64_t value) { maxValue_ = value; }

  // The value, false when null.
  bool GetValue(int64_t& value) const;

  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  // Rounded to the nearest integer.
  void SetAsFloat(double value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value);

protected:
  void GetText(std::string& text, bool displayText) const override;
  TVariant VariantValue() const override;
  void SetVariantValue(const TVariant& value) override { SetAsLargeInt(value.AsInteger()); }
  int DefaultDisplayWidth() const override;
  // The type's own range.
  void TypeRange(int64_t& low, int64_t& high) const;

private:
  int64_t minValue_ = 0;
  int64_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
  explicit TSmallintField(TComponent* owner = nullptr);
};

class TWordField : public TIntegerField {
public:
  explicit TWordField(TComponent* owner = nullptr);
};

// Numbered by the store when a record is inserted.
class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TIntegerField {
public:
  explicit TLargeintField(TComponent* owner = nullptr);
};

} // namespace vx
