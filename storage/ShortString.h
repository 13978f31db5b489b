// Short strings as the table files store names, descriptions and value texts: one length
// byte followed by that many 8-bit characters in a fixed area; the unused rest of the area
// is zero. An area of n bytes holds at most n - 1 characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vx {

// The characters of the short string in an area of `capacity` bytes; a length byte larger
// than the area allows is read as the whole area.
inline std::string_view GetShortString(const uint8_t* area, size_t capacity) {
  const size_t length = std::min<size_t>(area[0], capacity - 1);
  return {reinterpret_cast<const char*>(area + 1), length};
}

// Stores text cut to capacity - 1 characters and zeroes the rest of the area.
inline void PutShortString(uint8_t* area, size_t capacity, std::string_view text) {
  const size_t length = std::min({text.size(), capacity - 1, size_t{255}});
  if (length > 0) std::memmove(area + 1, text.data(), length); // text may lie in the area
  area[0] = static_cast<uint8_t>(length);
  std::memset(area + 1 + length, 0, capacity - 1 - length);
}

} // namespace vx
