// A small table of every value type filters compare, for the fuzz target over filter texts
// and the regression test over the texts it found: NULLs, duplicates, prefixes, Cyrillic and
// mixed-case strings; case-sensitive, case-insensitive and descending indexes; a memo with
// a full-text index. Whatever the text, a filter must end with a result or an error the
// engine specifies: anything else escapes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vx {
class TDataCursor;
}

namespace vx::test {

class TFilterTable {
public:
  // Creates the table in `directory` (which must exist) and opens a cursor on it.
  explicit TFilterTable(const std::string& directory);
  ~TFilterTable();

  // Adds the filter text (in the table's code page) with the two options, activates it,
  // reads every record it lets through and removes it. The count of those records, or -1
  // when the engine refused the text or its computation failed with a floating-point
  // error; any other exception propagates.
  int Exercise(std::string_view text, bool ignoreCase, bool noPartialCompare);

  // The same, with the options taken from the low two bits of the first byte of `input`
  // and the text from the rest: the form of the fuzz target's inputs and of the corpus.
  int ExerciseInput(std::string_view input);

private:
  struct TState;
  std::unique_ptr<TState> state_;
};

} // namespace vx::test
