/*
 * Sends each engine service to its hook when that slot is filled, and otherwise to the built-in
 * Blowfish or zlib routine. On top of these dispatchers it builds whole-buffer encryption and the
 * password check value. Because those higher methods call EncryptBlock, DecryptBlock and
 * ResetChaining rather than the built-ins, a replacement cipher reaches every caller.
 */
#include "storage/EngineServices.h"

#include "storage/Compression.h"

namespace vx {

std::unique_ptr<TCipherContext> TEngineServices::SetUpCipher(std::span<const uint8_t> key) const {
  auto context = std::make_unique<TCipherContext>();
  // The hook gets a default-constructed context and must key it itself, because the built-in
  // set-up is skipped whenever a hook is present.
  if (OnCryptoInit)
    OnCryptoInit(*context, key);
  else
    BlowfishSetUp(*context, key);
  return context;
}

void TEngineServices::EncryptBlock(TCipherContext& context, uint8_t* block) const {
  if (OnEncryptBlock)
    OnEncryptBlock(context, block);
  else
    BlowfishEncryptBlock(context, block);
}

void TEngineServices::DecryptBlock(TCipherContext& context, uint8_t* block) const {
  if (OnDecryptBlock)
    OnDecryptBlock(context, block);
  else
    BlowfishDecryptBlock(context, block);
}

void TEngineServices::ResetChaining(TCipherContext& context) const {
  if (OnCryptoReset)
    OnCryptoReset(context);
  else
    vx::ResetChaining(context);
}

std::vector<uint8_t> TEngineServices::Compress(std::span<const uint8_t> bytes, int level) const {
  return OnCompress ? OnCompress(bytes, level) : CompressBytes(bytes, level);
}

std::vector<uint8_t> TEngineServices::Decompress(std::span<const uint8_t> bytes) const {
  return OnDecompress ? OnDecompress(bytes) : DecompressBytes(bytes);
}

void TEngineServices::EncryptBuffer(TCipherContext& context, uint8_t* bytes, size_t length) const {
  // Only whole blocks are processed. For a 20-byte buffer the loop runs at offsets 0 and 8, and
  // bytes 16 to 19 stay in clear. A buffer shorter than one block is not touched at all. Adding to
  // `at` instead of subtracting from `length` avoids unsigned underflow when the length is small.
  for (size_t at = 0; at + CipherBlockSize <= length; at += CipherBlockSize)
    EncryptBlock(context, bytes + at);
  // Resetting after each buffer stops one buffer's chaining state from carrying into the next.
  ResetChaining(context);
}

void TEngineServices::DecryptBuffer(TCipherContext& context, uint8_t* bytes, size_t length) const {
  for (size_t at = 0; at + CipherBlockSize <= length; at += CipherBlockSize)
    DecryptBlock(context, bytes + at);
  ResetChaining(context);
}

TDigest TEngineServices::PasswordCheckValue(const TDigest& passwordDigest) const {
  std::unique_ptr<TCipherContext> cipher = SetUpCipher(passwordDigest);
  // The digest is both the key and the plaintext, so the check value depends on nothing but the
  // password.
  TDigest checkValue = passwordDigest;
  EncryptBuffer(*cipher, checkValue.data(), checkValue.size());
  return checkValue;
}

bool TEngineServices::PasswordMatches(TCipherContext& passwordCipher, const TDigest& passwordDigest,
                                      const TDigest& checkValue) const {
  TDigest deciphered = checkValue;
  DecryptBuffer(passwordCipher, deciphered.data(), deciphered.size());
  // A match needs all 16 deciphered bytes to equal the digest.
  return deciphered == passwordDigest;
}

} // namespace vx
