// The shape of a vxdb subcommand. Each group of related subcommands lives in its own file
// and lists itself as a span of TCommand; Main.cpp dispatches on the first argument.
#pragma once

#include "platform/Exceptions.h"

#include <span>
#include <string_view>

namespace vx::tools {

using TArgs = std::span<const std::string_view>;

struct TCommand {
  std::string_view Name;
  std::string_view Usage;   // the arguments, as the usage text shows them
  std::string_view Summary; // one line for --help
  // Runs with the arguments after the name; returns the exit code.
  int (*Run)(TArgs args);
};

// Wrong usage: the dispatcher prints the message and the command's usage to stderr and
// exits with code 2.
class EUsageError : public Exception {
public:
  using Exception::Exception;
};

// The subcommand groups.
std::span<const TCommand> CsvCommands();
std::span<const TCommand> EvalCommands();
std::span<const TCommand> InfoCommands();
std::span<const TCommand> TableCommands();
std::span<const TCommand> VerifyCommands();

} // namespace vx::tools
