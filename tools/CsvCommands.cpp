// vxdb export and vxdb import: a table's records as CSV (RFC 4180, UTF-8) and back, for
// spreadsheets and other databases. A row holds one value per field, in the forms of
// TRecordJson::ValueText; an empty value is NULL. The first row names the fields (unless
// --no-header), so that import maps each column to its field by name and gives the fields
// without a column their defaults.
//
// Import stores its rows through a TRecordStore: in batches, each a transaction, so that a
// bad row keeps the rows before it without writing every row through on its own; with
// --transaction in one transaction that a bad row rolls back whole.
#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "tools/Command.h"
#include "tools/CommandLine.h"
#include "tools/Csv.h"
#include "tools/JsonWriter.h"
#include "tools/ProgressDisplay.h"
#include "tools/RecordJson.h"
#include "tools/RecordSelection.h"
#include "tools/RecordStore.h"
#include "tools/ToolDatabase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vx::tools {
namespace {

// Inputs from this size on show a progress bar (on a terminal).
constexpr uint64_t LargeInput = 1 << 20;
// Output is written in pieces of about this size.
constexpr size_t OutputPiece = 1 << 16;

constexpr TOptionDefinition kDelimiterOption{"--delimiter", 1};
constexpr TOptionDefinition kNoHeaderOption{"--no-header", 0};

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string ErrnoText() {
  return std::strerror(errno);
}

// The delimiter --delimiter gives: one ASCII character that cannot be part of the CSV
// framing; "\t" or "tab" for a tab, which is hard to type on a command line.
char Delimiter(const TCommandLine& line) {
  const std::optional<std::string> text = line.Value(kDelimiterOption.Name);
  if (!text) return ',';
  if (*text == "\\t" || *text == "tab") return '\t';
  if (text->size() != 1 || static_cast<unsigned char>((*text)[0]) >= 0x80 || (*text)[0] == '"' ||
      (*text)[0] == '\r' || (*text)[0] == '\n')
    throw EUsageError("--delimiter takes one ASCII character other than a quote or a line break "
                      "(or \\t), not '" +
                      *text + "'");
  return (*text)[0];
}

// Where export writes: standard output, or a file that appears whole under its name only
// once everything is written (a temporary file beside it, renamed at the end), so that a
// failed export neither leaves half a file nor spoils one that was there.
class TCsvOutput {
public:
  explicit TCsvOutput(const std::optional<std::string>& path) {
    if (!path) {
      stream_ = stdout;
      return;
    }
    path_ = *path;
    temporary_ = path_ + ".XXXXXX";
    const int fd = mkstemp(temporary_.data());
    if (fd < 0) throw Exception("cannot write '" + path_ + "': " + ErrnoText());
    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
      close(fd);
      unlink(temporary_.c_str());
      throw Exception("cannot write '" + path_ + "': " + ErrnoText());
    }
  }
  ~TCsvOutput() {
    if (path_.empty() || stream_ == nullptr) return;
    std::fclose(stream_);
    unlink(temporary_.c_str());
  }
  TCsvOutput(const TCsvOutput&) = delete;
  TCsvOutput& operator=(const TCsvOutput&) = delete;

  void Write(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) Fail();
  }
  void Finish() {
    if (path_.empty()) {
      if (std::fflush(stream_) != 0) Fail();
      return;
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      const std::string error = ErrnoText();
      unlink(temporary_.c_str());
      throw Exception("cannot write '" + path_ + "': " + error);
    }
  }

private:
  [[noreturn]] void Fail() const {
    throw Exception("cannot write " + (path_.empty() ? "the output" : "'" + path_ + "'") + ": " +
                    ErrnoText());
  }

  std::FILE* stream_ = nullptr;
  std::string path_; // empty for standard output
  std::string temporary_;
};

// export

constexpr TOptionDefinition kExportOptions[] = {
    kIndexOption,    kFilterOption,   kFilterCiOption,  kFilterNoPartialOption,
    kPasswordOption, {"--output", 1}, kDelimiterOption, kNoHeaderOption};

int RunExport(TArgs args) {
  const TCommandLine line(args, kExportOptions);
  const TTableArgs table = TableArgs(line);
  const char delimiter = Delimiter(line);
  TToolDatabase db(table.Directory, table.Password);
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table.Table);
  const TRecordJson records(*cursor);
  ApplyIndex(line, *cursor);
  ApplyFilter(line, *cursor);
  const std::vector<TFieldDescriptor>& fields = cursor->Table()->DataFile().Fields();

  const std::optional<std::string> path = line.Value("--output");
  TCsvOutput output(path);
  std::string rows;
  auto endRow = [&] {
    rows += "\r\n";
    if (rows.size() < OutputPiece) return;
    output.Write(rows);
    rows.clear();
  };
  if (!line.Has(kNoHeaderOption.Name)) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) rows += delimiter;
      AppendCsvValue(rows, records.FieldName(fields[i]), delimiter);
    }
    endRow();
  }
  std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
  std::string value;
  int64_t exported = 0;
  cursor->First();
  while (cursor->GetNextRecord(record.data()) == 0) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) rows += delimiter;
      if (records.ValueText(fields[i], record.data(), value))
        AppendCsvValue(rows, value, delimiter);
    }
    endRow();
    ++exported;
  }
  output.Write(rows);
  output.Finish();
  if (path) Print("exported " + RecordCountText(exported) + " to " + *path + "\n");
  return 0;
}

// import

constexpr TOptionDefinition kImportOptions[] = {kPasswordOption,  kJsonOption,
                                                kDelimiterOption, kNoHeaderOption,
                                                {"--columns", 1}, {"--transaction", 0}};

std::vector<std::string> SplitColumns(std::string_view text) {
  std::vector<std::string> names;
  for (size_t start = 0;;) {
    const size_t end = text.find(',', start);
    names.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

// The input file, or standard input for "-"; its size when it is a regular file.
class TCsvInput {
public:
  explicit TCsvInput(const std::string& path) {
    if (path == "-") {
      stream_ = stdin;
    } else {
      stream_ = std::fopen(path.c_str(), "rb");
      if (stream_ == nullptr) throw Exception("cannot open '" + path + "': " + ErrnoText());
    }
    struct stat status {};
    if (fstat(fileno(stream_), &status) == 0 && S_ISREG(status.st_mode))
      size_ = static_cast<uint64_t>(status.st_size);
  }
  ~TCsvInput() {
    if (stream_ != stdin) std::fclose(stream_);
  }
  TCsvInput(const TCsvInput&) = delete;
  TCsvInput& operator=(const TCsvInput&) = delete;

  std::FILE* Stream() const { return stream_; }
  uint64_t Size() const { return size_; } // 0 when unknown

private:
  std::FILE* stream_ = nullptr;
  uint64_t size_ = 0;
};

// The fields the columns of the input fill, in column order: named by --columns, else by
// the header, else every field of the table in order. A name must be a field's and name it
// once; the header row, when there is one, has been read into `reader`.
std::vector<const TFieldDescriptor*> MapColumns(const TCommandLine& line, const TDataCursor& cursor,
                                                const TRecordJson& records,
                                                const TCsvReader& reader, bool header) {
  std::vector<const TFieldDescriptor*> columns;
  const std::optional<std::string> list = line.Value("--columns");
  if (!list && !header) {
    for (const TFieldDescriptor& field : cursor.Table()->DataFile().Fields())
      columns.push_back(&field);
    return columns;
  }
  std::vector<std::string> names;
  if (list)
    names = SplitColumns(*list);
  else
    for (size_t i = 0; i < reader.Size(); ++i)
      names.emplace_back(reader.Value(i));
  for (size_t i = 0; i < names.size(); ++i) {
    // A fault of --columns is wrong usage; one of the header is at its place in the input.
    auto fail = [&](const std::string& what) {
      if (list) throw EUsageError("--columns: " + what);
      throw ECsvError(reader.RowLine(), i + 1, what);
    };
    const TFieldDescriptor* field = records.FindField(names[i]);
    if (field == nullptr) fail("the table has no field '" + names[i] + "'");
    if (field->IsVirtual()) fail("the table itself gives '" + names[i] + "'");
    if (std::find(columns.begin(), columns.end(), field) != columns.end())
      fail("the field '" + names[i] + "' is named twice");
    columns.push_back(field);
  }
  return columns;
}

// A row must have a value for every column and no more.
void CheckRowSize(const TCsvReader& reader, size_t columns) {
  if (reader.Size() < columns)
    throw ECsvError(reader.RowLine(), reader.Size() + 1,
                    "the row ends after " + std::to_string(reader.Size()) + " of " +
                        std::to_string(columns) + " values");
  if (reader.Size() > columns)
    throw ECsvError(reader.RowLine(), columns + 1,
                    "the row has " + std::to_string(reader.Size()) + " values, more than the " +
                        std::to_string(columns) + " columns");
}

int RunImport(TArgs args) {
  const TCommandLine line(args, kImportOptions);
  line.RequirePositional(3, "a directory, a table name and a file (or - for standard input) are");
  CheckTableName(line.Positional()[1]);
  const std::string& table = line.Positional()[1];
  const char delimiter = Delimiter(line);
  const bool json = line.Has(kJsonOption.Name);
  const bool header = !line.Has(kNoHeaderOption.Name);

  TCsvInput input(line.Positional()[2]);
  TToolDatabase db(line.Positional()[0], line.Value(kPasswordOption.Name));
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table);
  const TRecordJson records(*cursor);
  TCsvReader reader(input.Stream(), delimiter);
  const bool hasHeader = header && reader.ReadRow();
  const std::vector<const TFieldDescriptor*> columns =
      MapColumns(line, *cursor, records, reader, hasHeader);
  if (hasHeader) CheckRowSize(reader, columns.size());
  std::vector<const TFieldDescriptor*> defaulted;
  for (const TFieldDescriptor& field : cursor->Table()->DataFile().Fields())
    if (std::find(columns.begin(), columns.end(), &field) == columns.end())
      defaulted.push_back(&field);

  TRecordStore store(db.Database(), *cursor, records,
                     line.Has("--transaction") ? TStoreMode::WholeInput : TStoreMode::Batches,
                     json);
  TProgressDisplay progress(false);
  const bool showProgress = input.Size() >= LargeInput;
  int shown = -1;
  std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
  std::vector<TBlobValue> blobs;
  for (;;) {
    size_t column = 0; // the value being read, from 1; 0 for the row as a whole
    try {
      if (!reader.ReadRow()) break;
      // An empty line holds no record, unless there is one column: then it is a NULL.
      if (reader.EmptyLine() && columns.size() > 1) continue;
      CheckRowSize(reader, columns.size());
      std::fill(record.begin(), record.end(), 0);
      blobs.clear();
      for (column = 1; column <= columns.size(); ++column)
        records.PutValueText(*columns[column - 1], reader.Value(column - 1), record.data(), blobs);
      column = 0;
      for (const TFieldDescriptor* field : defaulted)
        records.PutDefault(*field, record.data());
      store.Insert(record.data(), blobs, reader.RowBytes());
    } catch (const ECsvError& e) {
      progress.EndLine();
      throw Exception(e.Message() + " " + store.Abandon("imported"));
    } catch (const Exception& e) {
      progress.EndLine();
      const std::string place = column == 0
                                    ? "line " + std::to_string(reader.RowLine())
                                    : "line " + std::to_string(reader.ValueLine(column - 1)) +
                                          ", column " + std::to_string(column);
      throw Exception(place + ": " + e.Message() + " " + store.Abandon("imported"));
    }
    if (showProgress) {
      const auto percent = static_cast<int>(reader.BytesRead() * 100 / input.Size());
      if (percent != shown) progress.Show("importing", shown = percent);
    }
  }
  store.Finish();
  progress.EndLine();
  const int64_t imported = store.Inserted();
  if (json) {
    TJsonWriter writer;
    writer.BeginObject().Key("imported").Integer(imported).EndObject();
    Print(writer.Text() + "\n");
  } else {
    Print("imported " + RecordCountText(imported) + "\n");
  }
  return 0;
}

constexpr TCommand kCommands[] = {
    {"export",
     "DIR TABLE [--index NAME] [--filter TEXT [--filter-ci] [--filter-no-partial]]\n"
     "            [--output FILE] [--delimiter C] [--no-header] [--password PW]",
     "writes the records as CSV (RFC 4180, UTF-8, CRLF line ends) to stdout or FILE: a header\n"
     "      row of the field names (not with --no-header), then one row per record in the order\n"
     "      of the primary index or --index NAME, of the records --filter lets through (as for\n"
     "      dump). Values: empty for NULL, floats with 17 significant digits, TRUE/FALSE, dates\n"
     "      and times as \"2026-12-12\", \"14:05:09.250\", bytes and binary BLOBs as base64.\n"
     "      --delimiter sets the separator (\\t for a tab).",
     RunExport},
    {"import",
     "DIR TABLE [--columns A,B,...] [--no-header] [--delimiter C] [--transaction]\n"
     "            [--password PW] [--json] FILE|-",
     "inserts the rows of a CSV file (- for stdin) in the forms export writes, by the rules of\n"
     "      insert; an empty value is NULL and fields without a column take their defaults.\n"
     "      Columns are mapped to fields by the header row; --columns names them instead (a\n"
     "      header row is then skipped); --no-header: the file has none (the columns are\n"
     "      --columns or every field in order). A bad row stops the import with its line and\n"
     "      column; the rows before it are kept, or with --transaction nothing is. Prints the\n"
     "      count; with --json first each stored record as insert --json does (after the\n"
     "      commit of its batch of rows).",
     RunImport},
};

} // namespace

std::span<const TCommand> CsvCommands() {
  return kCommands;
}

} // namespace vx::tools
