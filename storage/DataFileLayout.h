// The byte layout of a table's data file, written once: the 512-byte table header, the
// 768-byte field descriptors that follow it, and the record image. Integers are
// little-endian (LittleEndian.h); texts are short strings (ShortString.h).
//
//   0                 512               512 + 768 x fields
//   | table header    | descriptor 1..n | record 1 | record 2 | ...   (records of RecordSize)
#pragma once

#include "storage/TableFileHeader.h"

#include <cstddef>
#include <cstdint>

namespace vx {

// The table header. Bytes 0 to 24 are the header start shared with the index and BLOB
// files (TableFileHeader). Stored in clear even for encrypted tables.
namespace DataHeader {
inline constexpr size_t ChangeCount = TableFileHeader::ChangeCount;
inline constexpr size_t Version = TableFileHeader::Version;
inline constexpr size_t Signature = TableFileHeader::Signature;
inline constexpr size_t FirstFree = 25;         // int32: head of the free chain, 0 = empty
inline constexpr size_t NextRecord = 29;        // int32: physical records + 1
inline constexpr size_t LastRecordID = 33;      // int32
inline constexpr size_t LastAutoInc = 37;       // int32
inline constexpr size_t RecordCount = 41;       // int32: records in use
inline constexpr size_t RecordSize = 45;        // uint16
inline constexpr size_t FieldCount = 47;        // uint16
inline constexpr size_t BlobFieldCount = 49;    // int16
inline constexpr size_t BlobBlockSize = 51;     // int32
inline constexpr size_t LastBlobCounter = 55;   // int32: last BLOB change counter issued
inline constexpr size_t IndexPageSize = 59;     // int32
inline constexpr size_t LastUpdated = 63;       // double: local time in days, minus 693594
inline constexpr size_t Description = 71;       // short string, 101 bytes
inline constexpr size_t Encrypted = 172;        // flag
inline constexpr size_t PasswordCheck = 173;    // 16 bytes: the password check value
inline constexpr size_t Locale = 189;           // int32 LCID, 0 = default ordering
inline constexpr size_t UserMajorVersion = 193; // uint16
inline constexpr size_t UserMinorVersion = 195; // uint16
inline constexpr size_t HeaderChanged = 197;    // flag of the writer, ignored when read
inline constexpr size_t Size = 512;

inline constexpr size_t DescriptionCapacity = 101;
} // namespace DataHeader

// A field descriptor.
namespace FieldDesc {
inline constexpr size_t Number = 0;             // uint16, equal to the position (1-based)
inline constexpr size_t Name = 2;               // short string, 61 bytes
inline constexpr size_t Description = 63;       // short string, 101 bytes
inline constexpr size_t Type = 164;             // uint8, TEngineType
inline constexpr size_t Subtype = 165;          // uint8, TEngineSubtype
inline constexpr size_t Size = 166;             // uint16: declared size
inline constexpr size_t Decimals = 168;         // uint8: BCD scale
inline constexpr size_t PhysicalSize = 169;     // uint16: the value area in the record
inline constexpr size_t PhysicalDecimals = 171; // uint8
inline constexpr size_t Offset = 172;           // uint16: the field's slot in the record
inline constexpr size_t Required = 174;         // flag
inline constexpr size_t CharCase = 175;         // uint8, TCharCase
inline constexpr size_t MinValue = 176;         // short string, 101 bytes
inline constexpr size_t MaxValue = 277;         // short string, 101 bytes
inline constexpr size_t DefaultValue = 378;     // short string, 101 bytes
inline constexpr size_t Compression = 479;      // uint8: BLOB compression level 0 to 9
inline constexpr size_t Computed = 480;         // flag: no slot in the record
inline constexpr size_t Transient = 481;        // 287 bytes kept as found
inline constexpr size_t DescriptorSize = 768;

inline constexpr size_t NameCapacity = 61;
inline constexpr size_t DescriptionCapacity = 101;
inline constexpr size_t ValueTextCapacity = 101;
} // namespace FieldDesc

// The record image: a 25-byte record header, then one slot per field (a null byte, 1 when a
// value is present, and the value area), the whole rounded up to a multiple of 8.
namespace RecordLayout {
inline constexpr size_t Status = 0;     // uint8: 1 = deleted (on the free chain)
inline constexpr size_t NextFree = 1;   // int32: next deleted record, 0 = end of chain
inline constexpr size_t RecordID = 5;   // int32
inline constexpr size_t RecordHash = 9; // 16 bytes: MD5 of the field slots
inline constexpr size_t HeaderSize = 25;
inline constexpr uint8_t Deleted = 1;
} // namespace RecordLayout

inline constexpr int MaxFieldCount = 1024;
inline constexpr int MaxBlobFieldCount = 128;
inline constexpr int MaxRecordSize = 32768;
inline constexpr int RecordSizeAlignment = 8;
inline constexpr size_t MaxFieldNameLength = 60;
inline constexpr size_t MaxValueTextLength = 100;

// The offset of the first field descriptor and of the first record.
inline constexpr uint64_t DescriptorAreaOffset = DataHeader::Size;
constexpr uint64_t RecordAreaOffset(int fieldCount) {
  return DataHeader::Size + static_cast<uint64_t>(FieldDesc::DescriptorSize) * fieldCount;
}

} // namespace vx
