// Windows 8-bit code pages (874 and 1250 to 1258), the character sets of stored text.
//
// Each page is a 256-entry byte -> UTF-16 table and its inverse, made from the characters
// that scripts/generate-codepages read from ICU's converters (CodePageTables.h). So no
// process opens an ICU converter, which maps close to a megabyte of ICU's data, and
// conversions need no fallback mapping: a character converts to a byte only when the page
// holds exactly that character, so nothing is ever silently replaced.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

struct TCodePageTable;

class TCodePage {
public:
  // The page with this number, made on first use and shared for the life of the process.
  // Throws Exception for a number that is not one of the supported pages.
  static const TCodePage& Get(int number);
  static bool IsSupported(int number);

  int Number() const { return number_; }

  // The character of a byte. A byte the page leaves undefined stands for the C1 control or
  // the private-use character U+F700 + byte, so that every byte converts and round-trips.
  char16_t ToUnicode(unsigned char c) const { return toUnicode_[c]; }
  const std::array<char16_t, 256>& ToUnicodeTable() const { return toUnicode_; }
  // The byte of a character; -1 when the page does not hold it.
  int FromUnicode(char32_t c) const;

  // The casing of ICU's root locale, the one without rules of its own, byte to byte: a byte
  // whose other case is not one character of the page stays.
  const std::array<unsigned char, 256>& RootUpperCase() const;
  const std::array<unsigned char, 256>& RootLowerCase() const;

  // UTF-8 to the page; nullopt when the text is not valid UTF-8 or a character has no byte.
  std::optional<std::string> FromUtf8(std::string_view utf8) const;
  std::string ToUtf8(std::string_view text) const;

  explicit TCodePage(int number); // use Get()
  TCodePage(const TCodePage&) = delete;
  TCodePage& operator=(const TCodePage&) = delete;

private:
  struct TInverse {
    char16_t Unicode;
    unsigned char Byte;
  };

  int number_;
  const TCodePageTable* table_;
  std::array<char16_t, 256> toUnicode_{};
  // Bytes 0x80..0xFF by character, for binary search. Bytes below 0x80 are ASCII in every
  // supported page (checked when the tables are generated) and need no lookup.
  std::array<TInverse, 128> fromUnicode_{};
};

} // namespace vx
