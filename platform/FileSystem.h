// File names and whole-file operations. Names are matched as the engine compares them,
// without regard to letter case: a name that does not exist as given is looked up in its
// directory case-insensitively, component by component. "\" and "/" both delimit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The name with every "\" turned into "/".
std::string NormalizeDelimiters(std::string_view name);

// The existing file or directory the name denotes without regard to case, or, when there
// is none, the name as given (delimiters normalised), so that new files keep their case.
std::string ResolveFileName(std::string_view name);

// The case-folded form of a name, for sorting and comparing names without regard to case.
std::string FileNameKey(std::string_view name);
bool SameFileName(std::string_view a, std::string_view b);

struct TFileAttributes {
  bool Exists = false;
  bool IsDirectory = false;
  // No write permission bit is set, or the file lies on a read-only mount. Such a file is
  // read-only for every user, root included, whatever open() would allow.
  bool ReadOnly = false;
};

TFileAttributes GetFileAttributes(std::string_view name);

// The size of the file of exactly this name (no search without regard to case: a quick
// look at a name already resolved); nullopt when there is none.
std::optional<uint64_t> ExactFileSize(const std::string& path);
// Flushes the directory that holds the file, so that a file just created survives a power
// loss. False on failure, with the reason in LastOsError().
bool FlushDirectoryOf(std::string_view name);

// Both return false on failure, with the reason in LastOsError().
bool DeleteFile(std::string_view name);
// Never replaces an existing file: that is ERROR_ALREADY_EXISTS.
bool RenameFile(std::string_view oldName, std::string_view newName);

} // namespace vx
