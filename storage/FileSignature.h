// The format version and signature that begin the header of every table file (data, index
// and BLOB file): a file opens only in this format and when it was written by this engine,
// that is, when its signature is the digest of the engine's signature text or of the
// default text, which every engine accepts.
#pragma once

#include "storage/Crypto.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

inline constexpr uint8_t TableFormatVersion = 6;
inline constexpr std::string_view DefaultEngineSignature = "XGTPWH_JQB";

// The digest of the default signature text.
const TDigest& DefaultSignatureDigest();

// Raises "The table '%s' is not the correct version" for an earlier format, and "The table
// or backup file '%s' is not valid" for a later one or a foreign signature.
void CheckVersionAndSignature(uint8_t version, const uint8_t* signature,
                              const TDigest& engineSignature, const std::string& tableName);

} // namespace vx
