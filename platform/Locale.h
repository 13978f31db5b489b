// Locales and 8-bit text, over ICU. The engine stores text as 8-bit characters in a
// table's code page and identifies locales by Windows locale identifiers (LCIDs); this is
// where those meet ICU: the list of locales, each locale's code page, casing and collation
// of 8-bit text, its character order table, its format settings, and conversion between
// UTF-8 and the code page.
//
// Locale 0 ("ANSI Standard") is the built-in ordering: windows-1251 text, byte-wise order
// (an identity character order table) and the system casing of windows-1251 characters,
// the same on every machine.
#pragma once

#include "platform/FormatSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

using TLCID = uint32_t;

// One installed locale: its identifier, English display name and three-letter Windows
// language name (ENU, RUS, DEU, ...).
struct TLocaleInfo {
  TLCID Lcid = 0;
  std::string Name;
  std::string ShortName;
};

// Every ICU locale that has an LCID, named by its English display name. Not sorted and
// without "ANSI Standard": the engine builds its own list from this.
const std::vector<TLocaleInfo>& InstalledLocales();

// Whether an identifier is 0 or an installed locale.
bool IsLocaleAvailable(TLCID lcid);

// The three-letter Windows language name of an identifier ("ENU" for 1033, "RUS" for 1049
// and 25); empty when unknown.
std::string AbbrevLangName(TLCID lcid);

// The casing, collation and code page of one locale. Instances are shared and immutable:
// Get() returns the same object for the same identifier, for the life of the process.
class TTextLocale {
public:
  // The locale for an identifier; locale 0 for 0 or an identifier that is not installed.
  static const TTextLocale& Get(TLCID lcid);

  TLCID Lcid() const { return lcid_; }
  // The Windows ANSI code page of 8-bit text in this locale (1251, 1250, 1252, ...).
  int CodePage() const { return codePage_; }

  // Upper- or lower-cases 8-bit text in place: linguistic casing of the locale, or the
  // system casing of windows-1251 for locale 0. One table lookup per byte: no allocation.
  void UpperCase(char* text, size_t length) const;
  void LowerCase(char* text, size_t length) const;
  unsigned char Upper(unsigned char c) const { return upper_[c]; }
  unsigned char Lower(unsigned char c) const { return lower_[c]; }

  // Compares two 8-bit texts: for locale 0 byte by byte; otherwise by the locale's
  // collation (diacritics ignored, letter case and punctuation significant). Returns <0, 0
  // or >0. Allocation-free for texts up to 512 characters.
  int Compare(std::string_view a, std::string_view b) const;

  // The 256-entry character order table: entries 0 to 30 are 0 to 30, entries 31 to 255
  // the characters 31 to 255 in ascending collation order (identity for locale 0).
  const std::array<unsigned char, 256>& CharacterOrder() const;

  // The locale's format settings (fixed values for locale 0).
  const TFormatSettings& FormatSettings() const;

  // UTF-8 to this locale's code page; nullopt when a character has no 8-bit form.
  std::optional<std::string> FromUtf8(std::string_view utf8) const;
  // This locale's code page to UTF-8.
  std::string ToUtf8(std::string_view text) const;

  class TImpl;
  explicit TTextLocale(TLCID lcid);
  ~TTextLocale();
  TTextLocale(const TTextLocale&) = delete;
  TTextLocale& operator=(const TTextLocale&) = delete;

private:
  TLCID lcid_;
  int codePage_;
  std::array<unsigned char, 256> upper_{};
  std::array<unsigned char, 256> lower_{};
  std::unique_ptr<TImpl> impl_;
};

} // namespace vx
