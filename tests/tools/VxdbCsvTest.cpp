// vxdb export and vxdb import: the CSV text export writes; the round trip of every field type
// and of awkward text (NULLs, quotes, delimiters, line breaks, Cyrillic) through each
// delimiter, with and without a header; the mapping of columns to fields; and bad input
// refused at its line and column, keeping what was stored before (all of it, under
// --transaction nothing of the file), across the import's batches.
#include "VxdbRun.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx {
namespace {

using test::RunVxdb;
using test::TRun;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VxdbCsvTest : public test::TVxdbDirectoryTest {
protected:
  // Creates a table from --field definitions (and other create arguments).
  void Create(const std::string& table, std::vector<std::string> args) {
    args.insert(args.begin(), table);
    Ok("create", args);
  }
  std::string Dump(const std::string& table) { return Ok("dump", {table, "--json"}); }
};

TEST_F(VxdbCsvTest, ExportsRfc4180Text) {
  Create("T", {"--locale", "1049", "--field", "Name:string:30", "--field", "Qty:integer", "--field",
               "Price:float", "--field", "Paid:boolean", "--field", "On:date", "--field",
               "Note:memo", "--index", "ByName:Name:ci"});
  Ok("insert", {"T"},
     R"({"Name": "Борис", "Qty": 3, "Price": 0.1, "Paid": true, "On": "2026-12-12"})"
     "\n"
     R"({"Name": "a, \"b\"", "Note": "two\r\nlines"})"
     "\n"
     R"({"Name": "Clara", "Qty": -7, "Price": 1e300, "Paid": false, "Note": "x;y"})"
     "\n");
  EXPECT_EQ(Ok("export", {"T"}), "Name,Qty,Price,Paid,On,Note\r\n"
                                 "Борис,3,0.10000000000000001,TRUE,2026-12-12,\r\n"
                                 "\"a, \"\"b\"\"\",,,,,\"two\r\nlines\"\r\n"
                                 "Clara,-7,1.0000000000000001e+300,FALSE,,x;y\r\n");
  // In an index's order, through a filter, without a header, with another delimiter.
  EXPECT_EQ(Ok("export", {"T", "--index", "ByName", "--filter", "Qty IS NOT NULL", "--no-header",
                          "--delimiter", ";"}),
            "Борис;3;0.10000000000000001;TRUE;2026-12-12;\r\n" // Russian order: Cyrillic first
            "Clara;-7;1.0000000000000001e+300;FALSE;;\"x;y\"\r\n");

  const std::string file = dir / "t.csv";
  EXPECT_EQ(Ok("export", {"T", "--output", file, "--delimiter", "\\t"}),
            "exported 3 records to " + file + "\n");
  EXPECT_THAT(ReadFileText(file), StartsWith("Name\tQty\tPrice\tPaid\tOn\tNote\r\n"));
  // A failed export spoils no file that was there and leaves nothing behind.
  const TRun failed = Run("export", {"T", "--output", file, "--filter", "Qty >"});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_THAT(ReadFileText(file), StartsWith("Name\tQty"));
  const TRun nowhere = Run("export", {"T", "--output", dir / "no/t.csv"});
  EXPECT_EQ(nowhere.ExitCode, 1);
  EXPECT_THAT(nowhere.Err, StartsWith("vxdb: cannot write '" + (dir / "no/t.csv") + "'"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(StartsWith("t.csv.")));
}

// Every field type, NULLs and awkward text go out and come back the same, through each
// delimiter, with a header or without.
TEST_F(VxdbCsvTest, RoundTripsEveryFieldTypeAndAwkwardText) {
  const std::vector<std::string> fields = {
      "--locale",       "1049",         "--field",         "S:string:40", "--field",
      "Fc:fixedchar:6", "--field",      "Ws:widestring:8", "--field",     "G:guid",
      "--field",        "Si:smallint",  "--field",         "I:integer",   "--field",
      "Ai:autoinc",     "--field",      "W:word",          "--field",     "B:boolean",
      "--field",        "F:float",      "--field",         "C:currency",  "--field",
      "D:bcd:2",        "--field",      "Dt:date",         "--field",     "T:time",
      "--field",        "Ts:timestamp", "--field",         "By:bytes:4",  "--field",
      "Vb:varbytes:4",  "--field",      "L:largeint",      "--field",     "Bl:blob",
      "--field",        "M:memo",       "--field",         "Gr:graphic",  "--index",
      "ByS:S:ci"};
  std::vector<std::string> create = fields;
  Create("Source", create);
  Ok("insert", {"Source"},
     R"({"S": "Жук, \"жук\";\tи\r\nтак", "Fc": "ab  ", "Ws": "中😀 x", )"
     R"("G": "{12345678-1234-1234-1234-123456789ABC}", "Si": -32768, "I": 2147483647, )"
     R"("W": 65535, "B": true, "F": 0.1, "C": 12.5, "D": "-123.45", "Dt": "2026-12-12", )"
     R"("T": "14:05:09.250", "Ts": "2026-12-12 14:05:09", "By": "AQID", "Vb": "AQIDBA==", )"
     R"("L": 9007199254740993, "Bl": "AAEC/w==", "M": "line 1\nline 2 \"Ж\", ok\r\n", )"
     R"("Gr": "R0lGODlh"})"
     "\n"
     "{}\n" // every field NULL but the AutoInc
     R"({"S": "\"", "Fc": " ", "Si": 0, "F": -2.5e-300, "B": false, "M": "|", "Ai": 40})"
     "\n");
  const std::string source = Dump("Source");
  const struct {
    std::vector<std::string> options;
  } cases[] = {{{}},
               {{"--delimiter", ";"}},
               {{"--delimiter", "\\t"}},
               {{"--delimiter", "|", "--no-header"}}};
  int copies = 0;
  for (const auto& c : cases) {
    const std::string copy = "Copy" + std::to_string(++copies);
    Create(copy, fields);
    std::vector<std::string> out = {"Source"}, in = {copy, "-"};
    out.insert(out.end(), c.options.begin(), c.options.end());
    in.insert(in.end() - 1, c.options.begin(), c.options.end());
    EXPECT_EQ(Ok("import", in, Ok("export", out)), "imported 3 records\n");
    EXPECT_EQ(Dump(copy), source) << c.options.size();
  }
  // In a file of one column an empty line is a NULL, not a line to skip.
  Create("One", {"--field", "V:integer"});
  Create("OneCopy", {"--field", "V:integer"});
  Ok("insert", {"One"}, "{\"V\": 1}\n{}\n{\"V\": 3}\n");
  EXPECT_EQ(Ok("export", {"One"}), "V\r\n1\r\n\r\n3\r\n");
  Ok("import", {"OneCopy", "-"}, Ok("export", {"One"}));
  EXPECT_EQ(Dump("OneCopy"), Dump("One"));
}

TEST_F(VxdbCsvTest, MapsColumnsByHeaderOrByName) {
  Create("T", {"--field", "Id:autoinc", "--field", "Name:string:10:required", "--field",
               "Qty:integer:default=7"});
  const std::string byHeader = dir.WriteFile("h.csv", "qty,NAME\n1,a\n,b\n");
  EXPECT_EQ(Ok("import", {"T", byHeader, "--json"}),
            "{\"RecordID\": 1, \"Id\": 1}\n{\"RecordID\": 2, \"Id\": 2}\n{\"imported\": 2}\n");
  // --columns replaces a header; without one, the columns are every field in order.
  Ok("import", {"T", "--columns", "Name,Qty", "-"}, "Name of it,Quantity\nc,3\n");
  Ok("import", {"T", "--columns", "Name", "--no-header", "-"}, "d\r\ne\r\n");
  Ok("import", {"T", "--no-header", "-"}, "9,f,5\n");
  EXPECT_EQ(Ok("export", {"T", "--no-header"}), "1,a,1\r\n2,b,\r\n3,c,3\r\n4,d,7\r\n5,e,7\r\n"
                                                "9,f,5\r\n");

  const struct {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"--columns", "Name,Nmae", "-"},
       "",
       2,
       "vxdb: import: --columns: the table has no field 'Nmae'"},
      {{"--columns", "Name,name", "-"},
       "",
       2,
       "vxdb: import: --columns: the field 'name' is named twice"},
      {{"-"}, "RecordID,Name\n", 1, "vxdb: line 1, column 1: the table itself gives 'RecordID'\n"},
      {{"--delimiter", "\"", "-"}, "", 2, "vxdb: import: --delimiter takes one ASCII character"},
      {{"--delimiter", ";;", "-"}, "", 2, "vxdb: import: --delimiter takes one ASCII character"},
      {{dir / "none.csv"}, "", 1, "vxdb: cannot open '" + (dir / "none.csv") + "': No such file"},
      {{}, "", 2, "vxdb: import: a directory, a table name and a file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "T");
    const TRun run = Run("import", args, c.input);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.err;
    EXPECT_THAT(run.Err, StartsWith(c.err));
  }
  EXPECT_EQ(Count("T"), "6\n");
}

// Each fault of the input is reported at its line and column; the record stored before the
// import and the rows before the bad one stay, and under --transaction none of the file's.
TEST_F(VxdbCsvTest, RefusesBadInputAtItsLineAndColumnAndLosesNothing) {
  Create("P",
         {"--field", "Name:string:10:required", "--field", "Value:float", "--field", "Born:date"});
  Ok("insert", {"P"}, R"({"Name": "kept"})");
  const struct {
    std::string csv;
    std::string err; // after "vxdb: "
    int before;      // rows before the bad one
  } cases[] = {
      {"Name,Value\na,1\n\"b,2\n", "line 3, column 1: the quoted value is not closed", 1},
      {"Name,Value\n\"a\"b,1\n", "line 2, column 1: text after the closing quote of a quoted value",
       0},
      {"Name,Value\na\"b,1\n", "line 2, column 1: a quote inside a value that does not start", 0},
      {"Name,Value\na,1,x\n", "line 2, column 3: the row has 3 values, more than the 2 columns", 0},
      {"Name,Value\na,1\nb\n", "line 3, column 2: the row ends after 1 of 2 values", 1},
      {"Name,Value\na,abc\n",
       "line 2, column 2: field 'Value': expected a number within the range of a float, not abc",
       0},
      {"Name,Born\n\"a\nb\",2026-01-01\nc,2026-02-30\n",
       "line 4, column 2: field 'Born': expected yyyy-mm-dd, not '2026-02-30'", 1},
      {"Name,Born\na,2026-01-01\n,2026-01-02\n", "line 3: VXDB Engine Error # ", 1},
      {"Name,Value\n中,1\n",
       "line 2, column 1: field 'Name': a character the table's code page (1251) cannot hold", 0},
      {"Name,Value\na,1\n\xC3\x28,2\n", "line 3, column 1: the value is not UTF-8 text", 1},
      {"Name,Value\nabcdefghijk,1\n", "line 2, column 1: field 'Name': longer than 10 characters",
       0},
      {"Name,Valu\na,1\n", "line 1, column 2: the table has no field 'Valu'\n", 0},
  };
  for (const auto& c : cases) {
    for (const bool transaction : {false, true}) {
      std::vector<std::string> args = {"P", "-"};
      if (transaction) args.insert(args.begin() + 1, "--transaction");
      const std::string before = Dump("P");
      const TRun run = Run("import", args, c.csv);
      EXPECT_EQ(run.ExitCode, 1) << c.err;
      EXPECT_THAT(run.Err, StartsWith("vxdb: " + c.err));
      EXPECT_EQ(run.Out, "");
      const std::string after = Dump("P");
      EXPECT_THAT(after, StartsWith(before)) << c.err;
      const auto added = std::count(after.begin(), after.end(), '\n') -
                         std::count(before.begin(), before.end(), '\n');
      EXPECT_EQ(added, transaction ? 0 : c.before) << c.err;
      if (c.err.back() != '\n') {
        const std::string kept = transaction     ? "(nothing was imported)\n"
                                 : c.before == 1 ? "(1 record before it was imported)\n"
                                                 : "(" + std::to_string(c.before) +
                                                       " records before it were imported)\n";
        EXPECT_THAT(run.Err, HasSubstr(kept));
      }
    }
  }
}

// A large file goes in through several batches: a bad row late in it keeps every row before
// it, acknowledged as stored, and --transaction keeps none.
TEST_F(VxdbCsvTest, KeepsTheRowsBeforeABadOneAcrossBatches) {
  Create("N", {"--field", "Id:autoinc", "--field", "Name:string:12", "--index", "ByName:Name"});
  constexpr int Rows = 25'000, Bad = 22'000;
  std::string csv = "Name\n";
  for (int i = 1; i <= Rows; ++i)
    csv += (i == Bad ? std::string(13, 'x') : "n" + std::to_string(i)) + "\n";
  const std::string file = dir.WriteFile("n.csv", csv);

  const TRun whole = Run("import", {"N", "--transaction", "--json", file});
  EXPECT_EQ(whole.ExitCode, 1);
  EXPECT_EQ(whole.Out, "");
  EXPECT_THAT(whole.Err, StartsWith("vxdb: line " + std::to_string(Bad + 1) + ", column 1: "));
  EXPECT_EQ(Count("N"), "0\n");

  const TRun kept = Run("import", {"N", "--json", file});
  EXPECT_EQ(kept.ExitCode, 1);
  EXPECT_THAT(kept.Err, HasSubstr("(21999 records before it were imported)"));
  EXPECT_EQ(Count("N"), "21999\n");
  EXPECT_EQ(std::count(kept.Out.begin(), kept.Out.end(), '\n'), Bad - 1);
  EXPECT_THAT(kept.Out, StartsWith("{\"RecordID\": 1, \"Id\": 1}\n"));
  EXPECT_THAT(kept.Out, ::testing::EndsWith("{\"RecordID\": 21999, \"Id\": 21999}\n"));
  EXPECT_EQ(Ok("locate", {"N", "--fields", "Name", "--values", "n21999", "--json"}),
            "{\"RecordID\": 21999, \"Id\": 21999, \"Name\": \"n21999\"}\n");
}

} // namespace
} // namespace vx
