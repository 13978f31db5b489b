// The one codec for integers in files: little-endian whatever the machine. Doubles are
// stored as the little-endian bytes of their IEEE 754 image. Never cast a struct onto file
// bytes; read and write each field through these.
//
// On a little-endian machine the bytes are copied as they stand, which compiles to one
// unaligned load or store; elsewhere they are assembled byte by byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vx {

template <class T>
concept TFileNumber = std::is_integral_v<T> || std::is_same_v<T, double>;

template <TFileNumber T> T GetLE(const uint8_t* bytes) {
  if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(GetLE<uint64_t>(bytes));
  } else {
    std::make_unsigned_t<T> value = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&value, bytes, sizeof value);
      return static_cast<T>(value);
    }
    for (size_t i = sizeof(T); i-- > 0;)
      value = static_cast<std::make_unsigned_t<T>>((value << 8) | bytes[i]);
    return static_cast<T>(value);
  }
}

template <TFileNumber T> void PutLE(uint8_t* bytes, T value) {
  if constexpr (std::is_same_v<T, double>) {
    PutLE<uint64_t>(bytes, std::bit_cast<uint64_t>(value));
  } else {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(bytes, &bits, sizeof bits);
      return;
    }
    for (size_t i = 0; i < sizeof(T); ++i) {
      bytes[i] = static_cast<uint8_t>(bits & 0xFF);
      bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
    }
  }
}

} // namespace vx
