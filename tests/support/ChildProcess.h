// Real second processes for tests of what processes see of each other (sharing modes,
// byte-range locks). A child made by fork() runs one function and reports back through a
// pipe; it never returns into the test framework.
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

} // namespace vx::test
