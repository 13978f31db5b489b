// A table's records in the tool's forms: as JSON objects (RecordID first, then every field
// by name) and as text cells for people, and back from JSON objects and value texts into
// record images of the table.
//
// JSON values: strings and memos as strings (UTF-8; the table keeps its code page, or
// UTF-16 in wide strings);
// integers and floats as numbers (floats with 17 significant digits, so that they read back
// exactly); Booleans; dates, times and timestamps as their 24-hour value texts; BCD values
// as strings of their decimal text (numbers are read too); bytes, varbytes, binary BLOBs and
// graphics as base64; NULL as null. BLOB values are read through the cursor's BLOB handles.
#pragma once

#include "tools/JsonReader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {
class TDataCursor;
class TDataFile;
class TFieldDescriptor;
class TTextLocale;
} // namespace vx

namespace vx::tools {

// The value of a BLOB field of a record to be written, which goes in through the cursor's
// BLOB handles once the rest of the record image is built.
struct TBlobValue {
  uint16_t FieldNumber = 0;
  std::string Bytes;
};

// A value that does not suit its field; the message names the field.
class EValueError : public Exception {
public:
  using Exception::Exception;
};

class TRecordJson {
public:
  // `cursor` is open on the table.
  explicit TRecordJson(TDataCursor& cursor);

  // The JSON object of a record image. BLOB values are opened on the image while they are
  // read, and closed again.
  std::string ToJson(uint8_t* record) const;
  // "RecordID" and the field names, then the cells of a record: value texts, empty for NULL,
  // BLOBs as their size (memos as their text on one line).
  std::vector<std::string> HeaderCells() const;
  std::vector<std::string> TextCells(uint8_t* record) const;

  // The value text of a field for the exchange of records with other programs (CSV): the
  // forms of ToJson without JSON's quoting (strings and memos as UTF-8 text, floats with 17
  // significant digits, Booleans as TRUE or FALSE, dates and times as 24-hour value texts,
  // BCD as its decimal text, bytes and binary BLOBs as base64). Replaces `text`; false, with
  // `text` empty, for NULL.
  bool ValueText(const TFieldDescriptor& field, uint8_t* record, std::string& text) const;
  // Sets a field from such a value text, by the rules FromJson applies to the value of the
  // same form; an empty text is NULL. BLOB values are returned in `blobs`.
  void PutValueText(const TFieldDescriptor& field, std::string_view text, uint8_t* record,
                    std::vector<TBlobValue>& blobs) const;
  // Gives a field its default value, as FromJson does to the fields it is not given.
  void PutDefault(const TFieldDescriptor& field, uint8_t* record) const;

  // Fills a zeroed record image from a JSON object: its members set their fields; a field
  // not named takes its default value (none: NULL). BLOB values are returned in `blobs`
  // and their fields left NULL.
  void FromJson(const TJsonValue& object, uint8_t* record, std::vector<TBlobValue>& blobs) const;
  // Sets one field from a value text given on the command line (24-hour times, BCD and
  // numbers with ".", Booleans as TRUE/FALSE, bytes as base64).
  void PutText(const TFieldDescriptor& field, std::string_view text, uint8_t* record) const;

  // The field of a name given as UTF-8 (RecordID and RecordHash included); null when none.
  const TFieldDescriptor* FindField(std::string_view utf8Name) const;
  std::string FieldName(const TFieldDescriptor& field) const;

private:
  // A String field's value as UTF-8: 8-bit text in the table's code page, or UTF-16.
  std::string StringText(const TFieldDescriptor& field, const uint8_t* value) const;
  std::string ReadBlob(const TFieldDescriptor& field, uint8_t* record) const;
  // A value of JSON's scalar kinds, with the text of a string or number.
  struct TScalar {
    TJsonValue::TKind Kind = TJsonValue::TKind::Null;
    bool Boolean = false;
    std::string_view Text;
  };
  void PutJson(const TFieldDescriptor& field, const TJsonValue& value, uint8_t* record,
               std::vector<TBlobValue>& blobs) const;
  void PutScalar(const TFieldDescriptor& field, const TScalar& value, uint8_t* record,
                 std::vector<TBlobValue>& blobs) const;
  // A value text as the JSON value of its field's form.
  void PutTextAsJson(const TFieldDescriptor& field, std::string_view text, uint8_t* record,
                     std::vector<TBlobValue>& blobs) const;
  // Text in the table's code page; fails naming the field when a character has no place.
  std::string CodePageText(const TFieldDescriptor& field, std::string_view utf8) const;
  [[noreturn]] void Fail(const TFieldDescriptor& field, const std::string& what) const;

  TDataCursor& cursor_;
  const TDataFile& data_;
  const TTextLocale& locale_;
  // Scratch space for one field's value area while a record image is filled.
  mutable std::vector<uint8_t> area_;
  // The code page holds ASCII as it is (every Windows code page does).
  bool asciiKept_ = false;
};

} // namespace vx::tools
