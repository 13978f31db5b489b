#include "engine/DataLocale.h"

#include <algorithm>

namespace vx {

std::vector<TDataLocale> BuildLocaleList() {
  std::vector<TDataLocale> list;
  for (const TLocaleInfo& locale : InstalledLocales()) {
    list.emplace_back(locale.Lcid, locale.Name, locale.ShortName);
    if (locale.Lcid == GermanLocale)
      list.emplace_back(GermanPhoneBookLocale, "German (German Phone Book)", "DEP");
  }
  std::sort(list.begin(), list.end(),
            [](const TDataLocale& a, const TDataLocale& b) { return a.Name() < b.Name(); });
  list.emplace(list.begin(), AnsiStandardLocale, "ANSI Standard", "ANSI");
  return list;
}

} // namespace vx
