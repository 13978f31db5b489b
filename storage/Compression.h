// The built-in compressor: the zlib format (deflate) at levels 1 (fastest) to 9 (smallest).
// The output areas grow as the engine always grew them: a compressed area starts at
// n + n / 10 + 267 bytes rounded down to a multiple of 256 and grows by 256; a decompressed
// one starts at n rounded up to a multiple of 256 and grows by that much. Failures raise
// "Error compressing data" and "Error uncompressing data".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vx {

std::vector<uint8_t> CompressBytes(std::span<const uint8_t> bytes, int level);
std::vector<uint8_t> DecompressBytes(std::span<const uint8_t> bytes);

} // namespace vx
