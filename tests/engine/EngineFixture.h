// What the engine-core tests share: an active engine of this process with quick lock
// waits, a session and a database on a temporary directory, the solver's Vars table, and
// records written and read through the table's data file (cursors come later).
#pragma once

#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableStructure.h"
#include "storage/BTree.h"
#include "storage/EngineError.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "support/EngineErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vx::test {

// One process's engine: active, one session, waits of a few milliseconds so that a lock
// another process holds fails a test's attempt almost at once.
struct TEngineSide {
  TDataEngine Engine;
  TDataSession& Session;

  TEngineSide() : Session(Activated(Engine).CreateSession("Default")) {
    Session.SetLockRetryCount(2);
    Session.SetLockWaitTime(5);
  }
  static TDataEngine& Activated(TDataEngine& engine) {
    TEngineSettings& settings = engine.EngineSettings();
    settings.TableReadLock = settings.TableWriteLock = settings.TableTransLock = {3, 1};
    engine.Activate();
    return engine;
  }
  TDataDirectory& Open(const std::string& directory, bool keepTablesOpen = false) {
    return Session.OpenDatabase("Db", directory, keepTablesOpen);
  }
};

// A forked child's engine; it lives until the child exits.
inline TEngineSide& ChildEngine() {
  static std::optional<TEngineSide> side;
  side.emplace();
  return *side;
}

// The solver's variables table: Name String(30), Value Float.
inline TTableStructure VarsStructure() {
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "Name", etString, estNone, 30),
                      TFieldDescriptor(2, "Value", etFloat)};
  return structure;
}

// Appends a record through the data file, as a cursor's insert will: in the cache, then
// written through by table-level flushing (or kept there inside a transaction), or with
// writeThrough false, as an exclusive cursor does, only marked. `fill` sets the fields of
// the zeroed image, whose RecordID is set.
template <class F> int32_t AppendRecordWith(TDataTable& table, F&& fill, bool writeThrough = true) {
  TDataFile& data = table.DataFile();
  TRecord* record = nullptr;
  if (!data.TakeRecord(nullptr, record)) return 0;
  std::vector<uint8_t> image(record->Size());
  PutLE<int32_t>(&image[RecordLayout::RecordID], data.NextRecordID());
  fill(data, image.data());
  record->SetData(image.data());
  data.IncrementRecordCount();
  const int32_t number = record->Number();
  data.ReleaseBuffer(record);
  if (writeThrough)
    table.Flush(false);
  else
    table.MarkHeadersChanged(false);
  return number;
}

// A Vars record: Name and Value.
inline int32_t AppendRecord(TDataTable& table, const std::string& name, double value = 0,
                            bool writeThrough = true) {
  return AppendRecordWith(
      table,
      [&](TDataFile& data, uint8_t* image) {
        data.PutFieldValue(image, *data.FindFieldByName("Name"), name.c_str());
        data.PutFieldValue(image, *data.FindFieldByName("Value"), &value);
      },
      writeThrough);
}

// Adds or removes the keys of record n in every index, as a cursor's changes will.
inline void UpdateKeys(TDataTable& table, int32_t n, bool add) {
  TDataFile& data = table.DataFile();
  TBuffer* record = nullptr;
  ASSERT_TRUE(data.GetBuffer(nullptr, 0, record, TReadDirection::None, false, n));
  const std::vector<uint8_t> image(record->Data(), record->Data() + record->Size());
  data.ReleaseBuffer(record);
  TIndexFile& index = table.IndexFile();
  for (int slot = 0; slot <= index.SecondaryCount(); ++slot) {
    const TKeyLayout layout = TKeyLayout::ForIndex(index.Descriptor(slot), data.Fields(),
                                                   static_cast<TLCID>(data.Locale()));
    const TKeyComparator comparator(layout);
    std::vector<uint8_t> key(layout.KeySize());
    layout.BuildKey(image.data(), GetLE<int32_t>(&image[RecordLayout::RecordID]), key.data());
    TBTree tree(index, slot, comparator);
    if (add)
      tree.Insert(key.data(), n);
    else
      ASSERT_TRUE(tree.Delete(key.data()));
  }
  table.Flush(false);
}

// Deletes record n through the data file, as a cursor's delete will (indexes aside).
inline bool DeleteRecord(TDataTable& table, int32_t n) {
  TDataFile& data = table.DataFile();
  TBuffer* record = nullptr;
  if (!data.GetBuffer(nullptr, 0, record, TReadDirection::None, false, n)) return false;
  data.FreeRecord(*static_cast<TRecord*>(record));
  data.DecrementRecordCount();
  data.ReleaseBuffer(record);
  table.Flush(false);
  return true;
}

// Changes the Name of record n.
inline void RenameRecord(TDataTable& table, int32_t n, const std::string& name) {
  TDataFile& data = table.DataFile();
  TBuffer* record = nullptr;
  if (!data.GetBuffer(nullptr, 0, record, TReadDirection::None, false, n)) return;
  std::vector<uint8_t> image(record->Data(), record->Data() + record->Size());
  data.PutFieldValue(image.data(), *data.FindFieldByName("Name"), name.c_str());
  record->SetData(image.data());
  data.ReleaseBuffer(record);
  table.Flush(false);
}

// The Name of record n ("?" when another process changed the table on the way).
inline std::string NameOf(TDataTable& table, int32_t n) {
  TDataFile& data = table.DataFile();
  TBuffer* record = nullptr;
  if (!data.GetBuffer(nullptr, 0, record, TReadDirection::None, false, n)) return "?";
  char name[31] = {};
  GetFieldValue(record->Data(), *data.FindFieldByName("Name"), name);
  data.ReleaseBuffer(record);
  return name;
}

} // namespace vx::test
