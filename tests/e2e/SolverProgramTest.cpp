// The built solver as a user's machine runs it: separate processes, offscreen, on one data
// folder beside them. The kormiz binary comes up and keeps running beside other instances;
// two instances of the solver driven through solver_peer (the program's own code, commands
// on its standard input) show that a change one makes shows in the other after a refresh;
// when all have ended, the tables hold what was posted and read cleanly.
#include "support/TempDir.h"
#include "tools/VxdbRun.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vx::test {
namespace {

using namespace std::chrono_literals;

// A program started with pipes on its standard input and output, offscreen.
class TProcess {
public:
  explicit TProcess(const std::filesystem::path& program) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program.string();
    char* argv[] = {name.data(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, name.c_str(), &actions, nullptr, argv, envp.data()), 0) << name;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~TProcess() {
    if (pid_ > 0 && Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(in_);
    close(out_);
  }
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  bool Running() {
    if (exited_) return false;
    const pid_t done = waitpid(pid_, &status_, WNOHANG);
    exited_ = done == pid_;
    return !exited_;
  }

  // Sends a command line and returns the answer line; empty after 10 seconds without one.
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string answer;
    pollfd fd{out_, POLLIN, 0};
    while (poll(&fd, 1, 10000) == 1) {
      char c;
      if (read(out_, &c, 1) != 1 || c == '\n') break;
      answer += c;
    }
    return answer;
  }

  // Asks the program to end (a termination signal, or the peer's quit) and returns its
  // exit code; -1 when it did not end within 10 seconds or ended by a signal.
  int End(bool bySignal) {
    if (bySignal)
      kill(pid_, SIGTERM);
    else
      Ask("quit");
    for (auto waited = 0ms; waited < 10s && Running(); waited += 20ms)
      std::this_thread::sleep_for(20ms);
    return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

TEST(SolverProgram, RunsBesideOtherInstancesOnOneDataFolder) {
  // The programs are copied beside their data folder, since each opens the one beside it.
  TTempDir dir;
  for (const char* program : {KORMIZ_PATH, PEER_PATH})
    std::filesystem::copy_file(program, dir.Path() / std::filesystem::path(program).filename());
  const std::string data = dir / "data";
  std::filesystem::create_directory(data);
  ASSERT_EQ(RunVxdb({"init-solver", data}).ExitCode, 0);
  ASSERT_EQ(RunVxdb({"insert", data, "Vars"}, "{\"Name\": \"a\", \"Value\": 1}\n").ExitCode, 0);
  ASSERT_EQ(
      RunVxdb({"insert", data, "Formulas"}, "{\"Name\": \"f\", \"Formula\": \"a*2\"}\n").ExitCode,
      0);

  TProcess kormiz(dir.Path() / "kormiz");
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(kormiz.Running()) << "kormiz did not stay up";

  TProcess first(dir.Path() / "solver_peer");
  TProcess second(dir.Path() / "solver_peer");
  EXPECT_EQ(first.Ask("vars"), "a");
  EXPECT_EQ(second.Ask("vars"), "a");
  EXPECT_EQ(first.Ask("add-var b 2"), "ok");
  EXPECT_EQ(second.Ask("refresh"), "ok");
  EXPECT_EQ(second.Ask("vars"), "a b");
  EXPECT_TRUE(kormiz.Running());

  EXPECT_EQ(first.End(false), 0);
  EXPECT_EQ(second.End(false), 0);
  EXPECT_EQ(kormiz.End(true), 0) << "a termination signal ends kormiz in order";

  // The records are there, in natural order and through the index on Name alike.
  const std::string both = "{\"RecordID\": 1, \"Name\": \"a\", \"Value\": 1}\n"
                           "{\"RecordID\": 2, \"Name\": \"b\", \"Value\": 2}\n";
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{}, std::vector<std::string>{"--index", "ByName"}}) {
    std::vector<std::string> args = {"dump", data, "Vars", "--json"};
    args.insert(args.end(), order.begin(), order.end());
    const TRun vars = RunVxdb(args);
    EXPECT_EQ(vars.ExitCode, 0) << vars.Err;
    EXPECT_EQ(vars.Out, both);
  }
  // Both tables check clean: files, records, indexes and counters.
  for (const char* table : {"Vars", "Formulas"}) {
    const TRun verify = RunVxdb({"verify", data, table});
    EXPECT_EQ(verify.ExitCode, 0) << table << ": " << verify.Out << verify.Err;
  }
}

} // namespace
} // namespace vx::test
