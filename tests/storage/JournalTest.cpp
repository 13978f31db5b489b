// What a journal left by a writer that died rolls back: the entries up to the last end mark
// of the present format, every entry whose check holds in a journal of the earlier format
// (a check over each entry's data, no end marks), and writes of a group made before it ended.
#include "storage/Journal.h"

#include "platform/File.h"
#include "storage/EngineFile.h"
#include "storage/LittleEndian.h"
#include "storage/StorageEngine.h"
#include "support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

namespace vx {
namespace {

class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    TOsFile file;
    ASSERT_TRUE(file.OpenOrCreate(folder / "t.dat"));
    ASSERT_EQ(file.WriteAt(0, "original-bytes!!", 16), 16);
  }
  std::string Contents() {
    TOsFile file;
    EXPECT_TRUE(file.Open(folder / "t.dat", true, false));
    std::string bytes(static_cast<size_t>(file.Size().value_or(0)), '\0');
    file.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }
  // Rolls back what the journal holds, as a table's next user does.
  void Recover() {
    TJournal journal("t");
    journal.SetPath(folder / "t.jnl");
    ASSERT_TRUE(journal.HoldForOpen(engine, {folder / "t.dat", "", ""}, 0, 0));
    journal.ReleaseWriterByte();
  }

  test::TTempDir folder;
  TStorageEngine engine;

  // The table file open and journalled, as a writer has them.
  struct TWriter {
    TEngineFile Data;
    TJournal Journal{"t"};
    explicit TWriter(JournalTest& test) : Data(test.engine) {
      Data.SetFileName(test.folder / "t.dat");
      Data.Open();
      Journal.SetPath(test.folder / "t.jnl");
      Journal.Attach(0, Data);
    }
  };
};

TEST_F(JournalTest, AWriteWithoutItsEndMarkIsNotRolledBack) {
  {
    TWriter writer(*this);
    TEngineFile& data = writer.Data;
    TJournal& journal = writer.Journal;
    data.Seek(TSeekOrigin::Beginning, 0);
    data.WriteBytes("AAAA", 4); // journalled in a first write
    data.Seek(TSeekOrigin::Beginning, 8);
    data.WriteBytes("BBBB", 4); // in a second one, whose end mark is about to go
    data.Seek(TSeekOrigin::End, 0);
    data.WriteBytes("grown", 5);
    journal.Close(); // the writer dies
  }
  TOsFile journal;
  ASSERT_TRUE(journal.Open(folder / "t.jnl", false, false));
  const uint64_t size = journal.Size().value();
  ASSERT_EQ(journal.WriteAt(size - 1, "?", 1), 1); // the last end mark, torn
  journal.Close();
  Recover();
  // The first write's originals and the original size (journalled with the first write)
  // are rolled back; the torn write's are not trusted. (The first four bytes, a table
  // file's change counter, move on past what the writer left.)
  const std::string after = Contents();
  EXPECT_EQ(after.size(), 16u);
  EXPECT_EQ(after.substr(4), "inalBBBBes!!");
}

TEST_F(JournalTest, AWriteTooLargeToWaitIsMadeAfterTheWaitingOnesAndRolledBackWithThem) {
  std::string original(600 << 10, '\0');
  for (size_t i = 0; i < original.size(); ++i)
    original[i] = static_cast<char>('a' + i % 26);
  {
    TOsFile file;
    ASSERT_TRUE(file.Open(folder / "t.dat", false, false));
    ASSERT_EQ(file.WriteAt(0, original.data(), original.size()),
              static_cast<int64_t>(original.size()));
  }
  const std::string large(300 << 10, 'L');
  {
    TWriter writer(*this);
    TEngineFile& data = writer.Data;
    TJournal& journal = writer.Journal;
    journal.BeginGroup();
    data.Seek(TSeekOrigin::Beginning, 100);
    data.WriteBytes("small", 5); // waits
    data.Seek(TSeekOrigin::Beginning, 1000);
    data.WriteBytes(large.data(), static_cast<uint32_t>(large.size())); // made at once
    data.Seek(TSeekOrigin::End, 0);
    data.WriteBytes("grown", 5); // waits
    const std::string now = Contents();
    EXPECT_EQ(now.substr(100, 5), "small");
    EXPECT_EQ(now.substr(1000, large.size()), large);
    EXPECT_EQ(now.size(), original.size());
    journal.Close(); // the writer dies before the group ends
  }
  Recover();
  // Everything made is undone: the small write, the large one, and nothing grew. (The first
  // four bytes, a table file's change counter, move on past what the writer left.)
  const std::string after = Contents();
  ASSERT_EQ(after.size(), original.size());
  EXPECT_TRUE(after.substr(4) == original.substr(4));
}

TEST_F(JournalTest, AJournalOfTheEarlierFormatIsRolledBackUpToItsFirstBadEntry) {
  const uint32_t nonce = 0x12345678;
  auto crc = [](uint32_t value, const void* bytes, size_t length) {
    return static_cast<uint32_t>(
        ::crc32(value, static_cast<const Bytef*>(bytes), static_cast<uInt>(length)));
  };
  std::string image(16, '\0');
  std::memcpy(image.data(), "VXDBJNL\1", 8);
  PutLE<uint32_t>(reinterpret_cast<uint8_t*>(&image[8]), nonce);
  PutLE<uint32_t>(reinterpret_cast<uint8_t*>(&image[12]), crc(0, image.data(), 12));
  auto entry = [&](uint8_t type, uint64_t offset, const std::string& data) {
    uint8_t head[20] = {0, type};
    PutLE<uint32_t>(head + 4, static_cast<uint32_t>(data.size()));
    PutLE<uint64_t>(head + 8, offset);
    uint8_t nonceBytes[4];
    PutLE<uint32_t>(nonceBytes, nonce);
    uint32_t check = crc(crc(crc(0, nonceBytes, 4), head, 16), data.data(), data.size());
    PutLE<uint32_t>(head + 16, check);
    return std::string(reinterpret_cast<char*>(head), 20) + data;
  };
  image += entry(1, 16, "");    // the original size
  image += entry(0, 0, "orig"); // the original bytes at 0
  std::string bad = entry(0, 8, "-by-");
  bad.back() = 'X'; // its data does not match its check: it and what follows are ignored
  image += bad + entry(0, 12, "!!!!");
  {
    TOsFile journal;
    ASSERT_TRUE(journal.OpenOrCreate(folder / "t.jnl"));
    ASSERT_EQ(journal.WriteAt(0, image.data(), image.size()), static_cast<int64_t>(image.size()));
    TOsFile data;
    ASSERT_TRUE(data.Open(folder / "t.dat", false, false));
    ASSERT_EQ(data.WriteAt(0, "CCCCCCCCCCCCCCCCmore", 20), 20);
  }
  Recover();
  const std::string after = Contents();
  EXPECT_EQ(after.size(), 16u);
  EXPECT_EQ(after.substr(4), "CCCCCCCCCCCC");
}

} // namespace
} // namespace vx
