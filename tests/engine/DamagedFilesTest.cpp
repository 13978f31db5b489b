// Damaged table files, tried as a user would: each file of a healthy table cut short at a
// fixed set of lengths and with single bytes flipped across it; reading, verifying,
// repairing, reading again and inserting must each end with a result or the engine's error
// (no crash, no other exception; the sanitizer build checks memory). A repair that ends
// leaves a table whose verification is clean.
#include "support/DamagedTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx::test {
namespace {

class DamagedFilesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { healthy = new TTableImage(MakeHealthyTable()); }
  static void TearDownTestSuite() {
    delete healthy;
    healthy = nullptr;
  }

  // Runs the exercise over the image with `damage` applied to one of its files.
  template <class F> void Try(const char* what, size_t at, F&& damage) {
    for (std::string TTableImage::*file :
         {&TTableImage::Data, &TTableImage::Index, &TTableImage::Blob}) {
      TTableImage image = *healthy;
      std::string& bytes = image.*file;
      if (at >= bytes.size()) continue;
      damage(bytes, at);
      SCOPED_TRACE(std::string(what) + " at " + std::to_string(at));
      TTempDir dir;
      WriteTable(dir.Path().string(), image);
      TExerciseOutcome outcome;
      EXPECT_NO_THROW(outcome = ExerciseDamagedTable(dir.Path().string()));
      EXPECT_TRUE(!outcome.Repaired || outcome.CleanAfterRepair) << outcome.Remaining;
    }
  }

  // Offsets across a file: its header densely, then evenly to its end.
  static std::vector<size_t> Offsets() {
    std::vector<size_t> offsets;
    for (size_t at = 0; at < 220; at += 11)
      offsets.push_back(at);
    for (size_t at = 512; at < 64 * 1024; at += 1531)
      offsets.push_back(at);
    return offsets;
  }

  static TTableImage* healthy;
};

TTableImage* DamagedFilesTest::healthy = nullptr;

TEST_F(DamagedFilesTest, Truncations) {
  for (size_t length : {0, 1, 24, 100, 511, 512, 700, 4000, 20000})
    Try("cut", length, [](std::string& bytes, size_t at) { bytes.resize(at); });
}

TEST_F(DamagedFilesTest, ByteFlips) {
  for (size_t at : Offsets())
    Try("flip", at, [](std::string& bytes, size_t i) { bytes[i] = static_cast<char>(~bytes[i]); });
}

// Another program cuts a file of an open table to nothing. Its header is watched through a
// mapping, whose reads would fault past the new end of the file.
TEST_F(DamagedFilesTest, AFileCutWhileTheTableIsOpen) {
  for (const char* file : {"Notes.dat", "Notes.idx", "Notes.blb", "Notes.jnl"}) {
    SCOPED_TRACE(file);
    TTempDir dir;
    WriteTable(dir.Path().string(), *healthy);
    EXPECT_NO_THROW(ExerciseTableCutWhileOpen(dir.Path().string(), file));
  }
}

} // namespace
} // namespace vx::test
