#include "storage/Crypto.h"

#include <nettle/md5.h>

namespace vx {

TDigest Md5(std::span<const uint8_t> bytes) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), bytes.data());
  TDigest digest;
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

TDigest Md5(std::string_view text) {
  return Md5(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void BlowfishSetUp(TCipherContext& context, std::span<const uint8_t> key) {
  // Nettle reports weak keys (a repeated S-box entry) but schedules them all the same, as
  // Blowfish itself does; a digest used as key is accepted whatever it is.
  blowfish_set_key(&context.Blowfish, key.size(), key.data());
  context.InitVector.fill(0);
  context.Chain = context.InitVector;
}

void BlowfishEncryptBlock(TCipherContext& context, uint8_t* block) {
  for (size_t i = 0; i < CipherBlockSize; ++i)
    block[i] ^= context.Chain[i];
  blowfish_encrypt(&context.Blowfish, CipherBlockSize, block, block);
  std::copy(block, block + CipherBlockSize, context.Chain.begin());
}

void BlowfishDecryptBlock(TCipherContext& context, uint8_t* block) {
  TCipherBlock cipherText;
  std::copy(block, block + CipherBlockSize, cipherText.begin());
  blowfish_decrypt(&context.Blowfish, CipherBlockSize, block, block);
  for (size_t i = 0; i < CipherBlockSize; ++i)
    block[i] ^= context.Chain[i];
  context.Chain = cipherText;
}

void ResetChaining(TCipherContext& context) {
  context.Chain = context.InitVector;
}

} // namespace vx
