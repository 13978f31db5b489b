// The table commands of vxdb: create (a table from definitions on the command line),
// init-solver (the solver's two empty tables), insert (JSON lines from stdin), dump (every
// record in an index's order, optionally within a range), locate, delete, count and plan. They
// work through an engine of their own and cursors, so that their changes take the same
// locks, checks and index maintenance as the solver's.
#include "engine/DataDirectory.h"
#include "engine/DataTable.h"
#include "engine/TableStructure.h"
#include "platform/Locale.h"
#include "storage/EngineError.h"
#include "storage/FieldTypes.h"
#include "storage/IndexFile.h"
#include "storage/IndexFileLayout.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "tools/Command.h"
#include "tools/CommandLine.h"
#include "tools/FieldDefinition.h"
#include "tools/JsonReader.h"
#include "tools/JsonWriter.h"
#include "tools/RecordJson.h"
#include "tools/RecordSelection.h"
#include "tools/RecordStore.h"
#include "tools/TextTable.h"
#include "tools/ToolDatabase.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace vx::tools {
namespace {

// Upper bound for integer options that end up in int32_t values (page size, BLOB block, RecordID),
// so the casts after Integer cannot overflow.
constexpr int32_t MaxInt32 = std::numeric_limits<int32_t>::max();
// Characters of the table description in the header.
constexpr size_t MaxDescriptionLength = 100;

// Writes the bytes exactly as given to stdout, with no newline added, so text holding any bytes
// passes through unchanged.
void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// One line: a JSON object of one member for scripts, or the text for people.
void PrintResult(bool json, std::string_view key, int64_t value, const std::string& text) {
  // With --json only the key and value appear, e.g. {"inserted": 3}; otherwise only the text is
  // printed and the value goes unused.
  if (json) {
    TJsonWriter writer;
    writer.BeginObject().Key(key).Integer(value).EndObject();
    Print(writer.Text() + "\n");
  } else {
    Print(text + "\n");
  }
}

// Splits on every ';' with no escaping and keeps empty parts: "a;;b" gives "a", "", "b", and an
// empty text gives one empty part. So the list is never empty, and the parts of --fields and
// --values pair up by position.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(';', start);
    // With no ';' left, npos as the length takes the rest of the text.
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Error messages name the table by its file base name.
std::string FileBaseName(const TDataCursor& cursor) {
  return cursor.Table()->FileBaseName();
}

// create

constexpr TOptionDefinition kCreateOptions[] = {
    {"--field", 1, true}, {"--index", 1, true}, {"--primary", 1}, {"--text-index", 1},
    {"--page-size", 1},   {"--blob-block", 1},  {"--locale", 1},  {"--description", 1},
    kPasswordOption,      kJsonOption,
};

// Builds the structure in the order its parts depend on. The locale comes first, because field
// names, index definitions and the description are converted through its code page. Fields come
// next, numbered from 1 in the order of the --field options. Indexes and keys come after that,
// because they refer to fields already parsed.
TTableStructure StructureFromArgs(const TCommandLine& line,
                                  const std::optional<std::string>& password) {
  TTableStructure structure;
  // Without --locale the value is 0; whatever value is given picks the TTextLocale used for every
  // conversion below.
  structure.Locale =
      static_cast<uint32_t>(line.Integer("--locale", 0, 0, std::numeric_limits<uint32_t>::max()));
  const TTextLocale& locale = TTextLocale::Get(structure.Locale);
  const std::vector<std::string> fields = line.Values("--field");
  if (fields.empty()) throw EUsageError("at least one --field is required");
  for (const std::string& definition : fields)
    structure.Fields.push_back(
        ParseFieldDefinition(definition, static_cast<int>(structure.Fields.size()) + 1, locale));
  for (const std::string& definition : line.Values("--index"))
    structure.Indexes.push_back(ParseIndexDefinition(definition, structure.Fields, locale));
  if (std::optional<std::string> primary = line.Value("--primary")) {
    const std::vector<int16_t> numbers =
        ParseKeyFields(*primary, structure.Fields, locale, "--primary");
    // The key's field numbers go into the primary index's fixed array, and FieldCount records how
    // many of its slots are used.
    std::copy(numbers.begin(), numbers.end(), structure.PrimaryIndex.Fields.begin());
    structure.PrimaryIndex.FieldCount = static_cast<uint8_t>(numbers.size());
  }
  if (std::optional<std::string> text = line.Value("--text-index"))
    structure.FullTextIndex =
        TIndexDescriptor::FullText(ParseKeyFields(*text, structure.Fields, locale, "--text-index"));
  // Without the option, the structure's own default stays; any value from 0 to MaxInt32 passes the
  // range check here.
  structure.IndexPageSize =
      static_cast<int32_t>(line.Integer("--page-size", structure.IndexPageSize, 0, MaxInt32));
  structure.BlobBlockSize =
      static_cast<int32_t>(line.Integer("--blob-block", structure.BlobBlockSize, 0, MaxInt32));
  if (std::optional<std::string> description = line.Value("--description")) {
    std::optional<std::string> text = locale.FromUtf8(*description);
    if (!text) throw EUsageError("--description has a character the table's code page cannot hold");
    // The limit is checked on the converted text, so it counts the bytes as the code page stores
    // them, not the bytes of the UTF-8 given.
    if (text->size() > MaxDescriptionLength)
      throw EUsageError("--description is longer than " + std::to_string(MaxDescriptionLength) +
                        " characters");
    structure.Description = std::move(*text);
  }
  // A password both marks the table encrypted and is stored with the structure; RunCreate opens
  // the database with the same password.
  if (password) {
    structure.Encrypted = true;
    structure.Password = *password;
  }
  return structure;
}

int RunCreate(TArgs args) {
  const TCommandLine line(args, kCreateOptions);
  const TTableArgs table = TableArgs(line);
  // The structure is built and checked before the database is opened, so faulty options fail
  // without opening the directory.
  const TTableStructure structure = StructureFromArgs(line, table.Password);
  TToolDatabase db(table.Directory, table.Password);
  // The name the files get, as every other command resolves it ("T.dat" is "T"; a long
  // name is cut), so that the table made is the one they open.
  const std::string name = db.Database().ResolveTableName(table.Table);
  // Creating over an existing table would replace it and lose its records.
  if (db.Database().TableExists(name))
    throw Exception("the table '" + name + "' already exists in '" + table.Directory + "'");
  db.Database().CreateTable(name, structure);
  // The count is the number of --field options, e.g. two of them print "created table T with 2
  // fields" or {"fields": 2}.
  PrintResult(table.Json, "fields", static_cast<int64_t>(structure.Fields.size()),
              "created table " + name + " with " + std::to_string(structure.Fields.size()) +
                  " fields");
  return 0;
}

// init-solver

// The solver's variables: Name String(30) required, Value Float, and a case-insensitive
// index on Name for the lookup of variables by name.
TTableStructure VarsStructure() {
  // Field numbers are set explicitly and must agree with the index: ByName is on field 1, which is
  // Name.
  TTableStructure structure;
  TFieldDescriptor name(1, "Name", etString, estNone, 30);
  name.SetRequired(true);
  structure.Fields = {name, TFieldDescriptor(2, "Value", etFloat)};
  TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {1});
  byName.CaseInsensitive = true;
  structure.Indexes = {byName};
  return structure;
}

// The solver's formulas: Name String(30) required, Input Float, Formula String(100) required.
TTableStructure FormulasStructure() {
  // Formula is given number 3 and Input number 2, so the list is in field-number order; this table
  // gets no secondary index.
  TTableStructure structure;
  TFieldDescriptor name(1, "Name", etString, estNone, 30);
  name.SetRequired(true);
  TFieldDescriptor formula(3, "Formula", etString, estNone, 100);
  formula.SetRequired(true);
  structure.Fields = {name, TFieldDescriptor(2, "Input", etFloat), formula};
  return structure;
}

constexpr TOptionDefinition kInitOptions[] = {kJsonOption};

int RunInitSolver(TArgs args) {
  const TCommandLine line(args, kInitOptions);
  // Only the directory is taken, and the database is opened with no password, so neither table is
  // encrypted.
  line.RequirePositional(1, "a directory is");
  const std::string& directory = line.Positional()[0];
  TToolDatabase db(directory, std::nullopt);
  // The names and structures are listed once and serve the existence check, the creation and the
  // cleanup alike.
  const std::pair<const char*, TTableStructure> tables[] = {{"Vars", VarsStructure()},
                                                            {"Formulas", FormulasStructure()}};
  // Every name is checked before any table is made, so an existing table leaves the directory
  // unchanged.
  for (const auto& [name, structure] : tables)
    if (db.Database().TableExists(name))
      throw Exception("the directory '" + directory + "' already has a table '" + name +
                      "'; no table was created");
  // made counts the tables created so far. If a creation fails, exactly those tables are deleted
  // in reverse order before the error is passed on.
  size_t made = 0;
  try {
    for (; made < std::size(tables); ++made)
      db.Database().CreateTable(tables[made].first, tables[made].second);
  } catch (...) {
    // Both tables or neither.
    while (made > 0)
      db.Database().DeleteTable(tables[--made].first);
    throw;
  }
  // The value 2 is the number of entries in tables.
  PrintResult(line.Has("--json"), "tables", 2, "created the tables Vars and Formulas");
  return 0;
}

// insert

constexpr TOptionDefinition kInsertOptions[] = {{"--transaction", 0}, kPasswordOption, kJsonOption};

// Reads stdin line by line. Each non-blank line is one JSON object, filled into a zeroed record
// image and handed to the store. The store writes each record through, or with --transaction keeps
// the whole input in one transaction that is committed only after the last line.
int RunInsert(TArgs args) {
  const TCommandLine line(args, kInsertOptions);
  const TTableArgs table = TableArgs(line);
  TToolDatabase db(table.Directory, table.Password);
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table.Table);
  const TRecordJson records(*cursor);
  // table.Json turns on the per-record acknowledgements as well as the final JSON count line.
  TRecordStore store(db.Database(), *cursor, records,
                     line.Has("--transaction") ? TStoreMode::WholeInput : TStoreMode::EachRecord,
                     table.Json);

  std::ios::sync_with_stdio(false); // stdin is read through std::cin alone
  std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
  std::vector<TBlobValue> blobs;
  size_t lineNumber = 0;
  for (std::string text; std::getline(std::cin, text);) {
    ++lineNumber;
    // Lines holding only spaces, tabs or CR are skipped but still counted, so the line numbers in
    // errors match the input.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      // FromJson expects a zeroed image, and the BLOB list is emptied, so nothing of the previous
      // line carries over into the reused buffers.
      std::fill(record.begin(), record.end(), 0);
      blobs.clear();
      records.FromJson(ParseJson(text), record.data(), blobs);
      store.Insert(record.data(), blobs, text.size());
    } catch (const Exception& e) {
      throw Exception("line " + std::to_string(lineNumber) + ": " + e.Message() + " " +
                      store.Abandon("inserted"));
    }
  }
  // For WholeInput this commits the single transaction and prints its acknowledgements, before the
  // count line below.
  store.Finish();
  PrintResult(table.Json, "inserted", store.Inserted(),
              "inserted " + RecordCountText(store.Inserted()));
  return 0;
}

// Printing records: JSON lines as they come, or one aligned table at the end.
class TRecordPrinter {
public:
  // In text mode the header row is added at construction, ahead of every record row; in JSON mode
  // each record is printed as it is added and nothing is buffered.
  TRecordPrinter(const TRecordJson& records, bool json) : records_(records), json_(json) {
    if (!json_) text_.AddRow(records_.HeaderCells());
  }
  void Add(uint8_t* record) {
    if (json_)
      Print(records_.ToJson(record) + "\n");
    else
      text_.AddRow(records_.TextCells(record));
  }
  // Text mode prints its rows only here, so output depends on Finish being called.
  void Finish() {
    if (!json_) Print(text_.Text());
  }

private:
  const TRecordJson& records_;
  const bool json_;
  TTextTable text_{""};
};

// dump

constexpr TOptionDefinition kDumpOptions[] = {
    kIndexOption,           {"--range", 2},  kFilterOption, kFilterCiOption,
    kFilterNoPartialOption, kPasswordOption, kJsonOption};

// The order of setup matters. The index is chosen before the range, because the bounds are built
// for the first field of the active index, and the filter is installed after both. First then
// starts the scan, which GetNextRecord continues until it returns nonzero.
int RunDump(TArgs args) {
  const TCommandLine line(args, kDumpOptions);
  const TTableArgs table = TableArgs(line);
  TToolDatabase db(table.Directory, table.Password);
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table.Table);
  const TRecordJson records(*cursor);
  ApplyIndex(line, *cursor);
  std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
  const std::vector<std::string> range = line.Values("--range");
  if (!range.empty()) {
    // The bounds are values of the first field of the index in use.
    TDataTable& data = *cursor->Table();
    const TIndexDescriptor& index = data.IndexFile().Descriptor(cursor->ActiveIndex());
    // Only the index's first field bounds the range. Each bound is a separate record image with
    // just that field set from its value text, using the same parsing as locate.
    const TFieldDescriptor* field = data.DataFile().FindField(index.Fields[0]);
    std::vector<uint8_t> from(record.size()), to(record.size());
    records.PutText(*field, range[0], from.data());
    records.PutText(*field, range[1], to.data());
    cursor->SetRange(false, from.data(), 1, to.data(), 1);
  }
  ApplyFilter(line, *cursor);
  TRecordPrinter printer(records, table.Json);
  cursor->First();
  while (cursor->GetNextRecord(record.data()) == 0)
    printer.Add(record.data());
  printer.Finish();
  return 0;
}

// locate

constexpr TOptionDefinition kLocateOptions[] = {{"--fields", 1},  {"--values", 1}, {"--ci", 0},
                                                {"--partial", 0}, kPasswordOption, kJsonOption};

// Fields and values pair up by position. Each value text is put into its field in one search
// record, and the list of field numbers tells Locate which fields to compare.
int RunLocate(TArgs args) {
  const TCommandLine line(args, kLocateOptions);
  const TTableArgs table = TableArgs(line);
  const std::optional<std::string> fieldList = line.Value("--fields");
  const std::optional<std::string> valueList = line.Value("--values");
  if (!fieldList || !valueList) throw EUsageError("--fields and --values are required");
  const std::vector<std::string> names = SplitList(*fieldList);
  const std::vector<std::string> values = SplitList(*valueList);
  if (names.size() != values.size())
    throw EUsageError("--fields names " + std::to_string(names.size()) +
                      " fields but --values gives " + std::to_string(values.size()) + " values");

  TToolDatabase db(table.Directory, table.Password);
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table.Table);
  const TRecordJson records(*cursor);
  std::vector<uint8_t> searched(static_cast<size_t>(cursor->RecordSize()));
  std::vector<uint16_t> numbers;
  const TFieldDescriptor* last = nullptr;
  for (size_t i = 0; i < names.size(); ++i) {
    // FindField takes the UTF-8 name and also resolves RecordID and RecordHash; an unknown name
    // raises the engine's invalid-field-name error with the name as given.
    last = records.FindField(names[i]);
    if (last == nullptr)
      RaiseEngineError(VXDB_INVALIDFIELDNAME,
                       {.TableName = FileBaseName(*cursor), .FieldName = names[i]});
    // Virtual fields are refused as a usage error before any value is put, and the message points
    // to dump --range.
    if (last->IsVirtual())
      throw EUsageError(names[i] + " cannot be located (dump --range FROM TO finds RecordIDs)");
    records.PutText(*last, values[i], searched.data());
    numbers.push_back(static_cast<uint16_t>(last->Number()));
  }
  // A partial search matches the characters given of the last value, a string.
  uint16_t partialLength = 0;
  // last is never null here, because SplitList always yields at least one name and a missing field
  // has already raised. partialLength is the byte length of the last value in the code page, e.g.
  // "Sm" gives 2. It stays 0, a full match, without --partial or when the last field is not a
  // string, and it is also 0 when the text cannot be converted.
  if (line.Has("--partial") && last->Type() == etString)
    partialLength = static_cast<uint16_t>(
        cursor->Table()->DataFile().TextLocale().FromUtf8(values.back()).value_or("").size());

  std::vector<uint8_t> found(searched.size());
  // A miss is reported only through exit code 1, with nothing printed.
  if (!cursor->Locate(numbers, searched.data(), partialLength, line.Has("--ci"), found.data()))
    return 1;
  TRecordPrinter printer(records, table.Json);
  printer.Add(found.data());
  printer.Finish();
  return 0;
}

// delete

constexpr TOptionDefinition kDeleteOptions[] = {{"--id", 1}, kPasswordOption, kJsonOption};

// Moves the cursor to the record with a RecordID and reads it into `record`: through the
// primary index when it is the default one on RecordID, else by a scan.
bool FindRecordID(TDataCursor& cursor, int32_t recordID, std::vector<uint8_t>& record) {
  // Index 0 is the primary index. When it is the default one on RecordID, a key is built from an
  // image holding only the RecordID at its offset and looked up directly. Otherwise every record
  // is read in natural order and its RecordID compared, which takes time linear in the table's
  // size.
  const TIndexDescriptor& primary = cursor.Table()->IndexFile().Descriptor(0);
  if (primary.IsDefaultPrimary()) {
    std::fill(record.begin(), record.end(), 0);
    PutLE<int32_t>(record.data() + TFieldDescriptor::RecordIDField().Offset(), recordID);
    std::vector<uint8_t> key(cursor.KeySize());
    cursor.BuildKey(record.data(), key.data());
    // The record is read back only when the key is found, leaving the cursor on the record that
    // RunDelete removes.
    return cursor.FindKey(key.data(), false, false) && cursor.GetCurrentRecord(record.data()) == 0;
  }
  cursor.UseNaturalOrder();
  cursor.First();
  int32_t id = 0;
  while (cursor.GetNextRecord(record.data()) == 0)
    if (GetFieldValue(record.data(), TFieldDescriptor::RecordIDField(), &id) && id == recordID)
      return true;
  return false;
}

int RunDelete(TArgs args) {
  const TCommandLine line(args, kDeleteOptions);
  const TTableArgs table = TableArgs(line);
  if (!line.Has("--id")) throw EUsageError("--id is required");
  // RecordIDs from 1 to MaxInt32 are accepted; the default 0 is never used, because --id was
  // required just above.
  const auto recordID = static_cast<int32_t>(line.Integer("--id", 0, 1, MaxInt32));
  TToolDatabase db(table.Directory, table.Password);
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table.Table);
  std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
  if (!FindRecordID(*cursor, recordID, record))
    throw Exception("the table '" + FileBaseName(*cursor) + "' has no record with RecordID " +
                    std::to_string(recordID));
  // The image passed is the record that FindRecordID left the cursor on.
  cursor->DeleteRecord(record.data());
  PrintResult(table.Json, "deleted", recordID,
              "deleted the record with RecordID " + std::to_string(recordID));
  return 0;
}

// count

constexpr TOptionDefinition kCountOptions[] = {
    kFilterOption, kFilterCiOption, kFilterNoPartialOption, kPasswordOption, kJsonOption};

int RunCount(TArgs args) {
  const TCommandLine line(args, kCountOptions);
  const TTableArgs table = TableArgs(line);
  TToolDatabase db(table.Directory, table.Password);
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table.Table);
  ApplyFilter(line, *cursor);
  // With a filter active this counts the records that pass it; without one it counts every record.
  const int32_t count = cursor->GetRecordCount();
  PrintResult(table.Json, "count", count, std::to_string(count));
  return 0;
}

// plan

constexpr TOptionDefinition kPlanOptions[] = {kFilterOption, kFilterCiOption,
                                              kFilterNoPartialOption, kPasswordOption, kJsonOption};

// AND, OR and NOT are the nodes whose operands are themselves conditions; PrintPlanNode descends
// only into these and prints every other node as one line.
bool IsLogical(const TExpToken& node) {
  return (node.Kind == TExpKind::Binary &&
          (node.Operator == TExpOperator::And || node.Operator == TExpOperator::Or)) ||
         (node.Kind == TExpKind::Unary && node.Operator == TExpOperator::Not);
}

// A node as the filter text would say it, after preparation: comparisons with the column
// first, constants as written (in the table's code page).
std::string Rendered(const TExpToken& node, bool nested = false) {
  // Indexed by operator minus Equal, so the comparison operators must follow this order of
  // symbols, starting at Equal.
  static constexpr std::string_view symbols[] = {"=", "<>", ">", "<", ">=", "<="};
  auto list = [](const auto& arguments, size_t from, std::string_view separator) {
    std::string text;
    for (size_t i = from; i < arguments.size(); ++i)
      text += (i > from ? std::string(separator) : "") + Rendered(*arguments[i], true);
    return text;
  };
  switch (node.Kind) {
  case TExpKind::Column:
  case TExpKind::Constant:
    return node.Text;
  case TExpKind::Unary:
    return node.Text + " " + Rendered(*node.Left, true);
  case TExpKind::Binary:
  case TExpKind::PreparedCompare: {
    // A comparison may have been turned around, or made from LIKE.
    std::string op = node.Text;
    // Only a text that is one of the six symbols is replaced by the symbol of the node's current
    // operator. For example, the text "<" on a node whose operator is now Greater prints ">"; any
    // other operator text is kept as written.
    if (IsComparison(node.Operator) &&
        std::find(std::begin(symbols), std::end(symbols), op) != std::end(symbols))
      op = symbols[static_cast<int>(node.Operator) - static_cast<int>(TExpOperator::Equal)];
    const std::string text =
        Rendered(*node.Left, true) + " " + op + " " + Rendered(*node.Right, true);
    // A comparison prints bare at the top, Age > 30, and in parentheses as an operand, (Age > 30).
    return nested ? "(" + text + ")" : text;
  }
  case TExpKind::Extended: {
    // Arguments[0] is the subject. IN lists the rest in parentheses, BETWEEN joins its two bounds
    // with AND, and other extended operators join with ESCAPE, so a single pattern, as in Name
    // LIKE 'S%', shows no ESCAPE.
    const std::string subject = Rendered(*node.Arguments[0], true) + " " + node.Text + " ";
    if (node.Operator == TExpOperator::In || node.Operator == TExpOperator::NotIn)
      return subject + "(" + list(node.Arguments, 1, ", ") + ")";
    if (node.Operator == TExpOperator::Between || node.Operator == TExpOperator::NotBetween)
      return subject + list(node.Arguments, 1, " AND ");
    return subject + list(node.Arguments, 1, " ESCAPE ");
  }
  default:
    // Functions print as name(arguments); the text-search forms separate their arguments with IN
    // instead of commas.
    if (node.Operator == TExpOperator::TextSearch || node.Operator == TExpOperator::TextOccurs)
      return node.Name + "(" + list(node.Arguments, 0, " IN ") + ")";
    return node.Name + "(" + list(node.Arguments, 0, ", ") + ")";
  }
}

// One line per node, logical nodes with their operands below them: what the optimiser
// made of it (level, serving index, estimates) and the records it actually selects.
void PrintPlanNode(TDataCursor& cursor, TFilter& filter, TExpToken& node, int depth, bool json) {
  // Node texts and index names are in the table's code page, so both are converted to UTF-8 before
  // printing. The actual count comes from a separate CountFilterRecords call for each printed
  // node.
  const TTextLocale& locale = cursor.Table()->DataFile().TextLocale();
  std::string index;
  // The full-text index has its own slot and shows as "Sys Text". A negative ServingIndex leaves
  // index empty, which prints as null in JSON and is left out of the text line.
  if (node.ServingIndex == IndexLayout::FullTextSlot)
    index = "Sys Text";
  else if (node.ServingIndex >= 0)
    index = locale.ToUtf8(IndexDisplayName(
        node.ServingIndex, cursor.Table()->IndexFile().Descriptor(node.ServingIndex)));
  // Logical nodes print only their operator text, because their operands follow on lines of their
  // own.
  const std::string text = locale.ToUtf8(IsLogical(node) ? node.Text : Rendered(node));
  const int32_t actual = cursor.CountFilterRecords(filter, node);
  if (json) {
    TJsonWriter writer;
    writer.BeginObject().Key("kind").String("node").Key("depth").Integer(depth);
    writer.Key("node").String(text).Key("level").Integer(node.OptimizeLevel).Key("index");
    index.empty() ? writer.Null() : writer.String(index);
    writer.Key("estimatedCount").Integer(node.EstimatedCount);
    writer.Key("estimatedCost").Integer(node.EstimatedCost);
    writer.Key("actualCount").Integer(actual).EndObject();
    Print(writer.Text() + "\n");
  } else {
    // Text mode indents two spaces per depth, so the operands of a top-level AND start with two
    // spaces.
    Print(std::string(static_cast<size_t>(2 * depth), ' ') + text + "  [level " +
          std::to_string(node.OptimizeLevel) + (index.empty() ? "" : ", index " + index) +
          ", estimated " + std::to_string(node.EstimatedCount) + " records, cost " +
          std::to_string(node.EstimatedCost) + ", actual " + std::to_string(actual) + "]\n");
  }
  if (!IsLogical(node)) return;
  PrintPlanNode(cursor, filter, *node.Left, depth + 1, json);
  // NOT has only a Left operand, so Right is checked before descending.
  if (node.Right) PrintPlanNode(cursor, filter, *node.Right, depth + 1, json);
}

int RunPlan(TArgs args) {
  const TCommandLine line(args, kPlanOptions);
  const TTableArgs table = TableArgs(line);
  // This check must come first: without --filter AddFilterFromOptions returns null, and the result
  // is dereferenced just below.
  if (!line.Has(kFilterOption.Name)) throw EUsageError("plan needs --filter");
  TToolDatabase db(table.Directory, table.Password);
  std::unique_ptr<TDataCursor> cursor = db.OpenCursor(table.Table);
  // The filter is never activated; the plan only uses it for each node's count.
  TFilter& filter = *AddFilterFromOptions(line, *cursor);
  // JSON output opens with one filter object, followed by one object per node; text mode only
  // notes the reordering, when there is one.
  if (table.Json) {
    TJsonWriter writer;
    writer.BeginObject().Key("kind").String("filter").Key("reordered").Bool(filter.Reordered());
    Print(writer.EndObject().Text() + "\n");
  } else if (filter.Reordered()) {
    Print("(AND chains reordered: cheaper conditions first)\n");
  }
  PrintPlanNode(*cursor, filter, filter.Expression(), 0, table.Json);
  return 0;
}

// Each entry gives the command name, its synopsis, its help text and the function that runs it.
constexpr TCommand kCommands[] = {
    {"create",
     "DIR TABLE --field NAME:TYPE[:SIZE][:OPTION]... [--field ...]\n"
     "            [--index NAME:FIELD[;FIELD...][:unique][:ci][:desc][:compress=0..3]]...\n"
     "            [--primary FIELD[;FIELD...]] [--text-index FIELD[;FIELD...]]\n"
     "            [--page-size N] [--blob-block N] [--locale LCID] [--description TEXT]\n"
     "            [--password PW] [--json]",
     "creates a table; refuses to replace one that exists. TYPE is one of string, fixedchar,\n"
     "      guid, widestring, smallint, integer, autoinc, word, boolean, float, currency, bcd,\n"
     "      date, time, timestamp, bytes, varbytes, largeint, blob, memo, graphic. SIZE is\n"
     "      required for string, fixedchar, widestring, bytes and varbytes, and gives a bcd\n"
     "      field's decimals. OPTIONs:\n"
     "      required, min=TEXT, max=TEXT, default=TEXT (value texts, which may hold ':'),\n"
     "      compress=0..9 (blob, memo, graphic). --password encrypts the table.",
     RunCreate},
    {"init-solver", "DIR [--json]",
     "creates the solver's empty tables Vars (Name, Value; index ByName on Name, case-\n"
     "      insensitive) and Formulas (Name, Input, Formula); refuses, creating neither, when\n"
     "      either exists.",
     RunInitSolver},
    {"insert", "DIR TABLE [--transaction] [--password PW] [--json]",
     "inserts the records given on stdin, one JSON object per line (field name to value; null\n"
     "      for NULL; dates, times and timestamps as \"2026-12-12\", \"14:05:09.25\", "
     "\"2026-12-12\n"
     "      14:05:09\"; bcd as a string; bytes and BLOBs as base64, memos as strings); fields\n"
     "      not given take their defaults. A bad line stops the insert with its line number;\n"
     "      with --transaction nothing of the batch is kept then. Prints the count; with\n"
     "      --json each stored record first, as it is stored (after the commit with\n"
     "      --transaction): {\"RecordID\": N} and each AutoInc field by name.",
     RunInsert},
    {"dump",
     "DIR TABLE [--index NAME] [--range FROM TO] [--filter TEXT [--filter-ci]\n"
     "            [--filter-no-partial]] [--password PW] [--json]",
     "prints every record in the order of the index (the primary index without --index),\n"
     "      RecordID first: a table for people, or with --json one object per line (floats with\n"
     "      17 significant digits, bytes and BLOBs as base64). --range keeps the records whose\n"
     "      first index field lies from FROM to TO (value texts). --filter keeps the records\n"
     "      for which the filter expression is true (Age > 30 AND Name LIKE 'S%');\n"
     "      --filter-ci compares strings ignoring case, --filter-no-partial takes a trailing\n"
     "      asterisk (Name = 'Ab*') as a character rather than as any ending.",
     RunDump},
    {"locate",
     "DIR TABLE --fields F[;F...] --values V[;V...] [--ci] [--partial] [--password PW] [--json]",
     "prints the first record whose fields equal the values (value texts); --ci ignores the\n"
     "      case of letters, --partial matches the last value as a prefix. Exits with 1,\n"
     "      printing nothing, when no record matches.",
     RunLocate},
    {"delete", "DIR TABLE --id RECORDID [--password PW] [--json]",
     "deletes the record with that RecordID.", RunDelete},
    {"count",
     "DIR TABLE [--filter TEXT [--filter-ci] [--filter-no-partial]] [--password PW] [--json]",
     "prints the number of records (that pass the filter, as for dump).", RunCount},
    {"plan", "DIR TABLE --filter TEXT [--filter-ci] [--filter-no-partial] [--password PW] [--json]",
     "shows how a filter is computed: its prepared expression, one line per node, with the\n"
     "      node's optimisation level (2 answered wholly from indexes, 1 partly, 0 by reading\n"
     "      and testing records), the index that serves it, the estimated records and cost\n"
     "      (bytes read) and the records it actually selects. AND chains are put cheaper\n"
     "      conditions first. --json: a filter object, then one node object per line.",
     RunPlan},
};

} // namespace

// The span refers to the static array, so it stays valid for the whole run of the program.
std::span<const TCommand> TableCommands() {
  return kCommands;
}

} // namespace vx::tools
