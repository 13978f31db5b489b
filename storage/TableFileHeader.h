// The first 25 bytes that the data, index and BLOB files of a table share: the change
// counter that every header write increments (how one process learns that another changed
// the file), the format version and the digest of the engine signature that stamped the
// file. Opening any of the three files checks the version and the signature the same way.
#pragma once

#include "storage/Crypto.h"
#include "storage/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

namespace TableFileHeader {
inline constexpr size_t ChangeCount = 0; // int32
inline constexpr size_t Reserved = 4;    // 4 bytes, 0
inline constexpr size_t Version = 8;     // uint8
inline constexpr size_t Signature = 9;   // 16-byte MD5 digest
inline constexpr size_t CommonSize = 25;
} // namespace TableFileHeader

// Adds 1 to the change counter of a header image. The counter is only compared for
// change, so it wraps as an unsigned value: 2147483647 is followed by -2147483648.
inline void IncrementChangeCount(uint8_t* header) {
  uint8_t* count = header + TableFileHeader::ChangeCount;
  PutLE<uint32_t>(count, GetLE<uint32_t>(count) + 1);
}

// The table format this engine reads and writes ("4.00"); 0 to 5 are earlier formats.
inline constexpr uint8_t TableFormatVersion = 6;

// The signature every engine has unless configured otherwise. A file stamped with its
// digest opens under any engine signature.
inline constexpr const char* DefaultEngineSignature = "XGTPWH_JQB";
const TDigest& DefaultSignatureDigest();

// Raises "The table '%s' is not the correct version" for an earlier format (below 6),
// "The table or backup file '%s' is not valid" for a later one or for a signature that is
// neither the engine's nor the default one.
void CheckVersionAndSignature(const uint8_t* header, const TDigest& engineSignature,
                              const std::string& tableName);

} // namespace vx
