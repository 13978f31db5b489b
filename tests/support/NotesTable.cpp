/*
 * Builds the notes table's structure and inserts one note through an open data cursor. The record
 * is laid out in a buffer of the cursor's record size. Name and Value are put into it through the
 * data file's field descriptors. The memo goes in through a BLOB handle opened on that same buffer
 * before the insert and closed after it, whether the insert succeeds or throws.
 */
#include "support/NotesTable.h"

#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "storage/Record.h"

#include <vector>

namespace vx::test {

TTableStructure NotesStructure(bool uniqueName) {
  TTableStructure structure;
  TFieldDescriptor number(NumberField, "Number", etInteger, estAutoInc);
  TFieldDescriptor memo(MemoField, "Memo", etBlob, estMemo);
  memo.SetCompressionLevel(6);
  structure.Fields = {TFieldDescriptor(NameField, "Name", etString, estNone, 20),
                      TFieldDescriptor(ValueField, "Value", etFloat), number, memo};
  TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {NameField});
  byName.Unique = uniqueName;
  structure.Indexes = {byName};
  structure.FullTextIndex = TIndexDescriptor::FullText(std::vector<int16_t>{NameField});
  structure.IndexPageSize = 1024;
  structure.BlobBlockSize = 64;
  return structure;
}

void InsertNote(TDataCursor& cursor, const std::string& name, double value,
                const std::string& memo) {
  TDataFile& data = cursor.Table()->DataFile();
  // The vector zero-fills the buffer, so fields not put here start as zero bytes; its size comes
  // from the cursor, not from the structure.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
  data.PutFieldValue(record.data(), *data.FindField(NameField), name.c_str());
  data.PutFieldValue(record.data(), *data.FindField(ValueField), &value);
  cursor.OpenBlobHandle(MemoField, record.data(), TBlobMode::ReadWrite);
  cursor.WriteBlobHandle(MemoField, record.data(), 0, static_cast<uint32_t>(memo.size()),
                         reinterpret_cast<const uint8_t*>(memo.data()));
  try {
    cursor.InsertRecord(record.data());
  } catch (...) {
    cursor.CloseBlobHandle(MemoField, record.data());
    throw;
  }
  cursor.CloseBlobHandle(MemoField, record.data());
}

} // namespace vx::test
