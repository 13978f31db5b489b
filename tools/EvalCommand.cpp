// vxdb eval: evaluates one formula as the solver does and prints one JSON line with the
// outcome, the error code given to OnParseError, the names looked up and the scan position.
#include "framework/Component.h"
#include "parser/FormulaParser.h"
#include "platform/NumberFormat.h"
#include "tools/Command.h"
#include "tools/JsonWriter.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::tools {
namespace {

// Variables and the input are 8-byte floats, as the solver's tables hold them.
struct TEvalArgs {
  std::vector<std::pair<std::string, double>> Vars;
  std::optional<double> Input; // none: the input is null
  std::string Expression;
};

double ParseValue(std::string_view text, std::string_view what) {
  const std::optional<Extended> value = TextToFloat(text, '.');
  if (!value || !std::isfinite(static_cast<double>(*value)))
    throw EUsageError(std::string(what) + ": '" + std::string(text) + "' is not a number");
  return static_cast<double>(*value);
}

TEvalArgs ParseArgs(TArgs args) {
  TEvalArgs result;
  size_t i = 0;
  auto value = [&](std::string_view option) {
    if (++i >= args.size()) throw EUsageError(std::string(option) + " needs a value");
    return args[i];
  };
  for (; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--var") {
      const std::string_view assignment = value("--var");
      const size_t equals = assignment.find('=');
      if (equals == std::string_view::npos || equals == 0)
        throw EUsageError("--var takes NAME=VALUE, not '" + std::string(assignment) + "'");
      const std::string name(assignment.substr(0, equals));
      result.Vars.emplace_back(name, ParseValue(assignment.substr(equals + 1), "--var " + name));
    } else if (args[i] == "--input") {
      result.Input = ParseValue(value("--input"), "--input");
    } else {
      throw EUsageError("unknown argument '" + std::string(args[i]) + "'");
    }
  }
  if (i == args.size()) throw EUsageError("the expression must follow '--'");
  if (args.size() - i != 2) throw EUsageError("exactly one expression must follow '--'");
  result.Expression = args[i + 1];
  return result;
}

// The solver's lookup: the name in upper case, matched without regard to case against the
// variables, the first match winning; otherwise INPUT is the row's input (0 when null).
bool LookUp(const TEvalArgs& args, std::string_view varName, Extended& value) {
  std::string name(varName);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const auto& [knownName, knownValue] : args.Vars) {
    if (SameText(knownName, name)) {
      value = knownValue;
      return true;
    }
  }
  if (name == "INPUT") {
    value = args.Input.value_or(0);
    return true;
  }
  return false;
}

int RunEval(TArgs rawArgs) {
  const TEvalArgs args = ParseArgs(rawArgs);
  std::vector<std::string> lookups;
  int error = 0;
  TFormulaParser parser;
  parser.SetOnGetVar([&](TComponent*, std::string_view varName, Extended& value, bool& found) {
    lookups.emplace_back(varName);
    found = LookUp(args, varName, value);
  });
  parser.SetOnParseError([&](TComponent*, int parseError) { error = parseError; });
  parser.SetParseString(args.Expression);

  TJsonWriter json;
  try {
    parser.Parse();
    json.BeginObject();
    json.Key("failed").Bool(parser.ParseFailed());
    json.Key("result").String(FloatToStrGeneral(parser.ParseResult(), 21, 0, '.'));
    json.Key("error").Integer(error);
    json.Key("lookups").BeginArray();
    for (const std::string& name : lookups)
      json.String(name);
    json.EndArray();
    json.Key("position").Integer(static_cast<int64_t>(parser.Position()));
    json.EndObject();
  } catch (const Exception& e) {
    json = TJsonWriter();
    json.BeginObject().Key("exception").String(e.Message()).EndObject();
  }
  std::printf("%s\n", json.Text().c_str());
  return 0;
}

constexpr TCommand kCommands[] = {
    {"eval", "[--var NAME=VALUE]... [--input VALUE] -- EXPRESSION",
     "evaluates EXPRESSION as the solver does and prints one JSON line: failed, result, "
     "error,\n      lookups, position. A name is looked up among the --var names without "
     "regard to case;\n      INPUT is the --input value (0 without it).",
     RunEval},
};

} // namespace

std::span<const TCommand> EvalCommands() {
  return kCommands;
}

} // namespace vx::tools
