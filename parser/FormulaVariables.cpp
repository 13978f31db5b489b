#include "parser/FormulaVariables.h"

#include <algorithm>

namespace vx {

using namespace formula;

namespace {

constexpr char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool TFormulaVariables::SameTail(std::string_view lower, std::string_view name) {
  const size_t n = name.size();
  for (size_t i = 8; i + 8 < n; i += 8)
    if (LowerAscii(Load8(name.data() + i)) != Load8(lower.data() + i)) return false;
  return LowerAscii(Load8(name.data() + n - 8)) == Load8(lower.data() + n - 8);
}

namespace {

// Odd multipliers to try, one after the other, from a fixed sequence: the index comes out
// the same on every run.
constexpr uint64_t kFirstSeed = 0x9E3779B97F4A7C15;
constexpr uint64_t kSeedStep = 0xD1B54A32D192ED02;
constexpr int kSeedsPerSize = 64;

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

} // namespace vx
