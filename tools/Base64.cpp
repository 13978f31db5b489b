/*
 * Encodes bytes as standard Base64 with padding and decodes it strictly back. Encoding takes three
 * bytes at a time into a 24-bit group and emits one alphabet character per 6-bit part; decoding
 * looks each character up in a 256-entry table built at compile time from the same alphabet.
 */
#include "tools/Base64.h"

#include <array>
#include <cstdint>

namespace vx::tools {
namespace {

constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t Invalid = 0xFF;

// Every byte outside the alphabet stays Invalid, so '=' and stray characters are refused on
// lookup.
constexpr std::array<uint8_t, 256> DecodeTable() {
  std::array<uint8_t, 256> table{};
  table.fill(Invalid);
  for (size_t i = 0; i < Alphabet.size(); ++i)
    table[static_cast<uint8_t>(Alphabet[i])] = static_cast<uint8_t>(i);
  return table;
}
constexpr std::array<uint8_t, 256> Sextets = DecodeTable();

} // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  // Four characters per started group of three: 5 bytes reserve 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&bytes](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Example: "Man" gives 0x4D616E, whose 6-bit parts 19, 22, 5, 46 give "TWFu".
    const uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6)
      text += Alphabet[group >> shift & 0x3F];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One leftover byte yields two characters and "==", two yield three and "="; the missing bytes
    // count as zero.
    const uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    text += Alphabet[group >> 18 & 0x3F];
    text += Alphabet[group >> 12 & 0x3F];
    text += rest == 2 ? Alphabet[group >> 6 & 0x3F] : '=';
    text += '=';
  }
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Empty text passes and decodes to empty bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding: "xx==" or "xxx=", and only in the last group.
    const int padding = last && text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
    uint32_t group = 0;
    for (int j = 0; j < 4; ++j) {
      // Padded positions add zero bits, so the group still fills 24 bits.
      if (j >= 4 - padding) {
        group <<= 6;
        continue;
      }
      const uint8_t sextet = Sextets[static_cast<uint8_t>(text[i + static_cast<size_t>(j)])];
      if (sextet == Invalid) return std::nullopt;
      group = group << 6 | sextet;
    }
    // The bits below the last whole byte must be zero.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
      return std::nullopt;
    // Padding 2 keeps one byte, padding 1 keeps two, none keeps three.
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

} // namespace vx::tools
