// What the benchmarks against SQLite share around their workloads: the one way a benchmark
// gives up (its name and the reason on stderr, exit status 2) and the scratch directory
// their tables live in for the run, removed with its contents at the end.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vx::bench {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(2);
}

// A directory made under `parent` with a fresh name, removed with its contents.
class TScratch {
public:
  explicit TScratch(const std::filesystem::path& parent, const std::string& prefix = "run") {
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a directory in " + parent.string());
    path_ = pattern;
  }
  ~TScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The run's scratch directory, under which each side keeps its tables.
inline std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

} // namespace vx::bench
