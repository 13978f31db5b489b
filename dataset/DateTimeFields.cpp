/*
 * Converts date, time and date-time columns between their native record bytes and TDateTime values
 * or text. GetValue decodes by data type: a day number for dates, a time part for times, and a
 * millisecond count stored as a double for date-times. SetAsDateTime checks the value and encodes
 * it in the same three ways. The text members parse with the date and time readers the type calls
 * for and format with a picture.
 */
#include "dataset/DateTimeFields.h"

#include "dataset/DataErrors.h"
#include "platform/FormatSettings.h"
#include "platform/MessageFormat.h"
#include "platform/NumberFormat.h"

#include <cmath>
#include <cstring>

namespace vx {

namespace {

// Day numbers of 1 January 0001 and 31 December 9999.
constexpr int32_t FirstDay = 1;
constexpr int32_t LastDay = 3652059;

} // namespace

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) {
  SetDataType(ftDateTime);
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
  SetDataType(ftDate);
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
  SetDataType(ftTime);
}

void TDateTimeField::SetDisplayFormat(const std::string& value) {
  displayFormat_ = value;
  PropertyChanged(false);
}

int TDateTimeField::DefaultDisplayWidth() const {
  // Date-time text holds both parts, hence the wider default.
  return DataType() == ftDateTime ? 18 : 10;
}

bool TDateTimeField::GetValue(TDateTime& value) const {
  // Eight bytes hold the widest native form, the double of a date-time.
  uint8_t buffer[8];
  if (!GetData(buffer)) return false;
  switch (DataType()) {
  case ftDate: {
    TTimeStamp stamp;
    std::memcpy(&stamp.Date, buffer, sizeof stamp.Date);
    value = TimeStampToDateTime(stamp);
    break;
  }
  case ftTime: {
    TTimeStamp stamp;
    std::memcpy(&stamp.Time, buffer, sizeof stamp.Time);
    // A time carries no date, so every time is decoded against the same fixed day, DateDelta.
    stamp.Date = DateDelta;
    value = TimeStampToDateTime(stamp);
    break;
  }
  default: {
    double msecs;
    std::memcpy(&msecs, buffer, sizeof msecs);
    value = TimeStampToDateTime(MSecsToTimeStamp(msecs));
    break;
  }
  }
  return true;
}

TDateTime TDateTimeField::AsDateTime() const {
  TDateTime value = 0;
  return GetValue(value) ? value : 0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  // Time fields skip the day range because only their time part is stored; all other types must
  // fall on days 1 to 3652059.
  if (!std::isfinite(value) ||
      (DataType() != ftTime && (stamp.Date < FirstDay || stamp.Date > LastDay)))
    DatabaseError(Format(msg::InvalidDateTimeValue, {FloatToStrGeneral(value, 15), DisplayName()}));
  uint8_t buffer[8];
  switch (DataType()) {
  case ftDate:
    std::memcpy(buffer, &stamp.Date, sizeof stamp.Date);
    break;
  case ftTime:
    std::memcpy(buffer, &stamp.Time, sizeof stamp.Time);
    break;
  default: {
    const double msecs = TimeStampToMSecs(stamp);
    std::memcpy(buffer, &msecs, sizeof msecs);
    break;
  }
  }
  // Only DataSize() bytes are written, so the smaller date and time forms use just their own part
  // of the buffer.
  SetData(std::span<const uint8_t>(buffer, static_cast<size_t>(DataSize())));
}

std::string TDateTimeField::AsString() const {
  std::string text;
  GetText(text, false);
  return text;
}

void TDateTimeField::SetAsString(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  std::optional<TDateTime> parsed;
  switch (DataType()) {
  case ftDate:
    parsed = TextToDate(value);
    break;
  case ftTime:
    parsed = TextToTime(value);
    break;
  default:
    parsed = TextToDateTime(value);
    break;
  }
  if (!parsed) DatabaseError(Format(msg::InvalidDateTimeValue, {value, DisplayName()}));
  SetAsDateTime(*parsed);
}

void TDateTimeField::GetText(std::string& text, bool displayText) const {
  TDateTime value = 0;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  std::string picture;
  // DisplayFormat applies to display text only; a date-time field without it keeps an empty
  // picture and relies on FormatDateTime's handling of that.
  if (displayText && !displayFormat_.empty())
    picture = displayFormat_;
  else if (DataType() == ftDate)
    picture = FormatSettings().ShortDateFormat;
  else if (DataType() == ftTime)
    picture = FormatSettings().LongTimeFormat;
  text = FormatDateTime(picture, value);
}

} // namespace vx
