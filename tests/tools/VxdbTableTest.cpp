// The table commands run as a new user runs them: the solver's tables made, filled, dumped,
// searched, counted and pruned; every field type through create, insert and dump; a batch
// that fails keeping nothing under --transaction; locate with --ci and --partial; dump in
// an index's order and within a range; dump and count through a filter; and the messages
// for what a user gets wrong.
#include "VxdbRun.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vx {
namespace {

using test::RunVxdb;
using test::TRun;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test inherits a fresh temporary directory from TVxdbDirectoryTest, so tables made in one
// test never reach another; Ok fails the test on a nonzero exit code or on any text on standard
// error.
class VxdbTableTest : public test::TVxdbDirectoryTest {};

TEST_F(VxdbTableTest, RunsTheSolversTablesRoundTrip) {
  // The directory starts empty, so init-solver can make both tables; the other tests' refusal
  // cases rely on this same command.
  EXPECT_EQ(Ok("init-solver"), "created the tables Vars and Formulas\n");
  // Four input lines give three records, and the record without a Value is stored rather than
  // refused; the dump below shows that record's Value as null.
  EXPECT_EQ(Ok("insert", {"Vars"},
               "{\"Name\": \"x\", \"Value\": 5}\n"
               "\n" // blank lines are skipped
               "{\"Name\": \"Rate\", \"Value\": 0.1}\n"
               "{\"Name\": \"empty\"}\n"),
            "inserted 3 records\n");
  // With --json each stored record is first acknowledged by its RecordID, then the summary
  // follows; Formulas is still empty here, so the RecordID is 1.
  EXPECT_EQ(
      Ok("insert", {"Formulas", "--json"}, R"({"Name": "f", "Input": 3, "Formula": "x*INPUT"})"),
      "{\"RecordID\": 1}\n{\"inserted\": 1}\n");
  EXPECT_EQ(Count("Vars"), "3\n");
  EXPECT_EQ(Ok("count", {"Formulas", "--json"}), "{\"count\": 1}\n");
  // The JSON dump writes a float with 17 significant digits, so 0.1 reads back as the same double
  // (0.10000000000000001), and a value never given as null.
  EXPECT_EQ(Ok("dump", {"Vars", "--json"}),
            "{\"RecordID\": 1, \"Name\": \"x\", \"Value\": 5}\n"
            "{\"RecordID\": 2, \"Name\": \"Rate\", \"Value\": 0.10000000000000001}\n"
            "{\"RecordID\": 3, \"Name\": \"empty\", \"Value\": null}\n");
  // Each plain column is as wide as its widest entry plus two spaces: RecordID is 8 characters,
  // giving 10, and "empty" is 5, giving 7. A null prints nothing, and the line has no trailing
  // blanks.
  EXPECT_EQ(Ok("dump", {"Vars"}), "RecordID  Name   Value\n"
                                  "1         x      5\n"
                                  "2         Rate   0.1\n"
                                  "3         empty\n");
  // --ci lets "RATE" match the stored "Rate"; locate prints the match in the same JSON form as
  // dump.
  EXPECT_EQ(Ok("locate", {"Vars", "--fields", "Name", "--values", "RATE", "--ci", "--json"}),
            "{\"RecordID\": 2, \"Name\": \"Rate\", \"Value\": 0.10000000000000001}\n");
  EXPECT_EQ(Ok("delete", {"Vars", "--id", "2"}), "deleted the record with RecordID 2\n");
  EXPECT_EQ(Count("Vars"), "2\n");
  // A search that finds nothing exits 1 with empty standard output; this differs from the usage
  // errors that exit 2 elsewhere.
  const TRun gone = Run("locate", {"Vars", "--fields", "Name", "--values", "Rate", "--ci"});
  EXPECT_EQ(gone.ExitCode, 1);
  EXPECT_EQ(gone.Out, "");
  // A second delete of the same RecordID is an error that names both the table and the RecordID.
  const TRun again = Run("delete", {"Vars", "--id", "2"});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_EQ(again.Err, "vxdb: the table 'Vars' has no record with RecordID 2\n");
  // The solver's own rules hold: a variable needs a name.
  const TRun unnamed = Run("insert", {"Vars"}, R"({"Value": 1})");
  EXPECT_EQ(unnamed.ExitCode, 1);
  EXPECT_THAT(unnamed.Err, StartsWith("vxdb: line 1: "));
}

TEST_F(VxdbTableTest, InitSolverCreatesNeitherTableWhenOneExists) {
  // Vars already exists, so the init-solver run below meets one of its two tables and must refuse.
  Ok("create", {"Vars", "--field", "Name:string:10"});
  const TRun run = Run("init-solver");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "vxdb: the directory '" + dir.Path().string() +
                         "' already has a table 'Vars'; no table was created\n");
  // The missing Formulas.dat shows that init-solver checks for both tables before it creates
  // either of them.
  EXPECT_FALSE(std::filesystem::exists(dir / "Formulas.dat"));
  // Nor does create replace a table.
  const TRun create = Run("create", {"vars", "--field", "Other:integer"});
  EXPECT_EQ(create.ExitCode, 1);
  EXPECT_THAT(create.Err, HasSubstr("already exists"));
}

// Each type: its definition, the JSON value inserted and the value dump gives back.
TEST_F(VxdbTableTest, TakesEveryFieldTypeThroughCreateInsertAndDump) {
  // Each row holds the --field definition, the JSON inserted and the JSON dump should give back. A
  // string field loses its trailing blanks while fixedchar keeps them. bytes:4 pads a shorter
  // value to its fixed size. The largeint value is 2^53+1, which only survives if it never passes
  // through a double.
  const struct {
    const char* definition;
    const char* in;
    const char* out;
  } cases[] = {
      {"S:string:10", R"("Жук  ")", R"("Жук")"},
      {"Fc:fixedchar:6", R"("ab  ")", R"("ab  ")"},
      {"Ws:widestring:4", R"("中\uD83D\uDE00 ")", R"("中😀")"}, // UTF-16: 3 units, blank cut
      {"G:guid", R"("{12345678-1234-1234-1234-123456789ABC}")",
       R"("{12345678-1234-1234-1234-123456789ABC}")"},
      {"Si:smallint", "-32768", "-32768"},
      {"I:integer", "2147483647", "2147483647"},
      {"Ai:autoinc", "null", "1"}, // filled by the table
      {"W:word", "65535", "65535"},
      {"B:boolean", "true", "true"},
      {"F:float", "0.1", "0.10000000000000001"},
      {"C:currency", "12.5", "12.5"},
      {"D:bcd:2", R"("-123.45")", R"("-123.45")"},
      {"Dt:date", R"("2026-12-12")", R"("2026-12-12")"},
      {"T:time", R"("14:05:09.250")", R"("14:05:09.250")"},
      {"Ts:timestamp", R"("2026-12-12 14:05:09")", R"("2026-12-12 14:05:09")"},
      {"By:bytes:4", R"("AQID")", R"("AQIDAA==")"},
      {"Vb:varbytes:4", R"("AQIDBA==")", R"("AQIDBA==")"},
      {"L:largeint", "9007199254740993", "9007199254740993"}, // beyond a double's digits
      {"Bl:blob:compress=6", R"("AAEC/w==")", R"("AAEC/w==")"},
      {"M:memo", R"("line 1\nline 2 Ж")", R"("line 1\nline 2 Ж")"},
      {"Gr:graphic", R"("R0lGODlh")", R"("R0lGODlh")"},
      {"N:integer", "null", "null"},
  };
  // All fields go into one table named All; out starts with RecordID 1 because the table is new.
  std::vector<std::string> create{"All"};
  std::string in = "{", out = "{\"RecordID\": 1";
  for (const auto& c : cases) {
    create.insert(create.end(), {"--field", c.definition});
    // The field name is the text before the first ':', so "Si:smallint" gives "Si".
    const std::string name(c.definition, std::string_view(c.definition).find(':'));
    in += (in.size() > 1 ? ", \"" : "\"") + name + "\": " + c.in;
    out += ", \"" + name + "\": " + c.out;
  }
  Ok("create", create);
  // The whole record is one input line, so a single bad field would fail the entire insert; dump
  // must return the fields in definition order.
  Ok("insert", {"All"}, in + "}\n");
  EXPECT_EQ(Ok("dump", {"All", "--json"}), out + "}\n");
}

TEST_F(VxdbTableTest, FieldsLeftOutTakeTheirDefaults) {
  Ok("create", {"T", "--field", "Name:string:10", "--field", "Qty:integer:default=7", "--field",
                "At:time:default=08:30", "--field", "Id:guid:default=CURRENT_GUID"});
  // Record a leaves Qty out and so takes the default 7. Record b gives Qty as null explicitly, and
  // the null is kept: a default fills only a missing field.
  Ok("insert", {"T"}, "{\"Name\": \"a\"}\n{\"Name\": \"b\", \"Qty\": null}\n");
  const std::string dump = Ok("dump", {"T", "--json"});
  // Id defaults to a freshly made GUID, so only its opening brace is checked.
  EXPECT_THAT(dump, HasSubstr(R"("Name": "a", "Qty": 7, "At": "08:30", "Id": "{)"));
  EXPECT_THAT(dump, HasSubstr(R"("Name": "b", "Qty": null, "At": "08:30", "Id": "{)"));
}

TEST_F(VxdbTableTest, ABadLineStopsTheInsertAndATransactionKeepsNothing) {
  Ok("init-solver");
  const std::string batch = "{\"Name\": \"a\", \"Value\": 1}\n"
                            "{\"Name\": \"b\", \"Value\": 2}\n"
                            "{\"Name\": \"c\", \"Value\": \"three\"}\n"
                            "{\"Name\": \"d\", \"Value\": 4}\n";
  const TRun kept = Run("insert", {"Vars", "--transaction"}, batch);
  EXPECT_EQ(kept.ExitCode, 1);
  EXPECT_EQ(kept.Out, "");
  EXPECT_EQ(kept.Err, "vxdb: line 3: field 'Value': expected a number, not a string (nothing "
                      "was inserted)\n");
  EXPECT_EQ(Count("Vars"), "0\n");

  const TRun partial = Run("insert", {"Vars"}, batch);
  EXPECT_EQ(partial.ExitCode, 1);
  EXPECT_THAT(partial.Err, HasSubstr("(2 records before it were inserted)"));
  EXPECT_EQ(Count("Vars"), "2\n");
  // The transaction's own commit keeps a good batch whole.
  EXPECT_EQ(Ok("insert", {"Formulas", "--transaction"},
               R"({"Name": "f", "Formula": "1"})"
               "\n"
               R"({"Name": "g", "Formula": "2"})"),
            "inserted 2 records\n");
  // The two good Formulas records of the committed transaction are both kept.
  EXPECT_EQ(Count("Formulas"), "2\n");
}

// Each stored record is acknowledged with its RecordID and AutoInc values; a record that
// is not stored is not acknowledged, and a transaction's come only with its commit.
TEST_F(VxdbTableTest, InsertAcknowledgesEachStoredRecord) {
  // Id is filled by the table unless given; Name must have a value, so an empty object {} fails.
  Ok("create", {"T", "--field", "Id:autoinc", "--field", "Name:string:10:required"});
  // Record a gets Id 1 and record b keeps the Id 9 it supplies. The empty object fails, so only
  // two acknowledgements appear and no summary follows.
  const TRun partial =
      Run("insert", {"T", "--json"}, "{\"Name\": \"a\"}\n{\"Name\": \"b\", \"Id\": 9}\n{}\n");
  EXPECT_EQ(partial.ExitCode, 1);
  EXPECT_EQ(partial.Out, "{\"RecordID\": 1, \"Id\": 1}\n{\"RecordID\": 2, \"Id\": 9}\n");
  // Record c would be stored, but {} fails the transaction, so c is never acknowledged.
  const TRun failed = Run("insert", {"T", "--json", "--transaction"}, "{\"Name\": \"c\"}\n{}\n");
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(failed.Out, "") << "nothing of a failed transaction is stored";
  // The AutoInc continues after the highest stored value 9, giving 10 and 11; the failed
  // transaction used up no RecordID, so these are 3 and 4.
  EXPECT_EQ(
      Ok("insert", {"T", "--json", "--transaction"}, "{\"Name\": \"d\"}\n{\"Name\": \"e\"}\n"),
      "{\"RecordID\": 3, \"Id\": 10}\n{\"RecordID\": 4, \"Id\": 11}\n{\"inserted\": 2}\n");
  // The stored records are a, b, d and e.
  EXPECT_EQ(Count("T"), "4\n");
}

TEST_F(VxdbTableTest, LocatesWithCaseInsensitivityAndPrefixes) {
  // ByName is an index on Name; the field City has none.
  Ok("create", {"People", "--field", "Name:string:20", "--field", "City:string:20", "--index",
                "ByName:Name"});
  Ok("insert", {"People"},
     R"({"Name": "Smithers", "City": "Springfield"})"
     "\n"
     R"({"Name": "Smith", "City": "Shelbyville"})"
     "\n"
     R"({"Name": "SMITH", "City": "Capital City"})"
     "\n");
  // The helper returns the text before the first comma, such as {"RecordID": 2, or "none" on a
  // nonzero exit. It also requires empty standard error, so a miss must be silent.
  auto locate = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "People");
    args.push_back("--json");
    const TRun run = Run("locate", args);
    EXPECT_EQ(run.Err, "");
    return run.ExitCode == 0 ? run.Out.substr(0, run.Out.find(',')) : "none";
  };
  const auto fields = [](const char* f, const char* v) {
    return std::vector<std::string>{"--fields", f, "--values", v};
  };
  // An exact, case-sensitive match finds only "Smith": neither "Smithers" nor "SMITH" qualifies.
  EXPECT_EQ(locate(fields("Name", "Smith")), R"({"RecordID": 2)");
  EXPECT_EQ(locate(fields("Name", "smith")), "none");
  std::vector<std::string> ci = fields("Name", "smith");
  ci.push_back("--ci");
  // Under --ci both Smith (2) and SMITH (3) match; which one comes first is left open.
  EXPECT_THAT(locate(ci), ::testing::AnyOf(R"({"RecordID": 2)", R"({"RecordID": 3)"));
  std::vector<std::string> prefix = fields("Name", "Smithe");
  prefix.push_back("--partial");
  // --partial matches a prefix, and "Smithe" begins only "Smithers".
  EXPECT_EQ(locate(prefix), R"({"RecordID": 1)");
  // Fields and values are split on ';' and paired in order, so both conditions must hold. Only
  // record 3 has SMITH with Capital City.
  EXPECT_EQ(locate(fields("Name;City", "SMITH;Capital City")), R"({"RecordID": 3)");
  EXPECT_EQ(locate(fields("City", "Nowhere")), "none");

  // An unknown field is an error about the table (exit 1), and the message quotes the field's
  // name.
  const TRun unknown = Run("locate", {"People", "--fields", "Age", "--values", "3"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_THAT(unknown.Err, HasSubstr("'Age'"));
  const TRun uneven = Run("locate", {"People", "--fields", "Name;City", "--values", "a"});
  // Two fields with one value is a usage error, so the exit code is 2 rather than 1.
  EXPECT_EQ(uneven.ExitCode, 2);
}

TEST_F(VxdbTableTest, DumpsInAnIndexOrderAndWithinARange) {
  // ByOn sorts On in descending order; ByName sorts Name without regard to case.
  Ok("create", {"Events", "--field", "Name:string:10", "--field", "On:date", "--index",
                "ByOn:On:desc", "--index", "ByName:Name:ci"});
  Ok("insert", {"Events"},
     R"({"Name": "b", "On": "2026-03-01"})"
     "\n"
     R"({"Name": "C", "On": "2026-01-15"})"
     "\n"
     R"({"Name": "a", "On": "2026-02-10"})"
     "\n"
     R"({"Name": "d", "On": "2025-12-31"})"
     "\n");
  // The RecordIDs (one digit each) in the order dump gives them.
  auto ids = [&](std::vector<std::string> args) {
    // Each line starts with {"RecordID": and the single character after that prefix is taken. This
    // works only while RecordIDs stay below 10.
    args.insert(args.begin(), "Events");
    args.push_back("--json");
    std::istringstream lines(Ok("dump", args));
    std::string order;
    for (std::string line; std::getline(lines, line);)
      order += line.substr(std::string_view(R"({"RecordID": )").size(), 1);
    return order;
  };
  // Without --index, the dump follows RecordID order.
  EXPECT_EQ(ids({}), "1234");
  // Ignoring case, the names sort a(3), b(1), C(2), d(4). A case-sensitive order would have put C
  // first.
  EXPECT_EQ(ids({"--index", "ByName"}), "3124");
  // The lower-case "byon" resolves to ByOn. Its descending dates give 03-01(1), 02-10(3), 01-15(2)
  // and 2025-12-31(4).
  EXPECT_EQ(ids({"--index", "byon"}), "1324");
  // Both bounds are inclusive and compared without case, so b and C fall inside while a and d do
  // not.
  EXPECT_EQ(ids({"--index", "ByName", "--range", "B", "c"}), "12");
  // On the descending index the range runs from the high date to the low one, which keeps 02-10(3)
  // and then 01-15(2).
  EXPECT_EQ(ids({"--index", "ByOn", "--range", "2026-02-28", "2026-01-01"}), "32");
  // With no --index, the range applies to the primary index.
  EXPECT_EQ(ids({"--range", "2", "3"}), "23"); // the primary index: RecordID
  const TRun badIndex = Run("dump", {"Events", "--index", "ByCity"});
  EXPECT_EQ(badIndex.ExitCode, 1);
  EXPECT_THAT(badIndex.Err, HasSubstr("ByCity"));
  // Range bounds are parsed as the type of the index's field, so "x" is rejected as a date with
  // exit 1.
  const TRun badBound = Run("dump", {"Events", "--index", "ByOn", "--range", "x", "y"});
  EXPECT_EQ(badBound.ExitCode, 1);
  EXPECT_EQ(badBound.Err, "vxdb: field 'On': expected yyyy-mm-dd, not 'x'\n");
}

TEST_F(VxdbTableTest, DumpsAndCountsWhatAFilterLetsThrough) {
  // Record 3 has no Age and a null Note; record 4 has no Note at all.
  Ok("create", {"People", "--locale", "1049", "--field", "Name:string:20", "--field", "Age:integer",
                "--field", "Note:memo", "--index", "ByName:Name:ci"});
  Ok("insert", {"People"},
     R"({"Name": "Smith", "Age": 30, "Note": "the quick brown fox"})"
     "\n"
     R"({"Name": "smithers", "Age": 45, "Note": "Быстрая лиса"})"
     "\n"
     R"({"Name": "Ab*", "Note": null})"
     "\n"
     R"({"Name": "Иванов", "Age": 30})"
     "\n");
  // For count the output is returned as it stands; for dump only the RecordID digits are kept, as
  // in the previous test.
  auto ids = [&](const std::string& command, std::vector<std::string> args) {
    args.insert(args.begin(), "People");
    const TRun run = Run(command, args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    if (command == "count") return run.Out;
    std::istringstream lines(run.Out);
    std::string order;
    for (std::string line; std::getline(lines, line);)
      order += line.substr(std::string_view(R"({"RecordID": )").size(), 1);
    return order;
  };
  // Both record 1 and record 4 have Age 30.
  EXPECT_EQ(ids("dump", {"--filter", "Age = 30", "--json"}), "14");
  // The trailing '*' makes a prefix match, but it is case-sensitive by default, so only "smithers"
  // (2) qualifies.
  EXPECT_EQ(ids("dump", {"--filter", "Name = 'smith*'", "--json"}), "2");
  // With --filter-ci, "Smith" (1) matches as well.
  EXPECT_EQ(ids("dump", {"--filter", "Name = 'smith*'", "--filter-ci", "--json"}), "12");
  // --filter-no-partial treats '*' as a literal character, so only the name "Ab*" itself matches.
  EXPECT_EQ(ids("dump", {"--filter", "Name = 'Ab*'", "--filter-no-partial", "--json"}), "3");
  // Ignoring case works on Cyrillic letters as well as Latin ones.
  EXPECT_EQ(ids("dump", {"--filter", "Name = 'иванов'", "--filter-ci", "--json"}), "4");
  // The upper-case word finds the lower-case "лиса" in record 2's Note.
  EXPECT_EQ(ids("dump", {"--filter", "TEXTSEARCH('ЛИСА' IN Note)", "--json"}), "2");
  // A filter can be combined with an index order.
  EXPECT_EQ(ids("dump", {"--filter", "Note LIKE '%fox'", "--index", "ByName", "--json"}), "1");
  // Russian collation sorts Cyrillic names before Latin ones.
  EXPECT_EQ(ids("dump", {"--filter", "Age < 40", "--index", "ByName", "--json"}), "41");
  // IS NULL catches record 3 and Age > 40 catches record 2.
  EXPECT_EQ(ids("count", {"--filter", "Age IS NULL OR Age > 40"}), "2\n");
  // LIKE is case-sensitive here, so "smithers" fails 'S%' and only "Smith" counts; with --json the
  // count is an object.
  EXPECT_EQ(ids("count", {"--filter", "Name LIKE 'S%'", "--json"}), "{\"count\": 1}\n");

  const TRun bad = Run("dump", {"People", "--filter", "Age = 1 AND\n Agee > 2"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_EQ(bad.Out, "");
  EXPECT_EQ(bad.Err, "vxdb: VXDB Engine Error # 10051 Filter error for the table 'People' - "
                     "Expected column name but instead found Agee in filter expression at "
                     "line 2, column 2\n");
  // A bare field name is not a boolean expression, so the count is refused.
  const TRun count = Run("count", {"People", "--filter", "Name"});
  EXPECT_EQ(count.ExitCode, 1);
  EXPECT_THAT(count.Err, HasSubstr("filter expression must be a boolean expression"));
  // --filter-ci without a --filter is a usage error.
  EXPECT_EQ(Run("count", {"People", "--filter-ci"}).ExitCode, 2);
}

TEST_F(VxdbTableTest, PlansShowHowAFilterIsComputed) {
  Ok("create", {"People", "--locale", "1049", "--field", "Name:string:20", "--field", "Age:integer",
                "--index", "ByName:Name:ci", "--index", "ByAge:Age"});
  std::string lines;
  for (int i = 1; i <= 40; ++i)
    lines +=
        R"({"Name": "n)" + std::to_string(i) + R"(", "Age": )" + std::to_string(i % 10) + "}\n";
  // Ages run i % 10, so Age 1 belongs to n1, n11, n21 and n31, which is 4 records. The names n1,
  // n10 to n19, n21 and n31 contain "1", which is 13. The LIKE's cost of 224 is 4 × 56 bytes, and
  // the AND's cost of 260 is 36 + 224.
  Ok("insert", {"People"}, lines);
  // The unindexed LIKE goes after the indexed comparison and is tested on its 4 records
  // (of 56 bytes each).
  EXPECT_EQ(Ok("plan", {"People", "--filter", "Name LIKE '%1%' AND Age = 1"}),
            "(AND chains reordered: cheaper conditions first)\n"
            "AND  [level 1, estimated 4 records, cost 260, actual 4]\n"
            "  Age = 1  [level 2, index ByAge, estimated 4 records, cost 36, actual 4]\n"
            "  Name LIKE '%1%'  [level 0, estimated 4 records, cost 224, actual 13]\n");
  // Ignoring case, 'N3*' matches n3 and n30 to n39, which is 11 names. NOT leaves 40 − 11 = 29.
  EXPECT_EQ(Ok("plan", {"People", "--filter", "NOT (Name = 'N3*')", "--filter-ci", "--json"}),
            R"({"kind": "filter", "reordered": false})"
            "\n"
            R"({"kind": "node", "depth": 0, "node": "NOT", "level": 2, "index": null, )"
            R"("estimatedCount": 29, "estimatedCost": 286, "actualCount": 29})"
            "\n"
            R"({"kind": "node", "depth": 1, "node": "Name = 'N3*'", "level": 2, )"
            R"("index": "ByName", "estimatedCount": 11, "estimatedCost": 286, "actualCount": 11})"
            "\n");
  // A plan needs a --filter, so leaving it out is a usage error (exit 2).
  EXPECT_EQ(Run("plan", {"People"}).ExitCode, 2);
  // A filter naming an unknown column fails with exit 1.
  EXPECT_EQ(Run("plan", {"People", "--filter", "Agee = 1"}).ExitCode, 1);
}

// A table whose primary index is not on RecordID is searched for the RecordID.
TEST_F(VxdbTableTest, DeletesByRecordIDWhateverThePrimaryIndex) {
  // The primary index is on Code instead of RecordID, so a delete by RecordID cannot use that
  // index for its search.
  Ok("create", {"Keyed", "--field", "Code:string:4", "--primary", "Code"});
  // The records get RecordIDs in insertion order: c is 1, a is 2 and b is 3.
  Ok("insert", {"Keyed"}, "{\"Code\": \"c\"}\n{\"Code\": \"a\"}\n{\"Code\": \"b\"}\n");
  Ok("delete", {"Keyed", "--id", "3"});
  // The dump follows the primary index, Code, so a(2) comes before c(1).
  EXPECT_EQ(Ok("dump", {"Keyed", "--json"}),
            "{\"RecordID\": 2, \"Code\": \"a\"}\n{\"RecordID\": 1, \"Code\": \"c\"}\n");
  EXPECT_EQ(Run("delete", {"Keyed", "--id", "3"}).ExitCode, 1);
  const TRun duplicate = Run("insert", {"Keyed"}, "{\"Code\": \"a\"}\n");
  EXPECT_EQ(duplicate.ExitCode, 1);
  EXPECT_THAT(duplicate.Err, StartsWith("vxdb: line 1: VXDB Engine Error # 9729"));
}

TEST_F(VxdbTableTest, SaysWhatIsWrong) {
  Ok("init-solver");
  // The path lies inside the test directory but is never created.
  const std::string missing = (dir.Path() / "nowhere").string();
  // args is the whole command line and goes to RunVxdb directly, so the directory can vary per
  // case. Usage errors exit 2, while problems with the directory, table or data exit 1. The
  // 31-character name goes past the 30 characters the message gives for Name.
  const struct {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"count", missing, "Vars"}, "", 1, "vxdb: the directory '" + missing + "' does not exist\n"},
      {{"dump", dir.Path().string(), "Nope"},
       "",
       1,
       "vxdb: the directory '" + dir.Path().string() + "' has no table 'Nope'\n"},
      {{"create", dir.Path().string(), "T", "--field", "Age:integr"},
       "",
       2,
       "vxdb: create: bad --field definition 'Age:integr': unknown type 'integr'"},
      {{"create", dir.Path().string(), "T"},
       "",
       2,
       "vxdb: create: at least one --field is required"},
      {{"create", dir.Path().string(), "T", "--field", "RecordID:integer"},
       "",
       1,
       "vxdb: VXDB Engine Error # "},
      {{"insert", dir.Path().string(), "Vars"},
       "{\"Name\": \"a\"}\n{\"Name\": \"b\",}\n",
       1,
       "vxdb: line 2: column 14: expected a member name (1 record before it was inserted)\n"},
      {{"insert", dir.Path().string(), "Vars"},
       "{\"Nmae\": \"a\"}\n",
       1,
       "vxdb: line 1: the table has no field 'Nmae' (0 records before it were inserted)\n"},
      {{"insert", dir.Path().string(), "Vars"},
       "[1]\n",
       1,
       "vxdb: line 1: expected an object, not an array"},
      {{"insert", dir.Path().string(), "Vars"},
       "{\"Name\": \"" + std::string(31, 'n') + "\"}\n",
       1,
       "vxdb: line 1: field 'Name': longer than 30 characters"},
      {{"delete", dir.Path().string(), "Vars", "--id", "x"},
       "",
       2,
       "vxdb: delete: --id takes a whole number from 1 to 2147483647, not 'x'"},
      {{"count", dir.Path().string()},
       "",
       2,
       "vxdb: count: a directory and a table name are required"},
  };
  for (const auto& c : cases) {
    const TRun run = RunVxdb(c.args, c.input);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.err;
    // err is matched as a prefix, so messages with varying tails, such as the engine error's
    // number, are pinned only at their start.
    EXPECT_THAT(run.Err, StartsWith(c.err));
  }
}

} // namespace
} // namespace vx
