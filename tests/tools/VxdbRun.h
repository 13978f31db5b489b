// Runs the built vxdb program (its path comes from the build as VXDB_PATH), feeds it its
// standard input and collects its exit code and both outputs; and a fixture that runs the
// table commands on a directory of its own.
#pragma once

#include "support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vx::test {

struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs vxdb with `args` and `input` on its standard input. Inputs and outputs are small
// (within a pipe's buffer), so writing the input and then reading one pipe after the other
// is safe; a program that stops reading early does not kill the test (SIGPIPE ignored).
inline TRun RunVxdb(std::vector<std::string> args, const std::string& input = {}) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  args.insert(args.begin(), VXDB_PATH);
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, VXDB_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  for (size_t at = 0; at < input.size();) {
    const ssize_t n = write(in[1], input.data() + at, input.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  close(in[1]);
  TRun run;
  run.Out = ReadAll(out[0]);
  run.Err = ReadAll(err[0]);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.ExitCode = WEXITSTATUS(status);
  return run;
}

// Runs table commands on the test's own directory: vxdb COMMAND DIR ARGS...
class TVxdbDirectoryTest : public ::testing::Test {
protected:
  TRun Run(const std::string& command, std::vector<std::string> args = {},
           const std::string& input = {}) {
    args.insert(args.begin(), {command, dir.Path().string()});
    return RunVxdb(args, input);
  }
  // The same, expected to succeed; its standard output.
  std::string Ok(const std::string& command, std::vector<std::string> args = {},
                 const std::string& input = {}) {
    const TRun run = Run(command, args, input);
    EXPECT_EQ(run.ExitCode, 0) << command << ": " << run.Err;
    EXPECT_EQ(run.Err, "");
    return run.Out;
  }
  std::string Count(const std::string& table) { return Ok("count", {table}); }

  TTempDir dir;
};

} // namespace vx::test
