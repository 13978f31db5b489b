#include "storage/Crc32.h"

#include "storage/LittleEndian.h"

#include <array>

namespace vx {

namespace {

// Table k gives the remainder of a byte followed by k zero bytes (reflected polynomial
// 0xEDB88320), so that eight bytes are folded in with eight independent look-ups.
using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TCrcTables MakeTables() {
  TCrcTables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    tables[0][byte] = crc;
  }
  for (uint32_t byte = 0; byte < 256; ++byte)
    for (size_t k = 1; k < tables.size(); ++k)
      tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
  return tables;
}

constexpr TCrcTables Tables = MakeTables();

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t length) {
  const auto& t = Tables;
  crc = ~crc;
  for (; length >= 8; bytes += 8, length -= 8) {
    const uint32_t low = GetLE<uint32_t>(bytes) ^ crc;
    const uint32_t high = GetLE<uint32_t>(bytes + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
  }
  for (; length > 0; ++bytes, --length)
    crc = (crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFF];
  return ~crc;
}

} // namespace vx
