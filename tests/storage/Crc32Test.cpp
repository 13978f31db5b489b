#include "storage/Crc32.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace vx {
namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* bytes, size_t length) {
  return static_cast<uint32_t>(::crc32(crc, bytes, static_cast<uInt>(length)));
}

TEST(Crc32, GivesTheStandardCheckValue) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(0, digits, sizeof digits), 0xCBF43926u);
  EXPECT_EQ(Crc32(0x1234, digits, 0), 0x1234u); // nothing to fold in
}

// Journals written with zlib's values must still check: every length around the eight-byte
// steps, from every alignment, whole and continued in two calls.
TEST(Crc32, AgreesWithZlibWholeAndContinued) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(4096 + 8);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(random());
  for (size_t length : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{12}, size_t{20},
                        size_t{31}, size_t{64}, size_t{4096}})
    for (size_t align = 0; align < 8; ++align) {
      const uint8_t* at = bytes.data() + align;
      const uint32_t expected = ZlibCrc(0, at, length);
      EXPECT_EQ(Crc32(0, at, length), expected) << length << " from " << align;
      const size_t split = length / 3;
      EXPECT_EQ(Crc32(Crc32(0, at, split), at + split, length - split), expected)
          << length << " split at " << split;
    }
}

} // namespace
} // namespace vx
