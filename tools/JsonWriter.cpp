/*
 * Writes JSON text in one pass. Each value method first calls BeginValue, which puts ", " before
 * every element or member except the first of its container, and nothing right after a key. The
 * empty_ stack holds one flag per open object or array; Begin pushes it and End pops it. Key sets
 * afterKey_, so the value that follows the key takes no separator. Strings go through
 * AppendJsonString and floats through AppendExactFloat, and both can also be called on their own.
 */
#include "tools/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <unicode/utf8.h>

namespace vx::tools {

void AppendJsonString(std::string& out, std::string_view value) {
  out += '"';
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  const auto length = static_cast<int32_t>(value.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one code point, or past the malformed bytes with c negative; start
    // keeps where the character began, so a valid character is copied as its original bytes.
    U8_NEXT(bytes, i, length, c);
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0) {
        out += "\xEF\xBF\xBD"; // U+FFFD for a malformed sequence
      } else if (c < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out.append(value.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
      }
    }
  }
  out += '"';
}

void AppendExactFloat(std::string& out, double value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  out.append(buffer, result.ptr);
}

void TJsonWriter::BeginValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At top level empty_ is empty, so no separator is written.
  if (!empty_.empty()) {
    if (!empty_.back()) text_ += ", ";
    empty_.back() = false;
  }
}

TJsonWriter& TJsonWriter::BeginObject() {
  BeginValue();
  text_ += '{';
  empty_.push_back(true);
  return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
  empty_.pop_back();
  text_ += '}';
  return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
  BeginValue();
  text_ += '[';
  empty_.push_back(true);
  return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
  empty_.pop_back();
  text_ += ']';
  return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view key) {
  BeginValue();
  AppendJsonString(text_, key);
  text_ += ": ";
  afterKey_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view value) {
  BeginValue();
  AppendJsonString(text_, value);
  return *this;
}

TJsonWriter& TJsonWriter::Number(double value) {
  if (!std::isfinite(value)) return Null();
  BeginValue();
  AppendExactFloat(text_, value);
  return *this;
}

TJsonWriter& TJsonWriter::Integer(int64_t value) {
  BeginValue();
  text_ += std::to_string(value);
  return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
  BeginValue();
  text_ += value ? "true" : "false";
  return *this;
}

TJsonWriter& TJsonWriter::Null() {
  BeginValue();
  text_ += "null";
  return *this;
}

} // namespace vx::tools
