// The engine's replaceable services: cipher set-up, block encryption and decryption,
// resetting the chaining, compression and decompression. Each slot may hold a hook (the
// engine component installs its events there); an empty slot means the built-in service
// (Blowfish in CBC mode, zlib). A replacing cipher must keep the 8-byte block and the
// buffer rules below, or files stop being readable by the built-in one.
//
// On top of the slots: whole buffers, enciphered as n div 8 blocks in CBC order with the
// last n mod 8 bytes left in clear and the chaining reset afterwards, and the password
// check value kept in an encrypted table's header.
#pragma once

#include "storage/Crypto.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vx {

class TEngineServices {
public:
  // The slots, named after the engine component's events that fill them.
  std::function<void(TCipherContext& context, std::span<const uint8_t> key)> OnCryptoInit;
  std::function<void(TCipherContext& context, uint8_t* block)> OnEncryptBlock;
  std::function<void(TCipherContext& context, uint8_t* block)> OnDecryptBlock;
  std::function<void(TCipherContext& context)> OnCryptoReset;
  std::function<std::vector<uint8_t>(std::span<const uint8_t> bytes, int level)> OnCompress;
  std::function<std::vector<uint8_t>(std::span<const uint8_t> bytes)> OnDecompress;

  std::unique_ptr<TCipherContext> SetUpCipher(std::span<const uint8_t> key) const;
  void EncryptBlock(TCipherContext& context, uint8_t* block) const;
  void DecryptBlock(TCipherContext& context, uint8_t* block) const;
  void ResetChaining(TCipherContext& context) const;
  std::vector<uint8_t> Compress(std::span<const uint8_t> bytes, int level) const;
  std::vector<uint8_t> Decompress(std::span<const uint8_t> bytes) const;

  void EncryptBuffer(TCipherContext& context, uint8_t* bytes, size_t length) const;
  void DecryptBuffer(TCipherContext& context, uint8_t* bytes, size_t length) const;

  // A password's digest enciphered, as one 16-byte buffer, with the cipher keyed by that
  // same digest: what an encrypted table stores to recognise its password.
  TDigest PasswordCheckValue(const TDigest& passwordDigest) const;
  // Whether deciphering the stored check value with a password's cipher gives its digest.
  bool PasswordMatches(TCipherContext& passwordCipher, const TDigest& passwordDigest,
                       const TDigest& checkValue) const;
};

} // namespace vx
