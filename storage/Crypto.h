// The built-in digest and cipher. MD5 (RFC 1321) digests passwords, the engine signature
// and record images. Blowfish, keyed with a password's digest, enciphers table buffers in
// CBC mode with an all-zero initialisation vector, one 8-byte block at a time; the chaining
// is reset after each buffer (see TEngineServices), so every buffer is enciphered on its own
// and equal buffers give equal images. Nettle supplies the primitives; the chaining is ours.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <nettle/blowfish.h>
#include <span>
#include <string_view>

namespace vx {

using TDigest = std::array<uint8_t, 16>;

TDigest Md5(std::span<const uint8_t> bytes);
TDigest Md5(std::string_view text);

inline constexpr size_t CipherBlockSize = 8;
using TCipherBlock = std::array<uint8_t, CipherBlockSize>;

// A cipher set up for one key: the initialisation vector, the chaining block, and the key
// schedule (the four S-boxes and the P-array). A replacing cipher keeps its own state in
// Custom.
struct TCipherContext {
  TCipherBlock InitVector{};
  TCipherBlock Chain{};
  blowfish_ctx Blowfish{};
  std::any Custom;
};

// The built-in services.
void BlowfishSetUp(TCipherContext& context, std::span<const uint8_t> key);
// CBC over one block, in place: block := E(block xor chain), chain := block.
void BlowfishEncryptBlock(TCipherContext& context, uint8_t* block);
// block := D(block) xor chain, chain := the block as it came.
void BlowfishDecryptBlock(TCipherContext& context, uint8_t* block);
void ResetChaining(TCipherContext& context);

} // namespace vx
