// The header counters at the end of their range. RecordIDs and AutoInc values are never
// issued twice: at 2147483647 the next insert is refused and nothing is written. The change
// counters and the BLOB change counter are only compared for change, so they wrap.
#include "NotesFixture.h"
#include "storage/BlobFileLayout.h"
#include "storage/DataFileLayout.h"
#include "storage/IndexFileLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace vx::test {
namespace {

using ::testing::HasSubstr;

constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

class CounterLimitsTest : public NotesTableTest {
public:
  // Inserts one note; the engine's message, or "no error".
  std::string TryInsert(const TNote& note) {
    TDataCursor cursor(db);
    cursor.SetTableName("Notes");
    cursor.Open();
    return EngineErrorOf([&] { Insert(cursor, note); });
  }
};

TEST_F(CounterLimitsTest, IssuedValuesAreRefusedAtTheirLimit) {
  const struct {
    const char* name;
    size_t offset;
  } cases[] = {{"last RecordID", DataHeader::LastRecordID},
               {"last AutoInc", DataHeader::LastAutoInc}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Create(2); // each case on a table of its own
    Patch<int32_t>(File(".dat"), c.offset, Max);
    const std::string before = ReadBytes(File(".dat"));
    EXPECT_THAT(TryInsert({"late", 1, "memo"}),
                HasSubstr("is full and cannot contain any more data"));
    EXPECT_EQ(ReadBytes(File(".dat")), before) << "a refused insert wrote nothing";
    EXPECT_EQ(Dump(), notes);
    db.DeleteTable("Notes");
  }
}

TEST_F(CounterLimitsTest, ChangeAndBlobCountersWrap) {
  Create(1);
  Patch<int32_t>(File(".dat"), DataHeader::ChangeCount, Max);
  Patch<int32_t>(File(".idx"), IndexLayout::HdrChangeCount, Max);
  Patch<int32_t>(File(".blb"), blobfile::ChangeCountOffset, Max);
  Patch<int32_t>(File(".dat"), DataHeader::LastBlobCounter, Max);
  EXPECT_EQ(TryInsert({"next", 2, "a memo after the wrap"}), "no error");
  EXPECT_EQ(Peek<int32_t>(File(".dat"), DataHeader::ChangeCount), Min);
  EXPECT_EQ(Peek<int32_t>(File(".idx"), IndexLayout::HdrChangeCount), Min);
  EXPECT_EQ(Peek<int32_t>(File(".dat"), DataHeader::LastBlobCounter), Min);
  std::vector<TNote> expected = notes;
  expected.push_back({"next", 2, "a memo after the wrap"});
  EXPECT_EQ(Dump(), expected);
}

} // namespace
} // namespace vx::test
