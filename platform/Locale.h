// Locales and 8-bit text, over ICU. The engine stores text as 8-bit characters in a
// table's code page and identifies locales by Windows locale identifiers (LCIDs); this is
// where those meet ICU: the list of locales, each locale's code page, casing and collation
// of 8-bit text, its character order table, its format settings, and conversion between
// UTF-8 and the code page.
//
// Locale 0 ("ANSI Standard") is the built-in ordering: windows-1251 text, byte-wise order
// (an identity character order table) and the system casing of windows-1251 characters,
// the same on every machine.
//
// Only locales whose text fits an 8-bit Windows code page are installed: Chinese, Japanese
// and Korean (multi-byte pages) and the scripts that Windows has no ANSI page for (Hindi,
// Georgian, ...) are not, and an identifier of theirs means locale 0.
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

// Every ICU locale that has an LCID (language-only ones such as 25 included) and an 8-bit
// code page, once per LCID, named by its English display name. Not sorted, and without
// "ANSI Standard" and sort orders such as the German phone book: the engine builds its own
// list from this.
const std::vector<TLocaleInfo>& InstalledLocales();

// Whether an identifier is 0, an installed locale or a sort order of one that ICU knows
// (0x10407, the German phone book).
bool IsLocaleAvailable(TLCID lcid);

// The three-letter Windows language name of an identifier ("ENU" for 1033, "RUS" for 1049
// and 25, "DEU", "FRA", "PLK"): Windows' own name for the common locales, otherwise the
// ISO 639-1 code and the first letter of the region. Any locale ICU knows has one, whether
// installed or not; empty for 0 and unknown identifiers.
std::string AbbrevLangName(TLCID lcid);

// The casing, collation and code page of one locale. Instances are shared and immutable:
// Get() returns the same object for the same identifier, for the life of the process, and
// every method may be called from any thread.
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

  // Compares two 8-bit texts: for locale 0 byte by byte (unsigned); otherwise by the
  // locale's collation (diacritics ignored, letter case and punctuation significant, lower
  // case first). Returns <0, 0 or >0. Allocation-free for texts up to 512 characters; each
  // thread compares with its own copy of the collator, made on its first comparison.
  int Compare(std::string_view a, std::string_view b) const;

  // Whether two characters compare equal as one-character texts (Compare == 0): byte
  // equality for locale 0. One table lookup per character: no collation at the call.
  bool SameCharacter(unsigned char a, unsigned char b) const {
    return characterClass_[a] == characterClass_[b];
  }
  // The class of equal characters a character belongs to: one of its members.
  unsigned char CharacterClass(unsigned char c) const { return characterClass_[c]; }

  // The 256-entry character order table: entries 0 to 30 are 0 to 30, entries 31 to 255
  // the characters 31 to 255 in ascending order of Compare on single characters, those
  // that compare equal in byte order (identity for locale 0).
  const std::array<unsigned char, 256>& CharacterOrder() const;

  // The locale's format settings (fixed values for locale 0), texts in UTF-8.
  const TFormatSettings& FormatSettings() const;

  // UTF-8 to this locale's code page; nullopt when a character has no 8-bit form.
  std::optional<std::string> FromUtf8(std::string_view utf8) const;
  // This locale's code page to UTF-8.
  std::string ToUtf8(std::string_view text) const;

  class TImpl;
  explicit TTextLocale(TLCID lcid); // use Get()
  ~TTextLocale();
  TTextLocale(const TTextLocale&) = delete;
  TTextLocale& operator=(const TTextLocale&) = delete;

private:
  TLCID lcid_;
  int codePage_;
  std::array<unsigned char, 256> upper_{};
  std::array<unsigned char, 256> lower_{};
  // Characters that compare equal share a class (one of them stands for it).
  std::array<unsigned char, 256> characterClass_{};
  std::unique_ptr<TImpl> impl_;
};

} // namespace vx
