// Shared read-only mappings of file heads that survive the file being cut behind them.
//
// Reading a page of a shared mapping that lies wholly past the end of its file raises
// SIGBUS, which would end the process when another program cuts a table file short while
// the engine watches its header. Every head mapping is therefore registered with a SIGBUS
// handler: a fault inside a registered mapping puts a private page of 0xFF bytes over the
// faulting page, marks the mapping lost and lets the read go on. The owner sees the loss on
// its next look (HeadMappingLost), drops the mapping and reads the file instead, where the
// short file shows as the error it is. 0xFF bytes never equal a stamp of a sound header
// (whose reserved bytes are zero) nor a journal's header, so the read that faulted cannot
// take the lost page for an unchanged header either.
//
// Faults outside every registered mapping go to the handler that was there before, or end
// the process as they would have.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

struct THeadMapping {
  const uint8_t* Bytes = nullptr; // null: no mapping
  size_t Slot = 0;
};

// Maps the first `length` bytes of the open descriptor shared and read-only, under the
// guard. No mapping when the system refuses it or too many are registered.
THeadMapping MapGuardedHead(int fd, size_t length);
// Unregisters and unmaps a mapping MapGuardedHead made.
void UnmapGuardedHead(const THeadMapping& mapping, size_t length);
// True once a read of the mapping faulted because its file was cut below it.
bool HeadMappingLost(const THeadMapping& mapping);

} // namespace vx
