// Verification and repair of whole tables: a table of notes (a unique index on Name, an
// AutoInc number, a compressed memo over small BLOB blocks, a full-text index on Name)
// is damaged at the byte that causes each finding; verification must report it and change
// no file, repair must mend it, a second verification must be clean, and every record the
// damage did not touch must keep its values.
#include "NotesFixture.h"
#include "storage/BlobFileLayout.h"
#include "storage/DataFileLayout.h"
#include "storage/ErrorCodes.h"
#include "storage/FullText.h"
#include "storage/IndexFileLayout.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>

namespace vx::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class TableVerifyTest : public NotesTableTest {
public:
  // Runs a verification (or repair) and keeps its log lines and progress reports.
  bool Run(bool verifyOnly, bool force = false, bool exclusive = true) {
    log.clear();
    progress.clear();
    // Each run clears both before starting, so `Findings()` and `progress` describe only the
    // latest run. The cursor is exclusive by default; `PreconditionsRefuseTheRun` passes false to
    // see the refusal.
    TDataCursor cursor(db);
    cursor.SetTableName("Notes");
    cursor.SetExclusive(exclusive);
    cursor.SetLogCallback([this](const std::string& line) { log.push_back(line); });
    // Percents are grouped by phase name. For example, 3 records with 20 progress steps give 33,
    // 66 and 100 under "Verifying record, index, and BLOB data".
    cursor.SetProgressCallback(
        [this](const std::string& phase, int percent) { progress[phase].push_back(percent); });
    // The tests expect true when a run has nothing to report, even after a forced rebuild. They
    // expect false when it reports damage or mends it.
    return cursor.VerifyOrRepairTable(verifyOnly, false, force);
  }
  // The findings of the last run: its log without the start and end lines.
  std::vector<std::string> Findings() const {
    std::vector<std::string> findings;
    // The start and completion lines both contain " of table Notes ", so dropping those lines
    // leaves only the findings.
    for (const std::string& line : log)
      if (line.find(" of table Notes ") == std::string::npos) findings.push_back(line);
    return findings;
  }

  // Every log line of the last run, including its "started at" and "completed at" lines.
  std::vector<std::string> log;
  // Keyed by phase; `contains` tells whether a phase reported at all.
  std::map<std::string, std::vector<int>> progress;
};

TEST_F(TableVerifyTest, SoundTableIsValidAndUntouched) {
  Create(30);
  const auto before = Snapshot();
  EXPECT_TRUE(Run(true));
  EXPECT_THAT(Findings(), ElementsAre());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log.front(), HasSubstr("Verification of table Notes started at "));
  EXPECT_THAT(log.back(), HasSubstr("Verification of table Notes completed at "));
  // The byte snapshot proves verification wrote nothing.
  EXPECT_EQ(Snapshot(), before);
  // A forced rebuild of a sound table is no finding.
  EXPECT_TRUE(Run(false, true));
  EXPECT_THAT(Findings(), ElementsAre());
  EXPECT_TRUE(progress.contains("Rebuilding indexes"));
  EXPECT_TRUE(Run(true));
  EXPECT_EQ(Dump(), notes);
}

TEST_F(TableVerifyTest, EmptyTableReportsEachPhaseOnce) {
  Create(0);
  EXPECT_TRUE(Run(true));
  EXPECT_THAT(progress["Verifying headers"], ElementsAre(0, 100));
  // With no records the combined phase reports only its end, and the index walk never reports.
  EXPECT_THAT(progress["Verifying record, index, and BLOB data"], ElementsAre(100));
  EXPECT_FALSE(progress.contains("Verifying index data")); // no records: no walk
}

TEST_F(TableVerifyTest, ProgressStepsFollowTheSession) {
  side.Session.SetProgressSteps(20);
  Create(3);
  EXPECT_TRUE(Run(true));
  // With 3 records each one completes a third of the phase, so each record crosses a step and is
  // reported. The index phase has one secondary index, so it reports once.
  EXPECT_THAT(progress["Verifying record, index, and BLOB data"], ElementsAre(33, 66, 100));
  EXPECT_THAT(progress["Verifying index data"], ElementsAre(100)); // one secondary index
}

TEST_F(TableVerifyTest, ProgressOverAThousandRecords) {
  side.Session.SetProgressSteps(20);
  Create(1000);
  EXPECT_TRUE(Run(true));
  // 20 steps over 1000 records give exactly twenty reports, 5, 10, …, 100, not one per record.
  std::vector<int> expected;
  for (int p = 5; p <= 100; p += 5)
    expected.push_back(p);
  EXPECT_EQ(progress["Verifying record, index, and BLOB data"], expected);
}

TEST_F(TableVerifyTest, PreconditionsRefuseTheRun) {
  Create(1);
  // Each refusal is checked in turn: a shared cursor, a table that an exclusive cursor already
  // holds open, and a read-only cursor asking for repair.
  EXPECT_THAT(EngineErrorOf([&] { Run(true, false, false); }),
              HasSubstr("must be opened exclusively"));
  TDataCursor open(db);
  open.SetTableName("Notes");
  open.SetExclusive(true);
  open.Open();
  EXPECT_THAT(EngineErrorOf([&] { open.VerifyOrRepairTable(true); }),
              HasSubstr("is already in use"));
  open.Close();
  TDataCursor readOnly(db);
  readOnly.SetTableName("Notes");
  readOnly.SetExclusive(true);
  readOnly.SetReadOnly(true);
  EXPECT_THAT(EngineErrorOf([&] { readOnly.VerifyOrRepairTable(false); }),
              HasSubstr("Access denied"));
  // The refused repair leaves the cursor closed, and a read-only verification is still allowed.
  EXPECT_FALSE(readOnly.IsOpen());
  EXPECT_TRUE(readOnly.VerifyOrRepairTable(true));
}

// One damage per finding, at the byte that causes it.
struct TDamage {
  const char* Name;
  std::function<void(TableVerifyTest&)> Apply;
  std::string Finding;      // a part of the finding verification reports
  // Ids of touched records are left out of the final value comparison, because repair may drop or
  // change them.
  std::vector<int> Touched; // the records (1-based) whose values the damage may change
  // What repair says of it; the finding with ", error fixed" when empty.
  std::string Mended{};
};

// gtest finds this overload by argument lookup, so failure messages print only the damage's name.
void PrintTo(const TDamage& damage, std::ostream* out) {
  *out << damage.Name;
}

// Index damage is mended by a rebuild, so repair logs this line instead of the finding with ",
// error fixed".
const std::string IndexesRebuilt =
    "Indexes do not match record data and are invalid, starting to fix indexes";

constexpr int DamagedRecords = 60; // enough for two levels in each tree

// Paths of the data and BLOB files of the Notes table, read and patched in place.
std::string Data(TableVerifyTest& t) {
  return t.File(".dat");
}
std::string Blob(TableVerifyTest& t) {
  return t.File(".blb");
}
int32_t FirstBlockOf(TableVerifyTest& t, int32_t n) {
  // Reads the memo's first BLOB block number from one byte past the field's offset, where every
  // field patch in this file starts.
  return TableVerifyTest::Peek<int32_t>(Data(t), t.FieldAt(n, MemoField) + 1);
}
uint64_t BlockAt(int32_t block) {
  // Blocks are numbered from 1 with a stride of 64 bytes after the header; for example, block 3
  // starts at HeaderSize + 128.
  return blobfile::HeaderSize + static_cast<uint64_t>(block - 1) * 64;
}

// Each entry is applied to a freshly created table of `DamagedRecords` notes before the checks in
// `VerifyReportsRepairMends`.
const TDamage Damages[] = {
    {"DuplicateRecordID",
     [](TableVerifyTest& t) {
       // Record 3 now carries record 2's ID. Repair renumbers it rather than losing values, so no
       // record is listed as touched.
       t.Patch<int32_t>(Data(t), t.RecordAt(3) + RecordLayout::RecordID, 2);
     },
     "Logical record ID 2 for physical record # 3 is invalid",
     {}},
    {"ZeroRecordID",
     [](TableVerifyTest& t) {
       t.Patch<int32_t>(Data(t), t.RecordAt(2) + RecordLayout::RecordID, 0);
     },
     "Logical record ID 0 for physical record # 2 is invalid",
     {}},
    {"Checksum",
     [](TableVerifyTest& t) { t.Patch<double>(Data(t), t.FieldAt(4, ValueField) + 1, 99.0); },
     "Checksum for physical record # 4 (logical record ID of 4) is invalid and the data is most "
     "likely corrupted",
     {4}},
    {"BlobOffsetBeyondTheFile",
     [](TableVerifyTest& t) { t.Patch<int32_t>(Data(t), t.FieldAt(5, MemoField) + 1, 100000); },
     "Invalid BLOB offset into BLOB file for physical record # 5 (logical record ID of 5)",
     {5}},
    {"DeletedRecordHoldingABlob",
     [](TableVerifyTest& t) {
       // The block number is read before the delete, then written back into the deleted record, so
       // a deleted record claims a live block.
       const int32_t first = FirstBlockOf(t, 6);
       t.Delete(6);
       t.Patch<int32_t>(Data(t), t.FieldAt(6, MemoField) + 1, first);
     },
     "Invalid BLOB offset into BLOB file for physical record # 6 (logical record ID of 6)",
     {6}},
    {"BlobOfAnotherValue",
     [](TableVerifyTest& t) {
       // Raises the counter stored in record 2's memo field by 1000, so it no longer matches what
       // the BLOB file holds for that block.
       const uint64_t counter = t.FieldAt(2, MemoField) + 1 + blobfile::FieldCounterOffset;
       t.Patch<int32_t>(Data(t), counter, t.Peek<int32_t>(Data(t), counter) + 1000);
     },
     "Invalid BLOB offset in BLOB file for physical record # 2 (logical record ID of 2)",
     {2}},
    {"BlobChainLoop",
     [](TableVerifyTest& t) {
       const int32_t first = FirstBlockOf(t, 7);
       // The first block's next pointer is set to the block itself, which makes the chain loop.
       t.Patch<int32_t>(Blob(t), BlockAt(first) + blobfile::BlockNextOffset, first);
     },
     "Recursive intra-block pointer in BLOB file for physical record # 7 (logical record ID of 7)",
     {7}},
    {"CompressedValueDamaged",
     [](TableVerifyTest& t) {
       // Overwrites the first two data bytes after the block header, so the compressed value no
       // longer decodes.
       t.Patch<uint16_t>(Blob(t), BlockAt(FirstBlockOf(t, 1)) + blobfile::BlockHeaderSize, 0xFFFF);
     },
     "Invalid BLOB data in BLOB file for physical record # 1 (logical record ID of 1)",
     {1}},
    {"IndexLosesItsTree",
     [](TableVerifyTest& t) { t.Patch<int32_t>(t.File(".idx"), IndexLayout::HdrRoots + 4 * 1, 0); },
     "Indexes do not match record data and are invalid",
     {},
     IndexesRebuilt},
    {"WrongSubtreeCount",
     [](TableVerifyTest& t) {
       TDataTable& table = t.db.OpenTable("Notes");
       TIndexFile& index = table.IndexFile();
       {
         // The root of index 1 must be an inner page, which the 60 records provide. The braces end
         // the page reference before the flush and close write the change to disk.
         TPageRef root = index.FetchPage(nullptr, 1, index.Root(1));
         ASSERT_FALSE(root->IsLeaf());
         root->SetSubtreeCount(0, root->SubtreeCount(0) + 1);
       }
       table.Flush(false);
       t.db.CloseTable(table);
     },
     "Indexes do not match record data and are invalid",
     {},
     IndexesRebuilt},
    {"FreeRecordChainThroughALiveRecord",
     [](TableVerifyTest& t) { t.Patch<int32_t>(Data(t), DataHeader::FirstFree, 3); },
     "Invalid free record chain",
     {}},
    {"RecordCount",
     [](TableVerifyTest& t) { t.Patch<int32_t>(Data(t), DataHeader::RecordCount, 99); },
     "Invalid total record count of 99",
     {}},
    {"LastRecordID",
     [](TableVerifyTest& t) { t.Patch<int32_t>(Data(t), DataHeader::LastRecordID, 2); },
     "Invalid next available record ID of 2",
     {}},
    {"LastAutoInc",
     [](TableVerifyTest& t) { t.Patch<int32_t>(Data(t), DataHeader::LastAutoInc, 1); },
     "Invalid next available auto-increment value of 1",
     {}},
    {"BlobHeaderBehindTheFileEnd",
     [](TableVerifyTest& t) {
       // Moves the header's next-block position 3 below its true value, so it falls short of the
       // blocks the file holds.
       const int32_t next = t.Peek<int32_t>(Blob(t), blobfile::NextBlockOffset);
       t.Patch<int32_t>(Blob(t), blobfile::NextBlockOffset, next - 3);
     },
     "Physical BLOB block count not correct",
     {}},
    {"FreeBlockChainIntoAValue",
     [](TableVerifyTest& t) {
       // Heads the free block chain at a block that record 1's memo still uses.
       t.Patch<int32_t>(Blob(t), blobfile::FirstFreeOffset, FirstBlockOf(t, 1));
     },
     "Invalid free BLOB block chain",
     {}},
    {"FieldOffset",
     [](TableVerifyTest& t) {
       // The Memo field's slot far past the record's end.
       const uint64_t memo = DataHeader::Size + 3 * FieldDesc::DescriptorSize;
       // The descriptor at index 3 (the fourth) is Memo's, so this moves Memo's offset past the
       // record.
       t.Patch<uint16_t>(Data(t), memo + FieldDesc::Offset, 30000);
     },
     "Invalid field offset for field Memo in table header",
     {}},
    {"BlobFieldCount",
     [](TableVerifyTest& t) { t.Patch<int16_t>(Data(t), DataHeader::BlobFieldCount, 0); },
     "Invalid BLOB field count in table header",
     {}},
    {"TextParameters",
     [](TableVerifyTest& t) {
       // The parameter chain starts at a page of a tree.
       const int32_t root = t.Peek<int32_t>(t.File(".idx"), IndexLayout::HdrRoots);
       // The full-text parameter slot is pointed at the root page of the first tree.
       t.Patch<int32_t>(t.File(".idx"), IndexLayout::HdrAuxPages + 4 * IndexLayout::FullTextSlot,
                        root);
     },
     "Invalid or corrupt text indexing parameters in index",
     {}},
    {"IndexFileMissing",
     [](TableVerifyTest& t) { std::filesystem::remove(t.File(".idx")); },
     "Index file missing",
     {}},
};

class TableDamageTest : public TableVerifyTest, public ::testing::WithParamInterface<TDamage> {};

TEST_P(TableDamageTest, VerifyReportsRepairMends) {
  const TDamage& damage = GetParam();
  Create(DamagedRecords);
  // The snapshot is taken after the damage so that verification can be shown to change no file.
  damage.Apply(*this);
  const auto damaged = Snapshot();

  EXPECT_FALSE(Run(true));
  EXPECT_THAT(Findings(), Contains(HasSubstr(damage.Finding)));
  EXPECT_EQ(Snapshot(), damaged) << "verification changed a file";

  EXPECT_FALSE(Run(false));
  // For example, the Checksum damage must be mended as "Checksum for physical record # 4 …
  // corrupted, error fixed".
  const std::string mended =
      damage.Mended.empty() ? damage.Finding + ", error fixed" : damage.Mended;
  EXPECT_THAT(Findings(), Contains(HasSubstr(mended)));
  // The second verification must be clean; on failure, its findings are printed.
  EXPECT_TRUE(Run(true)) << ::testing::PrintToString(Findings());

  // Every record the damage did not touch is there with its values.
  std::vector<TNote> expected;
  // `Touched` is 1-based, so note i is kept unless i + 1 is listed.
  for (size_t i = 0; i < notes.size(); ++i)
    if (std::find(damage.Touched.begin(), damage.Touched.end(), static_cast<int>(i + 1)) ==
        damage.Touched.end())
      expected.push_back(notes[i]);
  std::vector<TNote> after = Dump();
  // Names are unique, so dropping every note whose name is not expected removes only the touched
  // records, whether repair kept them or not. Order and values of the rest are then compared
  // exactly.
  std::erase_if(after, [&](const TNote& note) {
    return std::none_of(expected.begin(), expected.end(),
                        [&](const TNote& e) { return e.Name == note.Name; });
  });
  EXPECT_EQ(after, expected);
}

// Each instance is named after its damage, for example
// `Findings/TableDamageTest.VerifyReportsRepairMends/Checksum`.
INSTANTIATE_TEST_SUITE_P(Findings, TableDamageTest, ::testing::ValuesIn(Damages),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TableVerifyTest, DuplicateKeyInTheRebuildDeletesTheLaterRecord) {
  Create(5);
  // Record 3 takes record 2's name: a second key in the unique index.
  std::string name(21, '\0');
  name.replace(0, 5, "note2");
  std::fstream file(File(".dat"), std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(FieldAt(3, NameField) + 1));
  file.write(name.data(), 21);
  file.close();

  // The rebuild keeps record 2 and deletes record 3, then corrects the header's record count of 5.
  EXPECT_FALSE(Run(false));
  EXPECT_THAT(Findings(),
              AllOf(Contains("Indexes do not match record data and are invalid, starting to fix "
                             "indexes"),
                    Contains("Error rebuilding index keys for physical record # 3 (logical record "
                             "ID of 3), error fixed but physical record deleted"),
                    Contains("Invalid indexes fixed"),
                    Contains("Invalid total record count of 5, error fixed")));
  EXPECT_TRUE(Run(true));
  std::vector<TNote> expected = notes;
  // Index 2 is the third note, the one that was deleted.
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(Dump(), expected);
}

// A BLOB block size outside its limits puts every block elsewhere: the table cannot be
// checked or opened, and says so.
TEST_F(TableVerifyTest, BlobBlockSizeOutsideItsLimitsIsAHeaderError) {
  Create(2);
  for (int32_t size : {0, 17, 65537}) {
    // Each size overwrites the last. Verification and an ordinary read both fail with the header
    // error.
    Patch<int32_t>(File(".dat"), DataHeader::BlobBlockSize, size);
    EXPECT_THAT(EngineErrorOf([&] { Run(true); }), HasSubstr("Header information corrupt")) << size;
    EXPECT_THAT(EngineErrorOf([&] { Dump(); }), HasSubstr("Header information corrupt")) << size;
  }
}

// Emptying the index file for a rebuild drops the parameter chain: it is written again.
TEST_F(TableVerifyTest, RebuildKeepsTheFullTextParameters) {
  TTextIndexParams params = TTextIndexParams::Defaults();
  // Non-default stop words make sure the parameters read back after the forced rebuild are the
  // ones written, not the defaults.
  params.StopWords = {"NOTE7", "and"};
  textParams = params;
  Create(10);
  EXPECT_TRUE(Run(false, true));
  TDataTable& table = db.OpenTable("Notes");
  EXPECT_EQ(ReadTextIndexParams(table.IndexFile()), params);
  db.CloseTable(table);
  EXPECT_TRUE(Run(true));
}

TEST_F(TableVerifyTest, DuplicateRecordIDKeepsTheFirstAndRenumbersTheSecond) {
  Create(3);
  // Record 3 takes record 1's ID. Repair keeps the first holder and gives record 3 the next free
  // ID, 4, one past the highest ID, 3.
  Patch<int32_t>(File(".dat"), RecordAt(3) + RecordLayout::RecordID, 1);
  EXPECT_FALSE(Run(false));
  EXPECT_THAT(Findings(), Contains("Logical record ID 1 for physical record # 3 is invalid, error "
                                   "fixed"));
  EXPECT_EQ(Peek<int32_t>(File(".dat"), RecordAt(1) + RecordLayout::RecordID), 1);
  EXPECT_EQ(Peek<int32_t>(File(".dat"), RecordAt(3) + RecordLayout::RecordID), 4);
  EXPECT_TRUE(Run(true));
}

} // namespace
} // namespace vx::test
