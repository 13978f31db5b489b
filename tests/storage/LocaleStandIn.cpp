// Stands in for the platform's locales until they are built: locale 0 and 1033 exist,
// with the casing of ASCII letters and of windows-1251's Cyrillic letters.
#include "platform/Locale.h"

#include <map>
#include <mutex>

namespace vx {

class TTextLocale::TImpl {};

TTextLocale::TTextLocale(TLCID lcid) : lcid_(lcid), codePage_(lcid == 0 ? 1251 : 1252) {
  for (int c = 0; c < 256; ++c) {
    upper_[c] = lower_[c] = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (lcid == 0 && c >= 0xE0))
      upper_[c] = static_cast<unsigned char>(c - 32);
    if ((c >= 'A' && c <= 'Z') || (lcid == 0 && c >= 0xC0 && c < 0xE0))
      lower_[c] = static_cast<unsigned char>(c + 32);
  }
}

TTextLocale::~TTextLocale() = default;

const TTextLocale& TTextLocale::Get(TLCID lcid) {
  static std::mutex lock;
  static std::map<TLCID, std::unique_ptr<TTextLocale>> locales;
  std::lock_guard hold(lock);
  auto& entry = locales[IsLocaleAvailable(lcid) ? lcid : 0];
  if (!entry) entry = std::make_unique<TTextLocale>(IsLocaleAvailable(lcid) ? lcid : 0);
  return *entry;
}

bool IsLocaleAvailable(TLCID lcid) {
  return lcid == 0 || lcid == 1033;
}

} // namespace vx
