// CRC-32, the checksum of zip, zlib and PNG: the same values as zlib's crc32, computed eight
// bytes at a time through eight tables. zlib takes short input one byte at a time, and the
// journal checks a 20-byte head for every entry of every change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Continues `crc` (0 to start) over `length` bytes at `bytes`.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t length);

} // namespace vx
