// A switch that makes the file layer fail on purpose, so that tests can show what the
// engine does when the disk does: the Nth read, write, flush or truncation of any file fails
// with an errno of the test's choosing, or a write stores only part of its bytes first (a
// short write, as a full disk gives). Every such operation of TOsFile is counted, armed or
// not, so that a test can learn how many a change takes and arm each of them in turn.
//
// The switch is process-wide. Unarmed it costs one relaxed atomic increment per operation.
#pragma once

#include <cerrno>
#include <cstdint>

namespace vx {

enum class TIoOperation : uint8_t { Read = 1, Write = 2, Flush = 4, Truncate = 8 };

struct TIoFault {
  // The counted operation (1-based, counted from SetIoFault) that fails; 0 arms nothing.
  uint64_t Nth = 0;
  int Errno = EIO;
  // A failing write first stores the first half of its bytes.
  bool ShortWrite = false;
  // Every counted operation from the Nth on fails, not just the Nth.
  bool Sticky = false;
  // Which operations are counted (TIoOperation bits); all by default.
  uint8_t Operations = 0xF;
};

// Arms the fault and restarts the count.
void SetIoFault(const TIoFault& fault);
// Disarms it; the count goes on.
void ClearIoFault();
// Operations counted since the last SetIoFault (or since the process began).
uint64_t IoOperationCount();

// What a file operation asks before it runs: whether it must fail now. It then sets errno;
// for a short write, `shortWrite` says to store half of the bytes before failing.
bool IoFaultHits(TIoOperation operation, bool* shortWrite = nullptr);

} // namespace vx
