// vxdb verify and vxdb repair: the engine's verification and repair of one table, run on an
// exclusive cursor. The findings go to standard output as they come (one JSON object per
// line with --json), the progress to standard error: a bar with the phase's message on a
// terminal, plain percent lines otherwise. The exit code tells the outcome: 0 valid, 1
// findings (left by a verification, or remaining after a repair), 2 the table could not be
// checked (the engine's error on standard error).
#include "engine/DataCursor.h"
#include "tools/Command.h"
#include "tools/CommandLine.h"
#include "tools/JsonWriter.h"
#include "tools/ProgressDisplay.h"
#include "tools/ToolDatabase.h"

#include <cstdio>
#include <string>

namespace vx::tools {
namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

constexpr TOptionDefinition kVerifyOptions[] = {kPasswordOption, kJsonOption};
constexpr TOptionDefinition kRepairOptions[] = {
    kPasswordOption, kJsonOption, {"--force-index-rebuild", 0}};

int Run(TArgs args, bool verifyOnly) {
  const TCommandLine line(args, verifyOnly ? std::span<const TOptionDefinition>(kVerifyOptions)
                                           : std::span<const TOptionDefinition>(kRepairOptions));
  const TTableArgs table = TableArgs(line);
  const bool force = line.Has("--force-index-rebuild");
  TProgressDisplay progress;
  bool valid = false;
  try {
    TToolDatabase db(table.Directory, table.Password);
    db.CheckTableExists(table.Table);
    TDataCursor cursor(db.Database());
    cursor.SetTableName(table.Table);
    cursor.SetExclusive(true);
    cursor.SetLogCallback([&](const std::string& message) {
      progress.EndLine();
      if (table.Json) {
        TJsonWriter json;
        json.BeginObject().Key("kind").String("finding").Key("message").String(message).EndObject();
        Write(stdout, json.Text() + "\n");
      } else {
        Write(stdout, message + "\n");
      }
    });
    cursor.SetProgressCallback(
        [&](const std::string& phase, int percent) { progress.Show(phase, percent); });
    valid = cursor.VerifyOrRepairTable(verifyOnly, false, force);
    // A repair that mended everything leaves a valid table: a second, quiet verification
    // says whether it did.
    if (!verifyOnly && !valid) {
      cursor.SetLogCallback(nullptr);
      cursor.SetProgressCallback(nullptr);
      valid = cursor.VerifyOrRepairTable(true);
    }
  } catch (const std::exception& e) {
    progress.EndLine();
    Write(stderr, "vxdb: " + std::string(e.what()) + "\n");
    return 2;
  }
  progress.EndLine();
  if (table.Json) {
    TJsonWriter json;
    json.BeginObject().Key("kind").String("result").Key("valid").Bool(valid).EndObject();
    Write(stdout, json.Text() + "\n");
  } else {
    Write(stdout,
          std::string("table ") + table.Table + (valid ? " is valid" : " has findings") + "\n");
  }
  return valid ? 0 : 1;
}

int RunVerify(TArgs args) {
  return Run(args, true);
}

int RunRepair(TArgs args) {
  return Run(args, false);
}

constexpr TCommand kCommands[] = {
    {"verify", "DIR TABLE [--password PW] [--json]",
     "checks a table's files, records, indexes and BLOB values without changing any file.\n"
     "      Each finding is a line on stdout (with --json an object of kind \"finding\", then\n"
     "      one of kind \"result\"); progress goes to stderr. Exits with 0 when the table is\n"
     "      valid, 1 when it has findings, 2 when it cannot be checked.",
     RunVerify},
    {"repair", "DIR TABLE [--password PW] [--force-index-rebuild] [--json]",
     "checks a table as verify does and mends each finding, rebuilding the indexes when\n"
     "      they do not match the records (always with --force-index-rebuild). Exits with 0\n"
     "      when the table is valid afterwards, 1 when findings remain, 2 on errors.",
     RunRepair},
};

} // namespace

std::span<const TCommand> VerifyCommands() {
  return kCommands;
}

} // namespace vx::tools
