// The scanner's first step, which finds the token at the scan position: inline, so that the
// parser's loop takes it without a call. Numbers and names are scanned by ScanNumber and
// ScanName (FormulaScanner.cpp). Character classes are ASCII only: letters of other
// alphabets, tabs and line breaks are bad characters; the space is the only blank.
#pragma once

#include "parser/FormulaParser.h"
#include "parser/FormulaTokens.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vx {

namespace formula {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsNameChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_';
}
constexpr char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What a character starts: a token of that one character (its kind), a number, a name.
// Blanks are skipped before; everything else is a bad character.
inline constexpr uint8_t kStartsNumber = 0x80;
inline constexpr uint8_t kStartsName = 0x81;

constexpr std::array<uint8_t, 256> BuildCharStarts() {
  std::array<uint8_t, 256> table{};
  table.fill(static_cast<uint8_t>(TTokenKind::Bad));
  for (int c = 0; c < 256; ++c) {
    if (IsDigit(static_cast<char>(c)) || c == '.') table[c] = kStartsNumber;
    if (IsLetter(static_cast<char>(c))) table[c] = kStartsName;
  }
  const std::pair<char, TTokenKind> single[] = {
      {'+', TTokenKind::Plus},       {'-', TTokenKind::Minus}, {'*', TTokenKind::Times},
      {'/', TTokenKind::Divide},     {'^', TTokenKind::Power}, {'(', TTokenKind::LeftParen},
      {')', TTokenKind::RightParen}, {'!', TTokenKind::Fail},
  };
  for (const auto& [c, kind] : single)
    table[static_cast<uint8_t>(c)] = static_cast<uint8_t>(kind);
  return table;
}

inline constexpr std::array<uint8_t, 256> kCharStarts = BuildCharStarts();

constexpr std::array<bool, 256> BuildNameChars() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = IsNameChar(static_cast<char>(c));
  return table;
}

inline constexpr std::array<bool, 256> kNameChars = BuildNameChars();

} // namespace formula

inline TTokenKind TFormulaParser::NextToken() {
  using namespace formula;
  const std::string_view text = parseString_;
  while (position_ <= text.size() && text[position_ - 1] == ' ')
    ++position_;
  tokenLen_ = position_;
  if (position_ > text.size()) {
    tokenLen_ = 0;
    return TTokenKind::End;
  }
  const uint8_t start = kCharStarts[static_cast<uint8_t>(text[position_ - 1])];
  if (start == kStartsNumber) return ScanNumber();
  if (start == kStartsName) return ScanName();
  const auto kind = static_cast<TTokenKind>(start);
  if (kind == TTokenKind::Fail || kind == TTokenKind::Bad) { // the position stays on it
    tokenLen_ = 0;
    return kind;
  }
  ++position_;
  tokenLen_ = 1;
  return kind;
}

} // namespace vx
