// BLOB fields: TBlobField (ftBlob and the other binary BLOB types), TMemoField (ftMemo,
// text) and TGraphicField (ftGraphic). Their values are read and written whole through the
// record set's BLOB stream; an empty value is null.
#pragma once

#include "dataset/Field.h"

#include <string>

namespace vx {

class TBlobField : public TField {
public:
  explicit TBlobField(TComponent* owner = nullptr);

  // The BLOB type of the column (ftBlob, ftMemo, ftGraphic, ftFmtMemo, ...).
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType value);

  // The bytes (or, for a memo, the text).
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  void Clear() override;

protected:
  // Display text names the type, in capitals when there is a value: "(BLOB)", "(Memo)".
  void GetText(std::string& text, bool displayText) const override;
  TVariant VariantValue() const override { return TVariant::FromBytes(AsString()); }
  void SetVariantValue(const TVariant& value) override { SetAsString(value.AsBytes()); }
  void CheckTypeSize(int value) const override;
  // Memo text passes through the record set's string translation.
  virtual bool Translated() const { return false; }
};

class TMemoField : public TBlobField {
public:
  explicit TMemoField(TComponent* owner = nullptr);

  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool value) { transliterate_ = value; }

protected:
  void GetText(std::string& text, bool displayText) const override;
  TVariant VariantValue() const override { return TVariant(AsString()); }
  void SetVariantValue(const TVariant& value) override { SetAsString(value.AsString()); }
  bool Translated() const override { return transliterate_; }

private:
  bool transliterate_ = true;
};

class TGraphicField : public TBlobField {
public:
  explicit TGraphicField(TComponent* owner = nullptr);
};

} // namespace vx
