#include "engine/LockLayout.h"

#include "platform/FileLock.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

struct TLayoutCase {
  bool LargeFileSupport;
  uint32_t MaxRecords;
  uint64_t A;
  uint64_t R0;
  uint64_t R1;
};

// Every process must lock the same bytes: the offsets are part of the file format.
TEST(LockLayoutTest, RegionsLieWhereEveryProcessExpectsThemAndNeverOverlap) {
  const TLayoutCase cases[] = {
      {false, 200'000'000, 4294967295u, 4294901760u, 4294897664u},
      {true, 1'000'000'000, 9223372036854775807u, 9223372036854710272u, 9223372036854706176u},
  };
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.LargeFileSupport ? "large files" : "4 GB files");
    TLockLayout layout(c.LargeFileSupport, c.MaxRecords);
    EXPECT_EQ(layout.LastByte(), c.A);
    EXPECT_EQ(layout.LockFileReadRegion(), c.R0);
    EXPECT_EQ(layout.LockFileWriteLock().Offset + layout.LockFileWriteLock().Length, c.A);
    EXPECT_EQ(layout.TableTransactionByte(1), c.R0 - 1);
    EXPECT_EQ(layout.TableTransactionByte(4096), c.R1);
    EXPECT_EQ(layout.DatabaseTransactionLock().Offset, c.R1);
    EXPECT_EQ(layout.DatabaseTransactionLock().Length, 4096u);
    EXPECT_EQ(layout.TableReadRegion(1), c.R1 - 65535);
    EXPECT_EQ(layout.TableWriteLock(2).Offset + layout.TableWriteLock(2).Length,
              layout.TableReadRegion(1)); // slot regions touch without overlapping
    EXPECT_EQ(layout.DatabaseWriteLock().Offset, layout.TableReadRegion(4096));
    EXPECT_EQ(layout.DatabaseWriteLock().Offset, c.R1 - 268431360);
    EXPECT_EQ(layout.DatabaseWriteLock().Offset + layout.DatabaseWriteLock().Length, c.R1);

    EXPECT_EQ(layout.RecordByte(1), c.A - 1);
    EXPECT_EQ(layout.TableLock().Offset, c.A - c.MaxRecords);
    EXPECT_EQ(layout.RecordByte(static_cast<int32_t>(c.MaxRecords)), layout.TableLock().Offset);
    EXPECT_EQ(layout.SemaphoreByte(1), layout.TableLock().Offset - 1);
    EXPECT_EQ(layout.SemaphoreByte(1024), c.A - c.MaxRecords - 1024);

    // Every range is one the system can lock, and with large files all lie above the bytes
    // that keep the files' sharing modes (2^62 and the byte after it).
    for (TLockRegion range : {layout.LockFileWriteLock(), layout.DatabaseWriteLock(),
                              layout.TableLock(), TLockRegion{layout.SemaphoreByte(1024), 1}}) {
      EXPECT_TRUE(IsValidLockRange(range.Offset, range.Length));
      if (c.LargeFileSupport) {
        EXPECT_GT(range.Offset, (uint64_t{1} << 62) + 1);
      }
    }
  }
}

} // namespace
} // namespace vx
