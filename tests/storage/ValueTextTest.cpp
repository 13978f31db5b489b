/*
 * Tests conversion between text and field values. TextToFieldValue parses text into a value
 * buffer, and FieldValueToText formats it again in a 12-hour or 24-hour time form.
 * IsValidValueText decides which texts a field accepts, and ValueKeywordOf decides which keyword
 * names a field type accepts. The last test pins the stored encodings of dates, times and
 * timestamps.
 */
#include "storage/ValueText.h"

#include "storage/FieldDescriptor.h"
#include "storage/LittleEndian.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Each field built here is number 1 and named "F"; only the type, subtype and size differ.
TFieldDescriptor FieldOf(uint8_t type, uint8_t subtype = estNone, int size = 0) {
  return TFieldDescriptor(1, "F", type, subtype, size);
}

// Text read into a field's value area and written back out.
std::string RoundTrip(const TFieldDescriptor& field, std::string_view text,
                      TTimeForm form = TTimeForm::TwelveHour) {
  uint8_t value[600] = {};
  // A parse failure becomes the text "invalid", so the case table can list a rejection where the
  // written text would go.
  if (!TextToFieldValue(field, text, value)) return "invalid";
  return FieldValueToText(field, value, form);
}

TEST(ValueTextTest, FieldValuesReadAndWriteTheirTexts) {
  struct TCase {
    uint8_t type;
    std::string_view text;
    std::string_view written;
    TTimeForm form = TTimeForm::TwelveHour;
  };
  // Dates are trimmed and their months padded, so " 2024-2-29 " becomes "2024-02-29". 2023-02-29
  // is rejected because 2023 has no 29 February. In 12-hour form, 14:05 is written "02:05 PM" and
  // 00:00 is written "12:00 AM". A timestamp given only a date gets 00:00, and one given only a
  // time gets the date 1899-12-30.
  const TCase cases[] = {
      {etDate, "2026-12-12", "2026-12-12"},
      {etDate, "1899-12-30", "1899-12-30"},
      {etDate, "0001-01-01", "0001-01-01"},
      {etDate, " 2024-2-29 ", "2024-02-29"},
      {etDate, "2023-02-29", "invalid"},
      {etDate, "12/12/2026", "invalid"},
      // Times: seconds only when nonzero, milliseconds unpadded after them.
      {etTime, "14:05", "02:05 PM"},
      {etTime, "14:05", "14:05", TTimeForm::TwentyFourHour},
      {etTime, "00:00", "12:00 AM"},
      {etTime, "12:00", "12:00 PM"},
      {etTime, "14:05:09.250", "14:05:09.250", TTimeForm::TwentyFourHour},
      {etTime, "14:05:09.5", "14:05:09.5", TTimeForm::TwentyFourHour},
      {etTime, "09:30:07", "09:30:07 AM"},
      // Milliseconds without seconds keep their ":00" so that they are not lost.
      {etTime, "10:00:00.500", "10:00:00.500", TTimeForm::TwentyFourHour},
      // AM or PM anywhere, any case: 12 AM is midnight, PM adds 12 to 1 to 11.
      {etTime, "12:15 am", "00:15", TTimeForm::TwentyFourHour},
      {etTime, "pm 3:00", "15:00", TTimeForm::TwentyFourHour},
      {etTime, "12:00 PM", "12:00", TTimeForm::TwentyFourHour},
      {etTime, "13:00 PM", "invalid"},
      {etTime, "24:00", "invalid"},
      {etTime, "10", "invalid"},
      {etTime, "10:60", "invalid"},
      {etTimestamp, "2026-12-12 14:05:09", "2026-12-12 02:05:09 PM"},
      {etTimestamp, "2026-12-12 2:05 PM", "2026-12-12 14:05", TTimeForm::TwentyFourHour},
      {etTimestamp, "2026-12-12", "2026-12-12 00:00", TTimeForm::TwentyFourHour},
      {etTimestamp, "08:15", "1899-12-30 08:15", TTimeForm::TwentyFourHour},
      {etTimestamp, "2026-12-12 later", "invalid"},
      {etBoolean, "true", "TRUE"},
      {etBoolean, "False", "FALSE"},
      {etBoolean, "yes", "invalid"},
      {etSmallInt, "-32768", "-32768"},
      {etSmallInt, "32768", "invalid"},
      {etWord, "65535", "65535"},
      {etWord, "-1", "invalid"},
      {etInteger, " +42 ", "42"},
      {etInteger, "4.5", "invalid"},
      {etLargeInt, "-9223372036854775808", "-9223372036854775808"},
      {etFloat, "-2.5", "-2.5"},
      {etFloat, "0.1", "0.1"},
      {etFloat, "1e300", "1E300"},
      {etFloat, "2,5", "invalid"},
      {etBCD, "-123.450", "-123.450"},
      {etBCD, "x", "invalid"},
  };
  // Each case uses its own time form. The failure message names the type and shows the text that
  // was given.
  for (const TCase& c : cases)
    EXPECT_EQ(RoundTrip(FieldOf(c.type), c.text, c.form), c.written)
        << EngineTypeName(c.type) << " '" << c.text << "'";
}

TEST(ValueTextTest, TextsOfEachTypeAreValidMinMaxAndDefaults) {
  struct TCase {
    TFieldDescriptor field;
    std::string_view text;
    bool valid;
  };
  // Empty text is valid for a date. Timestamps accept all three date and time keywords, dates
  // accept only CURRENT_DATE, and times accept CURRENT_TIME. Strings accept any text, including
  // CURRENT_GUID. Blob fields reject every text here, even "x".
  const TCase cases[] = {
      {FieldOf(etDate), "", true},
      {FieldOf(etDate), "current_date", true},
      {FieldOf(etDate), "CURRENT_TIME", false},
      {FieldOf(etTime), "CURRENT_TIME", true},
      {FieldOf(etTimestamp), "CURRENT_TIMESTAMP", true},
      {FieldOf(etTimestamp), "CURRENT_DATE", true},
      {FieldOf(etTimestamp), "CURRENT_TIME", true},
      {FieldOf(etString, estNone, 10), "CURRENT_GUID", true},
      {FieldOf(etString, estNone, 10), "any text at all", true},
      {FieldOf(etBytes, estNone, 4), "abc", true},
      {FieldOf(etBlob), "x", false},
      {FieldOf(etBlob, estMemo), "CURRENT_DATE", false},
      {FieldOf(etInteger, estAutoInc), "1", true},
      {FieldOf(etInteger), "CURRENT_DATE", false},
      {FieldOf(etFloat, estCurrency), "19.99", true},
      {FieldOf(etBoolean), "TRUE", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsValidValueText(c.field, c.text), c.valid)
        << EngineTypeName(c.field.Type()) << " '" << c.text << "'";
}

TEST(ValueTextTest, KeywordsAreTheOnesTheTypeAccepts) {
  // Keywords are matched without regard to case. A keyword the type does not accept gives None.
  EXPECT_EQ(ValueKeywordOf(etTimestamp, "Current_Date"), TValueKeyword::CurrentDate);
  EXPECT_EQ(ValueKeywordOf(etTimestamp, "CURRENT_TIMESTAMP"), TValueKeyword::CurrentTimestamp);
  EXPECT_EQ(ValueKeywordOf(etString, "CURRENT_GUID"), TValueKeyword::CurrentGuid);
  EXPECT_EQ(ValueKeywordOf(etDate, "CURRENT_TIMESTAMP"), TValueKeyword::None);
  EXPECT_EQ(ValueKeywordOf(etInteger, "CURRENT_GUID"), TValueKeyword::None);
}

TEST(ValueTextTest, StringsAreCutToTheFieldAndWideStringsTakeTwoBytesACharacter) {
  EXPECT_EQ(RoundTrip(FieldOf(etString, estNone, 5), "abcdefgh"), "abcde");
  // A wide string's size counts characters, not bytes, so size 3 keeps "abc" out of "abcd".
  EXPECT_EQ(RoundTrip(FieldOf(etString, estWideString, 3), "abcd"), "abc");
  EXPECT_EQ(RoundTrip(FieldOf(etBytes, estNone, 3), "abcd"), "abc");
  uint8_t wide[7];
  ASSERT_TRUE(TextToFieldValue(FieldOf(etString, estWideString, 3), "ab", wide));
  // Each character takes two little-endian bytes, and the space after "ab" stays zero.
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 7), (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0, 0}));
}

TEST(ValueTextTest, StoredEncodingsAreTheEngines) {
  uint8_t value[8];
  // Day 1 is 1 January 0001; 30 December 1899 is day 693594.
  ASSERT_TRUE(TextToFieldValue(FieldOf(etDate), "0001-01-01", value));
  // Day 1 is 1 January 0001, so 1899-12-30 stores 693594.
  EXPECT_EQ(GetLE<int32_t>(value), 1);
  ASSERT_TRUE(TextToFieldValue(FieldOf(etDate), "1899-12-30", value));
  EXPECT_EQ(GetLE<int32_t>(value), 693594);
  ASSERT_TRUE(TextToFieldValue(FieldOf(etTime), "00:00:01.5", value));
  // Milliseconds are read without padding, so ".5" means 5 ms: 1 s and 5 ms give 1000 + 5 = 1005.
  EXPECT_EQ(GetLE<int32_t>(value), 1005);
  ASSERT_TRUE(TextToFieldValue(FieldOf(etTimestamp), "1899-12-30 00:00:01", value));
  // A timestamp is a double holding days times 86400000 plus the milliseconds of the time of day.
  EXPECT_EQ(GetLE<double>(value), 693594.0 * 86400000 + 1000);
}

} // namespace
} // namespace vx
