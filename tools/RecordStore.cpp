#include "tools/RecordStore.h"

#include "engine/DataCursor.h"
#include "engine/DataDirectory.h"
#include "engine/DataTable.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "tools/JsonWriter.h"

#include <cstdio>
#include <exception>

namespace vx::tools {
namespace {

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Inserts one record image. Its BLOB values go in through handles of the cursor, which the
// insert writes to the BLOB file; closing them afterwards (whatever the outcome) frees them.
void InsertRecord(TDataCursor& cursor, uint8_t* record, const std::vector<TBlobValue>& blobs) {
  size_t opened = 0;
  auto closeHandles = [&] {
    while (opened > 0)
      cursor.CloseBlobHandle(blobs[--opened].FieldNumber, record);
  };
  try {
    for (; opened < blobs.size(); ++opened) {
      const TBlobValue& blob = blobs[opened];
      cursor.OpenBlobHandle(blob.FieldNumber, record, TBlobMode::ReadWrite);
      cursor.WriteBlobHandle(blob.FieldNumber, record, 0, static_cast<uint32_t>(blob.Bytes.size()),
                             reinterpret_cast<const uint8_t*>(blob.Bytes.data()));
    }
    cursor.InsertRecord(record);
  } catch (...) {
    try {
      closeHandles();
    } catch (const std::exception&) {
      // The failure of the insert is the one to report.
    }
    throw;
  }
  closeHandles();
}

} // namespace

std::string RecordCountText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

TRecordStore::TRecordStore(TDataDirectory& database, TDataCursor& cursor,
                           const TRecordJson& records, TStoreMode mode, bool acknowledge)
    : database_(database), cursor_(cursor), records_(records), mode_(mode),
      acknowledge_(acknowledge), tableName_(cursor.Table()->FileBaseName()),
      stored_(static_cast<size_t>(cursor.RecordSize())) {
  if (mode_ != TStoreMode::EachRecord) Begin();
}

TRecordStore::~TRecordStore() {
  if (!inTransaction_) return;
  try {
    database_.Rollback();
  } catch (const std::exception&) {
    // Already failing; the transaction's changes are gone either way.
  }
}

void TRecordStore::Begin() {
  database_.StartTransaction(std::vector<std::string>{tableName_});
  inTransaction_ = true;
}

void TRecordStore::Commit() {
  inTransaction_ = false; // a failed commit ends the transaction too, its changes gone
  const int64_t pending = pending_;
  pending_ = 0;
  pendingBytes_ = 0;
  database_.Commit();
  committed_ += pending;
  for (const std::string& acknowledgement : acknowledgements_)
    Print(acknowledgement);
  acknowledgements_.clear();
  std::fflush(stdout);
}

void TRecordStore::Insert(uint8_t* record, const std::vector<TBlobValue>& blobs,
                          size_t inputBytes) {
  if (mode_ == TStoreMode::Batches && (pending_ >= BatchRecords || pendingBytes_ >= BatchBytes)) {
    Commit();
    Begin();
  }
  InsertRecord(cursor_, record, blobs);
  if (mode_ == TStoreMode::EachRecord) {
    ++committed_;
  } else {
    ++pending_;
    pendingBytes_ += static_cast<int64_t>(inputBytes);
  }
  if (acknowledge_) Acknowledge();
}

// The acknowledgement of the record just inserted: its RecordID and the value of each
// AutoInc field by name, read back from the record the cursor stands on.
void TRecordStore::Acknowledge() {
  TJsonWriter writer;
  writer.BeginObject();
  if (cursor_.GetCurrentRecord(stored_.data()) == 0) {
    writer.Key("RecordID").Integer(GetLE<int32_t>(&stored_[RecordLayout::RecordID]));
    for (const TFieldDescriptor& field : cursor_.Table()->DataFile().Fields()) {
      int32_t value = 0;
      if (field.Type() == etInteger && field.Subtype() == estAutoInc &&
          GetFieldValue(stored_.data(), field, &value))
        writer.Key(records_.FieldName(field)).Integer(value);
    }
  }
  writer.EndObject();
  if (mode_ == TStoreMode::EachRecord) {
    // Written through to the table: the record is stored, and the script hears of it now.
    Print(writer.Text() + "\n");
    std::fflush(stdout);
  } else {
    acknowledgements_.push_back(writer.Text() + "\n");
  }
}

void TRecordStore::Finish() {
  if (inTransaction_) Commit();
}

std::string TRecordStore::Abandon(const std::string& verb) {
  if (mode_ == TStoreMode::WholeInput) {
    inTransaction_ = false;
    database_.Rollback();
    return "(nothing was " + verb + ")";
  }
  if (inTransaction_) {
    const int64_t pending = pending_;
    try {
      Commit();
    } catch (const std::exception& e) {
      return "(" + RecordCountText(committed_) + " before it " +
             (committed_ == 1 ? "was" : "were") + " " + verb + "; storing the " +
             std::to_string(pending) + " after them failed: " + e.what() + ")";
    }
  }
  return "(" + RecordCountText(committed_) + " before it " + (committed_ == 1 ? "was" : "were") +
         " " + verb + ")";
}

} // namespace vx::tools
