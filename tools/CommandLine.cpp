/*
 * Parses a subcommand's arguments into positional words and named option values, checked against
 * the option definitions, and reads them back as strings or bounded whole numbers. Every usage
 * error is thrown as EUsageError while parsing or reading, so a command that builds its
 * TCommandLine first fails before acting. TableArgs builds on it for the commands that take a
 * directory and a table name.
 */
#include "tools/CommandLine.h"

#include "engine/TableNames.h"

#include <charconv>

namespace vx::tools {

TCommandLine::TCommandLine(TArgs args, std::span<const TOptionDefinition> options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Any word not starting with "--" is positional, even one right after an option that takes no
    // value.
    if (!arg.starts_with("--")) {
      positional_.emplace_back(arg);
      continue;
    }
    const TOptionDefinition* definition = nullptr;
    // Exact name match; with duplicate definitions the last one wins.
    for (const TOptionDefinition& option : options)
      if (option.Name == arg) definition = &option;
    if (definition == nullptr) throw EUsageError("unknown argument '" + std::string(arg) + "'");
    // Checked before values are read, so a repeated single option fails even when its values are
    // well formed.
    if (!definition->Repeatable && values_.contains(std::string(arg)))
      throw EUsageError(std::string(arg) + " may be given only once");
    const auto count = static_cast<size_t>(definition->ValueCount);
    // Values are the words that follow, whatever they look like, so "--password --json" makes
    // "--json" the password.
    if (args.size() - i - 1 < count)
      throw EUsageError(std::string(arg) + (count == 1
                                                ? " needs a value"
                                                : " needs " + std::to_string(count) + " values"));
    // A flag still gets an entry with no values, which is what Has looks for.
    std::vector<std::string>& values = values_[std::string(arg)];
    for (int v = 0; v < definition->ValueCount; ++v)
      values.emplace_back(args[++i]);
  }
}

void TCommandLine::RequirePositional(size_t count, std::string_view what) const {
  if (positional_.size() != count) throw EUsageError(std::string(what) + " required");
}

std::vector<std::string> TCommandLine::Values(std::string_view name) const {
  const auto at = values_.find(std::string(name));
  return at == values_.end() ? std::vector<std::string>() : at->second;
}

std::optional<std::string> TCommandLine::Value(std::string_view name) const {
  const auto at = values_.find(std::string(name));
  // A flag that was given has no values and so reads as none.
  if (at == values_.end() || at->second.empty()) return std::nullopt;
  return at->second.front();
}

int64_t TCommandLine::Integer(std::string_view name, int64_t fallback, int64_t min,
                              int64_t max) const {
  const std::optional<std::string> text = Value(name);
  if (!text) return fallback;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must parse: "12x" stops early and is refused, as is a value outside [min, max].
  if (error != std::errc() || end != text->data() + text->size() || value < min || value > max)
    throw EUsageError(std::string(name) + " takes a whole number from " + std::to_string(min) +
                      " to " + std::to_string(max) + ", not '" + *text + "'");
  return value;
}

void CheckTableName(std::string_view name) {
  // The engine keeps only a name's file name part: a name with a directory in it would
  // reach another table than the one it names, or a file outside DIR.
  if (name.find_first_of("/\\") != std::string_view::npos || name == "." || name == "..")
    throw EUsageError("the table name '" + std::string(name) +
                      "' is not a name: it may not hold '/' or '\\', nor be '.' or '..'");
  // A name made only of blanks is refused too.
  if (TrimBlanks(name).empty()) throw EUsageError("the table name is empty");
}

TTableArgs TableArgs(const TCommandLine& line) {
  line.RequirePositional(2, "a directory and a table name are");
  CheckTableName(line.Positional()[1]);
  // The name was checked above; the password is the first value of --password, if given.
  return {.Directory = line.Positional()[0],
          .Table = line.Positional()[1],
          .Password = line.Value(kPasswordOption.Name),
          .Json = line.Has(kJsonOption.Name)};
}

} // namespace vx::tools
