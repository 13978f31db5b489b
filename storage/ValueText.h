// Value texts: how the engine writes field values as text and reads them back. The
// minimum, maximum and default values of field descriptors are stored in these forms, and
// the engine uses the same forms wherever it turns values into text (filters, the tool).
//
//   Date       "yyyy-mm-dd"
//   Time       "hh:mm", then ":ss" when the seconds (or milliseconds) are nonzero, then "."
//              and the milliseconds, unpadded, when those are nonzero; in 12-hour form
//              (hour 0 shown as 12) with " AM" or " PM", or in 24-hour form without it
//   Timestamp  date, blank, time
//   Boolean    "TRUE" / "FALSE", read without regard to case
//   numbers    "." as the decimal separator
//
// Reading a time accepts "AM" or "PM" anywhere in the text. Values are in their stored
// encodings: day numbers from 1 January 0001 (day 1), milliseconds since midnight, and
// timestamps as day number x 86400000 + milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

class TFieldDescriptor;

enum class TTimeForm { TwelveHour, TwentyFourHour };

std::string DateValueText(int32_t dayNumber);
std::optional<int32_t> ParseDateValue(std::string_view text);
std::string TimeValueText(int32_t msecs, TTimeForm form = TTimeForm::TwelveHour);
std::optional<int32_t> ParseTimeValue(std::string_view text);
std::string TimestampValueText(double msecs, TTimeForm form = TTimeForm::TwelveHour);
// A date, a blank and a time; without a blank, text holding ":" is a time on 30 December
// 1899 and other text a date at midnight.
std::optional<double> ParseTimestampValue(std::string_view text);
std::string BooleanValueText(bool value);
std::optional<bool> ParseBooleanValue(std::string_view text);

// The words a default (or a minimum or maximum) may hold instead of a value, resolved when
// a new record image is made or a value is checked.
enum class TValueKeyword { None, CurrentDate, CurrentTime, CurrentTimestamp, CurrentGuid };

// The keyword the text names, when the field's type accepts it: CURRENT_DATE in Date fields,
// CURRENT_TIME in Time fields, CURRENT_TIMESTAMP, CURRENT_DATE or CURRENT_TIME in Timestamp
// fields, CURRENT_GUID in String fields. Compared without regard to case.
TValueKeyword ValueKeywordOf(uint8_t type, std::string_view text);

// A new GUID in its text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (random, version 4).
std::string NewGuidText();

// Reads a value text into a field's value area (the physical size its type gives, zero-filled
// first) in the field's stored encoding. String, Bytes and VarBytes take the text's bytes, cut to
// the area. False when the text is no value of the type; BLOB fields have no value texts.
bool TextToFieldValue(const TFieldDescriptor& field, std::string_view text, uint8_t* value);

// The value text of a field's value area.
std::string FieldValueToText(const TFieldDescriptor& field, const uint8_t* value,
                             TTimeForm form = TTimeForm::TwelveHour);

// Whether a minimum, maximum or default text is acceptable for the field: empty, a keyword
// of its type, or a value of its type.
bool IsValidValueText(const TFieldDescriptor& field, std::string_view text);

} // namespace vx
