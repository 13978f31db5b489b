/*
 * Two passes: one finds each column's widest cell in characters, the other pads every cell but a
 * row's last to that width plus two blanks.
 */
#include "tools/TextTable.h"

#include <algorithm>

namespace vx::tools {

namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence.
size_t Width(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

} // namespace

std::string TTextTable::Text() const {
  std::vector<size_t> widths;
  for (const auto& row : rows_) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], Width(row[i]));
  }
  std::string text;
  for (const auto& row : rows_) {
    std::string line = indent_;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // For a column 5 wide, the cell "ab" is followed by 5 - 2 + 2 = 5 blanks.
      if (i + 1 < row.size()) line.append(widths[i] - Width(row[i]) + 2, ' ');
    }
    // On an all-blank line, npos + 1 wraps to 0, so the whole line, indent included, is cut.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + '\n';
  }
  return text;
}

} // namespace vx::tools
