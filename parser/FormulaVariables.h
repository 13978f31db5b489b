// A fixed list of named values for formulas, found by name without regard to ASCII case, as
// a formula's variables are found. The list is indexed once when it is made; a lookup then
// hashes the name's length and its first and last letters, looks at one slot (the index is
// sized and seeded so that the names do not share slots, where that can be had), and
// compares the name with the length and first eight characters the slot keeps. It
// allocates nothing and does not depend on the number of names.
//
// A parser given this list's handler calls Find itself rather than the handler (see
// TFormulaParser::SetOnGetVar): the lookup is then a direct, inlined call.
#pragma once

#include "parser/FormulaParser.h"
#include "platform/Extended.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vx {

// What a lookup computes from a name, inline so that it is computed where the name is.
namespace formula {

// What a name shares with every name equal to it without regard to case: its length and
// its first and last characters with the case bit set (which makes a letter lower case and
// changes other characters only alike).
inline uint64_t Key(std::string_view name) {
  if (name.empty()) return 0;
  return name.size() | (static_cast<uint64_t>(static_cast<uint8_t>(name.front()) | 0x20) << 16) |
         (static_cast<uint64_t>(static_cast<uint8_t>(name.back()) | 0x20) << 24);
}

// Names are compared eight characters at a time, as numbers. A slot keeps the first eight
// of its name, so that most names are told apart without reading the name itself. The
// loads are little-endian, as the machine's; a constant name is read byte by byte.
constexpr uint64_t LoadBytes(const char* p, int n) {
  uint64_t word = 0;
  for (int i = n - 1; i >= 0; --i)
    word = word << 8 | static_cast<uint8_t>(p[i]);
  return word;
}

constexpr uint64_t Load8(const char* p) {
  if (std::is_constant_evaluated()) return LoadBytes(p, 8);
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

constexpr uint32_t Load4(const char* p) {
  if (std::is_constant_evaluated()) return static_cast<uint32_t>(LoadBytes(p, 4));
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// The characters of a name of 1 to 7 as one number: each character is in it (some twice),
// so two names of the same length are equal when their numbers are.
constexpr uint64_t LoadShort(const char* p, size_t n) {
  if (n >= 4) return Load4(p) | static_cast<uint64_t>(Load4(p + n - 4)) << 32;
  return static_cast<uint8_t>(p[0]) | static_cast<uint32_t>(static_cast<uint8_t>(p[n / 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[n - 1])) << 16;
}

// Each byte of `word` that is an ASCII capital made lower case; every other byte as it is.
// In the low seven bits of each byte, adding 0x80 - 'A' sets the top bit from 'A' up and
// adding 0x80 - 'Z' - 1 from past 'Z' up, without a carry into the next byte.
constexpr uint64_t LowerAscii(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t low7 = word & (0x7F * kOnes);
  const uint64_t fromA = low7 + (0x80 - 'A') * kOnes;
  const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t capital = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word | capital >> 2;
}

// A name's first eight characters as a number (all of a shorter name's, some twice): with the
// length, what a slot keeps of its name to compare.
constexpr uint64_t Head(std::string_view name) {
  if (name.empty()) return 0;
  return name.size() < 8 ? LoadShort(name.data(), name.size()) : Load8(name.data());
}

// The head of a name in lower case: two names of the same length and at most eight
// characters are equal without regard to case when their lower heads are equal.
constexpr uint64_t LowerHead(std::string_view name) {
  return LowerAscii(Head(name));
}

inline uint32_t SlotOf(uint64_t key, uint64_t seed, int bits) {
  return static_cast<uint32_t>((key * seed) >> (64 - bits));
}

} // namespace formula

class TFormulaVariables {
public:
  // Of equal names (without regard to case) the first is found.
  explicit TFormulaVariables(std::vector<std::pair<std::string, Extended>> variables);

  // The value of the variable called `name`, or nullptr.
  const Extended* Find(std::string_view name) const { return Find(name, formula::LowerHead(name)); }
  // The same, given the name's LowerHead.
  const Extended* Find(std::string_view name, uint64_t lowerHead) const;

  // The OnGetVar handler that finds names in a list.
  struct TGetVar {
    const TFormulaVariables* Variables;
    void operator()(TComponent*, std::string_view name, Extended& value, bool& found) const {
      if (const Extended* known = Variables->Find(name)) {
        value = *known;
        found = true;
      }
    }
  };
  // An OnGetVar handler that finds names here. The handler refers to this list, which must
  // outlive it.
  TGetVarEvent GetVarHandler() const { return TGetVar{this}; }

private:
  uint32_t Slot(std::string_view name) const {
    return formula::SlotOf(formula::Key(name), seed_, bits_);
  }
  // Whether the characters after the first eight of two names of the same length, longer
  // than eight, are equal without regard to case; `lower` is in lower case.
  static bool SameTail(std::string_view lower, std::string_view name);

  // Names in lower case.
  std::vector<std::pair<std::string, Extended>> variables_;
  // By slot: a name's length, its first eight characters in lower case as a number, and its
  // variable's index + 1 (0 for a free slot). The size is a power of two of at least twice
  // the number of names, so a search always meets a free slot; a name that found its slot
  // taken took the next free one.
  struct TSlot {
    uint64_t Head = 0;
    uint32_t Length = 0;
    uint32_t Entry = 0;
  };
  std::vector<TSlot> slots_;
  uint64_t seed_ = 0;
  int bits_ = 1; // log2 of the number of slots
};

[[gnu::always_inline]] inline const Extended* TFormulaVariables::Find(std::string_view name,
                                                                      uint64_t head) const {
  const uint32_t mask = static_cast<uint32_t>(slots_.size() - 1);
  for (uint32_t slot = Slot(name);; slot = (slot + 1) & mask) {
    const TSlot& known = slots_[slot];
    if (known.Entry == 0) return nullptr;
    if (known.Length == name.size() && known.Head == head) {
      const auto& [knownName, value] = variables_[known.Entry - 1];
      if (name.size() <= 8 || SameTail(knownName, name)) return &value;
    }
  }
}

} // namespace vx
