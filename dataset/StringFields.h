// String fields: TStringField (ftString, and ftFixedChar with FixedChar set), the wide
// string field TWideStringField (ftWideString) and TGuidField (ftGuid). Text is UTF-8 in
// this layer; Size counts characters.
#pragma once

#include "dataset/Field.h"

#include <string>

namespace vx {

class TStringField : public TField {
public:
  explicit TStringField(TComponent* owner = nullptr);

  // Published properties (Size: characters, default 20).
  bool FixedChar() const { return fixedChar_; }
  // A fixed-character field is of type ftFixedChar.
  void SetFixedChar(bool value);
  // Whether values pass through the record set's string-translation hook.
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool value) { transliterate_ = value; }
  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(const std::string& value) { editMask_ = value; }

  // The value, false when null.
  bool GetValue(std::string& value) const { return ReadValue(value); }

  std::string AsString() const override;
  // Keeps at most Size characters: longer text is cut without an error.
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  // True when the text starts with T or Y (either case).
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;

protected:
  virtual bool ReadValue(std::string& value) const;
  virtual void WriteValue(const std::string& value);
  TVariant VariantValue() const override { return TVariant(AsString()); }
  void SetVariantValue(const TVariant& value) override { SetAsString(value.AsString()); }
  int DefaultDisplayWidth() const override { return Size(); }
  void CheckTypeSize(int value) const override;

private:
  bool fixedChar_ = false;
  bool transliterate_ = true;
  std::string editMask_;
};

// Wide strings carry any character, so they pass no translation; the native value is
// UTF-16 and Size counts its code units.
class TWideStringField : public TStringField {
public:
  explicit TWideStringField(TComponent* owner = nullptr);

protected:
  bool ReadValue(std::string& value) const override;
  void WriteValue(const std::string& value) override;
};

// A GUID in its 38-character text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
class TGuidField : public TStringField {
public:
  explicit TGuidField(TComponent* owner = nullptr);

protected:
  void WriteValue(const std::string& value) override;
  void CheckTypeSize(int value) const override;
};

// The first `count` characters of UTF-8 text.
std::string CutToCharacters(const std::string& text, int count);

} // namespace vx
