// Real second processes for tests of what processes see of each other (sharing modes,
// byte-range locks, record changes). A child made by fork() runs functions and reports back
// through a pipe; it never returns into the test framework.
#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace vx::test {

// Runs `body` in a child process and returns its result.
inline bool RunInChild(const std::function<bool()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child process that runs `take` (open a file, lock a range ...) and then holds what it
// took until this object is destroyed.
class THoldingChild {
public:
  explicit THoldingChild(const std::function<bool()>& take) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      char ok = take() ? 1 : 0;
      (void)!::write(ready[1], &ok, 1);
      char done;
      (void)!::read(release[0], &done, 1); // returns when the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  ~THoldingChild() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  THoldingChild(const THoldingChild&) = delete;
  THoldingChild& operator=(const THoldingChild&) = delete;

  // Whether `take` succeeded in the child.
  bool Held() const { return held_; }

private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// A child process that runs its body once for each step the parent asks for, in turn with
// the parent's own steps, and keeps what the body built between steps (the body's captures
// are the child's own copies). The child ends when this object is destroyed.
class TSteppingChild {
public:
  explicit TSteppingChild(const std::function<bool(int step)>& body) {
    int ask[2];
    int answer[2];
    if (::pipe(ask) != 0 || ::pipe(answer) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ask[1]);
      ::close(answer[0]);
      for (char step; ::read(ask[0], &step, 1) == 1;) {
        const char ok = body(step) ? 1 : 0;
        (void)!::write(answer[1], &ok, 1);
      }
      ::_exit(0); // the parent closed its end
    }
    ::close(ask[0]);
    ::close(answer[1]);
    ask_ = ask[1];
    answer_ = answer[0];
  }
  ~TSteppingChild() {
    if (ask_ >= 0) ::close(ask_);
    if (answer_ >= 0) ::close(answer_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  TSteppingChild(const TSteppingChild&) = delete;
  TSteppingChild& operator=(const TSteppingChild&) = delete;

  // Runs the body with `step` in the child and returns its result.
  bool Step(int step) {
    const char ask = static_cast<char>(step);
    char ok = 0;
    return ::write(ask_, &ask, 1) == 1 && ::read(answer_, &ok, 1) == 1 && ok == 1;
  }

private:
  pid_t pid_ = -1;
  int ask_ = -1;
  int answer_ = -1;
};

} // namespace vx::test
