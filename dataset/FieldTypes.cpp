/*
 * Maps each field type to its display name, the byte size of its native value, and the family used
 * when binding fields to columns. The name table is indexed by the enum value, so its order must
 * follow TFieldType exactly, and values past the end fall back to "Unknown".
 */
#include "dataset/FieldTypes.h"

#include <array>

namespace vx {

namespace {

constexpr std::array<std::string_view, ftFMTBcd + 1> TypeNames = {
    "Unknown",     "String",    "SmallInt",  "Integer",    "Word",     "Boolean",    "Float",
    "Currency",    "BCD",       "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
    "AutoInc",     "Blob",      "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
    "TypedBinary", "Cursor",    "FixedChar", "WideString", "Largeint", "ADT",        "Array",
    "Reference",   "DataSet",   "OraBlob",   "OraClob",    "Variant",  "Interface",  "IDispatch",
    "Guid",        "TimeStamp", "FMTBcd",
};

// The family each type belongs to for binding (a type stands for itself when alone).
TFieldType Family(TFieldType type) {
  // Example: ftSmallint and ftAutoInc both map to ftInteger, so SameFieldKind treats them as a
  // match. ftCurrency matches ftFloat. ftBCD falls to the default and matches only itself.
  switch (type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
    return ftInteger;
  case ftCurrency:
    return ftFloat;
  case ftDate:
  case ftTime:
    return ftDateTime;
  case ftFixedChar:
  case ftWideString:
  case ftGuid:
    return ftString;
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
  case ftOraClob:
    return ftBlob;
  case ftIDispatch:
    return ftInterface;
  default:
    return type;
  }
}

} // namespace

std::string_view FieldTypeName(TFieldType type) {
  return type < TypeNames.size() ? TypeNames[type] : TypeNames[ftUnknown];
}

int FieldTypeDataSize(TFieldType type, int size) {
  switch (type) {
  case ftString:
  case ftFixedChar:
  case ftGuid:
    // One extra byte holds the zero terminator. ftWideString below adds one terminating unit and
    // doubles for 16-bit units, e.g. Size 10 gives 22 bytes.
    return size + 1;
  case ftWideString:
    return (size + 1) * 2;
  case ftSmallint:
  case ftWord:
  case ftBoolean:
    return 2;
  case ftInteger:
  case ftAutoInc:
  case ftDate:
  case ftTime:
    return 4;
  case ftLargeint:
  case ftFloat:
  case ftCurrency:
  case ftDateTime:
    return 8;
  case ftBCD:
    return 34;
  case ftBytes:
    return size;
  case ftVarBytes:
    // The two extra bytes are the uint16 length that comes before the data.
    return size + 2;
  default:
    return 0;
  }
}

bool IsBlobType(TFieldType type) {
  // Covers the seven enum values from ftBlob through ftTypedBinary, whose numbers are contiguous.
  return type >= ftBlob && type <= ftTypedBinary;
}

bool IsCalcFieldType(TFieldType type) {
  // The range covers every type from ftString through ftDateTime.
  return (type >= ftString && type <= ftDateTime) || type == ftWideString || type == ftLargeint ||
         type == ftVariant || type == ftTimeStamp || type == ftFMTBcd;
}

bool SameFieldKind(TFieldType a, TFieldType b) {
  return Family(a) == Family(b);
}

bool IsSizedFieldType(TFieldType type) {
  return type == ftBCD || type == ftBytes || type == ftVarBytes || type == ftReference;
}

} // namespace vx
