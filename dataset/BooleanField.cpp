/*
 * Stores a boolean as a 16-bit native integer in a two-byte buffer, where nonzero reads as true,
 * and maps it to and from the texts taken from DisplayValues. SetDisplayValues splits at the first
 * semicolon. With no semicolon, the false text is empty.
 */
#include "dataset/BooleanField.h"

#include "dataset/DataErrors.h"
#include "platform/MessageFormat.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// Whether `text` is a non-empty beginning of `full`, without regard to case.
bool IsPrefixOf(const std::string& text, const std::string& full) {
  return !text.empty() && text.size() <= full.size() && SameText(text, full.substr(0, text.size()));
}

} // namespace

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
  SetDataType(ftBoolean);
}

int TBooleanField::DefaultDisplayWidth() const {
  // Width is the longer of the two texts: 5 for the default "True;False".
  return static_cast<int>(std::max(trueText_.size(), falseText_.size()));
}

void TBooleanField::SetDisplayValues(const std::string& value) {
  displayValues_ = value;
  const size_t separator = value.find(';');
  trueText_ = value.substr(0, separator);
  falseText_ = separator == std::string::npos ? std::string() : value.substr(separator + 1);
  PropertyChanged(true);
}

bool TBooleanField::GetValue(bool& value) const {
  uint8_t buffer[2];
  if (!GetData(buffer)) return false;
  uint16_t native;
  std::memcpy(&native, buffer, sizeof native);
  value = native != 0;
  return true;
}

bool TBooleanField::AsBoolean() const {
  bool value = false;
  return GetValue(value) && value;
}

void TBooleanField::SetAsBoolean(bool value) {
  const uint16_t native = value ? 1 : 0;
  uint8_t buffer[2];
  std::memcpy(buffer, &native, sizeof native);
  SetData(buffer);
}

std::string TBooleanField::AsString() const {
  bool value = false;
  if (!GetValue(value)) return {};
  return value ? trueText_ : falseText_;
}

// The false text is tried first, so a text that begins both wins for false: with "Yes;Yep", "Ye"
// sets false. An empty false text never matches, because IsPrefixOf needs the text to fit inside
// it.
void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty())
    Clear();
  else if (IsPrefixOf(value, falseText_))
    SetAsBoolean(false);
  else if (IsPrefixOf(value, trueText_))
    SetAsBoolean(true);
  else
    DatabaseError(Format(msg::InvalidBoolValue, {value, DisplayName()}));
}

} // namespace vx
