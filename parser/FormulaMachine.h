// The automaton the parser runs, compiled at build time from the grammar's tables
// (FormulaTables.h) so that every step it takes moves a token or computes a value.
//
// Two things change against the tables as written. States are renumbered densely. And the
// reductions by a rule of one symbol (E -> T, T -> M, M -> F, F -> U, U -> P, P -> Number)
// are folded into the action that follows them: such a reduction keeps the entry and its
// value and only gives it the goto state from the entry below, which stays the same through
// a whole run of them. So the action for a top entry, the entry below it and the lookahead
// is the state the top entry ends in and the one action after the run (a shift, a reduction
// that computes, an accept, an error). The goto after a reduction that computes is folded
// the same way. Nothing else changes: the stack grows and shrinks at the same moments,
// values are computed in the same order, and the same errors arise.
#pragma once

#include "parser/FormulaTables.h"

#include <array>
#include <cstdint>

namespace vx::formula {

enum class TStep : uint8_t {
  Invalid, // a state the automaton never reaches
  Shift,   // Arg: the state of the pushed entry
  Accept,
  Error, // Arg: the error code
  StopOnFail,
  // Reductions that compute, from here on; Arg: the rule.
  Add,
  Subtract,
  Multiply,
  Divide,
  Power,
  Remainder,
  Negate,
  Group,
  Call,
};

struct TMachineAction {
  TStep Step = TStep::Invalid;
  uint8_t Arg = 0;
  uint8_t Top = 0;     // the top entry's state after the folded reductions
  bool Folded = false; // whether reductions were folded in before the step
};

namespace detail {

constexpr bool InUse(int state) {
  for (const TAction& action : kActions[state])
    if (action.Kind != TActionKind::Invalid) return true;
  return false;
}

constexpr int CountStates() {
  int count = 0;
  for (int state = 0; state < kStateCount; ++state)
    count += InUse(state) ? 1 : 0;
  return count;
}

} // namespace detail

inline constexpr int kMachineStateCount = detail::CountStates();
// The state of the place below the initial entry, which has no entry.
inline constexpr uint8_t kNoEntry = kMachineStateCount;

namespace detail {

struct TNumbering {
  std::array<uint8_t, kStateCount> Dense{};           // by state of the tables; kNoState if unused
  std::array<uint8_t, kMachineStateCount> Original{}; // by dense state
};

constexpr TNumbering Renumber() {
  TNumbering numbering;
  numbering.Dense.fill(kNoState);
  int next = 0;
  for (int state = 0; state < kStateCount; ++state) {
    if (!InUse(state)) continue;
    numbering.Dense[state] = static_cast<uint8_t>(next);
    numbering.Original[next++] = static_cast<uint8_t>(state);
  }
  return numbering;
}

inline constexpr TNumbering kNumbering = Renumber();

constexpr TStep StepOf(int rule) {
  switch (rule) {
  case 1:
    return TStep::Add;
  case 2:
    return TStep::Subtract;
  case 4:
    return TStep::Multiply;
  case 5:
    return TStep::Divide;
  case 7:
    return TStep::Power;
  case 9:
    return TStep::Remainder;
  case 10:
    return TStep::Negate;
  case 13:
    return TStep::Group;
  case 15:
    return TStep::Call;
  }
  throw "a rule of several symbols without a computation"; // stops the build
}

// The action in state `top` (of the tables) over `below` (kNoState for none) on `lookahead`,
// after the run of one-symbol reductions it starts.
constexpr TMachineAction Fold(int top, int below, int lookahead) {
  int state = top;
  bool folded = false;
  for (;;) {
    const TAction action = kActions[state][lookahead];
    if (action.Kind == TActionKind::Reduce && kRules[action.Arg].Pops == 1) {
      const uint8_t next =
          below == kNoState ? kNoState : kGoto[static_cast<int>(kRules[action.Arg].Result)][below];
      if (next == kNoState || !InUse(next)) return {};
      state = next;
      folded = true;
      continue;
    }
    const uint8_t dense = kNumbering.Dense[state];
    switch (action.Kind) {
    case TActionKind::Invalid:
      return {};
    case TActionKind::Shift:
      if (!InUse(action.Arg)) return {};
      return {TStep::Shift, kNumbering.Dense[action.Arg], dense, folded};
    case TActionKind::Reduce:
      return {StepOf(action.Arg), action.Arg, dense, folded};
    case TActionKind::Accept:
      return {TStep::Accept, 0, dense, folded};
    case TActionKind::Error:
      return {TStep::Error, action.Arg, dense, folded};
    case TActionKind::StopOnFail:
      return {TStep::StopOnFail, 0, dense, folded};
    }
    return {};
  }
}

// By top state, the state below it (or kNoEntry) and the lookahead; all dense. The inner
// sizes are rounded up to powers of two, so that finding an action takes shifts, not
// multiplications.
inline constexpr int kLookaheadRow = 16;
inline constexpr int kBelowRow = 32;
static_assert(kTokenKindCount <= kLookaheadRow && kMachineStateCount + 1 <= kBelowRow);
using TMachineTable = std::array<std::array<std::array<TMachineAction, kLookaheadRow>, kBelowRow>,
                                 kMachineStateCount>;

constexpr TMachineTable BuildMachine() {
  TMachineTable table{};
  for (int top = 0; top < kMachineStateCount; ++top)
    for (int below = 0; below <= kMachineStateCount; ++below)
      for (int lookahead = 0; lookahead < kTokenKindCount; ++lookahead)
        table[top][below][lookahead] =
            Fold(kNumbering.Original[top],
                 below == kNoEntry ? kNoState : kNumbering.Original[below], lookahead);
  return table;
}

// The action after a reduction, by the rule's result, the state of the entry the result
// is pushed on (or kNoEntry) and the lookahead: the goto state is folded in as the top
// state, and the reductions it starts after it. A result with no goto is Invalid.
using TAfterReductionTable =
    std::array<std::array<std::array<TMachineAction, kLookaheadRow>, kBelowRow>, kSymbolCount>;

constexpr TAfterReductionTable BuildAfterReduction() {
  TAfterReductionTable table{};
  for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
    for (int below = 0; below <= kMachineStateCount; ++below) {
      const uint8_t exposed = below == kNoEntry ? kNoState : kNumbering.Original[below];
      const uint8_t next = exposed == kNoState ? kNoState : kGoto[symbol][exposed];
      if (next == kNoState || !InUse(next)) continue;
      for (int lookahead = 0; lookahead < kTokenKindCount; ++lookahead)
        table[symbol][below][lookahead] = Fold(next, exposed, lookahead);
    }
  }
  return table;
}

} // namespace detail

inline constexpr detail::TMachineTable kMachine = detail::BuildMachine();
inline constexpr detail::TAfterReductionTable kAfterReduction = detail::BuildAfterReduction();
inline constexpr uint8_t kMachineStart = detail::kNumbering.Dense[0];

} // namespace vx::formula
