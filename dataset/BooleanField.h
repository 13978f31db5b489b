// TBooleanField (ftBoolean): True or False, shown as the texts of DisplayValues.
#pragma once

#include "dataset/Field.h"

#include <string>

namespace vx {

class TBooleanField : public TField {
public:
  explicit TBooleanField(TComponent* owner = nullptr);

  // "true text;false text" ("True;False").
  const std::string& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const std::string& value);

  // The value, false when null.
  bool GetValue(bool& value) const;

  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  // The true or false text of DisplayValues.
  std::string AsString() const override;
  // An empty text sets null; otherwise the text must be the beginning of the true or the
  // false text (without regard to case).
  void SetAsString(const std::string& value) override;

protected:
  TVariant VariantValue() const override { return TVariant(AsBoolean()); }
  void SetVariantValue(const TVariant& value) override { SetAsBoolean(value.AsBoolean()); }
  int DefaultDisplayWidth() const override;

private:
  std::string displayValues_ = "True;False";
  std::string trueText_ = "True";
  std::string falseText_ = "False";
};

} // namespace vx
