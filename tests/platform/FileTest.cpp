#include "platform/File.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/OsError.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unicode/unistr.h>

namespace vx {
namespace {

using test::RunInChild;
using test::THoldingChild;

constexpr uint64_t MaxOffset = uint64_t{INT64_MAX}; // 2^63 - 1

class FileTest : public ::testing::Test {
protected:
  test::TTempDir dir;
  std::string name = dir.WriteFile("Table.dat", "0123456789");
};

struct TOpening {
  bool readOnly;
  bool exclusive;
};

// Every combination that matters for sharing: who holds the file in another process, who
// asks, and whether the second open succeeds.
TEST_F(FileTest, SharingModesHoldAcrossProcesses) {
  struct Case {
    TOpening holder, request;
    bool opens;
  } cases[] = {
      {{false, false}, {false, false}, true}, // shared beside shared
      {{true, false}, {false, false}, true},
      {{false, false}, {false, true}, false}, // exclusive beside shared
      {{false, true}, {false, false}, false}, // shared beside exclusive
      {{false, true}, {true, true}, false},
      {{true, true}, {false, false}, false}, // a read-only exclusive opener still excludes
      {{true, false}, {true, true}, false},
      {{true, true}, {true, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "holder ro=" << c.holder.readOnly << " ex=" << c.holder.exclusive
                 << ", request ro=" << c.request.readOnly << " ex=" << c.request.exclusive);
    THoldingChild child([&] {
      static TOsFile held; // stays open until the child ends
      return held.Open(name, c.holder.readOnly, c.holder.exclusive);
    });
    ASSERT_TRUE(child.Held());
    TOsFile file;
    EXPECT_EQ(file.Open(name, c.request.readOnly, c.request.exclusive), c.opens);
    if (!c.opens) {
      EXPECT_EQ(LastOsError(), TOsError{ERROR_SHARING_VIOLATION});
    }
  }
}

TEST_F(FileTest, CreateRefusesAFileHeldElsewhereWithoutTouchingIt) {
  {
    THoldingChild child([&] {
      static TOsFile held;
      return held.Open(name, true, false);
    });
    ASSERT_TRUE(child.Held());
    TOsFile file;
    EXPECT_FALSE(file.Create(name));
    EXPECT_EQ(LastOsError(), TOsError{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(std::filesystem::file_size(name), 10u);
  }
  TOsFile file;
  ASSERT_TRUE(file.Create(name));
  EXPECT_EQ(file.Size(), 0u);
}

// A private work file: it holds what is written, adds no name to its folder, and a folder
// that is missing is an error, not a file made elsewhere.
TEST_F(FileTest, AnUnnamedFileLeavesNothingInItsFolder) {
  const auto entries = [&] {
    auto range = std::filesystem::directory_iterator(dir.Path());
    return std::distance(std::filesystem::begin(range), std::filesystem::end(range));
  };
  const auto before = entries();
  TOsFile file;
  ASSERT_TRUE(file.CreateUnnamed(dir.Path().string()));
  EXPECT_EQ(file.WriteAt(8192, "spill", 5), 5);
  char back[5] = {};
  EXPECT_EQ(file.ReadAt(8192, back, 5), 5);
  EXPECT_EQ(std::string(back, 5), "spill");
  EXPECT_EQ(entries(), before);
  file.Close();
  EXPECT_EQ(entries(), before);
  EXPECT_FALSE(file.CreateUnnamed((dir.Path() / "missing").string()));
  EXPECT_EQ(LastOsError(), TOsError{ERROR_FILE_NOT_FOUND});
}

TEST_F(FileTest, ByteRangeLocksConflictAcrossProcessesAtOnce) {
  for (bool holderReadOnly : {false, true}) {
    for (bool requesterReadOnly : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "holder ro=" << holderReadOnly << ", requester ro=" << requesterReadOnly);
      THoldingChild child([&] {
        static TOsFile held;
        return held.Open(name, holderReadOnly, false) && held.LockRegion(100, 10) &&
               held.LockRegion(MaxOffset, 1);
      });
      ASSERT_TRUE(child.Held());
      TOsFile file;
      ASSERT_TRUE(file.Open(name, requesterReadOnly, false));
      EXPECT_FALSE(file.LockRegion(105, 1));
      EXPECT_EQ(LastOsError(), TOsError{ERROR_SHARING_VIOLATION});
      EXPECT_FALSE(file.LockRegion(90, 11)); // reaches the held range's first byte
      EXPECT_FALSE(file.LockRegion(MaxOffset, 1));
      EXPECT_TRUE(file.LockRegion(110, 5)); // the neighbours on both sides
      EXPECT_TRUE(file.LockRegion(90, 10));
      EXPECT_TRUE(file.LockRegion(MaxOffset - 1, 1));
    }
  }
}

TEST_F(FileTest, OverlappingLocksFailThroughTheSameFile) {
  TOsFile file;
  ASSERT_TRUE(file.Open(name, false, false));
  ASSERT_TRUE(file.LockRegion(10, 10)); // bytes 10..19
  EXPECT_FALSE(file.LockRegion(10, 10));
  EXPECT_FALSE(file.LockRegion(15, 1));  // starts inside
  EXPECT_FALSE(file.LockRegion(0, 11));  // ends inside
  EXPECT_FALSE(file.LockRegion(0, 100)); // covers it
  EXPECT_EQ(LastOsError(), TOsError{ERROR_SHARING_VIOLATION});
  EXPECT_TRUE(file.LockRegion(20, 1)); // right after it
  EXPECT_TRUE(file.LockRegion(0, 10));
  EXPECT_FALSE(file.LockRegion(5, 0));         // not a range
  EXPECT_FALSE(file.LockRegion(MaxOffset, 2)); // beyond 2^63 - 1

  EXPECT_FALSE(file.UnlockRegion(11)); // no range starts there
  EXPECT_EQ(LastOsError(), TOsError{ERROR_NOT_LOCKED});
  EXPECT_TRUE(file.UnlockRegion(10));
  EXPECT_TRUE(file.LockRegion(15, 1));
  EXPECT_TRUE(RunInChild([&] {
    TOsFile other; // another process sees byte 15 locked and byte 10 free again
    return other.Open(name, false, false) && !other.LockRegion(15, 1) && other.LockRegion(10, 1);
  }));
}

TEST_F(FileTest, RangesLockedEndToEndUnlockAsOne) {
  TOsFile file;
  ASSERT_TRUE(file.Open(name, false, false));
  for (uint64_t at : {40, 41, 42, 43, 50})
    ASSERT_TRUE(file.LockRegion(at, 1));
  // Only held ranges lying end to end that cover the range exactly; else nothing changes.
  for (auto [start, length] : {std::pair<uint64_t, uint64_t>{40, 5}, {42, 3}, {40, 11}, {39, 5}}) {
    EXPECT_FALSE(file.UnlockRegions(start, length)) << start << "+" << length;
    EXPECT_EQ(LastOsError(), TOsError{ERROR_NOT_LOCKED});
  }
  EXPECT_TRUE(file.UnlockRegions(40, 3));
  EXPECT_FALSE(file.UnlockRegion(41));
  EXPECT_TRUE(RunInChild([&] {
    TOsFile other; // bytes 40..42 are free again, 43 and 50 still held
    return other.Open(name, false, false) && other.LockRegion(40, 3) && !other.LockRegion(43, 1) &&
           !other.LockRegion(50, 1);
  }));
  EXPECT_TRUE(file.UnlockRegions(43, 1));
  EXPECT_TRUE(file.LockRegion(40, 4));
}

TEST_F(FileTest, TwoRangesUnlockTogetherAndNothingHeldBetweenThemIsGivenBack) {
  TOsFile file;
  ASSERT_TRUE(file.Open(name, false, false));
  for (auto [start, length] : {std::pair<uint64_t, uint64_t>{10, 5}, {30, 1}, {60, 4}})
    ASSERT_TRUE(file.LockRegion(start, length));
  // 30 lies between 10 and 60: each of the two on its own, 30 stays held.
  EXPECT_TRUE(file.UnlockRegionPair(60, 10));
  EXPECT_EQ(file.HeldRanges().Count(), 1u);
  EXPECT_TRUE(RunInChild([&] {
    TOsFile other;
    return other.Open(name, false, false) && other.LockRegion(10, 5) && other.LockRegion(60, 4) &&
           !other.LockRegion(30, 1);
  }));
  // Neighbours go with one unlock of the span from one to the other.
  ASSERT_TRUE(file.LockRegion(10, 5));
  EXPECT_TRUE(file.UnlockRegionPair(10, 30));
  EXPECT_EQ(file.HeldRanges().Count(), 0u);
  EXPECT_TRUE(RunInChild([&] {
    TOsFile other;
    return other.Open(name, false, false) && other.LockRegion(10, 21);
  }));
  // One of them not held: the other is still given back, and the answer is false.
  ASSERT_TRUE(file.LockRegion(10, 5));
  EXPECT_FALSE(file.UnlockRegionPair(10, 30));
  EXPECT_EQ(LastOsError(), TOsError{ERROR_NOT_LOCKED});
  EXPECT_EQ(file.HeldRanges().Count(), 0u);
}

// The ranges given back are reused for the next ones taken: each must then hold exactly the
// range it was taken for.
TEST(LockRanges, ARangeTakenAfterOthersWereGivenBackHoldsOnlyItself) {
  TLockRanges ranges;
  ASSERT_TRUE(ranges.Add(100, 50)); // 100..149
  ASSERT_TRUE(ranges.Add(200, 1));
  ASSERT_TRUE(ranges.Add(201, 1));
  ASSERT_TRUE(ranges.Remove(100).has_value());
  ASSERT_TRUE(ranges.RemoveRun(200, 2));
  EXPECT_EQ(ranges.Count(), 0u);
  ASSERT_TRUE(ranges.Add(10, 5)); // 10..14
  ASSERT_TRUE(ranges.Add(MaxOffset, 1));
  struct TProbe {
    uint64_t Start, Length;
    bool Overlaps;
  };
  for (const TProbe& probe : std::initializer_list<TProbe>{{10, 1, true},
                                                           {14, 1, true},
                                                           {5, 6, true},
                                                           {15, 1, false},
                                                           {100, 50, false},
                                                           {200, 2, false},
                                                           {MaxOffset, 1, true},
                                                           {MaxOffset - 1, 1, false}})
    EXPECT_EQ(ranges.Overlaps(probe.Start, probe.Length), probe.Overlaps)
        << probe.Start << "+" << probe.Length;
  const std::optional<TLockRange> taken = ranges.Remove(10);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->End, 14u);
  EXPECT_EQ(taken->Length, 5u);
  EXPECT_FALSE(ranges.Remove(10).has_value());
  EXPECT_EQ(ranges.Count(), 1u);
}

TEST_F(FileTest, AFileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  EXPECT_FALSE(GetFileAttributes(name).ReadOnly);
  std::filesystem::permissions(name,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  TFileAttributes attributes = GetFileAttributes(name);
  EXPECT_TRUE(attributes.Exists);
  EXPECT_FALSE(attributes.IsDirectory);
  EXPECT_TRUE(attributes.ReadOnly);
  EXPECT_TRUE(GetFileAttributes(dir.Path().string()).IsDirectory);
  EXPECT_FALSE(GetFileAttributes(dir / "missing").Exists);
}

TEST_F(FileTest, NamesResolveWithoutRegardToCase) {
  std::filesystem::create_directory(dir / "Data");
  std::string inner = dir.WriteFile("Data/Vars.dat", "x");
  EXPECT_EQ(ResolveFileName(dir / "DATA/VARS.DAT"), inner);
  EXPECT_EQ(ResolveFileName(dir / "data\\vars.Dat"), inner);
  EXPECT_EQ(ResolveFileName(dir / "data/New.dat"), dir / "data/New.dat"); // kept as given
  TOsFile file;
  EXPECT_TRUE(file.Open(dir / "dAtA/vArS.dAt", true, false));

  EXPECT_FALSE(RenameFile(name, dir / "DATA/vars.DAT")); // a case variant exists
  EXPECT_EQ(LastOsError(), TOsError{ERROR_ALREADY_EXISTS});
  EXPECT_TRUE(RenameFile(dir / "TABLE.DAT", dir / "Renamed.dat"));
  EXPECT_TRUE(DeleteFile(dir / "renamed.DAT"));
  EXPECT_FALSE(DeleteFile(dir / "renamed.DAT"));
  EXPECT_EQ(LastOsError(), TOsError{ERROR_FILE_NOT_FOUND});
}

TEST_F(FileTest, AHeadMappingOutlivesItsFileBeingCutBehindIt) {
  TOsFile file;
  ASSERT_TRUE(file.Open(name, true, false));
  const uint8_t* head = file.MapHead(8);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head[3], '3');

  // Cut by another program: the page past the end would fault; it reads as 0xFF bytes.
  std::filesystem::resize_file(name, 0);
  volatile const uint8_t* view = head;
  EXPECT_EQ(view[3], 0xFF);
  EXPECT_EQ(file.MappedHead(8), nullptr);
  EXPECT_EQ(file.MapHead(8), nullptr); // still too short to map

  // Grown again, the file is watched through a new mapping.
  dir.WriteFile("Table.dat", "abcdefghij");
  const uint8_t* again = file.MapHead(8);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[3], 'd');
  EXPECT_EQ(file.MappedHead(8), again);
}

TEST_F(FileTest, ABusErrorOutsideTheHeadMappingsStillEndsTheProcess) {
  TOsFile file;
  ASSERT_TRUE(file.Open(name, true, false));
  ASSERT_NE(file.MapHead(8), nullptr); // the guard is in place
  // It goes to the handler there was before (the default one ends the process with
  // SIGBUS, a sanitizer's reports it and aborts).
  EXPECT_DEATH(
      {
        const int fd = ::open(name.c_str(), O_RDONLY);
        auto* view =
            static_cast<volatile const uint8_t*>(::mmap(nullptr, 8, PROT_READ, MAP_SHARED, fd, 0));
        std::filesystem::resize_file(name, 0);
        (void)view[0];
        std::exit(0); // reached only if the read went on
      },
      "");
}

TEST(OsError, ErrnoTranslatesToWindowsNumbers) {
  struct Case {
    int errnoValue;
    TOsError error;
  } cases[] = {
      {ENOENT, {2}},
      {ENOTDIR, {3}},
      {EMFILE, {4}},
      {ENFILE, {4}},
      {EACCES, {5}},
      {EPERM, {5}},
      {EROFS, {5}},
      {EBADF, {6}},
      {ENOMEM, {8}},
      {EXDEV, {17}},
      {EEXIST, {183}},
      {EIO, {EIO, false}},
      {ENOSPC, {ENOSPC, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OsErrorFromErrno(c.errnoValue), c.error) << c.errnoValue;
}

// Names of ASCII characters only are folded without ICU; the key must be ICU's folding all
// the same, and names with other characters keep ICU's full folding.
TEST(FileNameKey, IsUnicodesCaseFoldingOfTheName) {
  auto icuFolded = [](const std::string& name) {
    std::string key;
    icu::UnicodeString::fromUTF8(name).foldCase().toUTF8String(key);
    return key;
  };
  for (int c = 1; c < 0x80; ++c) {
    const std::string name = "a" + std::string(1, static_cast<char>(c)) + "Z";
    EXPECT_EQ(FileNameKey(name), icuFolded(name)) << c;
  }
  EXPECT_EQ(FileNameKey("Data/VARS.dat"), "data/vars.dat");
  EXPECT_EQ(FileNameKey("ÄRGER Straße"), "ärger strasse");
  EXPECT_EQ(FileNameKey("ДАННЫЕ.db"), "данные.db");
  EXPECT_TRUE(SameFileName("Vars.DAT", "vars.dat"));
  EXPECT_FALSE(SameFileName("Vars.dat", "Vars.da"));
}

} // namespace
} // namespace vx
