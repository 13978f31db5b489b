// TVariant: a value of any field type, or null, as fields hand it out through AsVariant
// and as Locate and Lookup take and return key values (an array for several fields).
// Conversions follow the field conversions: numbers and dates to text with the format
// settings in force, text to numbers with the locale's decimal separator.
#pragma once

#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// A conversion the value does not allow.
class EVariantError : public Exception {
public:
  using Exception::Exception;
};

class TVariant {
public:
  enum class TVarType : uint8_t { Null, Boolean, Integer, Float, DateTime, String, Bytes, Array };

  TVariant() = default;
  TVariant(bool value) : type_(TVarType::Boolean), integer_(value ? 1 : 0) {}
  TVariant(int value) : type_(TVarType::Integer), integer_(value) {}
  TVariant(int64_t value) : type_(TVarType::Integer), integer_(value) {}
  TVariant(double value) : type_(TVarType::Float), float_(value) {}
  TVariant(const char* value) : type_(TVarType::String), text_(value) {}
  TVariant(std::string value) : type_(TVarType::String), text_(std::move(value)) {}
  static TVariant FromDateTime(TDateTime value);
  static TVariant FromBytes(std::string bytes);
  static TVariant FromArray(std::vector<TVariant> items);

  TVarType VarType() const { return type_; }
  bool IsNull() const { return type_ == TVarType::Null; }
  bool IsArray() const { return type_ == TVarType::Array; }

  // Each raises EVariantError when the value cannot be converted (null never can).
  std::string AsString() const;
  double AsFloat() const;
  int64_t AsInteger() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // The raw bytes of a Bytes or String value.
  const std::string& AsBytes() const;
  const std::vector<TVariant>& Items() const;

  // Same type and value (arrays element by element).
  bool operator==(const TVariant& other) const;

  static const char* TypeName(TVarType type);

private:
  [[noreturn]] void ConversionError(TVarType target) const;

  TVarType type_ = TVarType::Null;
  int64_t integer_ = 0; // Boolean, Integer
  double float_ = 0;    // Float, DateTime
  std::string text_;    // String, Bytes
  std::vector<TVariant> items_;
};

} // namespace vx
