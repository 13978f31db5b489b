/*
 * Implements TVariant's factories, type names, conversions and equality. A value keeps its payload
 * in the one member its tag selects: integer_ for Boolean and Integer, float_ for Float and
 * DateTime, text_ for String and Bytes, and items_ for Array. Each conversion switches on type_
 * and reads that member. Anything it cannot convert, Null included, goes to ConversionError, which
 * throws EVariantError naming both types.
 */
#include "dataset/Variant.h"

#include "framework/Component.h"
#include "platform/MessageFormat.h"
#include "platform/NumberFormat.h"

#include <cmath>

namespace vx {

// DateTime shares float_ with Float and differs only in its tag, so AsFloat returns the stored
// double unchanged.
TVariant TVariant::FromDateTime(TDateTime value) {
  TVariant v;
  v.type_ = TVarType::DateTime;
  v.float_ = value;
  return v;
}

TVariant TVariant::FromBytes(std::string bytes) {
  TVariant v;
  v.type_ = TVarType::Bytes;
  v.text_ = std::move(bytes);
  return v;
}

TVariant TVariant::FromArray(std::vector<TVariant> items) {
  TVariant v;
  v.type_ = TVarType::Array;
  v.items_ = std::move(items);
  return v;
}

// Float is reported as "Double" and DateTime as "Date" in error messages.
const char* TVariant::TypeName(TVarType type) {
  switch (type) {
  case TVarType::Null:
    return "Null";
  case TVarType::Boolean:
    return "Boolean";
  case TVarType::Integer:
    return "Integer";
  case TVarType::Float:
    return "Double";
  case TVarType::DateTime:
    return "Date";
  case TVarType::String:
    return "String";
  case TVarType::Bytes:
    return "Bytes";
  case TVarType::Array:
    return "Array";
  }
  return "Unknown";
}

void TVariant::ConversionError(TVarType target) const {
  throw EVariantError(Format("Could not convert variant of type (%s) into type (%s)",
                             {TypeName(type_), TypeName(target)}));
}

std::string TVariant::AsString() const {
  switch (type_) {
  case TVarType::Boolean:
    return integer_ != 0 ? "True" : "False";
  case TVarType::Integer:
    return std::to_string(integer_);
  case TVarType::Float:
    return FloatToStrGeneral(float_, 15);
  case TVarType::DateTime:
    return DateTimeToStr(float_);
  case TVarType::String:
  case TVarType::Bytes:
    return text_;
  default:
    // ConversionError never returns, so control cannot fall off the end of the function.
    ConversionError(TVarType::String);
  }
}

double TVariant::AsFloat() const {
  switch (type_) {
  case TVarType::Boolean:
  case TVarType::Integer:
    return static_cast<double>(integer_);
  case TVarType::Float:
  case TVarType::DateTime:
    return float_;
  case TVarType::String:
    if (auto value = TextToFloat(text_)) return static_cast<double>(*value);
    break;
  default:
    break;
  }
  ConversionError(TVarType::Float);
}

// Fractions are rounded half away from zero, so 2.5 gives 3, -2.5 gives -3, and "7.5" gives 8.
int64_t TVariant::AsInteger() const {
  double value = 0;
  switch (type_) {
  case TVarType::Boolean:
  case TVarType::Integer:
    return integer_;
  case TVarType::Float:
  case TVarType::DateTime:
    value = float_;
    break;
  case TVarType::String: {
    auto parsed = TextToFloat(text_);
    if (!parsed) ConversionError(TVarType::Integer);
    value = static_cast<double>(*parsed);
    break;
  }
  default:
    ConversionError(TVarType::Integer);
  }
  value = std::round(value);
  // 9.2233720368547758e18 is 2^63, so only values in [-2^63, 2^63) reach the cast. NaN fails both
  // comparisons and is rejected too.
  if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18))
    ConversionError(TVarType::Integer);
  return static_cast<int64_t>(value);
}

// A string other than True or False is accepted when it parses as a number: "0" gives false and
// "2" gives true. DateTime values are not accepted here.
bool TVariant::AsBoolean() const {
  switch (type_) {
  case TVarType::Boolean:
  case TVarType::Integer:
    return integer_ != 0;
  case TVarType::Float:
    return float_ != 0;
  case TVarType::String:
    if (SameText(text_, "True")) return true;
    if (SameText(text_, "False")) return false;
    if (auto value = TextToFloat(text_)) return *value != 0;
    break;
  default:
    break;
  }
  ConversionError(TVarType::Boolean);
}

// Boolean does not convert to a date, although Integer does.
TDateTime TVariant::AsDateTime() const {
  switch (type_) {
  case TVarType::Integer:
    return static_cast<double>(integer_);
  case TVarType::Float:
  case TVarType::DateTime:
    return float_;
  case TVarType::String:
    if (auto value = TextToDateTime(text_)) return *value;
    break;
  default:
    break;
  }
  ConversionError(TVarType::DateTime);
}

// Returns a reference to the member itself, which stays valid only while this variant lives
// unchanged.
const std::string& TVariant::AsBytes() const {
  if (type_ != TVarType::Bytes && type_ != TVarType::String) ConversionError(TVarType::Bytes);
  return text_;
}

const std::vector<TVariant>& TVariant::Items() const {
  if (type_ != TVarType::Array) ConversionError(TVarType::Array);
  return items_;
}

// The tags must match, so Integer 1 and Float 1.0 are unequal, and so are Boolean true and Integer
// 1. Floats compare with ==, so a NaN is unequal to itself.
bool TVariant::operator==(const TVariant& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
  case TVarType::Null:
    return true;
  case TVarType::Boolean:
  case TVarType::Integer:
    return integer_ == other.integer_;
  case TVarType::Float:
  case TVarType::DateTime:
    return float_ == other.float_;
  case TVarType::String:
  case TVarType::Bytes:
    return text_ == other.text_;
  case TVarType::Array:
    return items_ == other.items_;
  }
  return false;
}

} // namespace vx
