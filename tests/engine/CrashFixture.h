// What the crash-safety tests share: a table of named items with a memo (Code AutoInc, Name
// String(20) under a unique index, Value Integer under a second index, Note Memo), changes
// described as plain values so that a writer can report them and a checker apply them to a
// model, the cursor operations that make those changes, and a reader that takes the whole
// table in (in natural order and through both indexes, each memo read back) and verifies
// its files.
#pragma once

#include "engine/DataCursor.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableStructure.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/Record.h"

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vx::test {

inline constexpr const char* CrashTable = "Items";

inline TTableStructure CrashItemsStructure() {
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "Code", etInteger, estAutoInc),
                      TFieldDescriptor(2, "Name", etString, estNone, 20),
                      TFieldDescriptor(3, "Value", etInteger),
                      TFieldDescriptor(4, "Note", etBlob, estMemo)};
  TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {2});
  byName.Unique = true;
  structure.Indexes = {byName, TIndexDescriptor::OnFields("ByValue", {3})};
  structure.IndexPageSize = 1024; // small pages: splits come early
  structure.BlobBlockSize = 256;  // memos of a few blocks
  return structure;
}

// A memo text of `length` characters that `seed` picks.
inline std::string NoteText(uint32_t seed, uint32_t length) {
  std::string text(length, ' ');
  for (uint32_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    text[i] = static_cast<char>('a' + (seed >> 16) % 26);
  }
  return text;
}

struct TItem {
  int32_t Value = 0;
  std::string Note;
  bool operator==(const TItem&) const = default;
};
using TItems = std::map<std::string, TItem>;

// One change of one record: insert, update (Value and Note) or delete, by Name.
struct TChange {
  char Kind = 'I'; // I, U or D
  std::string Name;
  int32_t Value = 0;
  uint32_t NoteSeed = 0;
  uint32_t NoteLength = 0;

  std::string Text() const {
    std::ostringstream out;
    out << Kind << ' ' << Name << ' ' << Value << ' ' << NoteSeed << ' ' << NoteLength;
    return out.str();
  }
  static TChange Parse(const std::string& text) {
    TChange change;
    std::istringstream in(text);
    in >> change.Kind >> change.Name >> change.Value >> change.NoteSeed >> change.NoteLength;
    return change;
  }
  void ApplyTo(TItems& items) const {
    if (Kind == 'D')
      items.erase(Name);
    else
      items[Name] = {Value, NoteText(NoteSeed, NoteLength)};
  }
};

// Engine, session and database of one side (a writer or a checker), with the engine's own
// lock waits: a writer waits for another's change as the solver would.
struct TCrashSide {
  TDataEngine Engine;
  TDataSession& Session;
  TDataDirectory& Db;

  explicit TCrashSide(const std::string& directory, bool forceFlush = false)
      : Session(Activated(Engine).CreateSession("Default")),
        Db(Session.OpenDatabase("Db", directory, false)) {
    Session.SetForceBufferFlush(forceFlush);
  }
  static TDataEngine& Activated(TDataEngine& engine) {
    engine.Activate();
    return engine;
  }
  std::unique_ptr<TDataCursor> Cursor(const char* table = CrashTable) {
    auto cursor = std::make_unique<TDataCursor>(Db);
    cursor->SetTableName(table);
    cursor->Open();
    return cursor;
  }
};

// Makes one change through the cursor; raises what the engine raises.
inline void MakeChange(TDataCursor& cursor, const TChange& change) {
  TDataFile& data = cursor.Table()->DataFile();
  std::vector<uint8_t> image(static_cast<size_t>(cursor.RecordSize()));
  const std::string note = NoteText(change.NoteSeed, change.NoteLength);
  auto putNote = [&] {
    cursor.OpenBlobHandle(4, image.data(), TBlobMode::ReadWrite);
    cursor.TruncateBlobHandle(4, image.data(), 0);
    if (!note.empty())
      cursor.WriteBlobHandle(4, image.data(), 0, static_cast<uint32_t>(note.size()),
                             reinterpret_cast<const uint8_t*>(note.data()));
  };
  // Closes the memo's handle whatever the change's outcome.
  struct TCloseNote {
    TDataCursor& cursor;
    uint8_t* image;
    bool open = false;
    ~TCloseNote() {
      if (!open) return;
      try {
        cursor.CloseBlobHandle(4, image);
      } catch (const std::exception&) {
      }
    }
  } closeNote{cursor, image.data()};
  if (change.Kind == 'I') {
    data.PutFieldValue(image.data(), *data.FindFieldByName("Name"), change.Name.c_str());
    data.PutFieldValue(image.data(), *data.FindFieldByName("Value"), &change.Value);
    putNote();
    closeNote.open = true;
    cursor.InsertRecord(image.data());
    return;
  }
  cursor.SetIndexName("ByName");
  std::vector<uint8_t> probe(image.size());
  data.PutFieldValue(probe.data(), *data.FindFieldByName("Name"), change.Name.c_str());
  std::vector<uint8_t> key(cursor.KeySize());
  cursor.BuildKey(probe.data(), key.data());
  if (!cursor.FindKey(key.data(), false, false))
    RaiseEngineError(VXDB_RECNOTFOUND, {.TableName = CrashTable});
  if (cursor.GetCurrentRecord(image.data()) != 0)
    RaiseEngineError(VXDB_RECNOTFOUND, {.TableName = CrashTable});
  if (change.Kind == 'D') {
    cursor.DeleteRecord(image.data());
    return;
  }
  if (cursor.GetCurrentRecord(image.data(), true) != 0)
    RaiseEngineError(VXDB_RECNOTFOUND, {.TableName = CrashTable});
  data.PutFieldValue(image.data(), *data.FindFieldByName("Value"), &change.Value);
  putNote();
  closeNote.open = true;
  cursor.ModifyRecord(image.data());
}

// The whole table as a checker sees it, and what is wrong with it: the record count, the
// natural order and both indexes must agree, every memo must read back, and the data,
// index and BLOB files must verify clean.
struct TTableState {
  TItems Items;
  std::vector<std::string> Problems;
};

inline TTableState ReadTable(TCrashSide& side, const char* table = CrashTable) {
  TTableState state;
  auto problem = [&](const std::string& text) { state.Problems.push_back(text); };
  try {
    auto cursor = side.Cursor(table);
    TDataTable& open = *cursor->Table();
    TDataFile& data = open.DataFile();
    for (TBufferedFile* file :
         {static_cast<TBufferedFile*>(&data), static_cast<TBufferedFile*>(&open.IndexFile()),
          static_cast<TBufferedFile*>(&open.BlobFile())}) {
      file->SetFindingReporter([&](const std::string& message) { problem(message); });
      if (!file->VerifyOrRepair(nullptr, true)) problem("a file does not verify");
      file->SetFindingReporter(nullptr);
    }
    std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
    auto walk = [&](const char* order) {
      if (order == nullptr)
        cursor->UseNaturalOrder();
      else
        cursor->SetIndexName(order);
      TItems items;
      cursor->First();
      while (cursor->GetNextRecord(record.data()) == 0) {
        char name[21] = {};
        int32_t value = 0;
        GetFieldValue(record.data(), *data.FindFieldByName("Name"), name);
        GetFieldValue(record.data(), *data.FindFieldByName("Value"), &value);
        const int32_t size = cursor->OpenBlobHandle(4, record.data(), TBlobMode::Read);
        std::string note(static_cast<size_t>(size), '\0');
        if (size > 0)
          cursor->ReadBlobHandle(4, record.data(), 0, static_cast<uint32_t>(size),
                                 reinterpret_cast<uint8_t*>(note.data()));
        cursor->CloseBlobHandle(4, record.data());
        if (!items.emplace(name, TItem{value, note}).second)
          problem(std::string("name twice: ") + name);
      }
      return items;
    };
    state.Items = walk(nullptr);
    if (walk("ByName") != state.Items) problem("the ByName index disagrees with the records");
    if (walk("ByValue") != state.Items) problem("the ByValue index disagrees with the records");
    if (data.RecordCount() != static_cast<int32_t>(state.Items.size()))
      problem("the header counts " + std::to_string(data.RecordCount()) + " records, " +
              std::to_string(state.Items.size()) + " are there");
  } catch (const std::exception& e) {
    problem(std::string("reading failed: ") + e.what());
  }
  return state;
}

} // namespace vx::test
