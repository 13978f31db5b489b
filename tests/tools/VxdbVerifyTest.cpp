// vxdb verify and vxdb repair run as a user runs them: their exit codes, the findings on
// standard output (plain and --json), the progress on standard error; and the table names
// every command refuses or resolves alike.
#include "VxdbRun.h"
#include "storage/DataFileLayout.h"
#include "storage/LittleEndian.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace vx {
namespace {

using test::RunVxdb;
using test::TRun;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The fixture repeats the Run helper from TVxdbDirectoryTest and adds raw file access to damage
// and compare the data file.
class VxdbVerifyTest : public ::testing::Test {
protected:
  void SetUp() override {
    // ASSERT_EQ in SetUp stops the test early when the table cannot be built; every test starts
    // from Vars holding two records.
    ASSERT_EQ(Run("init-solver").ExitCode, 0);
    ASSERT_EQ(
        Run("insert", {"Vars"}, "{\"Name\": \"x\", \"Value\": 5}\n{\"Name\": \"y\"}\n").ExitCode,
        0);
  }
  TRun Run(const std::string& command, std::vector<std::string> args = {},
           const std::string& input = {}) {
    args.insert(args.begin(), {command, dir.Path().string()});
    return RunVxdb(args, input);
  }
  // The helper reads the whole file as bytes, so the file can be compared before and after a
  // command.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void PatchInt32(const std::string& name, uint64_t offset, int32_t value) {
    // Opening with in|out leaves the rest of the file untouched instead of truncating it.
    std::fstream file(dir / name, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t bytes[4];
    // The value is stored little-endian, 4 bytes at the given offset.
    PutLE<int32_t>(bytes, value);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes), 4);
  }

  test::TTempDir dir;
};

TEST_F(VxdbVerifyTest, SoundTableIsValidWithProgressOnStderr) {
  const TRun run = Run("verify", {"Vars"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_THAT(run.Out, AllOf(HasSubstr("Verification of table Vars started at "),
                             HasSubstr("Verification of table Vars completed at "),
                             HasSubstr("table Vars is valid\n")));
  // Not a terminal: plain percent lines.
  EXPECT_THAT(run.Err, AllOf(HasSubstr("Verifying headers: 0%\n"),
                             HasSubstr("Verifying record, index, and BLOB data: 100%\n")));
}

TEST_F(VxdbVerifyTest, FindingsExitOneAndRepairMendsThem) {
  // The header now claims 7 records while the table holds 2.
  PatchInt32("Vars.dat", DataHeader::RecordCount, 7);
  const std::string damaged = Read("Vars.dat");
  const TRun verify = Run("verify", {"Vars"});
  EXPECT_EQ(verify.ExitCode, 1);
  EXPECT_THAT(verify.Out, AllOf(HasSubstr("Invalid total record count of 7\n"),
                                HasSubstr("table Vars has findings\n")));
  // Verify only reports: the file stays byte-for-byte the same.
  EXPECT_EQ(Read("Vars.dat"), damaged);

  // Repair reports each finding as fixed and then exits 0.
  const TRun repair = Run("repair", {"Vars", "--json"});
  EXPECT_EQ(repair.ExitCode, 0) << repair.Out << repair.Err;
  EXPECT_THAT(repair.Out,
              AllOf(HasSubstr("{\"kind\": \"finding\", \"message\": \"Invalid total record count "
                              "of 7, error fixed\"}\n"),
                    HasSubstr("{\"kind\": \"result\", \"valid\": true}\n")));
  EXPECT_EQ(Run("verify", {"Vars"}).ExitCode, 0);
  // After the repair the count is back to the 2 records really stored.
  EXPECT_EQ(Run("count", {"Vars"}).Out, "2\n");
}

TEST_F(VxdbVerifyTest, ForcedRebuildOfASoundTableIsValid) {
  const TRun run = Run("repair", {"Vars", "--force-index-rebuild"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("Rebuilding indexes: 100%"));
  EXPECT_THAT(run.Out, Not(HasSubstr("Indexes do not match")));
}

// Exit 2 means the table could not be checked at all, unlike exit 1 for findings.
TEST_F(VxdbVerifyTest, TableThatCannotBeCheckedExitsTwo) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no such table", {"Nothing"}, "has no table 'Nothing'"},
      {"wrong usage", {}, "a directory and a table name are"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"verify", "repair"}) {
      const TRun run = Run(command, c.args);
      EXPECT_EQ(run.ExitCode, 2) << c.name;
      EXPECT_THAT(run.Err, HasSubstr(c.message)) << c.name;
    }
  }
  // A data file of a later format cannot be checked: the engine's message.
  std::fstream file(dir / "Vars.dat", std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(DataHeader::Version);
  // The version byte at the header's Version offset is overwritten in place.
  file.put(9);
  file.close();
  const TRun run = Run("verify", {"Vars"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_THAT(run.Err, HasSubstr("VXDB Engine Error #"));
}

// Table names: what cannot be opened again is refused by every command; the data
// extension and the 60-character cut resolve the same way everywhere.
TEST(VxdbTableNames, EveryCommandTakesANameTheSameWay) {
  test::TTempDir dir;
  const std::string d = dir.Path().string();
  auto create = [&](const std::string& name) {
    return RunVxdb({"create", d, name, "--field", "Name:string:10"});
  };
  const std::string long60(60, 'L');
  // Order matters. "T.dat" creates table T, so the following "T" already exists. A name over 60
  // characters is cut to the 60-character name created just before it.
  const struct {
    std::string name;
    int exitCode;
    std::string err;
  } cases[] = {
      {"../x", 2, "may not hold '/'"},
      {"sub/x", 2, "may not hold '/'"},
      {"sub\\x", 2, "may not hold '/'"},
      {"..", 2, "may not hold '/'"},
      {"T.dat", 0, ""},                       // the table T
      {"T", 1, "already exists"},             // ... which T.dat made
      {long60, 0, ""},                        //
      {long60 + "MORE", 1, "already exists"}, // cut to the 60 characters of the table above
  };
  for (const auto& c : cases) {
    const TRun run = create(c.name);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.name << ": " << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(c.err)) << c.name;
  }
  // "../x" was refused, so nothing was written into the parent directory.
  EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "x.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir / "T.dat"));
  // "T.dat" resolves to the empty table T.
  EXPECT_EQ(RunVxdb({"count", d, "T.dat"}).Out, "0\n");
  // A name with a path part is refused as a usage error here too.
  EXPECT_EQ(RunVxdb({"count", d, "../T"}).ExitCode, 2);
  // The over-long name resolves to the 60-character table, which checks as valid.
  EXPECT_EQ(RunVxdb({"verify", d, long60 + "MORE"}).ExitCode, 0);
}

} // namespace
} // namespace vx
