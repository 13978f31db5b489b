// The byte layout of a table's index file, written once: the 512-byte header, the area of
// 32 index descriptors of 768 bytes each, and the pages behind them, each a 13-byte page
// header followed by its entries. Integers are little-endian (storage/LittleEndian.h);
// key bytes inside entries are big-endian, as the key encoder writes them.
#pragma once

#include "storage/TableFileHeader.h"

#include <cstdint>

namespace vx::IndexLayout {

// The file.
inline constexpr uint32_t HeaderSize = 512;
inline constexpr uint32_t DescriptorAreaOffset = 512;
inline constexpr uint32_t DescriptorSize = 768;
inline constexpr int SlotCount = 32;
inline constexpr uint32_t DescriptorAreaSize = DescriptorSize * SlotCount;             // 24576
inline constexpr uint64_t FirstPageOffset = DescriptorAreaOffset + DescriptorAreaSize; // 25088

// The slots: 0 the primary index, 1 to 30 the secondary indexes in creation order, 31 the
// full-text index.
inline constexpr int PrimarySlot = 0;
inline constexpr int MaxSecondaryIndexes = 30;
inline constexpr int FullTextSlot = 31;

// Header offsets: the start all table files share, then the index file's own.
inline constexpr uint32_t HdrChangeCount = TableFileHeader::ChangeCount;
inline constexpr uint32_t HdrVersion = TableFileHeader::Version;
inline constexpr uint32_t HdrSignature = TableFileHeader::Signature;
inline constexpr uint32_t HdrFirstFree = 25;      // int32: head of the free-page chain, 0 = none
inline constexpr uint32_t HdrNextPage = 29;       // int32: number of pages + 1
inline constexpr uint32_t HdrSecondaryCount = 33; // uint8, 0 to 30
inline constexpr uint32_t HdrRoots = 34;          // 32 x int32: root page per slot, 0 = empty
inline constexpr uint32_t HdrAuxPages = 162;      // 32 x int32: first page of a slot's page chain
inline constexpr uint32_t HdrChangedFlag = 290;   // uint8: the writer's header-changed flag

// Descriptor offsets.
inline constexpr uint32_t DscName = 0;              // short string, at most 60 characters
inline constexpr uint32_t DscKeySize = 61;          // uint16
inline constexpr uint32_t DscDescending = 126;      // flag
inline constexpr uint32_t DscCaseInsensitive = 127; // flag
inline constexpr uint32_t DscUnique = 128;          // flag
inline constexpr uint32_t DscCompression = 129;     // uint8, 0 to 3
inline constexpr uint32_t DscFieldCount = 130;      // uint8, 1 to 128
inline constexpr uint32_t DscFieldDescending = 131; // 128 flags, one per key field
inline constexpr uint32_t DscFieldNumbers = 259;    // 128 x int16; -1 RecordID, -2 RecordHash
inline constexpr uint32_t DscNoCounts = 515;        // flag: internal entries carry no counts
inline constexpr uint32_t NameAreaSize = 61;
inline constexpr int MaxNameLength = 60;

// Key limits.
inline constexpr int MaxKeyFields = 128;
inline constexpr int MaxKeyLength = 4106;    // the key fields together, without the suffix
inline constexpr int RecordIDSuffixSize = 4; // appended to the keys of non-unique indexes

// The full-text key: 1, the field number (big-endian), the word, the RecordID suffix.
inline constexpr int FullTextKeySize = 68;
inline constexpr int FullTextWordOffset = 3;
inline constexpr int FullTextWordSize = 61;
inline constexpr int FullTextSuffixOffset = 64;

// Page header offsets.
inline constexpr uint32_t PageHeaderSize = 13;
inline constexpr uint32_t PgType = 0;       // uint8, see TPageType
inline constexpr uint32_t PgEntryCount = 1; // uint16
inline constexpr uint32_t PgPrev = 3;       // int32: left sibling, 0 = none
inline constexpr uint32_t PgNext = 7; // int32: right sibling, next free or next parameter page
inline constexpr uint32_t PgUsedBytes = 11; // uint16: bytes of the entries of a compressed leaf

// Page sizes a table may choose.
inline constexpr uint32_t MinPageSize = 1024;
inline constexpr uint32_t MaxPageSize = 16384;

// A descent deeper than this means a corrupt tree.
inline constexpr int MaxTreeDepth = 64;

// Leading and trailing counts of compressed leaf entries stop here.
inline constexpr int MaxCompressedRun = 254;

} // namespace vx::IndexLayout

namespace vx {

enum TPageType : uint8_t {
  ptRootInternal = 0,
  ptInternal = 1,
  ptLeaf = 2,
  ptRootLeaf = 3,
  ptParameters = 4, // a page of the full-text parameter chain
};

// Key compression of an index's leaves.
enum TKeyCompression : uint8_t {
  kcNone = 0,
  kcLeading = 1,  // a prefix shared with the previous key is left out
  kcTrailing = 2, // trailing zero bytes of the value are left out
  kcFull = 3,     // both
};

} // namespace vx
