#include "storage/BlobFile.h"
#include "storage/BlobFileFixture.h"
#include "storage/TableFileHeader.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace test;

class BlobEncryptionTest : public BlobFileFixture {
protected:
  void SetUp() override {
    cipher = engine.Services().SetUpCipher(Md5("pass word"));
    plain = engine.Services().SetUpCipher(Md5("pass word"));
  }
  // A disk image deciphered as the engine deciphers a buffer.
  TBytes Deciphered(const TBytes& raw, uint64_t offset, uint32_t length) {
    TBytes image(raw.begin() + static_cast<long>(offset),
                 raw.begin() + static_cast<long>(offset + length));
    engine.Services().DecryptBuffer(*plain, image.data(), image.size());
    return image;
  }

  std::unique_ptr<TCipherContext> cipher;
  std::unique_ptr<TCipherContext> plain; // the same key, for looking at the file
};

TEST_F(BlobEncryptionTest, HeaderAndBlocksAreEncipheredOnDiskAndReadBackWithTheCipher) {
  for (uint32_t size : {512u, 100u}) { // 100: the last 4 bytes of a block stay in clear
    SCOPED_TRACE(size);
    file.reset();
    blockSize = size;
    const uint32_t dataSize = size - 18;
    file = NewFile(true, cipher.get());
    const TBytes value = Pattern(dataSize + 1);
    ASSERT_EQ(Store(value, 21), 1);
    Flush(*file);
    file.reset();
    const TBytes raw = Raw();
    ASSERT_EQ(raw.size(), 512u + 2 * size);

    const TBytes header = Deciphered(raw, 0, 512);
    EXPECT_NE(raw[8], 6); // no plaintext header byte is left in place
    EXPECT_EQ(header[8], TableFormatVersion);
    EXPECT_TRUE(
        std::equal(DefaultSignatureDigest().begin(), DefaultSignatureDigest().end(), &header[9]));
    EXPECT_EQ(GetLE<int32_t>(&header[29]), 3);

    const TBytes first = Deciphered(raw, 512, size);
    EXPECT_NE(TBytes(raw.begin() + 512, raw.begin() + 512 + size), first);
    EXPECT_EQ(GetLE<int32_t>(&first[4]), 2);
    EXPECT_EQ(GetLE<uint16_t>(&first[8]), dataSize);
    EXPECT_EQ(GetLE<int32_t>(&first[10]), 21);
    EXPECT_EQ(GetLE<int32_t>(&first[14]), static_cast<int32_t>(dataSize + 1));
    EXPECT_TRUE(std::equal(value.begin(), value.begin() + dataSize, first.begin() + 18));
    // Whole 8-byte groups only: the rest of a block is stored as it is.
    const size_t clear = size % 8;
    EXPECT_TRUE(std::equal(raw.begin() + 512 + size - clear, raw.begin() + 512 + size,
                           first.end() - static_cast<long>(clear)));

    file = NewFile(false, cipher.get());
    EXPECT_EQ(Load(1, 21), value);
    file.reset();
    EXPECT_NE(EngineErrorOf([&] { NewFile(false); }), "no error"); // without the password
  }
}

TEST_F(BlobEncryptionTest, EqualBlocksGiveEqualImages) {
  file = NewFile(true, cipher.get());
  const TBytes value = Pattern(100);
  Store(value, 5);
  Store(value, 5);
  Flush(*file);
  const TBytes raw = Raw();
  EXPECT_TRUE(std::equal(raw.begin() + 512, raw.begin() + 1024, raw.begin() + 1024));
}

} // namespace
} // namespace vx
