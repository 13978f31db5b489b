// A table of notes for the tests of whole-table work: Name String(20) with a unique index
// and a full-text index, Value Float, Number AutoInc, Memo compressed over 64-byte BLOB
// blocks; records inserted through a cursor, read back whole, and the files' bytes at hand
// to damage them where a test needs.
#pragma once

#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "support/NotesTable.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx::test {

// One record as the tests compare them.
struct TNote {
  std::string Name;
  double Value = 0;
  std::string Memo;
  bool operator==(const TNote&) const = default;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class NotesTableTest : public ::testing::Test {
public:
  void Create(int records, bool uniqueName = true) {
    TTableStructure structure = NotesStructure(uniqueName);
    structure.TextIndexParams = textParams;
    db.CreateTable("Notes", structure);
    TDataCursor cursor(db);
    cursor.SetTableName("Notes");
    cursor.Open();
    for (int i = 1; i <= records; ++i)
      Insert(cursor, {"note" + std::to_string(i), i * 1.5, MemoText(i)});
    cursor.Close();
    notes = Dump();
  }
  // A memo long enough to take several blocks even compressed.
  static std::string MemoText(int i) {
    std::string text;
    for (int k = 0; k < 40; ++k)
      text += std::to_string(i * 7919 + k * 104729) + " ";
    return text;
  }
  static void Insert(TDataCursor& cursor, const TNote& note) {
    InsertNote(cursor, note.Name, note.Value, note.Memo);
  }

  // Every record in natural order.
  std::vector<TNote> Dump() {
    TDataCursor cursor(db);
    cursor.SetTableName("Notes");
    cursor.Open();
    cursor.UseNaturalOrder();
    cursor.First();
    TDataFile& data = cursor.Table()->DataFile();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    std::vector<TNote> all;
    while (cursor.GetNextRecord(record.data()) == 0) {
      TNote note;
      char name[21] = {};
      GetFieldValue(record.data(), *data.FindField(NameField), name);
      note.Name = name;
      GetFieldValue(record.data(), *data.FindField(ValueField), &note.Value);
      const int32_t size = cursor.OpenBlobHandle(MemoField, record.data(), TBlobMode::Read);
      note.Memo.resize(static_cast<size_t>(size));
      cursor.ReadBlobHandle(MemoField, record.data(), 0, static_cast<uint32_t>(size),
                            reinterpret_cast<uint8_t*>(note.Memo.data()));
      cursor.CloseBlobHandle(MemoField, record.data());
      all.push_back(note);
    }
    return all;
  }

  std::string File(const char* extension) const { return dir / (std::string("Notes") + extension); }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      if (entry.path().extension() != ".lck")
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
  }

  // The layout of the data file, taken from the table.
  struct TLayout {
    uint64_t RecordArea = 0;
    int RecordSize = 0;
    std::map<int16_t, int> Offsets;
  };
  TLayout Layout() {
    TDataTable& table = db.OpenTable("Notes");
    TLayout layout;
    TDataFile& data = table.DataFile();
    layout.RecordArea = data.GetFirstBufferOffset();
    layout.RecordSize = data.RecordSize();
    for (const TFieldDescriptor& field : data.Fields())
      layout.Offsets[static_cast<int16_t>(field.Number())] = field.Offset();
    db.CloseTable(table);
    return layout;
  }
  // Deletes record n through a cursor, as a user would.
  void Delete(int32_t n) {
    TDataCursor cursor(db);
    cursor.SetTableName("Notes");
    cursor.Open();
    cursor.UseNaturalOrder();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    cursor.First();
    while (cursor.GetNextRecord(record.data()) == 0 && cursor.PhysicalRecord() != n) {
    }
    ASSERT_EQ(cursor.PhysicalRecord(), n);
    cursor.DeleteRecord(record.data());
  }
  uint64_t RecordAt(int32_t n) {
    const TLayout layout = Layout();
    return layout.RecordArea + static_cast<uint64_t>(n - 1) * layout.RecordSize;
  }
  uint64_t FieldAt(int32_t n, int16_t field) { return RecordAt(n) + Layout().Offsets[field]; }

  template <class T> static void Patch(const std::string& path, uint64_t offset, T value) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    uint8_t bytes[sizeof(T)];
    PutLE<T>(bytes, value);
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  template <class T> static T Peek(const std::string& path, uint64_t offset) {
    const std::string bytes = ReadBytes(path);
    return GetLE<T>(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
  }

  TTempDir dir;
  TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  std::vector<TNote> notes;                   // as Create left them
  std::optional<TTextIndexParams> textParams; // the full-text parameters Create gives
};

} // namespace vx::test
