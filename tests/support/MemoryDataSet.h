// TMemoryDataSet: a concrete record set over a list of records kept in memory, for tests
// of the record-set layer and of its clients. It implements every hook the way the table
// component does (the buffer addressed per state, the checks of a field write, empty
// strings stored as null), keeps records in the order they were posted (an inserted
// record goes before the record it was inserted at), and can be told to make a hook fail.
#pragma once

#include "dataset/DataSet.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx {

class TMemoryDataSet : public TDataSet {
public:
  // The hooks that can be made to fail.
  enum class THook {
    Open,
    GetRecord,
    InitRecord,
    Edit,
    Insert,
    Post,
    Cancel,
    Delete,
    Refresh,
    AllocBuffer
  };

  explicit TMemoryDataSet(TComponent* owner = nullptr);
  ~TMemoryDataSet() override;

  // Adds a column (closed only); changing the columns drops the records.
  void AddFieldDef(const std::string& name, TFieldType type, int size = 0, bool required = false);
  // Appends a record with the values in field order, through Append and Post.
  void AppendRecord(std::initializer_list<TVariant> values);

  // The next `times` calls of the hook fail with EDatabaseError(message); -1: every call.
  // A GetRecord without its check flag returns an error instead.
  void FailHook(THook hook, int times = 1, std::string message = "Simulated failure");
  void ClearFailures() { failures_.clear(); }

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  // A master data source (only followed for the circular-link check).
  void SetMasterSource(TDataSource* value) { masterSource_ = value; }
  TDataSource* DataSource() const override { return masterSource_; }

  bool CanModify() const override { return !readOnly_; }
  bool GetFieldData(const TField& field, std::span<uint8_t> buffer) const override;
  void SetFieldData(TField& field, std::span<const uint8_t> value) override;
  std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool Locate(const std::string& keyFields, const TVariant& keyValues,
              TLocateOptions options) override;
  TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                  const std::string& resultFields) override;
  int GetRecordCount() const override { return static_cast<int>(records_.size()); }
  int RecNo() const override;
  void SetRecNo(int value) override;
  bool IsSequenced() const override { return !Filtered(); }
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;

protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<int>(records_.size()); }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) const override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  TRecordBuffer FieldAccessBuffer() const override;

private:
  class TStream;

  struct TRecord {
    int32_t Id = 0;
    std::vector<uint8_t> Image;
    std::vector<std::string> Blobs; // one per BLOB column
  };
  // A record buffer and the BLOB values of the record it holds.
  struct TBuffer {
    std::unique_ptr<uint8_t[]> Bytes;
    std::vector<std::string> Blobs;
  };
  // Where a column lives in the record image.
  struct TSlot {
    size_t Offset = 0; // of the null byte; the value follows
    size_t Size = 0;   // of the value
    int Blob = -1;     // BLOB ordinal
  };

  void Fail(THook hook);
  bool ShouldFail(THook hook);
  void ComputeLayout();
  void LoadRecord(TRecordBuffer buffer, const TRecord& record);
  void StoreRecord(TRecordBuffer buffer, TRecord& record);
  int32_t RecordId(TRecordBuffer buffer) const;
  int IndexOfId(int32_t id) const;
  bool Accept(TRecordBuffer buffer);
  int FindRecord(const std::string& keyFields, const TVariant& keyValues, TLocateOptions options);
  const TSlot& SlotOf(const TField& field) const;

  std::vector<TRecord> records_;
  int cursor_ = -1; // -1: before the first record; records_.size(): after the last
  int32_t nextId_ = 1;
  bool open_ = false;
  bool readOnly_ = false;
  TDataSource* masterSource_ = nullptr;

  std::vector<TSlot> slots_;
  size_t imageSize_ = 0;
  size_t calcOffset_ = 0;
  size_t infoOffset_ = 0;
  size_t bookmarkOffset_ = 0;
  size_t bufferSize_ = 0;
  int blobColumns_ = 0;

  std::unordered_map<const uint8_t*, TBuffer> buffers_;
  TRecordBuffer oldBuffer_ = nullptr;
  TRecordBuffer filterBuffer_ = nullptr;

  struct TFailure {
    int Times = 0;
    std::string Message;
  };
  std::map<THook, TFailure> failures_;
};

} // namespace vx
