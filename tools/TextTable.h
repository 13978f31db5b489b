// Rows of text cells in aligned columns, for the tool's output for people. Each column is
// as wide as its widest cell, counted in characters (cells are UTF-8), and columns are two
// blanks apart; blanks at the end of a line are cut.
#pragma once

#include <string>
#include <vector>

namespace vx::tools {

class TTextTable {
public:
  // Every line starts with `indent`.
  explicit TTextTable(std::string indent = "  ") : indent_(std::move(indent)) {}

  void AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  bool Empty() const { return rows_.empty(); }
  // The lines, each ended by a newline.
  std::string Text() const;

private:
  std::string indent_;
  std::vector<std::vector<std::string>> rows_;
};

} // namespace vx::tools
