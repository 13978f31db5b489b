// Big-endian integers, most significant byte first: the order of key bytes, so that keys
// compare as unsigned byte strings. Files otherwise hold little-endian integers
// (storage/LittleEndian.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vx {

// One load and a byte swap where the processor has them: key comparison reads eight bytes
// at a time through this.
template <class T>
requires std::is_integral_v<T> T GetBE(const uint8_t* bytes) {
  using U = std::make_unsigned_t<T>;
  if constexpr (sizeof(T) == 8 || sizeof(T) == 4) {
    U value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::little) {
      if constexpr (sizeof(T) == 8)
        value = __builtin_bswap64(value);
      else
        value = __builtin_bswap32(value);
    }
    return static_cast<T>(value);
  } else {
    U value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      value = static_cast<U>((value << 8) | bytes[i]);
    return static_cast<T>(value);
  }
}

template <class T>
requires std::is_integral_v<T>
void PutBE(uint8_t* bytes, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = sizeof(T); i-- > 0;) {
    bytes[i] = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
  }
}

} // namespace vx
