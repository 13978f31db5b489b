#include "parser/FormulaVariables.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

constexpr char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// What a name shares with every name equal to it without regard to case: its length and
// its first and last characters with the case bit set (which makes a letter lower case and
// changes other characters only alike).
uint64_t Key(std::string_view name) {
  if (name.empty()) return 0;
  return name.size() | (static_cast<uint64_t>(static_cast<uint8_t>(name.front()) | 0x20) << 16) |
         (static_cast<uint64_t>(static_cast<uint8_t>(name.back()) | 0x20) << 24);
}

// Names are compared eight characters at a time, as numbers. A slot keeps the first eight
// of its name, so that most names are told apart without reading the name itself.
uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The characters of a name of 1 to 7 as one number: each character is in it (some twice),
// so two names of the same length are equal when their numbers are.
uint64_t LoadShort(const char* p, size_t n) {
  if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    return head | static_cast<uint64_t>(tail) << 32;
  }
  return static_cast<uint8_t>(p[0]) | static_cast<uint32_t>(static_cast<uint8_t>(p[n / 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[n - 1])) << 16;
}

// Each byte of `word` that is an ASCII capital made lower case; every other byte as it is.
// In the low seven bits of each byte, adding 0x80 - 'A' sets the top bit from 'A' up and
// adding 0x80 - 'Z' - 1 from past 'Z' up, without a carry into the next byte.
uint64_t LowerAscii(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t low7 = word & (0x7F * kOnes);
  const uint64_t fromA = low7 + (0x80 - 'A') * kOnes;
  const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t capital = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word | capital >> 2;
}

// A name's first eight characters as a number (all of a shorter name's, some twice): with the
// length, what a slot keeps of its name to compare.
uint64_t Head(std::string_view name) {
  if (name.empty()) return 0;
  return name.size() < 8 ? LoadShort(name.data(), name.size()) : Load8(name.data());
}

// Whether the characters after the first eight of two names of the same length, longer than
// eight, are equal without regard to case; `lower` is in lower case.
bool SameTail(std::string_view lower, std::string_view name) {
  const size_t n = name.size();
  for (size_t i = 8; i + 8 < n; i += 8)
    if (LowerAscii(Load8(name.data() + i)) != Load8(lower.data() + i)) return false;
  return LowerAscii(Load8(name.data() + n - 8)) == Load8(lower.data() + n - 8);
}

// Odd multipliers to try, one after the other, from a fixed sequence: the index comes out
// the same on every run.
constexpr uint64_t kFirstSeed = 0x9E3779B97F4A7C15;
constexpr uint64_t kSeedStep = 0xD1B54A32D192ED02;
constexpr int kSeedsPerSize = 64;

uint32_t SlotOf(uint64_t key, uint64_t seed, int bits) {
  return static_cast<uint32_t>((key * seed) >> (64 - bits));
}

// Whether two of the names share a slot in an index of 2^bits slots under `seed`.
bool SlotsCollide(const std::vector<std::pair<std::string, Extended>>& variables, uint64_t seed,
                  int bits) {
  std::vector<bool> taken(size_t{1} << bits);
  for (const auto& [name, value] : variables) {
    const uint32_t slot = SlotOf(Key(name), seed, bits);
    if (taken[slot]) return true;
    taken[slot] = true;
  }
  return false;
}

} // namespace

TFormulaVariables::TFormulaVariables(std::vector<std::pair<std::string, Extended>> variables)
    : variables_(std::move(variables)) {
  for (auto& [name, value] : variables_)
    std::transform(name.begin(), name.end(), name.begin(), Lower);

  // Look for a size and a seed under which no two names share a slot: then a lookup looks
  // at one slot. Names alike in length and first and last letters always share one; with
  // them the first size and seed are kept, and they are still found, one slot further on.
  int bits = 1;
  while ((size_t{1} << bits) < 2 * variables_.size())
    ++bits;
  seed_ = kFirstSeed;
  bits_ = bits;
  [&] {
    for (int tryBits = bits; tryBits <= bits + 1; ++tryBits) {
      uint64_t seed = kFirstSeed;
      for (int attempt = 0; attempt < kSeedsPerSize; ++attempt, seed += kSeedStep) {
        if (!SlotsCollide(variables_, seed, tryBits)) {
          seed_ = seed;
          bits_ = tryBits;
          return;
        }
      }
    }
  }();

  slots_.assign(size_t{1} << bits_, TSlot{});
  const uint32_t mask = static_cast<uint32_t>(slots_.size() - 1);
  for (size_t i = 0; i < variables_.size(); ++i) {
    const std::string& name = variables_[i].first;
    if (Find(name) != nullptr) continue; // an earlier equal name is found first
    uint32_t slot = Slot(name);
    while (slots_[slot].Entry != 0)
      slot = (slot + 1) & mask;
    slots_[slot] = {Head(name), static_cast<uint32_t>(name.size()), static_cast<uint32_t>(i + 1)};
  }
}

uint32_t TFormulaVariables::Slot(std::string_view name) const {
  return SlotOf(Key(name), seed_, bits_);
}

const Extended* TFormulaVariables::Find(std::string_view name) const {
  const uint64_t head = LowerAscii(Head(name));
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

TGetVarEvent TFormulaVariables::GetVarHandler() const {
  return [this](TComponent*, std::string_view name, Extended& value, bool& found) {
    if (const Extended* known = Find(name)) {
      value = *known;
      found = true;
    }
  };
}

} // namespace vx
