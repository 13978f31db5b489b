// vxdb: the engine's command-line tool. Dispatches to the subcommand named by the first
// argument; --help lists them, --version prints the engine version.
#include "tools/Command.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vx::tools {
namespace {

constexpr std::string_view kEngineVersion = "4.19";

// Every group, in the order --help lists them.
std::vector<TCommand> AllCommands() {
  // Each call builds the list anew from the group functions, copying every group into one vector.
  std::vector<TCommand> all;
  for (auto group :
       {EvalCommands(), InfoCommands(), TableCommands(), CsvCommands(), VerifyCommands()})
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

std::string Help() {
  std::string help = "usage: vxdb COMMAND [ARGUMENTS]\n"
                     "       vxdb --help | --version\n\ncommands:\n";
  for (const TCommand& c : AllCommands()) {
    help += "  vxdb " + std::string(c.Name) + " " + std::string(c.Usage) + "\n";
    help += "      " + std::string(c.Summary) + "\n";
  }
  return help;
}

// Usage errors go to standard error with the usage text after the message and exit with 2; success
// exits with 0 and any other failure in main with 1.
int UsageError(std::string_view message, std::string_view usage) {
  Print(stderr, "vxdb: " + std::string(message) + "\n" + std::string(usage));
  return 2;
}

int Run(TArgs args) {
  if (args.empty()) return UsageError("no command given", Help());
  if (args[0] == "--help" || args[0] == "-h") {
    Print(stdout, Help());
    return 0;
  }
  if (args[0] == "--version") {
    Print(stdout, std::string(kEngineVersion) + "\n");
    return 0;
  }
  for (const TCommand& command : AllCommands()) {
    if (args[0] != command.Name) continue;
    const std::string usage =
        "usage: vxdb " + std::string(command.Name) + " " + std::string(command.Usage) + "\n";
    // Only a --help directly after the command name asks for the command's usage; anywhere else it
    // is passed to the command as an argument.
    if (args.size() > 1 && args[1] == "--help") {
      Print(stdout, usage + "  " + std::string(command.Summary) + "\n");
      return 0;
    }
    try {
      // The command gets the arguments after its name. An EUsageError it throws is shown with the
      // command's name and usage, and any other exception reaches main.
      return command.Run(args.subspan(1));
    } catch (const EUsageError& e) {
      return UsageError(std::string(command.Name) + ": " + e.Message(), usage);
    }
  }
  return UsageError("unknown command '" + std::string(args[0]) + "'", Help());
}

} // namespace
} // namespace vx::tools

int main(int argc, char** argv) {
  // argv[0] is left out, so args[0] is the command name.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    return vx::tools::Run(args);
  } catch (const std::exception& e) {
    // An exception that escapes every command prints its message and exits with 1.
    std::fprintf(stderr, "vxdb: %s\n", e.what());
    return 1;
  }
}
