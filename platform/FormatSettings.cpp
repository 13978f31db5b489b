#include "platform/FormatSettings.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace vx {

namespace {

// The first byte of a locale string, or the fallback when the locale gives none or a
// multi-byte character (an 8-bit separator cannot hold it).
char SingleChar(const char* text, char fallback) {
  if (text == nullptr || text[0] == '\0' || static_cast<unsigned char>(text[0]) >= 0x80)
    return fallback;
  return text[0];
}

} // namespace

TFormatSettings UserFormatSettings() {
  TFormatSettings settings;
  locale_t numeric = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK, "", nullptr);
  if (numeric == nullptr) return settings;
  settings.DecimalSeparator = SingleChar(nl_langinfo_l(RADIXCHAR, numeric), '.');
  settings.ThousandSeparator = SingleChar(nl_langinfo_l(THOUSEP, numeric), ',');
  if (settings.ThousandSeparator == settings.DecimalSeparator)
    settings.ThousandSeparator = settings.DecimalSeparator == ',' ? '.' : ',';
  const char* symbol = nl_langinfo_l(CRNCYSTR, numeric);
  if (symbol != nullptr && symbol[0] != '\0' && symbol[0] != '.') {
    // CRNCYSTR starts with '-' (symbol before the value), '+' (after) or '.' (in place of
    // the radix character).
    settings.CurrencyString = symbol + 1;
    settings.CurrencyFormat = symbol[0] == '-' ? 0 : 3;
    settings.NegCurrFormat = symbol[0] == '-' ? 1 : 8;
  }
  int fracDigits = static_cast<unsigned char>(*nl_langinfo_l(FRAC_DIGITS, numeric));
  if (fracDigits <= 9) settings.CurrencyDecimals = fracDigits;
  freelocale(numeric);
  return settings;
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = UserFormatSettings();
  return settings;
}

} // namespace vx
