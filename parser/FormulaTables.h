// The formula grammar as data: the action table of the shift-reduce automaton (by state and
// lookahead), the goto table (by rule result and the state exposed after popping) and the
// rules (result and length of the right side). The values the rules compute live in the
// parser; everything about the shape of the language is here.
//
// Grammar (E sum, T product, M power or remainder, F signed operand, U operand, P primary):
//   1 E -> E + T     2 E -> E - T     3 E -> T
//   4 T -> T * M     5 T -> T / M     6 T -> M
//   7 M -> F ^ M     8 M -> F         9 M -> M MOD M
//  10 F -> - U      11 F -> U        12 U -> P
//  13 P -> ( E )    14 P -> Number   15 P -> Function ( E )
#pragma once

#include "parser/FormulaTokens.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace vx::formula {

enum class TActionKind : uint8_t {
  Invalid, // a state the automaton never reaches
  Shift,   // Arg: the state of the pushed entry
  Reduce,  // Arg: the rule
  Accept,
  Error, // Arg: the error code
  StopOnFail,
};

struct TAction {
  TActionKind Kind = TActionKind::Invalid;
  uint8_t Arg = 0;
};

enum class TSymbol : uint8_t { E, T, M, F, U, P };

struct TRule {
  TSymbol Result;
  uint8_t Pops; // entries of the right side
};

// States are numbered 0 to 80 with gaps; the tables are indexed by state directly.
inline constexpr int kStateCount = 81;
inline constexpr int kSymbolCount = 6;
inline constexpr uint8_t kNoState = 0xFF;

using TActionTable = std::array<std::array<TAction, kTokenKindCount>, kStateCount>;
using TGotoTable = std::array<std::array<uint8_t, kStateCount>, kSymbolCount>;

namespace detail {

constexpr TAction Shift(int state) {
  return {TActionKind::Shift, static_cast<uint8_t>(state)};
}
constexpr TAction Reduce(int rule) {
  return {TActionKind::Reduce, static_cast<uint8_t>(rule)};
}
constexpr TAction Error(int code) {
  return {TActionKind::Error, static_cast<uint8_t>(code)};
}

constexpr TActionTable BuildActionTable() {
  using K = TTokenKind;
  TActionTable table{};
  auto all = [&](int state, TAction action) {
    for (auto& entry : table[state])
      entry = action;
  };
  auto on = [&](int state, K kind, TAction action) {
    table[state][static_cast<int>(kind)] = action;
  };
  // Where an operand must begin.
  auto operand = [&](int state) {
    all(state, Error(3));
    on(state, K::Number, Shift(10));
    on(state, K::Function, Shift(11));
    on(state, K::Minus, Shift(5));
    on(state, K::LeftParen, Shift(9));
    on(state, K::Fail, {TActionKind::StopOnFail, 0});
  };

  operand(0);       // the start
  all(1, Error(4)); // E at the outer level
  on(1, K::End, {TActionKind::Accept, 0});
  on(1, K::Plus, Shift(12));
  on(1, K::Minus, Shift(13));
  all(2, Reduce(3)); // T that begins an E
  on(2, K::Times, Shift(14));
  on(2, K::Divide, Shift(15));
  all(3, Reduce(6)); // M that begins a T
  on(3, K::Mod, Shift(40));
  all(4, Reduce(8)); // F
  on(4, K::Power, Shift(16));
  all(5, Error(3)); // a unary minus: no second minus, no '!'
  on(5, K::Number, Shift(10));
  on(5, K::Function, Shift(11));
  on(5, K::LeftParen, Shift(9));
  all(6, Reduce(11));  // U that is not negated
  all(8, Reduce(12));  // P
  operand(9);          // (
  all(10, Reduce(14)); // Number
  all(11, Error(5));   // Function
  on(11, K::LeftParen, Shift(20));
  operand(12);         // E +
  operand(13);         // E -
  operand(14);         // T *
  operand(15);         // T /
  operand(16);         // F ^
  all(17, Reduce(10)); // - U
  all(19, Error(6));   // ( E
  on(19, K::Plus, Shift(12));
  on(19, K::Minus, Shift(13));
  on(19, K::RightParen, Shift(27));
  operand(20);        // Function (
  all(21, Reduce(1)); // E + T
  on(21, K::Times, Shift(14));
  on(21, K::Divide, Shift(15));
  all(22, Reduce(2)); // E - T
  on(22, K::Times, Shift(14));
  on(22, K::Divide, Shift(15));
  all(23, Reduce(4));  // T * M
  all(24, Reduce(5));  // T / M
  all(25, Reduce(7));  // F ^ M
  all(27, Reduce(13)); // ( E )
  all(28, Error(6));   // Function ( E
  on(28, K::Plus, Shift(12));
  on(28, K::Minus, Shift(13));
  on(28, K::RightParen, Shift(29));
  all(29, Reduce(15)); // Function ( E )
  operand(40);         // M MOD
  all(80, Reduce(9));  // M MOD M
  return table;
}

constexpr TGotoTable BuildGotoTable() {
  TGotoTable table{};
  for (auto& row : table)
    row.fill(kNoState);
  auto go = [&](TSymbol result, std::initializer_list<int> exposed, int next) {
    for (int state : exposed)
      table[static_cast<int>(result)][state] = static_cast<uint8_t>(next);
  };
  go(TSymbol::E, {0}, 1);
  go(TSymbol::E, {9}, 19);
  go(TSymbol::E, {20}, 28);
  go(TSymbol::T, {0, 9, 20}, 2);
  go(TSymbol::T, {12}, 21);
  go(TSymbol::T, {13}, 22);
  go(TSymbol::M, {0, 9, 12, 13, 20}, 3);
  go(TSymbol::M, {14}, 23);
  go(TSymbol::M, {15}, 24);
  go(TSymbol::M, {16}, 25);
  go(TSymbol::M, {40}, 80);
  go(TSymbol::F, {0, 9, 12, 13, 14, 15, 16, 20, 40}, 4);
  go(TSymbol::U, {0, 9, 12, 13, 14, 15, 16, 20, 40}, 6);
  go(TSymbol::U, {5}, 17);
  go(TSymbol::P, {0, 5, 9, 12, 13, 14, 15, 16, 20, 40}, 8);
  return table;
}

} // namespace detail

inline constexpr TActionTable kActions = detail::BuildActionTable();
inline constexpr TGotoTable kGoto = detail::BuildGotoTable();

// Indexed by rule number; entry 0 is no rule.
inline constexpr int kRuleCount = 16;
inline constexpr std::array<TRule, kRuleCount> kRules{{
    {TSymbol::E, 0},
    {TSymbol::E, 3}, // E + T
    {TSymbol::E, 3}, // E - T
    {TSymbol::E, 1}, // T
    {TSymbol::T, 3}, // T * M
    {TSymbol::T, 3}, // T / M
    {TSymbol::T, 1}, // M
    {TSymbol::M, 3}, // F ^ M
    {TSymbol::M, 1}, // F
    {TSymbol::M, 3}, // M MOD M
    {TSymbol::F, 2}, // - U
    {TSymbol::F, 1}, // U
    {TSymbol::U, 1}, // P
    {TSymbol::P, 3}, // ( E )
    {TSymbol::P, 1}, // Number
    {TSymbol::P, 4}, // Function ( E )
}};

} // namespace vx::formula
