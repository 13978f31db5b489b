// vxdb run as a program: eval's JSON line, the solver's variable lookup, exceptions, and
// usage errors.
#include "VxdbRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vx::test::RunVxdb;
using vx::test::TRun;

// Each case lists the arguments that follow "eval" and the exact line stdout must hold. Even the
// cases that expect an exception object still exit 0 and leave stderr empty. Where evaluation
// succeeds, position is one past the expression's length: "x+X" has three characters and reports
// 4. "2^3^2" giving 512 shows that powers group from the right, as 2^9, not 8^2 = 64.
TEST(VxdbEval, PrintsOneJsonLine) {
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--", "2^3^2"},
       R"({"failed": false, "result": "512", "error": 0, "lookups": [], "position": 6})"},
      {{"--", "2*7 MOD 3"},
       R"({"failed": true, "result": "0", "error": 4, "lookups": [], "position": 5})"},
      {{"--var", "x=5", "--", "x+X"},
       R"({"failed": false, "result": "10", "error": 0, "lookups": ["x", "X"], "position": 4})"},
      {{"--", "1/3"},
       R"({"failed": false, "result": "0.333333333333333333342", "error": 0, "lookups": [], "position": 4})"},
      // A math error fails without OnParseError; the scan goes on.
      {{"--var", "y=1", "--", "1/0+y"},
       R"({"failed": true, "result": "0", "error": 0, "lookups": ["y"], "position": 6})"},
      {{"--", "1E4000*1E4000"}, R"({"exception": "Floating point overflow"})"},
      {{"--", "1E19 MOD 2"}, R"({"exception": "Invalid floating point operation"})"},
  };
  // Puts the "eval" subcommand in front, so each case lists only its options and its expression.
  for (const auto& c : cases) {
    std::vector<std::string> args{"eval"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TRun run = RunVxdb(args);
    // The expected line is streamed on failure so that a broken case can be told from the others.
    EXPECT_EQ(run.ExitCode, 0) << c.line;
    // The trailing newline belongs to the expected output: exactly one line, with nothing after
    // it.
    EXPECT_EQ(run.Out, std::string(c.line) + "\n");
    EXPECT_EQ(run.Err, "");
  }
}

// Variables as the solver finds them: by upper-cased name without regard to case, the
// first match winning, held as 8-byte floats; otherwise INPUT is the row's input.
TEST(VxdbEval, LooksUpVariablesAsTheSolver) {
  // "input*2+INPUT" with --input 3 gives 3*2+3 = 9. A variable named Input hides the row's input,
  // so the third case gives 10, not 3. Of rate=2 and RATE=3, the earlier one is used, giving 2.
  // The value 0.1 prints as the nearest double, written to 21 significant digits.
  const struct {
    std::vector<std::string> args;
    const char* result;
  } cases[] = {
      {{"--input", "3", "--", "input*2+INPUT"}, "9"},
      {{"--", "INPUT*2"}, "0"}, // a null input reads as 0
      {{"--var", "Input=10", "--input", "3", "--", "INPUT"}, "10"},
      {{"--var", "rate=2", "--var", "RATE=3", "--", "Rate"}, "2"},
      {{"--var", "x=0.1", "--", "x"}, "0.100000000000000005551"},
      {{"--var", "x=-1.5e2", "--", "x"}, "-150"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"eval"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TRun run = RunVxdb(args);
    EXPECT_EQ(run.ExitCode, 0);
    // Only the result field is matched, as a substring, so lookups and position are left unchecked
    // here.
    EXPECT_NE(run.Out.find(std::string("\"result\": \"") + c.result + "\""), std::string::npos)
        << run.Out;
  }
}

// Each case gives the whole argument list, with no "eval" added, and a fragment that stderr must
// contain. The cases cover a missing or unknown command, an expression without "--", none or two
// expressions, a value that is not a number or overflows a double (1e999), a --var with no "=" or
// an empty name, and an --input with a missing or non-numeric value.
TEST(VxdbEval, WrongUsageExitsWithTwo) {
  const struct {
    std::vector<std::string> args;
    const char* mentions; // in the message on stderr
  } cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "frobnicate"},
      {{"eval"}, "--"},
      {{"eval", "2+2"}, "2+2"},
      {{"eval", "--"}, "expression"},
      {{"eval", "--", "1", "2"}, "expression"},
      {{"eval", "--var", "x=abc", "--", "x"}, "'abc' is not a number"},
      {{"eval", "--var", "x=1e999", "--", "x"}, "x"},
      {{"eval", "--var", "x", "--", "x"}, "NAME=VALUE"},
      {{"eval", "--var", "=1", "--", "x"}, "NAME=VALUE"},
      {{"eval", "--input"}, "--input"},
      {{"eval", "--input", "three", "--", "1"}, "three"},
  };
  // The arguments are passed as they stand, so the empty case runs vxdb with no arguments at all.
  for (const auto& c : cases) {
    TRun run = RunVxdb(c.args);
    EXPECT_EQ(run.ExitCode, 2) << c.mentions;
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(c.mentions), std::string::npos) << run.Err;
    // Every usage error prints the usage text on stderr, in addition to its own message.
    EXPECT_NE(run.Err.find("usage: vxdb"), std::string::npos) << run.Err;
  }
}

// --version and --help write to stdout and exit 0. The help text holds the synopsis of both
// subcommands, and "eval --help" exits 0 rather than being taken as a usage error.
TEST(Vxdb, HelpAndVersion) {
  TRun run = RunVxdb({"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "4.19\n");

  run = RunVxdb({"--help"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Out.find("vxdb eval [--var NAME=VALUE]... [--input VALUE] -- EXPRESSION"),
            std::string::npos);
  EXPECT_NE(run.Out.find("vxdb info DIR TABLE [--password PW] [--json]"), std::string::npos);
  EXPECT_EQ(RunVxdb({"eval", "--help"}).ExitCode, 0);
}

} // namespace
