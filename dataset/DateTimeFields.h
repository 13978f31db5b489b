// Date and time fields: TDateTimeField (ftDateTime), TDateField (ftDate) and TTimeField
// (ftTime). Values are TDateTime (platform/DateTime.h); texts follow the format settings.
#pragma once

#include "dataset/Field.h"

#include <string>

namespace vx {

class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TComponent* owner = nullptr);

  // A picture of date and time specifiers for display text; empty: the settings' short
  // date (date fields), long time (time fields), or both (date-time fields).
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& value);

  // The value, false when null.
  bool GetValue(TDateTime& value) const;

  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  // The edit text.
  std::string AsString() const override;
  // An empty text sets null; otherwise a date, time or date-time as the type wants.
  void SetAsString(const std::string& value) override;

protected:
  void GetText(std::string& text, bool displayText) const override;
  TVariant VariantValue() const override { return TVariant::FromDateTime(AsDateTime()); }
  void SetVariantValue(const TVariant& value) override { SetAsDateTime(value.AsDateTime()); }
  int DefaultDisplayWidth() const override;

private:
  std::string displayFormat_;
};

class TDateField : public TDateTimeField {
public:
  explicit TDateField(TComponent* owner = nullptr);
};

class TTimeField : public TDateTimeField {
public:
  explicit TTimeField(TComponent* owner = nullptr);
};

} // namespace vx
