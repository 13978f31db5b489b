// A fresh temporary directory per test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vx::test {

class TTempDir {
public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxdb-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full name of an entry of the directory.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Writes a file with the given contents and returns its full name.
  std::string WriteFile(const std::string& name, const std::string& contents) const {
    std::string full = *this / name;
    std::ofstream(full, std::ios::binary) << contents;
    return full;
  }

private:
  std::filesystem::path path_;
};

} // namespace vx::test
