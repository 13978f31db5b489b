// A table of items (Name String(20), Grp String(10), Value Float) with the indexes a test
// asks for, records written with their keys through the table's files, and cursors on it.
#pragma once

#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "storage/ErrorCodes.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx::test {

struct TItem {
  std::string Name{};
  std::string Group{};
  std::optional<double> Value{};
};

class CursorItemsTest : public ::testing::Test {
protected:
  // Field numbers of the table.
  static constexpr int16_t NameField = 1, GroupField = 2, ValueField = 3;

  // A secondary index; `descending` lists the 0-based key fields that sort descending.
  static TIndexDescriptor Index(const char* name, std::initializer_list<int16_t> fields,
                                bool caseInsensitive = false, bool unique = false,
                                std::initializer_list<int> descending = {}) {
    TIndexDescriptor index = TIndexDescriptor::OnFields(name, fields);
    index.CaseInsensitive = caseInsensitive;
    index.Unique = unique;
    for (int d : descending)
      index.FieldDescending[static_cast<size_t>(d)] = 1;
    return index;
  }
  void Create(std::vector<TIndexDescriptor> indexes, uint32_t locale = 0) {
    TTableStructure structure;
    structure.Fields = {TFieldDescriptor(NameField, "Name", etString, estNone, 20),
                        TFieldDescriptor(GroupField, "Grp", etString, estNone, 10),
                        TFieldDescriptor(ValueField, "Value", etFloat)};
    structure.Indexes = std::move(indexes);
    structure.Locale = locale;
    structure.IndexPageSize = 1024; // small pages: a few hundred keys span many leaves
    db.CreateTable("Items", structure);
  }
  // Appends records with their keys in every index.
  void Append(const std::vector<TItem>& items) {
    TDataTable& table = db.OpenTable("Items");
    for (const TItem& item : items) {
      const int32_t n = AppendRecordWith(
          table, [&](TDataFile& data, uint8_t* image) { Fill(data, image, item); });
      UpdateKeys(table, n, true);
    }
    db.CloseTable(table);
  }
  static void Fill(const TDataFile& data, uint8_t* image, const TItem& item) {
    data.PutFieldValue(image, *data.FindField(NameField), item.Name.c_str());
    data.PutFieldValue(image, *data.FindField(GroupField), item.Group.c_str());
    data.PutFieldValue(image, *data.FindField(ValueField), item.Value ? &*item.Value : nullptr);
  }
  // A record image holding these values, as callers hand search values to the cursor.
  static std::vector<uint8_t> Values(TDataCursor& cursor, const TItem& item) {
    std::vector<uint8_t> image(static_cast<size_t>(cursor.RecordSize()));
    Fill(cursor.Table()->DataFile(), image.data(), item);
    return image;
  }
  std::unique_ptr<TDataCursor> Opened(std::string_view index = "") {
    auto cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("Items");
    cursor->Open();
    if (!index.empty()) cursor->SetIndexName(index);
    return cursor;
  }
  static std::string Name(const TDataCursor& cursor, const std::vector<uint8_t>& record) {
    char name[21] = {};
    GetFieldValue(record.data(), *cursor.Table()->DataFile().FindField(NameField), name);
    return name;
  }
  // The current record's Name, or "-" with no record to read.
  static std::string Current(TDataCursor& cursor) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    return cursor.GetCurrentRecord(record.data()) == 0 ? Name(cursor, record) : "-";
  }
  // Names (separated by blanks) from the current position to the end, either way.
  static std::string Walk(TDataCursor& cursor, bool forward = true) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    std::string names;
    while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) ==
           0)
      names += (names.empty() ? "" : " ") + Name(cursor, record);
    return names;
  }
  static std::string All(TDataCursor& cursor) {
    cursor.First();
    return Walk(cursor);
  }

  TTempDir dir;
  TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
};

} // namespace vx::test
