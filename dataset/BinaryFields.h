// Fields of raw bytes: TBytesField (ftBytes, always Size bytes) and TVarBytesField
// (ftVarBytes, up to Size bytes). Their string value is the bytes as they are.
#pragma once

#include "dataset/Field.h"

#include <string>

namespace vx {

class TBinaryField : public TField {
public:
  // The bytes, false when null.
  bool GetValue(std::string& value) const;

  std::string AsString() const override;
  // Longer values are cut to Size bytes; a bytes field pads shorter ones with zeros.
  void SetAsString(const std::string& value) override;

protected:
  explicit TBinaryField(TComponent* owner);
  TVariant VariantValue() const override { return TVariant::FromBytes(AsString()); }
  void SetVariantValue(const TVariant& value) override { SetAsString(value.AsBytes()); }
  void CheckTypeSize(int value) const override;
};

class TBytesField : public TBinaryField {
public:
  explicit TBytesField(TComponent* owner = nullptr);
};

class TVarBytesField : public TBinaryField {
public:
  explicit TVarBytesField(TComponent* owner = nullptr);
};

} // namespace vx
