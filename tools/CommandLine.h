// The arguments of a subcommand: positional words and "--name" options, each option taking
// a fixed number of values and given once unless it is repeatable. Anything else is a usage
// error (EUsageError), raised before the command does anything.
#pragma once

#include "tools/Command.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx::tools {

struct TOptionDefinition {
  std::string_view Name; // with its leading "--"
  int ValueCount = 0;    // 0 for a flag
  bool Repeatable = false;
};

class TCommandLine {
public:
  TCommandLine(TArgs args, std::span<const TOptionDefinition> options);

  const std::vector<std::string>& Positional() const { return positional_; }
  // Exactly `count` positional words, else a usage error with `what` ("a directory and a
  // table name").
  void RequirePositional(size_t count, std::string_view what) const;

  bool Has(std::string_view name) const { return values_.contains(std::string(name)); }
  // The values of every occurrence, in order (ValueCount per occurrence).
  std::vector<std::string> Values(std::string_view name) const;
  // The first value of an option; none when it was not given.
  std::optional<std::string> Value(std::string_view name) const;
  // The value as a whole number in [min, max]; `fallback` when not given.
  int64_t Integer(std::string_view name, int64_t fallback, int64_t min, int64_t max) const;

private:
  std::vector<std::string> positional_;
  std::map<std::string, std::vector<std::string>> values_;
};

// What every table command takes: DIR TABLE, --password PW and --json.
struct TTableArgs {
  std::string Directory;
  std::string Table;
  std::optional<std::string> Password;
  bool Json = false;
};
inline constexpr TOptionDefinition kPasswordOption{"--password", 1};
inline constexpr TOptionDefinition kJsonOption{"--json", 0};
// Checks the table name as well (CheckTableName).
TTableArgs TableArgs(const TCommandLine& line);
// Refuses, as wrong usage, a table name that names a path ("../x", "d/x", "."), or is blank.
void CheckTableName(std::string_view name);

} // namespace vx::tools
