/*
 * Builds the engine's locale list once, on first use, and keeps it for the process; LocaleList
 * sorts the installed locales by name and then puts a copy of the static AnsiStandard entry in
 * front.
 */
#include "engine/DataLocale.h"

#include <algorithm>

namespace vx {

const TDataLocale& AnsiStandard() {
  static const TDataLocale ansi(AnsiStandardLocale, "ANSI Standard", "ANSI");
  return ansi;
}

const std::vector<TDataLocale>& LocaleList() {
  static const std::vector<TDataLocale> list = [] {
    std::vector<TDataLocale> result;
    for (const TLocaleInfo& locale : InstalledLocales()) {
      result.emplace_back(locale.Lcid, locale.Name, locale.ShortName);
      // The phone-book entry is added beside German, and the sort then places it by its own name.
      if (locale.Lcid == GermanLocale)
        result.emplace_back(GermanPhoneBookLocale, "German (German Phone Book)", "DEP");
    }
    std::sort(result.begin(), result.end(),
              [](const TDataLocale& a, const TDataLocale& b) { return a.Name() < b.Name(); });
    // Inserted after sorting, so it stays first whatever its name.
    result.insert(result.begin(), AnsiStandard());
    return result;
  }();
  return list;
}

} // namespace vx
