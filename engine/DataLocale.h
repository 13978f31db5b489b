// TDataLocale: one entry of the engine's list of locales, and how the list is made. Each
// entry names a locale by its identifier; its character order table (the order index keys
// of the table's text follow) and its format settings come from the platform's locale,
// which builds them on first use.
//
// The list: "ANSI Standard" (identifier 0, the built-in byte order) first, then every
// locale the system has, sorted by name (case-sensitive), with the German phone-book sort
// order as an entry of its own.
#pragma once

#include "platform/Locale.h"

#include <array>
#include <string>
#include <vector>

namespace vx {

class TDataLocale {
public:
  TDataLocale(TLCID lcid, std::string name, std::string shortName)
      : lcid_(lcid), name_(std::move(name)), shortName_(std::move(shortName)) {}

  TLCID LocaleId() const { return lcid_; }
  const std::string& Name() const { return name_; }
  const std::string& ShortName() const { return shortName_; }

  // Entries 0 to 30 are 0 to 30; 31 to 255 the characters in the locale's order (the
  // identity for "ANSI Standard").
  const std::array<unsigned char, 256>& CharacterOrder() const {
    return TextLocale().CharacterOrder();
  }
  // Fixed values for "ANSI Standard", else the system's for the locale.
  const TFormatSettings& FormatSettings() const { return TextLocale().FormatSettings(); }
  // The platform's locale, made when any entry of that identifier is first used.
  const TTextLocale& TextLocale() const { return TTextLocale::Get(lcid_); }

private:
  TLCID lcid_;
  std::string name_;
  std::string shortName_;
};

inline constexpr TLCID AnsiStandardLocale = 0;
inline constexpr TLCID GermanLocale = 0x0407;
inline constexpr TLCID GermanPhoneBookLocale = 0x10407;

// The entry of "ANSI Standard", the first of the list.
const TDataLocale& AnsiStandard();
// The engine's list of locales, the same for every engine: made on first use, since it
// walks every locale the system has and reads their names from ICU's data (a few
// megabytes of memory that a process using only "ANSI Standard" never touches).
const std::vector<TDataLocale>& LocaleList();

} // namespace vx
