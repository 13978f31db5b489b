// The CSV reader and writer: the values and lines of rows read from text that holds every
// kind of value (quoted, empty, with doubled quotes and line breaks of each kind), read in
// blocks of every small size so that each construct also falls across a block's edge; the
// faults of malformed text at their line and column; and values written so that they read
// back the same.
#include "tools/Csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vx::tools {
namespace {

struct TRow {
  size_t Line = 0;
  std::vector<std::string> Values;
  bool operator==(const TRow&) const = default;
  friend void PrintTo(const TRow& row, std::ostream* out) {
    *out << "line " << row.Line << ": " << ::testing::PrintToString(row.Values);
  }
};

// Every row of `text`, read in blocks of `blockSize` bytes.
std::vector<TRow> ReadAll(std::string text, size_t blockSize, char delimiter = ',') {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(fmemopen(text.data(), text.size(), "rb"),
                                                        &std::fclose);
  TCsvReader reader(input.get(), delimiter, blockSize);
  std::vector<TRow> rows;
  while (reader.ReadRow()) {
    TRow row{.Line = reader.RowLine(), .Values = {}};
    for (size_t i = 0; i < reader.Size(); ++i)
      row.Values.emplace_back(reader.Value(i));
    rows.push_back(row);
  }
  EXPECT_EQ(reader.BytesRead(), text.size());
  return rows;
}

constexpr size_t BlockSizes[] = {1, 2, 3, 5, 1 << 20};

TEST(CsvReaderTest, ReadsValuesAndLinesAcrossBlockEdges) {
  const std::string text = "\xEF\xBB\xBF" // a byte order mark, skipped
                           "a,b,c\r\n"
                           "\"x,y\",\"say \"\"hi\"\"\",\r\n"
                           "\"two\r\nlines\",\"\",\"lf\nonly\"\n"
                           "\xD0\x96\xD1\x83\xD0\xBA,\"\"\"\",plain\r"
                           ",,\n"
                           "last,row,end";
  const std::vector<TRow> expected = {
      {1, {"a", "b", "c"}},
      {2, {"x,y", "say \"hi\"", ""}},
      {3, {"two\r\nlines", "", "lf\nonly"}},
      {6, {"Жук", "\"", "plain"}}, // the row before spans lines 3 to 5
      {7, {"", "", ""}},
      {8, {"last", "row", "end"}},
  };
  for (const size_t blockSize : BlockSizes)
    EXPECT_EQ(ReadAll(text, blockSize), expected) << "blocks of " << blockSize;
  // Another delimiter; a line break at the end makes no empty row after it; an empty line
  // is a row of one empty value.
  EXPECT_EQ(ReadAll("a;b,c\n\n\"d;\";e\n", 2, ';'),
            (std::vector<TRow>{{1, {"a", "b,c"}}, {2, {""}}, {3, {"d;", "e"}}}));
  EXPECT_EQ(ReadAll("", 4), std::vector<TRow>{});
}

TEST(CsvReaderTest, RefusesMalformedTextAtItsLineAndColumn) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"a,b\nc,\"d\ne,f\n", "line 2, column 2: the quoted value is not closed"},
      {"a,\"b\"c\n", "line 1, column 2: text after the closing quote of a quoted value"},
      {"a,\"b\n\"c\n", "line 2, column 2: text after the closing quote of a quoted value"},
      {"a\nb\"c\"\n", "line 2, column 1: a quote inside a value that does not start with one"},
      {"a,\xFF\n", "line 1, column 2: the value is not UTF-8 text"},
      {"a,\"\xE2\x82\"\n", "line 1, column 2: the value is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    for (const size_t blockSize : BlockSizes) {
      try {
        ReadAll(c.text, blockSize);
        ADD_FAILURE() << "no error for " << c.text;
      } catch (const ECsvError& e) {
        EXPECT_THAT(e.Message(), ::testing::StartsWith(c.message)) << "blocks of " << blockSize;
      }
    }
  }
}

TEST(CsvWriterTest, QuotesOnlyWhatMustBeQuotedAndReadsBack) {
  const struct {
    std::string value;
    std::string written;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"a;b", "a;b"},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"1\r\n2", "\"1\r\n2\""},
      {"\n", "\"\n\""},
      {" Жук ", " Жук "},
  };
  std::string row;
  std::vector<std::string> values;
  for (const auto& c : cases) {
    std::string written;
    AppendCsvValue(written, c.value, ',');
    EXPECT_EQ(written, c.written);
    row += (row.empty() ? "" : ",") + written;
    values.push_back(c.value);
  }
  std::string semicolons;
  AppendCsvValue(semicolons, "a;b", ';');
  EXPECT_EQ(semicolons, "\"a;b\"");
  // Cases that read as their value: all but the empty value, which is a row of its own.
  EXPECT_EQ(ReadAll(row + "\r\n", 3), (std::vector<TRow>{{1, values}}));
}

} // namespace
} // namespace vx::tools
