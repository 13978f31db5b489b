// The error of a failed file or lock call, in the numbering the engine's tables use. Linux
// reports errno; the engine maps Windows error numbers onto its own codes, so errno is
// translated here once, and an errno without a Windows counterpart is kept as it is and
// marked unmapped (the engine then reports it as an unknown error showing that number).
#pragma once

#include <cstdint>

namespace vx {

// The Windows error numbers that errno values and lock conflicts translate to.
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_NOT_SAME_DEVICE = 17;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32; // also a byte-range lock conflict
inline constexpr uint32_t ERROR_NOT_LOCKED = 158;       // unlocking a range that is not locked
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;

struct TOsError {
  uint32_t Code = 0; // a Windows error number when Mapped, else the errno itself
  bool Mapped = true;

  bool operator==(const TOsError&) const = default;
};

// The translation of an errno value.
TOsError OsErrorFromErrno(int errnoValue);

// The error of the last failed platform file or lock call of the calling thread.
TOsError LastOsError();
void SetLastOsError(TOsError error);
// Records errno (as translated) as the last error; returns false so that a failing call can
// end with `return FailWithErrno();`.
bool FailWithErrno();

} // namespace vx
