// Lookup in the engine's table of error codes, symbolic names and message templates.
#pragma once

#include <cstdint>
#include <span>

namespace vx {

struct TErrorTableEntry {
  uint16_t Code;
  const char* SymbolicName; // "" for the codes that have none
  const char* Template;     // null: the message is "An unknown error occurred"
};

// The entry of a code, or null when the code is not in the table.
const TErrorTableEntry* FindErrorEntry(uint16_t code);
// Every entry, in ascending code order.
std::span<const TErrorTableEntry> ErrorTable();

} // namespace vx
