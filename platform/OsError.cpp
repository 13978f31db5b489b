/*
 * Translates errno values into the engine's Windows-style error numbers and keeps the last failure
 * per thread.
 */
#include "platform/OsError.h"

#include <cerrno>

namespace vx {

namespace {
// Each thread sees only its own failures.
thread_local TOsError lastError;
} // namespace

TOsError OsErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
  case ENOENT:
    return {ERROR_FILE_NOT_FOUND};
  case ENOTDIR:
    return {ERROR_PATH_NOT_FOUND};
  case EMFILE:
  case ENFILE:
    return {ERROR_TOO_MANY_OPEN_FILES};
  case EACCES:
  case EPERM:
  case EROFS:
    return {ERROR_ACCESS_DENIED};
  case EBADF:
    return {ERROR_INVALID_HANDLE};
  case ENOMEM:
    return {ERROR_NOT_ENOUGH_MEMORY};
  case EXDEV:
    return {ERROR_NOT_SAME_DEVICE};
  case EEXIST:
    return {ERROR_ALREADY_EXISTS};
  default:
    // Any other errno is kept as is and marked unmapped.
    return {static_cast<uint32_t>(errnoValue), false};
  }
}

TOsError LastOsError() {
  return lastError;
}

void SetLastOsError(TOsError error) {
  lastError = error;
}

bool FailWithErrno() {
  // Reads errno before any other call can change it.
  lastError = OsErrorFromErrno(errno);
  return false;
}

} // namespace vx
