// The format settings of a locale as ICU describes it: number symbols, currency, date and
// time patterns turned into the pictures of FormatDateTime, month and day names. Texts are
// UTF-8, as everywhere above the engine.
#pragma once

#include "platform/FormatSettings.h"

#include <string>
#include <string_view>

namespace vx {

// The settings of an ICU locale ("de_DE"), in the Gregorian calendar with Latin digits.
// What ICU cannot give keeps the value of the built-in settings (TFormatSettings{}), except
// the two date formats, whose fallbacks are "m/d/yyyy" and "dddd, mmmm dd, yyyy".
TFormatSettings LocaleFormatSettings(const std::string& icuLocale);

// An ICU date or time pattern ("EEEE, d. MMMM y", "h:mm a") as a FormatDateTime picture
// ("dddd, d. mmmm yyyy", "h:nn ampm"). Years are always written with four digits; eras and
// time zones are left out; literal text that a picture would read as a specifier is quoted.
// A '/' or ':' in the pattern stays unquoted only when it is the given separator, since the
// picture writes the separator of the settings in its place.
std::string PictureFromIcuPattern(std::u16string_view pattern, char dateSeparator,
                                  char timeSeparator);

} // namespace vx
