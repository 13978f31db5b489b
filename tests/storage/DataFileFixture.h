// A table's data file in a temporary directory for the tests: made with given fields,
// records inserted and deleted as the engine's cursors will, and the raw bytes of the file
// at hand. The open table above the file is a small stand-in.
#pragma once

#include "storage/DataFile.h"
#include "storage/DataPassword.h"
#include "storage/EngineError.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "storage/StorageEngine.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vx::test {

// The open table as the cache sees it: outside transactions, the writes noted.
struct TTableStandIn : TBufferedTable {
  bool modified = false;
  bool ModifiedByThisProcess() const override { return modified; }
  void MarkModified() override { modified = true; }
};

// The message of the engine error that `work` raises, without the "VXDB Engine Error # n"
// in front; "no error" when it raises none.
template <class F> std::string EngineErrorOf(F&& work) {
  try {
    work();
  } catch (const EVXDBEngineError& e) {
    const std::string& message = e.Message();
    const size_t code = message.find("# ");
    return message.substr(message.find(' ', code + 2) + 1);
  }
  return "no error";
}

class DataFileFixture : public ::testing::Test {
protected:
  std::string Path() const { return dir / "T.dat"; }

  std::unique_ptr<TDataFile> NewFile() {
    auto file = std::make_unique<TDataFile>(engine, &table, "T");
    file->SetFileName(Path());
    file->SetPasswordSearch([this](const TDigest&) { return password.get(); });
    return file;
  }

  // Makes the file with these fields and properties and leaves it open.
  TDataFile& Create(std::vector<TFieldDescriptor> fields, TTableProperties properties = {}) {
    file = NewFile();
    file->CreateNew();
    file->SetFieldDefinitions(fields);
    file->SetTableProperties(properties);
    file->WriteHeader(true);
    file->WriteFieldDefinitions();
    return *file;
  }

  // Writes everything back and closes the file.
  void Flush() {
    file->WriteBack();
    file->WriteHeader(false);
    file->WriteFieldDefinitions();
  }
  void Close() {
    Flush();
    file->Close();
  }
  TDataFile& Reopen() {
    if (file && file->IsOpen()) Close();
    file = NewFile();
    file->Open();
    return *file;
  }

  // Inserts a record whose field slots `fill` sets; returns its number.
  template <class F> int32_t Insert(F&& fill) {
    TRecord* record = nullptr;
    EXPECT_TRUE(file->TakeRecord(nullptr, record));
    std::vector<uint8_t> image(record->Size());
    PutLE<int32_t>(&image[RecordLayout::RecordID], file->NextRecordID());
    fill(image.data());
    record->SetData(image.data());
    file->IncrementRecordCount();
    const int32_t number = record->Number();
    file->ReleaseBuffer(record);
    return number;
  }
  int32_t Insert() {
    return Insert([](uint8_t*) {});
  }
  void Delete(int32_t number) {
    TRecord* record = Fetch(number);
    file->FreeRecord(*record);
    file->DecrementRecordCount();
    file->ReleaseBuffer(record);
  }
  // Record n, pinned.
  TRecord* Fetch(int32_t number) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file->GetBuffer(nullptr, 0, buffer, TReadDirection::None, false, number));
    return static_cast<TRecord*>(buffer);
  }

  std::vector<uint8_t> FileBytes() const {
    std::ifstream in(Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFileBytes(const std::vector<uint8_t>& bytes) const {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  TTempDir dir;
  TStorageEngine engine;
  TTableStandIn table;
  std::unique_ptr<TDataPassword> password;
  std::unique_ptr<TDataFile> file;
};

inline TFieldDescriptor Field(int number, std::string_view name, uint8_t type,
                              uint8_t subtype = estNone, int size = 0) {
  return TFieldDescriptor(number, name, type, subtype, size);
}

} // namespace vx::test
