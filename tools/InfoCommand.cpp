// vxdb info: shows how a table lies on disk: the data file header, the field descriptors,
// the index file header and each index with its root page and key count, the BLOB file
// header and the table names of the directory's lock file. Everything is read through the
// storage layer with the files opened read-only; nothing is created or written.
//
// The files are opened and the keys counted before anything is printed, so a table that
// cannot be read (missing, damaged, or encrypted without the right password) prints nothing
// but the engine's error.
#include "engine/LockFile.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "storage/BTree.h"
#include "storage/DataPassword.h"
#include "storage/EngineError.h"
#include "storage/IndexKey.h"
#include "storage/KeyCompare.h"
#include "storage/StorageEngine.h"
#include "storage/ValueText.h"
#include "tools/Command.h"
#include "tools/CommandLine.h"
#include "tools/JsonWriter.h"
#include "tools/ReadOnlyTable.h"
#include "tools/TextTable.h"
#include "tools/ToolDatabase.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx::tools {
namespace {

using IndexLayout::FullTextSlot;
using IndexLayout::SlotCount;

// The options info accepts besides DIR and TABLE, handed to TCommandLine in RunInfo.
constexpr TOptionDefinition kInfoOptions[] = {kPasswordOption, kJsonOption};

// The password as the table files key it: its windows-1251 bytes.
std::unique_ptr<TDataPassword> MakePassword(const TStorageEngine& engine, const TTableArgs& args) {
  if (!args.Password) return nullptr;
  std::optional<std::string> bytes = TCodePage::Get(1251).FromUtf8(*args.Password);
  if (!bytes) RaiseEngineError(VXDB_INVALIDPASSWORD, {.TableName = TableBaseName(args.Table)});
  return std::make_unique<TDataPassword>(engine.Services(), std::move(*bytes));
}

// The number of keys of an index. An index without subtree counts (the full-text slot) has
// its keys counted along the leaves.
int32_t CountKeys(TIndexFile& file, int slot) {
  const TIndexDescriptor& descriptor = file.Descriptor(slot);
  const TKeyComparator comparator(
      slot == FullTextSlot ? TKeyLayout::FullText(file.Locale())
                           : TKeyLayout::ForIndex(descriptor, file.TableFields(), file.Locale()));
  TBTree tree(file, slot, comparator);
  if (!descriptor.NoCounts) return tree.KeyCount();
  TTreePosition first;
  if (!tree.First(first)) return 0;
  int32_t keys = 0;
  // visited counts the leaves fetched. More leaves than the file has pages can only mean the chain
  // loops back on itself.
  for (int32_t page = first.Page, visited = 0; page != 0; ++visited) {
    if (visited == file.PageCount()) file.RaiseBuffersCorrupt(); // the links run in a circle
    TPageRef leaf = tree.Fetch(page);
    keys += leaf->Count();
    page = leaf->Next();
  }
  return keys;
}

// What the files give beyond their headers, gathered before anything is printed.
struct TFacts {
  // Left empty when the table has no index file. PrintJson relies on this when it dereferences the
  // index for each entry.
  std::vector<std::pair<int, int32_t>> Indexes;         // slot in use, key count
  std::optional<std::vector<std::string>> LockedTables; // none without a lock file
};

// Counts the keys of every slot in use from 0 to SlotCount, then reads the directory's lock file
// only if it exists. Any storage error propagates out of here before RunInfo prints anything.
TFacts Gather(TStorageEngine& engine, const TReadOnlyTable& table, const std::string& directory) {
  TFacts facts;
  if (TIndexFile* index = table.Index()) {
    for (int slot = 0; slot < SlotCount; ++slot)
      if (index->SlotInUse(slot)) facts.Indexes.emplace_back(slot, CountKeys(*index, slot));
  }
  TLockFile lockFile(engine, DirectoryFileName(directory, TLockFile::DefaultFileName), false);
  if (lockFile.File().Exists()) {
    lockFile.OpenReadOnly();
    lockFile.Read();
    facts.LockedTables = lockFile.Names();
  }
  return facts;
}

// Texts of the table's files.

// The last-updated time as a 24-hour value text; none for a value outside the years 1 to
// 9999 (a header written by something else).
std::optional<std::string> LastUpdatedText(const TDataFile& data) {
  constexpr double FirstDay = -DateDelta + 1; // 1 January 0001
  constexpr double PastLastDay = 2958466;     // 1 January 10000
  // The stored value is shifted by DateDelta before the range check, so the bounds compare against
  // the shifted value. NaN or infinity from a damaged header also gives none.
  const double dateTime = data.LastUpdated() + DateDelta;
  if (!std::isfinite(dateTime) || dateTime < FirstDay || dateTime >= PastLastDay)
    return std::nullopt;
  return TimestampValueText(TimeStampToMSecs(DateTimeToTimeStamp(dateTime)),
                            TTimeForm::TwentyFourHour);
}

// Locale 0 has a fixed name. Other ids are looked up among the installed locales, and an id not
// found gives an empty name, so the text output shows "N ()".
std::string LocaleName(TLCID lcid) {
  if (lcid == 0) return "ANSI Standard";
  for (const TLocaleInfo& locale : InstalledLocales())
    if (locale.Lcid == lcid) return locale.Name;
  return "";
}

// A value outside the three known cases prints as its number rather than failing.
std::string CharCaseName(TCharCase charCase) {
  switch (charCase) {
  case ccNone:
    return "none";
  case ccLower:
    return "lower";
  case ccUpper:
    return "upper";
  }
  return std::to_string(static_cast<int>(charCase));
}

// Codes 0 to 3 get names, and others print as numbers. For example, 2 gives "trailing" and 7 gives
// "7".
std::string CompressionName(uint8_t compression) {
  static constexpr const char* Names[] = {"none", "leading", "trailing", "full"};
  return compression < std::size(Names) ? Names[compression] : std::to_string(compression);
}

// The items separated by commas; "-" for none.
std::string Join(const std::vector<std::string>& items) {
  if (items.empty()) return "-";
  std::string text;
  for (const std::string& item : items)
    text += (text.empty() ? "" : ", ") + item;
  return text;
}

// A key field of an index: its name and whether it sorts descending.
struct TKeyFieldText {
  // Kept so a key field with no name found can still print as "#N".
  int Number;
  std::string Name;
  bool Descending;
};

// Formats one table's files either as aligned text tables or as JSON lines. It only reads the
// table and the TFacts gathered beforehand, and it holds references, so both must outlive the
// printer.
class TTablePrinter {
public:
  TTablePrinter(const TReadOnlyTable& table, const TFacts& facts)
      : table_(table), data_(table.Data()), facts_(facts),
        locale_(TTextLocale::Get(data_.Locale())) {}

  void PrintText() const;
  void PrintJson() const;

private:
  // Text of the table's code page as UTF-8.
  std::string Utf8(std::string_view text) const { return locale_.ToUtf8(text); }
  // Both output forms use this for the key fields, so text and JSON list them alike.
  std::vector<TKeyFieldText> KeyFields(const TIndexDescriptor& descriptor) const;
  std::string TypeText(const TFieldDescriptor& field) const;

  const TReadOnlyTable& table_;
  const TDataFile& data_;
  const TFacts& facts_;
  const TTextLocale& locale_;
};

// The loop stops at the smaller of FieldCount and MaxKeyFields, so a header's FieldCount above the
// limit never reads past the Fields array. A key field number not found among the table's fields
// gets an empty name.
std::vector<TKeyFieldText> TTablePrinter::KeyFields(const TIndexDescriptor& descriptor) const {
  std::vector<TKeyFieldText> fields;
  for (int i = 0; i < descriptor.FieldCount && i < IndexLayout::MaxKeyFields; ++i) {
    const int number = descriptor.Fields[i];
    const TFieldDescriptor* field = FindTableField(data_.Fields(), number);
    fields.push_back({number, field != nullptr ? Utf8(field->Name()) : std::string(),
                      descriptor.FieldIsDescending(i)});
  }
  return fields;
}

// Gives the type name alone, or "TYPE (SUBTYPE)". A subtype code without a known name shows as
// "subtype N".
std::string TTablePrinter::TypeText(const TFieldDescriptor& field) const {
  std::string text(EngineTypeName(field.Type()));
  if (field.Subtype() == estNone) return text;
  const std::string_view subtype = EngineSubtypeName(field.Subtype());
  return text + " (" +
         (subtype.empty() ? "subtype " + std::to_string(field.Subtype()) : std::string(subtype)) +
         ")";
}

// Plain text.

void TTablePrinter::PrintText() const {
  // The whole report is built in one string and written with a single fwrite at the end.
  std::string out = "Table " + table_.Name() + " (" + table_.DataFileName() + ")\n";
  TTextTable header;
  auto add = [&](std::string name, std::string value) {
    header.AddRow({std::move(name), std::move(value)});
  };
  add("format version", std::to_string(data_.Version()));
  add("change counter", std::to_string(data_.ChangeCount()));
  // Physical records are NextRecordNumber minus 1. For example, a next number of 101 gives 100
  // physical records, of which RecordCount are in use.
  add("records", std::to_string(data_.RecordCount()) + " in use, " +
                     std::to_string(data_.NextRecordNumber() - 1) + " physical, first free " +
                     std::to_string(data_.FirstFree()));
  add("record size", std::to_string(data_.RecordSize()) + " bytes");
  add("fields", std::to_string(data_.FieldCount()) + " (" + std::to_string(data_.BlobFieldCount()) +
                    " BLOB)");
  add("last RecordID", std::to_string(data_.LastRecordID()));
  add("last AutoInc", std::to_string(data_.LastAutoInc()));
  add("last BLOB counter", std::to_string(data_.LastBlobCounter()));
  add("index page size", std::to_string(data_.IndexPageSize()));
  add("BLOB block size", std::to_string(data_.BlobBlockSize()));
  add("last updated", LastUpdatedText(data_).value_or("-"));
  add("locale", std::to_string(data_.Locale()) + " (" + LocaleName(data_.Locale()) + ")");
  add("user version",
      std::to_string(data_.UserMajorVersion()) + "." + std::to_string(data_.UserMinorVersion()));
  add("encrypted", data_.Encrypted() ? "yes" : "no");
  add("description", Utf8(data_.Description()));
  out += header.Text();

  out += "\nFields\n";
  TTextTable fields;
  fields.AddRow({"no", "name", "type", "size", "decimals", "physical", "offset", "required", "case",
                 "min", "max", "default", "compression"});
  for (const TFieldDescriptor& field : data_.Fields()) {
    fields.AddRow({std::to_string(field.Number()), Utf8(field.Name()), TypeText(field),
                   std::to_string(field.Size()), std::to_string(field.Decimals()),
                   std::to_string(field.PhysicalSize()), std::to_string(field.Offset()),
                   field.Required() ? "yes" : "no", CharCaseName(field.CharCase()),
                   Utf8(field.MinValue()), Utf8(field.MaxValue()), Utf8(field.DefaultValue()),
                   std::to_string(field.CompressionLevel())});
  }
  out += fields.Text();

  // A missing index file is reported as a line rather than an error, and then no index rows
  // follow.
  if (TIndexFile* index = table_.Index()) {
    out += "\nIndex file " + table_.IndexFileName() + "\n";
    TTextTable indexHeader;
    indexHeader.AddRow({"change counter", std::to_string(index->GetChangeCount())});
    indexHeader.AddRow({"page size", std::to_string(index->PageSize())});
    indexHeader.AddRow({"pages", std::to_string(index->PageCount()) + ", first free " +
                                     std::to_string(index->FirstFree())});
    indexHeader.AddRow({"secondary indexes", std::to_string(index->SecondaryCount())});
    indexHeader.AddRow({"text parameters", "page " + std::to_string(index->AuxPage(FullTextSlot))});
    out += indexHeader.Text();

    out += "\nIndexes\n";
    TTextTable indexes;
    indexes.AddRow({"slot", "name", "fields", "options", "key size", "root", "keys"});
    for (const auto& [slot, keys] : facts_.Indexes) {
      const TIndexDescriptor& descriptor = index->Descriptor(slot);
      std::vector<std::string> fieldList;
      for (const TKeyFieldText& field : KeyFields(descriptor)) {
        // A field whose name was not found shows as "#" plus its number. Descending fields get "
        // desc" appended.
        fieldList.push_back(field.Name.empty() ? "#" + std::to_string(field.Number) : field.Name);
        if (field.Descending) fieldList.back() += " desc";
      }
      std::vector<std::string> options;
      if (descriptor.Unique) options.emplace_back("unique");
      if (descriptor.CaseInsensitive) options.emplace_back("case-insensitive");
      if (descriptor.Compression != kcNone)
        options.push_back("compression " + CompressionName(descriptor.Compression));
      if (descriptor.NoCounts) options.emplace_back("no counts");
      indexes.AddRow({std::to_string(slot), Utf8(IndexDisplayName(slot, descriptor)),
                      Join(fieldList), Join(options), std::to_string(descriptor.KeySize),
                      std::to_string(index->Root(slot)), std::to_string(keys)});
    }
    out += indexes.Text();
  } else {
    out += "\nIndex file " + table_.IndexFileName() + ": missing\n";
  }

  // The BLOB section appears only for tables that have BLOB fields. For those, a missing BLOB file
  // is reported rather than raised.
  if (table_.HasBlobFields()) {
    if (TBlobFile* blob = table_.Blob()) {
      out += "\nBLOB file " + table_.BlobFileName() + "\n";
      TTextTable blobHeader;
      blobHeader.AddRow({"change counter", std::to_string(blob->GetChangeCount())});
      blobHeader.AddRow({"block size", std::to_string(blob->BlockSize())});
      // Blocks follow the same rule as records: NextBlockNumber minus 1.
      blobHeader.AddRow({"blocks", std::to_string(blob->NextBlockNumber() - 1) + ", first free " +
                                       std::to_string(blob->FirstFreeBlock())});
      out += blobHeader.Text();
    } else {
      out += "\nBLOB file " + table_.BlobFileName() + ": missing\n";
    }
  }

  out += "\nLock file " + std::string(TLockFile::DefaultFileName);
  // LockedTables is only set when the lock file exists, so its absence prints ": none".
  if (facts_.LockedTables)
    out += "\n  tables  " + Join(*facts_.LockedTables) + "\n";
  else
    out += ": none\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// JSON: one object per line.

void PrintLine(const TJsonWriter& json) {
  // Each JSON object goes out as one line, which is what lets readers split the output on newlines
  // and tell objects apart by "kind".
  std::printf("%s\n", json.Text().c_str());
}

// Objects come out in a fixed order: table, each field, indexFile, each index, then blobFile and
// lockFile when they apply. The indexFile object is always written, with "missing" set when there
// is no index file.
void TTablePrinter::PrintJson() const {
  TJsonWriter table;
  table.BeginObject();
  table.Key("kind").String("table");
  table.Key("name").String(table_.Name());
  table.Key("version").Integer(data_.Version());
  table.Key("changeCount").Integer(data_.ChangeCount());
  table.Key("recordCount").Integer(data_.RecordCount());
  table.Key("physicalRecords").Integer(data_.NextRecordNumber() - 1);
  table.Key("firstFree").Integer(data_.FirstFree());
  table.Key("recordSize").Integer(data_.RecordSize());
  table.Key("fieldCount").Integer(data_.FieldCount());
  table.Key("blobFieldCount").Integer(data_.BlobFieldCount());
  table.Key("lastRecordID").Integer(data_.LastRecordID());
  table.Key("lastAutoInc").Integer(data_.LastAutoInc());
  table.Key("lastBlobCounter").Integer(data_.LastBlobCounter());
  table.Key("indexPageSize").Integer(data_.IndexPageSize());
  table.Key("blobBlockSize").Integer(data_.BlobBlockSize());
  if (std::optional<std::string> updated = LastUpdatedText(data_))
    table.Key("lastUpdated").String(*updated);
  else
    table.Key("lastUpdated").Null();
  table.Key("locale").Integer(data_.Locale());
  table.Key("localeName").String(LocaleName(data_.Locale()));
  table.Key("userMajorVersion").Integer(data_.UserMajorVersion());
  table.Key("userMinorVersion").Integer(data_.UserMinorVersion());
  table.Key("encrypted").Bool(data_.Encrypted());
  table.Key("description").String(Utf8(data_.Description()));
  table.EndObject();
  PrintLine(table);

  for (const TFieldDescriptor& field : data_.Fields()) {
    TJsonWriter json;
    json.BeginObject();
    json.Key("kind").String("field");
    json.Key("number").Integer(field.Number());
    json.Key("name").String(Utf8(field.Name()));
    json.Key("type").String(EngineTypeName(field.Type()));
    json.Key("typeCode").Integer(field.Type());
    // Unlike the text form, the subtype name is written even for estNone, with subtypeCode
    // alongside to carry the raw value.
    json.Key("subtype").String(EngineSubtypeName(field.Subtype()));
    json.Key("subtypeCode").Integer(field.Subtype());
    json.Key("size").Integer(field.Size());
    json.Key("decimals").Integer(field.Decimals());
    json.Key("physicalSize").Integer(field.PhysicalSize());
    json.Key("offset").Integer(field.Offset());
    json.Key("required").Bool(field.Required());
    json.Key("charCase").String(CharCaseName(field.CharCase()));
    json.Key("min").String(Utf8(field.MinValue()));
    json.Key("max").String(Utf8(field.MaxValue()));
    json.Key("default").String(Utf8(field.DefaultValue()));
    json.Key("compression").Integer(field.CompressionLevel());
    json.Key("description").String(Utf8(field.Description()));
    json.EndObject();
    PrintLine(json);
  }

  TJsonWriter indexFile;
  indexFile.BeginObject();
  indexFile.Key("kind").String("indexFile");
  indexFile.Key("name").String(table_.IndexFileName());
  TIndexFile* index = table_.Index();
  indexFile.Key("missing").Bool(index == nullptr);
  if (index != nullptr) {
    indexFile.Key("changeCount").Integer(index->GetChangeCount());
    indexFile.Key("pageSize").Integer(index->PageSize());
    indexFile.Key("pageCount").Integer(index->PageCount());
    indexFile.Key("firstFree").Integer(index->FirstFree());
    indexFile.Key("secondaryCount").Integer(index->SecondaryCount());
    indexFile.Key("textParameterPage").Integer(index->AuxPage(FullTextSlot));
  }
  indexFile.EndObject();
  PrintLine(indexFile);

  // facts_.Indexes is empty when the index file is missing, so index is non-null whenever this
  // loop body runs.
  for (const auto& [slot, keys] : facts_.Indexes) {
    const TIndexDescriptor& descriptor = index->Descriptor(slot);
    TJsonWriter json;
    json.BeginObject();
    json.Key("kind").String("index");
    json.Key("slot").Integer(slot);
    json.Key("name").String(Utf8(IndexDisplayName(slot, descriptor)));
    json.Key("fields").BeginArray();
    for (const TKeyFieldText& field : KeyFields(descriptor)) {
      json.BeginObject();
      json.Key("number").Integer(field.Number);
      json.Key("name").String(field.Name);
      json.Key("descending").Bool(field.Descending);
      json.EndObject();
    }
    json.EndArray();
    json.Key("unique").Bool(descriptor.Unique);
    json.Key("caseInsensitive").Bool(descriptor.CaseInsensitive);
    // The JSON form also carries the descriptor's Descending flag, which the text form leaves out.
    json.Key("descending").Bool(descriptor.Descending);
    json.Key("compression").Integer(descriptor.Compression);
    json.Key("noCounts").Bool(descriptor.NoCounts);
    json.Key("keySize").Integer(descriptor.KeySize);
    json.Key("root").Integer(index->Root(slot));
    json.Key("keyCount").Integer(keys);
    json.EndObject();
    PrintLine(json);
  }

  // No blobFile object is written for tables without BLOB fields. When the table has them,
  // "missing" tells whether the file was found.
  if (table_.HasBlobFields()) {
    TBlobFile* blob = table_.Blob();
    TJsonWriter json;
    json.BeginObject();
    json.Key("kind").String("blobFile");
    json.Key("name").String(table_.BlobFileName());
    json.Key("missing").Bool(blob == nullptr);
    if (blob != nullptr) {
      json.Key("changeCount").Integer(blob->GetChangeCount());
      json.Key("blockSize").Integer(blob->BlockSize());
      json.Key("blockCount").Integer(blob->NextBlockNumber() - 1);
      json.Key("firstFree").Integer(blob->FirstFreeBlock());
    }
    json.EndObject();
    PrintLine(json);
  }

  // The lockFile object is left out entirely, not written as missing, when the directory has no
  // lock file.
  if (facts_.LockedTables) {
    TJsonWriter json;
    json.BeginObject();
    json.Key("kind").String("lockFile");
    json.Key("name").String(TLockFile::DefaultFileName);
    json.Key("tables").BeginArray();
    for (const std::string& name : *facts_.LockedTables)
      json.String(name);
    json.EndArray();
    json.EndObject();
    PrintLine(json);
  }
}

// The order matters. The password is made before the table is opened, and Gather counts keys and
// reads the lock file before the printer runs. A failure at any of these steps therefore prints
// only the engine's error.
int RunInfo(TArgs rawArgs) {
  const TTableArgs args = TableArgs(TCommandLine(rawArgs, kInfoOptions));
  CheckDirectory(args.Directory);
  TStorageEngine engine;
  // password must outlive table, which receives only its raw pointer.
  const std::unique_ptr<TDataPassword> password = MakePassword(engine, args);
  const TReadOnlyTable table(engine, args.Directory, args.Table, password.get());
  const TFacts facts = Gather(engine, table, args.Directory);
  const TTablePrinter printer(table, facts);
  if (args.Json)
    printer.PrintJson();
  else
    printer.PrintText();
  return 0;
}

// The single command this file registers: its name, usage line, help text and entry point.
constexpr TCommand kCommands[] = {
    {"info", "DIR TABLE [--password PW] [--json]",
     "shows a table's files without changing them: the data file header, the fields, the\n"
     "      index file header, each index with its root page and key count, the BLOB file\n"
     "      header and the table names of DIR's lock file. --password unlocks an encrypted\n"
     "      table. With --json, one object per line, told apart by \"kind\": table, field\n"
     "      (one per field), indexFile, index (one per slot in use), blobFile (tables with\n"
     "      BLOB fields) and lockFile (when DIR has one); a missing index or BLOB file gives\n"
     "      \"missing\": true.",
     RunInfo},
};

} // namespace

// Exposes the command table for the tool's command dispatch.
std::span<const TCommand> InfoCommands() {
  return kCommands;
}

} // namespace vx::tools
