// Field kinds and types, and the native form in which each type's value travels between a
// field object and its record set (the field data hooks of TDataSet):
//
//   ftString, ftFixedChar, ftGuid   characters in the stored character set, zero-terminated
//   ftWideString                    UTF-16 code units, terminated by a zero unit
//   ftSmallint int16, ftWord uint16, ftInteger and ftAutoInc int32, ftLargeint int64
//   ftBoolean                       uint16, 0 or 1
//   ftFloat, ftCurrency             double
//   ftBCD                           TBcd (34 bytes, platform/Bcd.h)
//   ftDate                          int32 day number, 1 = 1 January 0001
//   ftTime                          int32 milliseconds since midnight
//   ftDateTime                      double: day number x 86400000 + milliseconds
//   ftBytes                         Size bytes
//   ftVarBytes                      uint16 length, then up to Size bytes
//   BLOB types                      no native value: read and written through a BLOB stream
//
// Native values are in memory only, in the machine's byte order.
#pragma once

#include <cstdint>
#include <string_view>

namespace vx {

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
};

static_assert(ftFMTBcd == 37, "field type numbers are fixed");

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// A set of provider flags holds bit 1 << flag for each flag in it.
enum TProviderFlag : uint8_t { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = uint8_t;

// The type's name as messages show it ("String", "Float", "SmallInt", ...).
std::string_view FieldTypeName(TFieldType type);

// Bytes of a native value of the type (see above); 0 for BLOB and structured types.
int FieldTypeDataSize(TFieldType type, int size);

bool IsBlobType(TFieldType type);

// Types a calculated or lookup field may have.
bool IsCalcFieldType(TFieldType type);

// Whether a field of one type can stand for a column of the other when fields are bound:
// types of one family (the integers, the floats, the dates and times, the strings, the
// BLOBs, ...) match.
bool SameFieldKind(TFieldType a, TFieldType b);

// Types whose size must also match when fields are bound.
bool IsSizedFieldType(TFieldType type);

} // namespace vx
