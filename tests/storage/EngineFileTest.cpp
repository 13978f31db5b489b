/*
 * Exercises TEngineFile, the engine's handle on a table or backup file stored on disk or in
 * memory. Files are opened through a shared TStorageEngine: openers in one process share one
 * underlying file, each with its own handle, and exclusive access is enforced against other
 * openers and other processes. The tests cover sharing and denial, forced read-only opening, short
 * reads, temporary and memory files, and byte-range locks. They also cover copying to and from
 * files or streams, with optional compression and progress reports.
 */
#include "storage/EngineFile.h"

#include "storage/EngineError.h"
#include "storage/MemoryFile.h"
#include "storage/StorageEngine.h"
#include "support/ChildProcess.h"
#include "support/EngineErrorOf.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace vx {
namespace {

using test::EngineErrorOf;

class EngineFileTest : public ::testing::Test {
protected:
  // Builds a file object bound to the fixture's engine without opening it, so the caller chooses
  // between Open and CreateNew.
  std::unique_ptr<TEngineFile> File(const std::string& name, bool inMemory = false) {
    auto file = std::make_unique<TEngineFile>(engine);
    file->SetFileName(name);
    file->SetInMemory(inMemory);
    return file;
  }
  // Creates the file fresh and writes the contents from the start, leaving it open with the
  // position just after the last byte.
  std::unique_ptr<TEngineFile> Created(const std::string& name, const std::string& contents,
                                       bool inMemory = false) {
    auto file = File(name, inMemory);
    file->CreateNew();
    file->WriteBytes(contents.data(), static_cast<uint32_t>(contents.size()));
    return file;
  }
  // Sizes the buffer from GetPhysicalSize and reads from offset 0, so it returns exactly the
  // current contents.
  static std::string ReadAll(TEngineFile& file) {
    std::string contents(file.GetPhysicalSize(), '\0');
    file.Seek(TSeekOrigin::Beginning, 0);
    file.ReadBytes(contents.data(), static_cast<uint32_t>(contents.size()));
    return contents;
  }

  test::TTempDir dir;
  // All files of a test share this one engine, which is how the openers here see each other's
  // openings and exclusivity.
  TStorageEngine engine;
};

TEST_F(EngineFileTest, OpenersInOneProcessShareAFileUnlessEitherIsExclusive) {
  std::string name = dir.WriteFile("Vars.dat", "data");
  std::string denied =
      "VXDB Engine Error # 11013 Access denied to table or backup file '" + dir / "VARS.dat" + "'";
  auto first = File(name);
  first->Open();
  auto second = File(dir / "VARS.dat"); // the same file by another spelling
  second->Open();
  // Both openers reach one shared underlying file but hold distinct handles.
  EXPECT_EQ(second->File(), first->File());
  EXPECT_NE(second->Handle(), first->Handle());

  auto exclusive = File(dir / "VARS.dat");
  exclusive->SetExclusive(true);
  // While others hold the file, the exclusive opener is refused for open, create, rename and
  // delete alike. Each refusal gives the access-denied message naming the opener's own spelling of
  // the path.
  EXPECT_EQ(EngineErrorOf([&] { exclusive->Open(); }), denied);
  EXPECT_EQ(EngineErrorOf([&] { exclusive->CreateNew(); }), denied);
  EXPECT_EQ(EngineErrorOf([&] { exclusive->Rename(dir / "Other.dat"); }), denied);
  EXPECT_EQ(EngineErrorOf([&] { exclusive->Delete(); }), denied);

  first->Close();
  second->Close();
  exclusive->Open();
  // Now the exclusive opener holds the file, so the reverse is refused too.
  EXPECT_EQ(EngineErrorOf([&] { second->Open(); }), denied);
  exclusive->Close();
  second->Open(); // handles are never reused
  EXPECT_EQ(ReadAll(*second), "data");

  // A missing file raises 11010 naming the path as given.
  auto missing = File(dir / "Missing.dat");
  EXPECT_EQ(EngineErrorOf([&] { missing->Open(); }),
            "VXDB Engine Error # 11010 Table or backup file '" + dir / "Missing.dat" +
                "' does not exist");
}

TEST_F(EngineFileTest, AnotherProcessHoldingTheFileExclusivelyDeniesAccess) {
  std::string name = dir.WriteFile("Vars.dat", "data");
  // The lambda runs in the child and returns whether its exclusive open succeeded. Its objects are
  // static, so they outlive the lambda and the file stays held.
  test::THoldingChild child([&] {
    static TStorageEngine ownEngine; // a process of its own has its own engine
    static TEngineFile held(ownEngine);
    held.SetFileName(name);
    held.SetExclusive(true);
    held.Open();
    return held.IsOpen();
  });
  ASSERT_TRUE(child.Held());
  auto file = File(name);
  try {
    file->Open();
    FAIL() << "opened";
  } catch (const EVXDBEngineError& e) {
    EXPECT_EQ(e.Message(),
              "VXDB Engine Error # 11013 Access denied to table or backup file '" + name + "'");
    // Besides the engine code, the error carries the OS code of the refused open.
    EXPECT_EQ(e.OSErrorCode(), 32u);
  }
}

TEST_F(EngineFileTest, AFileWithoutWriteBitsOpensReadOnlyForcedEvenForRoot) {
  std::string name = dir.WriteFile("Vars.dat", "data");
  // Removes every permission bit and then restores only owner read, so no one has a write bit.
  std::filesystem::permissions(name, std::filesystem::perms::all,
                               std::filesystem::perm_options::remove);
  std::filesystem::permissions(name, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::add);
  auto file = File(name);
  // Open is not refused: the file comes up read-only with the forced flag set. The test name
  // expects this even when run as root.
  file->Open();
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_TRUE(file->ReadOnlyForced());
  EXPECT_EQ(ReadAll(*file), "data");
  // A write through the forced read-only file raises 9218 and leaves the contents untouched.
  EXPECT_EQ(EngineErrorOf([&] { file->WriteBytes("x", 1); }),
            "VXDB Engine Error # 9218 Error writing to the table or backup file '" + name + "'");
  EXPECT_EQ(ReadAll(*file), "data");

  auto writable = File(dir.WriteFile("Other.dat", "x"));
  writable->Open();
  EXPECT_FALSE(writable->ReadOnly());
  EXPECT_FALSE(writable->ReadOnlyForced());
}

TEST_F(EngineFileTest, ShortReadsFailUnlessAllowed) {
  auto file = Created(dir / "T.dat", "abc");
  file->Seek(TSeekOrigin::Beginning, 1);
  char buffer[8];
  // From offset 1 of a 3-byte file, only 2 bytes remain. With the third argument true, the short
  // count is returned instead of an error.
  EXPECT_EQ(file->ReadBytes(buffer, 8, true), 2u);
  file->Seek(TSeekOrigin::Beginning, 1);
  EXPECT_EQ(EngineErrorOf([&] { file->ReadBytes(buffer, 8); }),
            "VXDB Engine Error # 9217 Error reading from the table or backup file '" +
                dir / "T.dat" + "'");
}

TEST_F(EngineFileTest, TemporaryFilesGoAtTheirLastClose) {
  for (bool inMemory : {false, true}) {
    auto file = File(dir / "Temp.dat", inMemory);
    // Set before CreateNew, so Exists reports false for both disk and memory storage once the last
    // opener closes.
    file->SetTemporary(true);
    file->CreateNew();
    file->Close();
    EXPECT_FALSE(file->Exists()) << inMemory;
  }
}

TEST_F(EngineFileTest, MemoryFilesKeepTheirContentsAfterTheLastClose) {
  std::string name = "Memory/Vars.dat";
  // Unlike a temporary file, a memory file outlives its last close and can be reopened, renamed
  // and deleted by name.
  auto file = Created(name, "kept", true);
  file->Close();
  EXPECT_TRUE(file->Exists());
  file->Open();
  EXPECT_EQ(ReadAll(*file), "kept");
  file->Close();
  file->Rename("Memory/Renamed.dat");
  EXPECT_FALSE(File(name, true)->Exists());
  file->Delete();
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(EngineErrorOf([&] { file->Open(); }),
            "VXDB Engine Error # 11010 Table or backup file 'Memory/Renamed.dat' does not exist");
  // Deleting an already deleted file raises the same 11010 error as opening it.
  EXPECT_EQ(EngineErrorOf([&] { file->Delete(); }),
            "VXDB Engine Error # 11010 Table or backup file 'Memory/Renamed.dat' does not exist");
}

TEST_F(EngineFileTest, MemoryFilesReadWriteAndCutLikeDiskFiles) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    auto file = Created(dir / "T.dat", "", inMemory);
    char buffer[4];
    EXPECT_EQ(file->ReadBytes(buffer, 4, true), 0u); // at the end
    file->Seek(TSeekOrigin::Beginning, 10);
    EXPECT_EQ(file->ReadBytes(buffer, 4, true), 0u); // past the end
    // A write past the end extends the file, across a chunk boundary, zeros before it.
    std::string tail(100, 'z');
    // The write starts 50 bytes before the chunk boundary and ends 50 bytes past it. So the size
    // becomes ChunkSize + 50 and the skipped bytes read as zeros.
    file->Seek(TSeekOrigin::Beginning, TMemoryFile::ChunkSize - 50);
    file->WriteBytes(tail.data(), 100);
    EXPECT_EQ(file->GetPhysicalSize(), TMemoryFile::ChunkSize + 50u);
    EXPECT_EQ(ReadAll(*file), std::string(TMemoryFile::ChunkSize - 50, '\0') + tail);
    // A 0-byte write cuts the file at the position; a later write beyond it sees zeros.
    file->Seek(TSeekOrigin::Beginning, 5);
    file->WriteBytes(nullptr, 0);
    EXPECT_EQ(file->GetPhysicalSize(), 5u);
    // Seeking 3 past the end gives 5 + 3 = 8. The five kept bytes were zeros from the extension,
    // so the file reads as eight zeros and then '!'.
    file->Seek(TSeekOrigin::End, 3);
    file->WriteBytes("!", 1);
    EXPECT_EQ(ReadAll(*file), std::string(8, '\0') + "!");
    file->Close();
    file->Delete();
  }
}

TEST_F(EngineFileTest, LockedRangesRefuseEveryOverlap) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    auto file = Created(dir / "Locks.dat", "", inMemory);
    ASSERT_TRUE(file->LockRegion(100, 10)); // bytes 100..109
    ASSERT_TRUE(file->LockRegion(120, 10)); // bytes 120..129
    struct Case {
      uint64_t offset, length;
      bool locks;
    } cases[] = {
        {100, 10, false}, {105, 1, false}, {109, 20, false}, // starts inside
        {95, 6, false},                                      // ends inside
        {110, 11, false},                                    // reaches the range after it
        {90, 50, false},                                     // covers both
        {110, 10, true},                                     // the gap between them exactly
    };
    // Any overlap with a held range is refused, even a single byte. A range that exactly fills the
    // gap between the two held ranges does lock.
    for (const Case& c : cases)
      EXPECT_EQ(file->LockRegion(c.offset, c.length), c.locks) << c.offset << "+" << c.length;
    EXPECT_FALSE(file->UnlockRegion(101, 1)); // never locked
    // Unlocking takes the exact range that was locked, after which bytes inside it can be locked
    // again.
    EXPECT_TRUE(file->UnlockRegion(100, 10));
    EXPECT_TRUE(file->LockRegion(105, 1));
    file->Close();
    EXPECT_FALSE(file->LockRegion(0, 1)); // not open
    file->Delete();
  }
}

class FileCopyTest : public EngineFileTest {
protected:
  // Builds three pieces plus 1000 bytes in which every third byte varies and the rest are 'a'. So
  // compression shrinks the data and the copy spans several pieces.
  void SetUp() override {
    // Three pieces and a bit, half of it compressible.
    for (size_t i = 0; i < 3 * TEngineFile::CopyPieceSize + 1000; ++i)
      contents += static_cast<char>(i % 3 == 0 ? (i * 7919) >> 8 : 'a');
    source = Created(dir / "Source.dat", contents);
  }
  std::string contents;
  std::unique_ptr<TEngineFile> source;
};

TEST_F(FileCopyTest, CompressedCopiesRestoreTheSourceExactly) {
  for (bool inMemory : {false, true}) {
    for (int level : {0, 1, 9}) {
      SCOPED_TRACE(testing::Message() << "level " << level << (inMemory ? " memory" : " disk"));
      std::vector<int> reports;
      // Level 0 writes the raw bytes; any other level compresses them.
      source->CopyToFile(
          10, [&](const std::string&, int percent) { reports.push_back(percent); }, level,
          dir / "Copy.bak", inMemory);
      auto copy = File(dir / "Copy.bak", inMemory);
      copy->Open();
      std::string stored = ReadAll(*copy);
      copy->Close();
      if (level == 0) {
        EXPECT_EQ(stored, contents);
      } else {
        // A compressed copy starts with a 16-byte MD5 marker followed by the level as a single
        // byte.
        TDigest marker = Md5("VXDB_COMP");
        EXPECT_EQ(stored.substr(0, 16), std::string(marker.begin(), marker.end()));
        EXPECT_EQ(stored[16], level);
        EXPECT_LT(stored.size(), contents.size());
      }
      // Progress runs from 0 to 100 without going back, with at least four reports along the way.
      EXPECT_EQ(reports.front(), 0);
      EXPECT_EQ(reports.back(), 100);
      EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
      EXPECT_GE(reports.size(), 4u);

      auto restored = Created(dir / "Restored.dat", "old contents to be replaced");
      // CopyFromFile recognises the copy's format itself and replaces the old, longer contents
      // entirely.
      restored->CopyFromFile(0, {}, dir / "Copy.bak", inMemory);
      EXPECT_EQ(ReadAll(*restored), contents);
      restored->Close();
      copy->Delete();
    }
  }
}

TEST_F(FileCopyTest, StreamsHoldSeveralCopiesOneAfterAnother) {
  auto second = Created(dir / "Second.dat", "second file");
  auto stream = Created(dir / "Backup.bak", "header");
  // The stream holds a 6-byte header, a compressed source, the 11-byte second file raw, and the
  // raw source again, back to back.
  source->CopyToStream(*stream, 20, {}, 6);
  second->CopyToStream(*stream, 20, {}, 0);
  source->CopyToStream(*stream, 20, {}, 0);

  stream->Seek(TSeekOrigin::Beginning, 6);
  auto target = Created(dir / "Target.dat", "");
  // The last argument is the uncompressed length. Reading the compressed copy leaves the position
  // at the start of the second file, which the skip then passes over.
  target->CopyFromStream(*stream, 0, {}, contents.size());
  target->SkipInStream(*stream, 11);
  uint64_t rawStart = stream->Seek(TSeekOrigin::Current, 0);
  // The raw source is the last thing written, so it starts contents.size() bytes before the end of
  // the stream.
  EXPECT_EQ(rawStart, stream->GetPhysicalSize() - contents.size());
  target->CopyFromStream(*stream, 0, {}, contents.size());
  EXPECT_EQ(ReadAll(*target), contents + contents);

  // A stream that ends early is a short read.
  stream->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(rawStart));
  // Asking to skip one byte more than remains raises the read error, naming the stream's file
  // rather than the target.
  EXPECT_EQ(EngineErrorOf([&] { target->SkipInStream(*stream, contents.size() + 1); }),
            "VXDB Engine Error # 9217 Error reading from the table or backup file '" +
                dir / "Backup.bak" + "'");
}

} // namespace
} // namespace vx
