// A fixed list of named values for formulas, found by name without regard to ASCII case, as
// a formula's variables are found. The list is indexed once when it is made; a lookup then
// hashes the name's length and its first and last letters, looks at one slot (the index is
// sized and seeded so that the names do not share slots, where that can be had), and
// compares the name with the length and first eight characters the slot keeps. It
// allocates nothing and does not depend on the number of names.
#pragma once

#include "parser/FormulaParser.h"
#include "platform/Extended.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

class TFormulaVariables {
public:
  // Of equal names (without regard to case) the first is found.
  explicit TFormulaVariables(std::vector<std::pair<std::string, Extended>> variables);

  // The value of the variable called `name`, or nullptr.
  const Extended* Find(std::string_view name) const;

  // An OnGetVar handler that finds names here. The handler refers to this list, which must
  // outlive it.
  TGetVarEvent GetVarHandler() const;

private:
  uint32_t Slot(std::string_view name) const;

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

} // namespace vx
