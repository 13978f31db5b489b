// vxdb run as a program: eval's JSON line, the solver's variable lookup, exceptions, and
// usage errors.
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs vxdb with `args`. The outputs are small, so reading one pipe after the other is safe.
TRun RunVxdb(std::vector<std::string> args) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  args.insert(args.begin(), VXDB_PATH);
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, VXDB_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  TRun run;
  run.Out = ReadAll(out[0]);
  run.Err = ReadAll(err[0]);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.ExitCode = WEXITSTATUS(status);
  return run;
}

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
  for (const auto& c : cases) {
    std::vector<std::string> args{"eval"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TRun run = RunVxdb(args);
    EXPECT_EQ(run.ExitCode, 0) << c.line;
    EXPECT_EQ(run.Out, std::string(c.line) + "\n");
    EXPECT_EQ(run.Err, "");
  }
}

// Variables as the solver finds them: by upper-cased name without regard to case, the
// first match winning, held as 8-byte floats; otherwise INPUT is the row's input.
TEST(VxdbEval, LooksUpVariablesAsTheSolver) {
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
    EXPECT_NE(run.Out.find(std::string("\"result\": \"") + c.result + "\""), std::string::npos)
        << run.Out;
  }
}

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
  for (const auto& c : cases) {
    TRun run = RunVxdb(c.args);
    EXPECT_EQ(run.ExitCode, 2) << c.mentions;
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(c.mentions), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("usage: vxdb"), std::string::npos) << run.Err;
  }
}

TEST(Vxdb, HelpAndVersion) {
  TRun run = RunVxdb({"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "4.19\n");

  run = RunVxdb({"--help"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Out.find("vxdb eval [--var NAME=VALUE]... [--input VALUE] -- EXPRESSION"),
            std::string::npos);
  EXPECT_EQ(RunVxdb({"eval", "--help"}).ExitCode, 0);
}

} // namespace
