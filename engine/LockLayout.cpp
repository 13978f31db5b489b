/*
 * Computes A, R0 and R1 once; members initialize in declaration order, so r0_ reads lastByte_.
 * Without large file support A is 4294967295, R0 is 4294901760 and R1 is 4294897664.
 */
#include "engine/LockLayout.h"

#include "storage/StorageEngine.h"

#include <limits>

namespace vx {

TLockLayout::TLockLayout(bool largeFileSupport, uint32_t maxRecordCount)
    : lastByte_(largeFileSupport ? uint64_t{std::numeric_limits<int64_t>::max()}
                                 : uint64_t{std::numeric_limits<uint32_t>::max()}),
      maxRecords_(maxRecordCount), r0_(lastByte_ - RegionSize), r1_(r0_ - MaxTables) {}

TLockLayout::TLockLayout(const TStorageSettings& settings)
    : TLockLayout(settings.LargeFileSupport, settings.MaxRecordCount()) {}

} // namespace vx
