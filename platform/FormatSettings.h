// The process-wide format settings: separators, currency and date/time conventions used by
// every conversion between numbers or dates and text. They start from the user's locale
// (LC_NUMERIC, LC_MONETARY); the engine saves and restores them around work done in a
// table's own locale.
#pragma once

#include <array>
#include <string>

namespace vx {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  std::string CurrencyString = "$";
  int CurrencyDecimals = 2;
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; NegCurrFormat 0 "($1)", 1 "-$1", 5 "-1$", 8 "-1 $", 9 "-$ 1".
  int CurrencyFormat = 0;
  int NegCurrFormat = 1;
  char DateSeparator = '-';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "dddd, mmmm dd, yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
};

// The settings in force. Not synchronised: the solver and each engine session use them from
// one thread at a time.
TFormatSettings& FormatSettings();

// The settings read from the user's locale.
TFormatSettings UserFormatSettings();

// Puts the given settings in force for its lifetime and restores the previous ones after.
class TFormatSettingsScope {
public:
  explicit TFormatSettingsScope(const TFormatSettings& settings) : saved_(FormatSettings()) {
    FormatSettings() = settings;
  }
  ~TFormatSettingsScope() { FormatSettings() = saved_; }
  TFormatSettingsScope(const TFormatSettingsScope&) = delete;
  TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

private:
  TFormatSettings saved_;
};

} // namespace vx
