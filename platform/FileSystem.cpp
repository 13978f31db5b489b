#include "platform/FileSystem.h"

#include "platform/OsError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace vx {

namespace {

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name matches `name` without regard to case.
std::string FindEntryIgnoringCase(const std::string& directory, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()),
                                          ::closedir);
  if (!dir) return {};
  std::string key = FileNameKey(name);
  while (dirent* entry = ::readdir(dir.get()))
    if (FileNameKey(entry->d_name) == key) return entry->d_name;
  return {};
}

} // namespace

std::string NormalizeDelimiters(std::string_view name) {
  std::string result(name);
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

std::string ResolveFileName(std::string_view name) {
  std::string path = NormalizeDelimiters(name);
  if (path.empty() || PathExists(path)) return path;
  // Rebuild the path one component at a time, replacing each component that is missing
  // by its case-insensitive match; stop at the first that has none.
  std::string resolved;
  size_t start = 0;
  if (path[0] == '/') {
    resolved.push_back('/');
    start = 1;
  }
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(start, end - start);
    std::string candidate = resolved + component;
    if (!component.empty() && !PathExists(candidate)) {
      std::string match = FindEntryIgnoringCase(resolved, component);
      if (match.empty()) return path;
      candidate = resolved + match;
    }
    if (slash == std::string::npos) return candidate;
    resolved = candidate + "/";
    start = slash + 1;
  }
  return path;
}

std::string FileNameKey(std::string_view name) {
  // ASCII folds to ASCII, letter by letter (Unicode's folding of A-Z is a-z and changes no
  // other ASCII character): most names need none of ICU's case data.
  if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string key(name);
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  std::string key;
  text.foldCase().toUTF8String(key);
  return key;
}

bool SameFileName(std::string_view a, std::string_view b) {
  return FileNameKey(a) == FileNameKey(b);
}

TFileAttributes GetFileAttributes(std::string_view name) {
  std::string path = ResolveFileName(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  TFileAttributes attributes;
  attributes.Exists = true;
  attributes.IsDirectory = S_ISDIR(info.st_mode);
  struct statvfs volume {};
  bool readOnlyMount = ::statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY);
  attributes.ReadOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || readOnlyMount;
  return attributes;
}

std::optional<uint64_t> ExactFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool FlushDirectoryOf(std::string_view name) {
  std::string path = NormalizeDelimiters(name);
  const size_t slash = path.rfind('/');
  path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailWithErrno();
  const bool flushed = ::fsync(fd) == 0 || FailWithErrno();
  ::close(fd);
  return flushed;
}

bool DeleteFile(std::string_view name) {
  std::string path = ResolveFileName(name);
  return ::unlink(path.c_str()) == 0 || FailWithErrno();
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  std::string from = ResolveFileName(oldName);
  std::string to = NormalizeDelimiters(newName);
  // A file whose name differs from the new one only in case counts as existing.
  std::string existing = ResolveFileName(to);
  if (existing != from && PathExists(existing)) {
    SetLastOsError({ERROR_ALREADY_EXISTS});
    return false;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return FailWithErrno();
  // A file system without RENAME_NOREPLACE: the look above has to do.
  return ::rename(from.c_str(), to.c_str()) == 0 || FailWithErrno();
}

} // namespace vx
