// TVXDBDataSet's BLOB streams: a stream on one BLOB field of the record image its state
// addresses, over the cursor's BLOB handles. A reading stream holds its handle until it is
// destroyed. A writing stream leaves its handle open when it ends: the record refers to the
// changed value until the post writes it or the cancel drops it.
#include "dataset/BlobStream.h"
#include "dataset/DataErrors.h"
#include "dataset/Field.h"
#include "dataset/VXDBDataSet.h"
#include "engine/DataCursor.h"
#include "platform/MessageFormat.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vx {

namespace {

// Attempts to open a value for reading while another user keeps changing the record.
constexpr int OpenAttempts = 10;

// The stream of a field with no record to read: empty, and nothing written sticks.
class TEmptyStream : public TBlobStream {
public:
  size_t Read(void*, size_t) override { return 0; }
  void Write(const void*, size_t) override {}
  int64_t Position() const override { return 0; }
  void SetPosition(int64_t) override {}
  int64_t Size() const override { return 0; }
  void Truncate() override {}
};

} // namespace

class TVXDBDataSet::TStream : public TBlobStream {
public:
  // `record` is the image the value belongs to; an image the stream may not touch (the
  // engine's own, in a filter test) is copied first, since open values are referred to
  // from the image.
  TStream(TVXDBDataSet& dataSet, TField& field, const uint8_t* record, bool copy,
          TBlobStreamMode mode)
      : dataSet_(dataSet), cursor_(*dataSet.handle_), field_(field),
        copy_(copy ? std::vector<uint8_t>(record, record + dataSet.recordSize_)
                   : std::vector<uint8_t>()),
        record_(copy ? copy_.data() : const_cast<uint8_t*>(record)),
        number_(static_cast<uint16_t>(dataSet.Descriptor(field.FieldNo()).Number())),
        writing_(mode != TBlobStreamMode::Read) {
    if (writing_) {
      size_ = cursor_.OpenBlobHandle(number_, record_, TBlobMode::ReadWrite);
      return;
    }
    for (int attempt = 1;; ++attempt) {
      try {
        size_ = cursor_.OpenBlobHandle(number_, record_, TBlobMode::Read);
        return;
      } catch (const EVXDBEngineError& error) {
        if (error.ErrorCode() != VXDB_KEYORRECDELETED || attempt == OpenAttempts) throw;
      }
      // The value changed under the record: read the record again and retry.
      dataSet_.UpdateCursorPos();
      cursor_.GetCurrentRecord(record_);
    }
  }
  ~TStream() override {
    if (writing_) return;
    try {
      cursor_.CloseBlobHandle(number_, record_);
    } catch (...) {
      // Closing a reading handle gives nothing back that could be lost.
    }
  }
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  size_t Read(void* buffer, size_t count) override {
    if (position_ >= size_) return 0;
    const auto n =
        static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - position_));
    const uint32_t read = cursor_.ReadBlobHandle(number_, record_, static_cast<uint32_t>(position_),
                                                 n, static_cast<uint8_t*>(buffer));
    position_ += read;
    return read;
  }
  void Write(const void* buffer, size_t count) override {
    cursor_.WriteBlobHandle(number_, record_, static_cast<uint32_t>(position_),
                            static_cast<uint32_t>(count), static_cast<const uint8_t*>(buffer));
    position_ += static_cast<int64_t>(count);
    size_ = std::max(size_, position_);
    Changed();
  }
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = std::max<int64_t>(0, position); }
  int64_t Size() const override { return size_; }
  void Truncate() override {
    const int64_t at = std::min(position_, size_);
    cursor_.TruncateBlobHandle(number_, record_, static_cast<uint32_t>(at));
    size_ = at;
    Changed();
  }
  void Close() override {
    if (!changed_) return;
    changed_ = false;
    TDataEventInfo info;
    info.Field = &field_;
    dataSet_.DataEvent(TDataEvent::FieldChange, info);
  }

private:
  void Changed() {
    changed_ = true;
    dataSet_.SetModified(true);
  }

  TVXDBDataSet& dataSet_;
  TDataCursor& cursor_;
  TField& field_;
  std::vector<uint8_t> copy_;
  uint8_t* record_;
  uint16_t number_;
  bool writing_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  bool changed_ = false;
};

std::unique_ptr<TBlobStream> TVXDBDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (mode != TBlobStreamMode::Read) {
    const TDataSetState state = State();
    if (state != TDataSetState::Edit && state != TDataSetState::Insert &&
        state != TDataSetState::SetKey)
      DatabaseError(msg::TableNotEditing);
    if (field.ReadOnly()) DatabaseError(Format(msg::FieldReadOnly, {field.DisplayName()}));
  }
  const uint8_t* record = FieldAccessBuffer();
  if (record == nullptr || field.FieldNo() <= 0 || !handle_)
    return std::make_unique<TEmptyStream>();
  const bool engineRecord = State() == TDataSetState::Filter && !filterBufferHasCalcFields_;
  return std::make_unique<TStream>(*this, field, record, engineRecord, mode);
}

} // namespace vx
