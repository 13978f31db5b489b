/*
 * Converts one table's records between their in-memory layout and JSON or text. ToJson, TextCells
 * and ValueText read each field's slot, a null byte followed by the value area, and read BLOB
 * contents through the cursor's BLOB handles. FromJson, PutText and PutValueText write through
 * PutScalar. PutScalar builds a field's value in the scratch buffer area_ and passes it to the
 * data file's PutFieldValue. BLOB contents are not written there but collected in the caller's
 * blobs list. Code-page text moves to and from UTF-8 through the table's locale, wide strings
 * through UTF-16, and byte values through base64.
 */
#include "tools/RecordJson.h"

#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "platform/DateTime.h"
#include "platform/Locale.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "storage/ValueText.h"
#include "tools/Base64.h"
#include "tools/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace vx::tools {
namespace {

using TKind = TJsonValue::TKind;

// Memo text shown in a cell: its first characters on one line.
constexpr size_t MaxMemoCellCharacters = 40;

// The value area of a field's slot: after its null byte.
const uint8_t* ValueArea(const uint8_t* record, const TFieldDescriptor& field) {
  return record + field.Offset() + 1;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

bool IsMemo(const TFieldDescriptor& field) {
  return field.IsBlob() && IsMemoSubtype(field.Subtype());
}

// A whole number within the range of T, from a JSON number's text.
template <class T> std::optional<T> WholeNumber(std::string_view text) {
  T value{};
  // from_chars must use up the whole text: "12.0" and "1e3" stop early and are refused, and
  // "70000" for int16_t fails with result_out_of_range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A wide string's value area: UTF-16 code units, little-endian, ended by a zero unit or
// the area's end. As UTF-8, a lone surrogate read as U+FFFD.
std::string WideToUtf8(const TFieldDescriptor& field, const uint8_t* value) {
  std::vector<char16_t> units;
  // Reads two bytes at a time within PhysicalSize and stops at a zero unit; an odd last byte is
  // skipped.
  for (int at = 0; at + 1 < field.PhysicalSize(); at += 2) {
    const auto unit = GetLE<uint16_t>(value + at);
    if (unit == 0) break;
    units.push_back(unit);
  }
  std::string text;
  const auto length = static_cast<int32_t>(units.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(units.data(), i, length, c);
    // U16_NEXT returns an unpaired surrogate as itself, so it is replaced before encoding; bytes
    // holds the at most 4 bytes one code point needs.
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    uint8_t bytes[U8_MAX_LENGTH];
    int32_t size = 0;
    U8_APPEND_UNSAFE(bytes, size, c);
    text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  }
  return text;
}

// UTF-8 (valid: it comes from the JSON reader) as zero-terminated UTF-16 code units in
// `area`; false when more than `capacity` units are needed.
bool Utf8ToWide(std::string_view utf8, size_t capacity, uint8_t* area) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  size_t units = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // A code point above U+FFFF needs two units: with capacity 3, "a" followed by U+1F600 uses 3
    // units and fits, while two such code points need 4 and fail. The terminating zero is not
    // written here; PutScalar clears the area beforehand.
    if (c < 0) c = 0xFFFD;
    const size_t needed = U16_LENGTH(c);
    if (units + needed > capacity) return false;
    if (needed == 1) {
      PutLE<uint16_t>(area + 2 * units++, static_cast<uint16_t>(c));
    } else {
      PutLE<uint16_t>(area + 2 * units++, U16_LEAD(c));
      PutLE<uint16_t>(area + 2 * units++, U16_TRAIL(c));
    }
  }
  return true;
}

// The text of a memo on one line, cut for a cell.
std::string MemoCell(std::string text) {
  // Control characters, including newlines and tabs, become spaces so the cell stays on one line.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  // Cut at a character boundary of the UTF-8 text.
  size_t characters = 0, at = 0;
  for (; at < text.size(); ++at)
    if ((text[at] & 0xC0) != 0x80 && characters++ == MaxMemoCellCharacters) break;
  if (at < text.size()) text = text.substr(0, at) + "...";
  return text;
}

} // namespace

TRecordJson::TRecordJson(TDataCursor& cursor)
    : cursor_(cursor), data_(cursor.Table()->DataFile()), locale_(data_.TextLocale()) {
  // area_ gets the largest field's physical size plus one byte, so any value area fits along with
  // a string's terminating zero.
  int largest = 0;
  for (const TFieldDescriptor& field : data_.Fields())
    largest = std::max(largest, field.PhysicalSize());
  area_.resize(static_cast<size_t>(largest) + 1);
  std::string ascii;
  for (int c = 1; c < 0x80; ++c)
    ascii += static_cast<char>(c);
  // asciiKept_ is true when converting characters 1 to 127 to the code page leaves them unchanged;
  // PutScalar then skips the conversion for ASCII strings.
  asciiKept_ = locale_.FromUtf8(ascii) == ascii;
}

std::string TRecordJson::FieldName(const TFieldDescriptor& field) const {
  return locale_.ToUtf8(field.Name());
}

const TFieldDescriptor* TRecordJson::FindField(std::string_view utf8Name) const {
  // A name the code page cannot hold matches no field.
  const std::optional<std::string> name = locale_.FromUtf8(utf8Name);
  return name ? data_.FindFieldByName(*name) : nullptr;
}

void TRecordJson::Fail(const TFieldDescriptor& field, const std::string& what) const {
  throw EValueError("field '" + FieldName(field) + "': " + what);
}

std::string TRecordJson::CodePageText(const TFieldDescriptor& field, std::string_view utf8) const {
  std::optional<std::string> text = locale_.FromUtf8(utf8);
  // Fail throws, so *text is reached only when it holds a value.
  if (!text)
    Fail(field, "a character the table's code page (" + std::to_string(locale_.CodePage()) +
                    ") cannot hold");
  return std::move(*text);
}

// Reading.

std::string TRecordJson::StringText(const TFieldDescriptor& field, const uint8_t* value) const {
  // Wide strings are stored as UTF-16 and decoded directly; other strings go through their
  // code-page value text.
  if (field.Subtype() == estWideString) return WideToUtf8(field, value);
  return locale_.ToUtf8(FieldValueToText(field, value));
}

std::string TRecordJson::ReadBlob(const TFieldDescriptor& field, uint8_t* record) const {
  const auto number = static_cast<uint16_t>(field.Number());
  // A negative size gives an empty buffer. The handle is closed on both the normal path and the
  // exception path, and the result is trimmed to the bytes actually read.
  const int32_t size = cursor_.OpenBlobHandle(number, record, TBlobMode::Read);
  std::string bytes(static_cast<size_t>(std::max(size, 0)), '\0');
  try {
    const uint32_t read =
        cursor_.ReadBlobHandle(number, record, 0, static_cast<uint32_t>(bytes.size()),
                               reinterpret_cast<uint8_t*>(bytes.data()));
    bytes.resize(read);
  } catch (...) {
    cursor_.CloseBlobHandle(number, record);
    throw;
  }
  cursor_.CloseBlobHandle(number, record);
  return bytes;
}

std::string TRecordJson::ToJson(uint8_t* record) const {
  TJsonWriter json;
  json.BeginObject();
  int32_t recordID = 0;
  // RecordID comes first, read through its own descriptor, followed by the fields in the order
  // Fields gives.
  GetFieldValue(record, TFieldDescriptor::RecordIDField(), &recordID);
  json.Key("RecordID").Integer(recordID);
  for (const TFieldDescriptor& field : data_.Fields()) {
    json.Key(FieldName(field));
    if (FieldIsNull(record, field)) {
      json.Null();
      continue;
    }
    const uint8_t* value = ValueArea(record, field);
    switch (field.Type()) {
    case etString:
      json.String(StringText(field, value));
      break;
    case etSmallInt:
      json.Integer(GetLE<int16_t>(value));
      break;
    case etWord:
      json.Integer(GetLE<uint16_t>(value));
      break;
    case etInteger:
      json.Integer(GetLE<int32_t>(value));
      break;
    case etLargeInt:
      json.Integer(GetLE<int64_t>(value));
      break;
    case etBoolean:
      // A Boolean is stored as a 16-bit value, and any nonzero value reads as true.
      json.Bool(GetLE<uint16_t>(value) != 0);
      break;
    case etFloat:
      // Number writes null for an infinite or NaN value.
      json.Number(GetLE<double>(value));
      break;
    case etBytes:
    case etVarBytes:
      json.String(Base64Encode(FieldValueToText(field, value)));
      break;
    case etBlob: {
      const std::string bytes = ReadBlob(field, record);
      // A memo BLOB becomes text through the locale; any other BLOB becomes base64.
      json.String(IsMemo(field) ? locale_.ToUtf8(bytes) : Base64Encode(bytes));
      break;
    }
    default: // BCD, dates and times: their value texts
      json.String(FieldValueToText(field, value, TTimeForm::TwentyFourHour));
    }
  }
  json.EndObject();
  return json.Text();
}

std::vector<std::string> TRecordJson::HeaderCells() const {
  std::vector<std::string> cells{"RecordID"};
  for (const TFieldDescriptor& field : data_.Fields())
    cells.push_back(FieldName(field));
  return cells;
}

std::vector<std::string> TRecordJson::TextCells(uint8_t* record) const {
  int32_t recordID = 0;
  GetFieldValue(record, TFieldDescriptor::RecordIDField(), &recordID);
  std::vector<std::string> cells{std::to_string(recordID)};
  for (const TFieldDescriptor& field : data_.Fields()) {
    if (FieldIsNull(record, field)) {
      cells.emplace_back();
    } else if (field.IsBlob()) {
      // A BLOB cell shows a memo's first characters, or for other BLOBs only the byte count, such
      // as "(1024 bytes)".
      const std::string bytes = ReadBlob(field, record);
      cells.push_back(IsMemo(field) ? MemoCell(locale_.ToUtf8(bytes))
                                    : "(" + std::to_string(bytes.size()) + " bytes)");
    } else if (field.Type() == etString) {
      cells.push_back(StringText(field, ValueArea(record, field)));
    } else if (field.Type() == etBytes || field.Type() == etVarBytes) {
      cells.push_back(Base64Encode(FieldValueToText(field, ValueArea(record, field))));
    } else {
      cells.push_back(locale_.ToUtf8(
          FieldValueToText(field, ValueArea(record, field), TTimeForm::TwentyFourHour)));
    }
  }
  return cells;
}

// Writing.

void TRecordJson::FromJson(const TJsonValue& object, uint8_t* record,
                           std::vector<TBlobValue>& blobs) const {
  if (object.Kind != TKind::Object)
    throw EValueError("expected an object, not " + std::string(TJsonValue::KindName(object.Kind)));
  // given marks, by field number, which fields the object named. It is used to refuse a repeated
  // field and to leave the rest to PutDefault.
  std::vector<bool> given(data_.Fields().size() + 1, false);
  // Members are handled in the order written, so an error names the first bad member.
  for (const auto& [name, value] : object.Members) {
    const TFieldDescriptor* field = FindField(name);
    if (field == nullptr) throw EValueError("the table has no field '" + name + "'");
    if (field->IsVirtual()) throw EValueError("the table itself gives '" + name + "'");
    if (given[static_cast<size_t>(field->Number())]) Fail(*field, "given twice");
    given[static_cast<size_t>(field->Number())] = true;
    PutJson(*field, value, record, blobs);
  }
  // Each field the object did not name gets its default value; a field with no default keeps what
  // the record already held.
  for (const TFieldDescriptor& field : data_.Fields())
    if (!given[static_cast<size_t>(field.Number())]) PutDefault(field, record);
}

void TRecordJson::PutJson(const TFieldDescriptor& field, const TJsonValue& value, uint8_t* record,
                          std::vector<TBlobValue>& blobs) const {
  // Only the kind, flag and text are passed on. Array and object values carry none of these, so
  // every field type refuses them.
  PutScalar(field, {.Kind = value.Kind, .Boolean = value.Boolean, .Text = value.Text}, record,
            blobs);
}

void TRecordJson::PutScalar(const TFieldDescriptor& field, const TScalar& value, uint8_t* record,
                            std::vector<TBlobValue>& blobs) const {
  // A JSON null sets the field to NULL whatever its type, virtual fields included, since this
  // check comes first.
  if (value.Kind == TKind::Null) {
    data_.PutFieldValue(record, field, nullptr);
    return;
  }
  if (field.IsVirtual()) {
    // Only RecordID is ever given a value: as a bound of a range on the primary index.
    if (field.Number() != kRecordIDField) Fail(field, "cannot be given a value");
    const std::optional<int32_t> id =
        value.Kind == TKind::Number ? WholeNumber<int32_t>(value.Text) : std::nullopt;
    if (!id) Fail(field, "expected a whole number, not " + std::string(value.Text));
    // The value is written directly at the slot's offset, not through PutFieldValue.
    PutLE<int32_t>(record + field.Offset(), *id);
    return;
  }
  auto expect = [&](TKind kind) {
    if (value.Kind != kind)
      Fail(field, "expected " + std::string(TJsonValue::KindName(kind)) + ", not " +
                      std::string(TJsonValue::KindName(value.Kind)));
  };
  auto base64 = [&]() {
    expect(TKind::String);
    std::optional<std::string> bytes = Base64Decode(value.Text);
    if (!bytes) Fail(field, "expected base64 text");
    return std::move(*bytes);
  };
  // The value area is built in scratch space that every field fits.
  uint8_t* area = area_.data();
  // Clearing PhysicalSize + 1 bytes gives strings and wide strings their terminating zero and pads
  // shorter byte values with zeros.
  std::fill_n(area, field.PhysicalSize() + 1, 0);
  auto whole = [&]<class T>(T*) {
    expect(TKind::Number);
    const std::optional<T> number = WholeNumber<T>(value.Text);
    if (!number)
      Fail(field, "expected a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                      " to " + std::to_string(std::numeric_limits<T>::max()) + ", not " +
                      std::string(value.Text));
    PutLE<T>(area, *number);
  };
  switch (field.Type()) {
  case etString: {
    expect(TKind::String);
    if (field.Subtype() == estWideString) {
      // The stored string ends at a zero unit, so a NUL is refused rather than letting the value
      // be cut short.
      if (value.Text.find('\0') != std::string::npos)
        Fail(field, "a string holds no NUL character");
      // Here Size counts UTF-16 code units: a field of size 10 takes 10 characters below U+10000,
      // or 5 above U+FFFF.
      if (!Utf8ToWide(value.Text, static_cast<size_t>(field.Size()), area))
        Fail(field, "longer than " + std::to_string(field.Size()) + " UTF-16 code units");
      data_.PutFieldValue(record, field, area);
      return;
    }
    // ASCII is the same in UTF-8 and in a code page that keeps ASCII as it is: such text
    // goes in without a conversion.
    std::string converted;
    std::string_view text = value.Text;
    // text views either the input or the converted copy, which must outlive it; the length check
    // then counts code-page bytes.
    if (!asciiKept_ || !IsAscii(text)) text = converted = CodePageText(field, value.Text);
    if (text.find('\0') != std::string::npos) Fail(field, "a string holds no NUL character");
    if (text.size() > static_cast<size_t>(field.Size()))
      Fail(field, "longer than " + std::to_string(field.Size()) + " characters");
    std::copy(text.begin(), text.end(), area); // followed by a zero: the area is longer
    data_.PutFieldValue(record, field, area);
    return;
  }
  case etSmallInt:
    // whole is given a null pointer of the target type only to choose T. For example, 40000 for a
    // SmallInt fails with the range -32768 to 32767.
    whole(static_cast<int16_t*>(nullptr));
    break;
  case etWord:
    whole(static_cast<uint16_t*>(nullptr));
    break;
  case etInteger:
    whole(static_cast<int32_t*>(nullptr));
    break;
  case etLargeInt:
    whole(static_cast<int64_t*>(nullptr));
    break;
  case etBoolean:
    expect(TKind::Boolean);
    PutLE<uint16_t>(area, value.Boolean ? 1 : 0);
    break;
  case etFloat: {
    expect(TKind::Number);
    double number = 0;
    const auto [end, error] =
        std::from_chars(value.Text.data(), value.Text.data() + value.Text.size(), number);
    // The whole text must parse. An overflow such as 1e400 is refused, either by from_chars's
    // error or by the isfinite check.
    if (error != std::errc() || end != value.Text.data() + value.Text.size() ||
        !std::isfinite(number))
      Fail(field, "expected a number within the range of a float, not " + std::string(value.Text));
    PutLE<double>(area, number);
    break;
  }
  case etBCD:
    // A BCD value may be given as a JSON number or as a string; both go through the same text
    // parsing.
    if (value.Kind != TKind::Number) expect(TKind::String);
    if (!TextToFieldValue(field, value.Text, area))
      Fail(field, "expected a decimal number, not '" + std::string(value.Text) + "'");
    break;
  case etDate:
  case etTime:
  case etTimestamp: {
    expect(TKind::String);
    static constexpr const char* Forms[] = {"yyyy-mm-dd", "hh:mm[:ss[.zzz]]",
                                            "yyyy-mm-dd hh:mm[:ss[.zzz]]"};
    // form picks the expected form for the message: 0 for a date, 1 for a time and 2 for a
    // timestamp.
    const int form = field.Type() == etDate ? 0 : field.Type() == etTime ? 1 : 2;
    if (!TextToFieldValue(field, value.Text, area))
      Fail(field,
           "expected " + std::string(Forms[form]) + ", not '" + std::string(value.Text) + "'");
    break;
  }
  case etBytes:
  case etVarBytes: {
    const std::string bytes = base64();
    // Size counts bytes here. The decoded bytes are copied into the cleared area, so a shorter
    // value ends in zeros.
    if (bytes.size() > static_cast<size_t>(field.Size()))
      Fail(field, "longer than " + std::to_string(field.Size()) + " bytes");
    std::copy(bytes.begin(), bytes.end(), area);
    break;
  }
  case etBlob:
    if (IsMemo(field)) {
      expect(TKind::String);
      // The contents go to the caller's list with the field number, and the field itself is set to
      // NULL. A memo is stored in the code page, and any other BLOB as its decoded bytes.
      blobs.push_back({static_cast<uint16_t>(field.Number()), CodePageText(field, value.Text)});
    } else {
      blobs.push_back({static_cast<uint16_t>(field.Number()), base64()});
    }
    data_.PutFieldValue(record, field, nullptr);
    return;
  default:
    Fail(field, "its type (" + std::to_string(field.Type()) + ") cannot be written");
  }
  // Every type that breaks out of the switch stores the area it built here.
  data_.PutFieldValue(record, field, area);
}

void TRecordJson::PutDefault(const TFieldDescriptor& field, uint8_t* record) const {
  const std::string_view text = field.DefaultValue();
  // With no default, or for a BLOB field, the field keeps what the record already holds.
  if (text.empty() || field.IsBlob()) return;
  std::vector<uint8_t> area(static_cast<size_t>(field.PhysicalSize()) + 1, 0);
  // One clock reading serves every keyword. A Date field gets the date part as an int32 and a Time
  // field the time part. Float-stored fields get the milliseconds of a timestamp: the date with a
  // zero time, or the time on the DateDelta date.
  const TTimeStamp now = DateTimeToTimeStamp(Now());
  switch (ValueKeywordOf(field.Type(), text)) {
  case TValueKeyword::CurrentDate:
    if (field.Type() == etDate)
      PutLE<int32_t>(area.data(), now.Date);
    else
      PutLE<double>(area.data(), TimeStampToMSecs({.Time = 0, .Date = now.Date}));
    break;
  case TValueKeyword::CurrentTime:
    if (field.Type() == etTime)
      PutLE<int32_t>(area.data(), now.Time);
    else
      PutLE<double>(area.data(), TimeStampToMSecs({.Time = now.Time, .Date = DateDelta}));
    break;
  case TValueKeyword::CurrentTimestamp:
    PutLE<double>(area.data(), TimeStampToMSecs(now));
    break;
  case TValueKeyword::CurrentGuid: {
    const std::string guid = NewGuidText();
    // The GUID text is passed directly to PutFieldValue instead of being built in area.
    data_.PutFieldValue(record, field, guid.c_str());
    return;
  }
  case TValueKeyword::None:
    if (!TextToFieldValue(field, text, area.data())) return; // refused when the table was made
    break;
  }
  data_.PutFieldValue(record, field, area.data());
}

void TRecordJson::PutText(const TFieldDescriptor& field, std::string_view text,
                          uint8_t* record) const {
  // Search values may not be BLOBs, so the list passed on is only a throwaway.
  if (field.IsBlob()) Fail(field, "a BLOB field cannot be searched");
  std::vector<TBlobValue> none;
  PutTextAsJson(field, text, record, none);
}

void TRecordJson::PutValueText(const TFieldDescriptor& field, std::string_view text,
                               uint8_t* record, std::vector<TBlobValue>& blobs) const {
  // In this form an empty text means NULL.
  if (text.empty())
    data_.PutFieldValue(record, field, nullptr);
  else
    PutTextAsJson(field, text, record, blobs);
}

void TRecordJson::PutTextAsJson(const TFieldDescriptor& field, std::string_view text,
                                uint8_t* record, std::vector<TBlobValue>& blobs) const {
  // Text for the numeric types is treated as a JSON number, so "12" goes through the same
  // whole-number and float checks. Boolean text is parsed by ParseBooleanValue, and every other
  // type keeps the text as a string.
  TScalar value{.Kind = TKind::String, .Text = text};
  switch (field.Type()) {
  case etSmallInt:
  case etWord:
  case etInteger:
  case etLargeInt:
  case etFloat:
    value.Kind = TKind::Number;
    break;
  case etBoolean: {
    const std::optional<bool> flag = ParseBooleanValue(text);
    if (!flag) Fail(field, "expected TRUE or FALSE, not '" + std::string(text) + "'");
    value.Kind = TKind::Boolean;
    value.Boolean = *flag;
    break;
  }
  default:
    break;
  }
  PutScalar(field, value, record, blobs);
}

bool TRecordJson::ValueText(const TFieldDescriptor& field, uint8_t* record,
                            std::string& text) const {
  // A return of false means NULL, with text left empty.
  text.clear();
  if (FieldIsNull(record, field)) return false;
  const uint8_t* value = ValueArea(record, field);
  // 24 bytes hold the longest 64-bit integer text, which is 20 characters.
  char digits[24];
  auto whole = [&]<class T>(T number) {
    text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  };
  switch (field.Type()) {
  case etString:
    text = StringText(field, value);
    break;
  case etSmallInt:
    whole(GetLE<int16_t>(value));
    break;
  case etWord:
    whole(GetLE<uint16_t>(value));
    break;
  case etInteger:
    whole(GetLE<int32_t>(value));
    break;
  case etLargeInt:
    whole(GetLE<int64_t>(value));
    break;
  case etBoolean:
    text = BooleanValueText(GetLE<uint16_t>(value) != 0);
    break;
  case etFloat:
    // An infinite or NaN float has no value text, as it has no JSON number: NULL.
    if (!std::isfinite(GetLE<double>(value))) return false;
    AppendExactFloat(text, GetLE<double>(value));
    break;
  case etBytes:
  case etVarBytes:
    text = Base64Encode(FieldValueToText(field, value));
    break;
  case etBlob: {
    const std::string bytes = ReadBlob(field, record);
    text = IsMemo(field) ? locale_.ToUtf8(bytes) : Base64Encode(bytes);
    break;
  }
  default: // BCD, dates and times: their value texts
    text = FieldValueToText(field, value, TTimeForm::TwentyFourHour);
  }
  return true;
}

} // namespace vx::tools
