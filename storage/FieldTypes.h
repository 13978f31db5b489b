// The engine's field data types: the type and subtype codes stored in field descriptors,
// their names, and the physical size each takes in a record and in an index key. Every
// layer that reads or writes a record image or a key agrees on these through this file.
#pragma once

#include <cstdint>
#include <string_view>

namespace vx {

// Data type codes (field descriptor byte 164).
enum TEngineType : uint8_t {
  etString = 1,
  etDate = 2,       // signed 32-bit day number, 1 = 1 January 0001
  etBlob = 3,       // 8-byte reference into the BLOB file
  etBoolean = 4,    // unsigned 16-bit, 0 or 1
  etSmallInt = 5,   // signed 16-bit
  etInteger = 6,    // signed 32-bit
  etFloat = 7,      // IEEE 754 double
  etBCD = 8,        // 34-byte packed decimal
  etBytes = 9,      // raw bytes of the declared size
  etTime = 10,      // signed 32-bit milliseconds since midnight
  etTimestamp = 11, // double: day number x 86400000 + milliseconds since midnight
  etWord = 12,      // unsigned 16-bit
  etVarBytes = 15,  // bytes as passed by the record-set layer
  etLargeInt = 18,  // signed 64-bit
};

// Subtype codes (field descriptor byte 165).
enum TEngineSubtype : uint8_t {
  estNone = 0,
  estCurrency = 21,      // Float
  estMemo = 22,          // BLOB: text
  estFormattedMemo = 24, // BLOB: reads back as memo
  estGraphic = 26,       // BLOB: picture data
  estAutoInc = 29,       // Integer filled from the header's last AutoInc value
  estFixedChar = 31,     // String keeping its trailing blanks
  estWideString = 32,    // String of two bytes per character
  estWideMemo = 33,      // BLOB: reads back as memo
  estGuid = 50,          // String of 38 characters
  estRecordHash = 100,   // Bytes: the RecordHash virtual field only
};

// Field numbers of the two virtual fields every table has.
constexpr int kRecordIDField = -1;
constexpr int kRecordHashField = -2;

// Largest declared size of String, Bytes and VarBytes fields, and of wide strings.
constexpr int kMaxStringSize = 512;
constexpr int kMaxWideStringSize = 256;
constexpr int kGuidStringSize = 38;

// The engine's name of a type, as its messages use it.
constexpr std::string_view EngineTypeName(uint8_t type) {
  switch (type) {
  case etString:
    return "String";
  case etDate:
    return "Date";
  case etBlob:
    return "BLOB";
  case etBoolean:
    return "Boolean";
  case etSmallInt:
    return "SmallInt";
  case etInteger:
    return "Integer";
  case etFloat:
    return "Float";
  case etBCD:
    return "BCD";
  case etBytes:
    return "Bytes";
  case etTime:
    return "Time";
  case etTimestamp:
    return "Timestamp";
  case etWord:
    return "Word";
  case etVarBytes:
    return "VarBytes";
  case etLargeInt:
    return "LargeInt";
  default:
    return "Unknown";
  }
}

// The name of a subtype, as the tools show it; empty for estNone and unknown codes.
constexpr std::string_view EngineSubtypeName(uint8_t subtype) {
  switch (subtype) {
  case estCurrency:
    return "Currency";
  case estMemo:
    return "Memo";
  case estFormattedMemo:
    return "FormattedMemo";
  case estGraphic:
    return "Graphic";
  case estAutoInc:
    return "AutoInc";
  case estFixedChar:
    return "FixedChar";
  case estWideString:
    return "WideString";
  case estWideMemo:
    return "WideMemo";
  case estGuid:
    return "GUID";
  case estRecordHash:
    return "RecordHash";
  default:
    return "";
  }
}

// Whether a code is one of the data types above.
constexpr bool IsEngineType(uint8_t type) {
  return EngineTypeName(type) != "Unknown";
}

// Whether the type's declared size is given by the user (characters or bytes).
constexpr bool HasDeclaredSize(uint8_t type) {
  return type == etString || type == etBytes || type == etVarBytes;
}

// The size of the value area of a field in a record (without its null byte).
constexpr int PhysicalSize(uint8_t type, uint8_t subtype, int declaredSize) {
  switch (type) {
  case etString:
    return subtype == estWideString ? 2 * declaredSize + 1 : declaredSize + 1;
  case etDate:
  case etInteger:
  case etTime:
    return 4;
  case etBlob:
  case etFloat:
  case etTimestamp:
  case etLargeInt:
    return 8;
  case etBoolean:
  case etSmallInt:
  case etWord:
    return 2;
  case etBCD:
    return 34;
  default:
    return declaredSize;
  }
}

// The size of a field's value in an index key (without its null byte): the physical size,
// except that a BCD value is keyed as an 8-byte currency amount.
constexpr int KeyValueSize(uint8_t type, uint8_t subtype, int declaredSize) {
  return type == etBCD ? 8 : PhysicalSize(type, subtype, declaredSize);
}

// BLOB subtypes that read back as memo fields.
constexpr bool IsMemoSubtype(uint8_t subtype) {
  return subtype == estMemo || subtype == estFormattedMemo || subtype == estWideMemo;
}

} // namespace vx
