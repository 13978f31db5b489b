// The byte layout of a table's BLOB file, written once. The file is a 512-byte header
// followed by blocks of the table's BLOB block size; block n (from 1) lies at
// HeaderSize + (n - 1) * blockSize. Each block is an 18-byte block header and its data.
// A BLOB value is a chain of blocks linked both ways; free blocks form a singly linked
// chain through their next links, headed in the file header. Integers are little-endian.
#pragma once

#include "storage/TableFileHeader.h"

#include <cstdint>

namespace vx::blobfile {

// The header: the start every table file shares, then the BLOB file's own fields.
inline constexpr uint32_t HeaderSize = 512;
inline constexpr uint32_t ChangeCountOffset = TableFileHeader::ChangeCount; // int32
inline constexpr uint32_t VersionOffset = TableFileHeader::Version;         // uint8
inline constexpr uint32_t SignatureOffset = TableFileHeader::Signature;     // 16 bytes
inline constexpr uint32_t FirstFreeOffset = 25;     // int32, head of the free chain, 0 = none
inline constexpr uint32_t NextBlockOffset = 29;     // int32, number of blocks + 1
inline constexpr uint32_t HeaderChangedOffset = 33; // uint8, the writer's flag; ignored when read

// A block.
inline constexpr uint32_t BlockHeaderSize = 18;
inline constexpr uint32_t BlockPrevOffset = 0;     // int32, 0 in the first block of a chain
inline constexpr uint32_t BlockNextOffset = 4;     // int32, 0 in the last; next free when free
inline constexpr uint32_t BlockUsedOffset = 8;     // uint16, data bytes used
inline constexpr uint32_t BlockCounterOffset = 10; // int32, change counter of the value
inline constexpr uint32_t BlockTotalOffset = 14;   // int32, stored size in the first block, else 0

// The BLOB field in a record: after the null byte, the first block (or, while a cursor has
// the value open, its handle's negated identity) and the value's change counter.
inline constexpr uint32_t FieldFirstBlockOffset = 0; // within the value area
inline constexpr uint32_t FieldCounterOffset = 4;
inline constexpr uint32_t FieldValueSize = 8;

// The table's BLOB block size lies within these bounds.
inline constexpr uint32_t MinBlockSize = 64;
inline constexpr uint32_t MaxBlockSize = 65536;

} // namespace vx::blobfile
