// Builds one JSON value as text, for the tool's one-value-per-line output. Members are
// separated by ", " and keys by ": ". Strings are UTF-8 with the characters JSON requires
// escaped; a byte that is not valid UTF-8 becomes U+FFFD. Floats carry 17 significant
// digits so that they read back exactly; an infinite or NaN float is null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::tools {

class TJsonWriter {
public:
  TJsonWriter& BeginObject();
  TJsonWriter& EndObject();
  TJsonWriter& BeginArray();
  TJsonWriter& EndArray();
  TJsonWriter& Key(std::string_view key);

  TJsonWriter& String(std::string_view value);
  TJsonWriter& Number(double value);
  TJsonWriter& Integer(int64_t value);
  TJsonWriter& Bool(bool value);
  TJsonWriter& Null();

  const std::string& Text() const { return text_; }

private:
  // Writes the separator a new member or element needs.
  void BeginValue();

  std::string text_;
  std::vector<bool> empty_; // per open object or array: nothing written in it yet
  bool afterKey_ = false;
};

// Appends `value` as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view value);
// Appends a finite float with 17 significant digits, so that it reads back as the same
// double ("0.10000000000000001", "5", "1e+300").
void AppendExactFloat(std::string& out, double value);

} // namespace vx::tools
