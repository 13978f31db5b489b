// The variable list: every name is found in any mix of case and nothing else is, whatever
// the names share with each other (length, first and last letters, an index slot).
#include "parser/FormulaVariables.h"

#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vx {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

TEST(FormulaVariables, FindsNamesWithoutRegardToCase) {
  // Names alike in length and first and last letters share a slot; '@' and '`', '_' and
  // DEL, '[' and '{' differ only in the case bit but are not letters; bytes above 127 are
  // not letters either.
  const std::vector<std::pair<std::string, Extended>> list = {
      {"Rate", 1},
      {"Rite", 2},
      {"RATE", 3},
      {"x", 4},
      {"Principal", 5},
      {"PrincipaL2", 6},
      {"a@b", 7},
      {"a_b", 8},
      {"a[b", 9},
      {"\xC0z", 10},
      {"INPUT", 11},
      {"VeryLongNameOfAVariable_17", 12},
      {"VeryLongNameOfAVariable_18", 13},
  };
  TFormulaVariables variables(list);
  const std::string names[] = {
      "rate",
      "rITe",
      "X",
      "principal",
      "a`b",
      "a\x7F"
      "b",
      "a{b",
      "\xE0z",
      "\xC0Z",
      "input",
      "veryLONGnameofavariable_18",
      "Rat",
      "Rates",
      "",
      "y",
  };
  for (const std::string& name : names) {
    const Extended* expected = nullptr;
    for (const auto& [known, value] : list) {
      if (SameText(known, name)) {
        expected = &value; // the first equal name
        break;
      }
    }
    const Extended* found = variables.Find(name);
    ASSERT_EQ(found == nullptr, expected == nullptr) << name;
    if (found) {
      EXPECT_EQ(*found, *expected) << name;
    }
  }
}

// Many random names over a small alphabet, so that lengths and end letters repeat: every
// name and its case variants are found with their own value, and near misses are not.
TEST(FormulaVariables, ManyNames) {
  std::mt19937 random(16);
  const std::string alphabet = "aBcD_1";
  std::vector<std::pair<std::string, Extended>> list;
  for (int i = 0; i < 500; ++i) {
    std::string name(1 + random() % 12, ' ');
    for (char& c : name)
      c = alphabet[random() % alphabet.size()];
    bool known = false;
    for (const auto& [other, value] : list)
      known = known || SameText(other, name);
    if (!known) list.emplace_back(name, i);
  }
  TFormulaVariables variables(list);
  for (const auto& [name, value] : list) {
    std::string upper = name, changed = name;
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    changed.back() = changed.back() == 'a' ? 'c' : 'a';
    for (const std::string& variant : {name, upper}) {
      const Extended* found = variables.Find(variant);
      ASSERT_NE(found, nullptr) << variant;
      EXPECT_EQ(*found, value) << variant;
    }
    bool changedKnown = false;
    for (const auto& [other, otherValue] : list)
      changedKnown = changedKnown || SameText(other, changed);
    EXPECT_EQ(variables.Find(changed) != nullptr, changedKnown) << changed;
  }
  EXPECT_EQ(TFormulaVariables({}).Find("x"), nullptr);
}

TEST(FormulaVariables, HandlerGivesTheValue) {
  TFormulaParser parser;
  TFormulaVariables variables({{"Price", 2.5L}, {"Qty", 4}});
  parser.SetOnGetVar(variables.GetVarHandler());
  parser.SetParseString("price*QTY");
  parser.Parse();
  EXPECT_FALSE(parser.ParseFailed());
  EXPECT_EQ(parser.ParseResult(), 10);
  parser.SetParseString("Price*Tax");
  parser.Parse();
  EXPECT_TRUE(parser.ParseFailed());
}

} // namespace
} // namespace vx
