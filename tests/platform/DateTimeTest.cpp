/*
 * Checks day numbers, which count from 30 December 1899 with the time of day as the fraction. It
 * also checks time stamps, which are days from 1 January 0001 plus milliseconds. Other cases cover
 * decoding, the weekday, formatting with picture strings under scoped format settings, and reading
 * text back into dates and times.
 */
#include "platform/DateTime.h"

#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// An invalid date fails the test but still returns 0.
TDateTime Date(int y, int m, int d) {
  TDateTime result = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, result));
  return result;
}

TDateTime Time(int h, int n, int s, int ms = 0) {
  TDateTime result = 0;
  EXPECT_TRUE(TryEncodeTime(h, n, s, ms, result));
  return result;
}

TEST(DateTime, DayNumbersAndTimeStamps) {
  EXPECT_EQ(Date(1899, 12, 30), 0);
  EXPECT_EQ(Date(2024, 2, 29), 45351);
  // Day 1 of year 1 lies 693593 days before day 0.
  EXPECT_EQ(Date(1, 1, 1), -693593);
  TDateTime unused = 0;
  // 2023 is not a leap year, and hour 24 is out of range.
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, unused));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, unused));

  // The stored forms: days from 1 January 0001 and milliseconds.
  const TTimeStamp stamp = DateTimeToTimeStamp(Date(2024, 2, 29) + Time(13, 45, 10, 250));
  EXPECT_EQ(stamp.Date, 45351 + DateDelta);
  // 13:45:10.250 gives (825*60+10)*1000+250 = 49510250 milliseconds.
  EXPECT_EQ(stamp.Time, ((13 * 60 + 45) * 60 + 10) * 1000 + 250);
  EXPECT_DOUBLE_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(stamp))),
                   Date(2024, 2, 29) + Time(13, 45, 10, 250));
  // Before 1899 the fraction is still the time of day.
  const TTimeStamp early = DateTimeToTimeStamp(-1.25);
  // -1.25 is read as day -1 at 06:00, because the fraction's magnitude gives the time; the stamp
  // is therefore DateDelta-1 and 6*3600000 ms.
  EXPECT_EQ(early.Date, DateDelta - 1);
  EXPECT_EQ(early.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(early), -1.25);

  int y, m, d;
  DecodeDate(Date(2000, 12, 31), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2000, 12, 31}));
  // Thursday is 5, so Sunday counts as 1.
  EXPECT_EQ(DayOfWeek(Date(2024, 2, 29)), 5); // a Thursday
}

TEST(DateTime, FormatsAndReadsWithTheSettings) {
  TFormatSettings settings;
  settings.DateSeparator = '.';
  settings.ShortDateFormat = "dd/mm/yyyy";
  settings.LongTimeFormat = "hh:nn:ss";
  // The scope applies these settings for the rest of the test. The '/' in a picture prints as the
  // '.' separator, hence '9.2.24'.
  TFormatSettingsScope scope(settings);
  const TDateTime value = Date(2024, 2, 9) + Time(7, 5, 3, 42);
  struct Case {
    const char* picture;
    const char* expected;
  } cases[] = {
      {"", "09.02.2024 07:05:03"},
      {"d/m/yy", "9.2.24"},
      {"dddd, mmmm d", "Friday, February 9"},
      {"ddd mmm", "Fri Feb"},
      {"h:mm:ss.zzz", "7:05:03.042"},
      {"hh:nn am/pm", "07:05 AM"},
      {"h a/p", "7 a"},
      {"'day' d", "day 9"},
      {"ddddd", "09.02.2024"},
      {"tt", "07:05:03"},
  };
  // An empty picture gives the short date followed by the long time. 'ddddd' and 'tt' stand for
  // those two formats.
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.picture, value), c.expected) << c.picture;
  EXPECT_EQ(DateTimeToStr(Date(2024, 2, 9)), "09.02.2024");
  // Hour 0 prints as 12 in the 12-hour form.
  EXPECT_EQ(FormatDateTime("h:nn am/pm", Time(0, 30, 0)), "12:30 AM");

  EXPECT_EQ(TextToDate("9.2.2024"), Date(2024, 2, 9));
  // The slash is read as a separator too.
  EXPECT_EQ(TextToDate("09/02/2024"), Date(2024, 2, 9));
  EXPECT_FALSE(TextToDate("31.02.2024"));
  // Trailing text is rejected.
  EXPECT_FALSE(TextToDate("9.2.2024x"));
  EXPECT_EQ(TextToTime("7:05"), Time(7, 5, 0));
  EXPECT_EQ(TextToTime("7:05:03.5"), Time(7, 5, 3, 500));
  // 12 am is hour 0 and 1 PM is hour 13.
  EXPECT_EQ(TextToTime("12:15 am"), Time(0, 15, 0));
  EXPECT_EQ(TextToTime("1:15 PM"), Time(13, 15, 0));
  EXPECT_FALSE(TextToTime("25:00"));
  EXPECT_EQ(TextToDateTime("09.02.2024 07:05:03"), Date(2024, 2, 9) + Time(7, 5, 3));
  // A time alone gives day 0 plus that fraction.
  EXPECT_EQ(TextToDateTime("07:05"), Time(7, 5, 0));
}

} // namespace
} // namespace vx
