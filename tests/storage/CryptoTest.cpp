/*
 * Tests the digest, cipher, compression and byte-order helpers against known outputs and against
 * each other. Known MD5 digests and block-cipher vectors are compared as lowercase hex produced by
 * ToHex, and cipher inputs are parsed from hex with FromHex. A TEngineServices object turns a key
 * into a cipher context with SetUpCipher; EncryptBuffer and DecryptBuffer then work in place on
 * that context. Its hook members replace the built-in routines. Compression failures are checked
 * through the message text of the engine error they throw.
 */
#include "storage/Compression.h"
#include "storage/EngineError.h"
#include "storage/EngineServices.h"
#include "storage/LittleEndian.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>

namespace vx {
namespace {

// Reads two hex digits per byte, so "0aff" gives {0x0a, 0xff}; a trailing odd digit is dropped by
// the loop bound, and a non-hex pair makes std::stoi throw.
std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// Writes the high nibble first in lowercase, so 0x3F becomes "3f", matching how the expected
// values below are written.
std::string ToHex(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

TEST(Crypto, Md5GivesTheRfc1321Digests) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {[] {
         // Eight copies of the ten digits give an 80-byte input, longer than one 64-byte MD5
         // block, so the digest has to carry across a block boundary.
         std::string eight;
         for (int i = 0; i < 8; ++i)
           eight += "1234567890";
         return eight;
       }(),
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToHex(Md5(c.text)), c.digest) << c.text;
}

TEST(Crypto, BlowfishGivesThePublishedVectors) {
  // Eric Young's test vectors; with a zero initialisation vector the first CBC block is the
  // plain block cipher.
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
  };
  // One services object serves every case; each case gets a fresh context from its own key.
  TEngineServices services;
  for (const Case& c : cases) {
    auto cipher = services.SetUpCipher(FromHex(c.key));
    std::vector<uint8_t> block = FromHex(c.plain);
    services.EncryptBuffer(*cipher, block.data(), block.size());
    EXPECT_EQ(ToHex(block), c.cipher) << c.key;
    // Decrypting the same block with the same context must give back the plain text, so both
    // directions share the key set-up.
    services.DecryptBuffer(*cipher, block.data(), block.size());
    EXPECT_EQ(ToHex(block), c.plain);
  }
}

TEST(Crypto, BuffersChainTheirBlocksKeepTheirTailAndStartAfresh) {
  TEngineServices services;
  auto cipher = services.SetUpCipher(Md5("secret"));
  // 21 = 8 + 8 + 5, so the last five bytes fall outside any whole block.
  std::vector<uint8_t> plain(21, 0x5A); // two whole blocks and 5 bytes more
  std::vector<uint8_t> first = plain;
  services.EncryptBuffer(*cipher, first.data(), first.size());
  EXPECT_NE(std::vector(first.begin(), first.begin() + 8),
            std::vector(plain.begin(), plain.begin() + 8));
  // Equal plain blocks encipher differently inside one buffer (chaining) ...
  EXPECT_NE(std::vector(first.begin(), first.begin() + 8),
            std::vector(first.begin() + 8, first.begin() + 16));
  // ... the bytes after the last whole block stay in clear ...
  EXPECT_EQ(std::vector(first.begin() + 16, first.end()),
            std::vector(plain.begin() + 16, plain.end()));
  // ... and an equal buffer enciphers equally, because the chaining starts again.
  std::vector<uint8_t> second = plain;
  services.EncryptBuffer(*cipher, second.data(), second.size());
  // Both buffers were enciphered with the same context, so this equality shows that no chaining
  // state carries over between EncryptBuffer calls.
  EXPECT_EQ(second, first);
  services.DecryptBuffer(*cipher, second.data(), second.size());
  EXPECT_EQ(second, plain);
}

TEST(Crypto, PasswordCheckValueRecognisesOnlyItsPassword) {
  TEngineServices services;
  TDigest right = Md5("right");
  // The check value is derived from the digest, so it can be stored without storing the digest
  // itself.
  TDigest check = services.PasswordCheckValue(right);
  EXPECT_NE(check, right);
  auto rightCipher = services.SetUpCipher(right);
  auto wrongCipher = services.SetUpCipher(Md5("wrong"));
  EXPECT_TRUE(services.PasswordMatches(*rightCipher, right, check));
  // The wrong password is refused even when its own digest is passed, because the check value
  // belongs to the right one.
  EXPECT_FALSE(services.PasswordMatches(*wrongCipher, Md5("wrong"), check));
}

TEST(Crypto, HooksReplaceTheBuiltInServices) {
  TEngineServices services;
  int resets = 0;
  // Only the key's first byte is kept, stored in the context's free Custom slot for the block hook
  // to read back.
  services.OnCryptoInit = [](TCipherContext& context, std::span<const uint8_t> key) {
    context.Custom = key[0];
  };
  services.OnEncryptBlock = [](TCipherContext& context, uint8_t* block) {
    for (int i = 0; i < 8; ++i)
      block[i] ^= std::any_cast<uint8_t>(context.Custom);
  };
  services.OnCryptoReset = [&](TCipherContext&) { ++resets; };
  services.OnCompress = [](std::span<const uint8_t> bytes, int) {
    return std::vector<uint8_t>(bytes.rbegin(), bytes.rend());
  };
  auto cipher = services.SetUpCipher(std::vector<uint8_t>{0xFF});
  std::vector<uint8_t> bytes(10, 0x0F);
  services.EncryptBuffer(*cipher, bytes.data(), bytes.size());
  // Key byte 0xFF turns each 0x0F of the first block into 0xF0; the last two bytes are not a whole
  // block and stay 0x0F.
  EXPECT_EQ(ToHex(bytes), "f0f0f0f0f0f0f0f00f0f");
  // One EncryptBuffer call is expected to trigger exactly one reset hook call.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(services.Compress(std::vector<uint8_t>{1, 2, 3}, 5), (std::vector<uint8_t>{3, 2, 1}));
  // The empty decompression slot still means zlib.
  EXPECT_EQ(services.Decompress(CompressBytes(std::vector<uint8_t>{1, 2, 3}, 5)),
            (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Compression, RoundTripsAtEveryLevel) {
  std::vector<uint8_t> incompressible(70000);
  uint32_t seed = 12345;
  for (uint8_t& b : incompressible)
    b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  std::vector<uint8_t> zeros(200000, 0); // compresses far below its first output area
  std::vector<uint8_t> text(5000);
  std::iota(text.begin(), text.end(), 0);
  for (const auto* data : {&incompressible, &zeros, &text}) {
    for (int level = 1; level <= 9; ++level) {
      std::vector<uint8_t> packed = CompressBytes(*data, level);
      EXPECT_EQ(DecompressBytes(packed), *data) << data->size() << " at " << level;
    }
  }
  // An empty input still compresses to a stream that decompresses back to empty.
  EXPECT_TRUE(DecompressBytes(CompressBytes({}, 9)).empty());
}

TEST(Compression, FailuresRaiseTheirEngineErrors) {
  // Returns the caught engine error's message, or "no error" when the work throws nothing.
  auto message = [](auto&& work) {
    try {
      work();
    } catch (const EVXDBEngineError& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  std::vector<uint8_t> packed = CompressBytes(std::vector<uint8_t>(1000, 7), 6);
  // Half of a valid stream checks that a cut-off stream is refused, not returned partially.
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
  std::vector<uint8_t> garbage{1, 2, 3, 4, 5};
  EXPECT_EQ(message([&] { DecompressBytes(cut); }),
            "VXDB Engine Error # 15002 Error uncompressing data");
  EXPECT_EQ(message([&] { DecompressBytes(garbage); }),
            "VXDB Engine Error # 15002 Error uncompressing data");
  EXPECT_EQ(message([&] { DecompressBytes({}); }),
            "VXDB Engine Error # 15002 Error uncompressing data");
  // Level 10 lies outside the 1 to 9 range tried above and is refused with the compression error.
  EXPECT_EQ(message([&] { CompressBytes(garbage, 10); }),
            "VXDB Engine Error # 15001 Error compressing data");
}

TEST(LittleEndian, WritesLowBytesFirst) {
  uint8_t bytes[8] = {};
  // -2 as int32 is 0xFFFFFFFE, stored low byte first as fe ff ff ff.
  PutLE<int32_t>(bytes, -2);
  EXPECT_EQ(ToHex(std::span(bytes, 4)), "feffffff");
  EXPECT_EQ(GetLE<int32_t>(bytes), -2);
  PutLE<uint16_t>(bytes, 0x1234);
  EXPECT_EQ(ToHex(std::span(bytes, 2)), "3412");
  PutLE<uint64_t>(bytes, 0x0102030405060708u);
  EXPECT_EQ(ToHex(bytes), "0807060504030201");
  EXPECT_EQ(GetLE<uint64_t>(bytes), 0x0102030405060708u);
  // Doubles are written as their IEEE 754 bit pattern, so 1.0 gives exponent bytes 3f f0 at the
  // high end.
  PutLE<double>(bytes, 1.0);
  EXPECT_EQ(ToHex(bytes), "000000000000f03f");
  EXPECT_EQ(GetLE<double>(bytes), 1.0);
}

} // namespace
} // namespace vx
