// The BLOB values a cursor has open. While a record image is read or edited, each BLOB field
// it shows through a stream is held in memory by a handle (TBlobBuffer): the value as read
// from its chain of blocks, and then as changed, until the record is posted or the changes
// are dropped. The record image refers to an open handle by the handle's negated identity
// in place of the first block number, so a reference is a block when it is 0 or positive
// and a handle when it is negative.
//
// TBlobHandles is the list of one cursor's handles (at most 128) with the operations the
// record-set layer calls through the cursor; the cursor owns the list and frees it at close.
// The cursor runs these operations inside its operation frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vx {

class TBlobFile;

// What the BLOB layer knows of a BLOB field; the cursor takes it from the descriptor.
struct TBlobField {
  int32_t Number = 0;           // field number, from 1
  uint32_t Offset = 0;          // of the field's slot in the record: null byte, then the value
  uint8_t CompressionLevel = 0; // 0, or 1 to 9: the value is stored compressed at that level
  bool FullTextIndexed = false; // keep the value as opened, for index maintenance
};

enum class TBlobMode : uint8_t {
  Read = 1,
  ReadWrite = 2,
  Trigger = 3, // opened for the record handed to the trigger hooks; posting passes it by
};

// One open BLOB value.
struct TBlobBuffer {
  int32_t Identity = 0; // positive, unique in its cursor's list
  bool Modified = false;
  int32_t BlobCounter = 0; // of the stored value; a new one is issued at posting
  TBlobField Field;
  int32_t FirstBlock = 0;                         // of the stored chain, 0 when none
  std::vector<uint8_t> Value;                     // uncompressed; its size is the value's
  std::optional<std::vector<uint8_t>> SavedValue; // as opened, for full-text indexed fields
  TBlobMode Mode = TBlobMode::Read;
  uint16_t OpenCount = 0;
  bool Transient = false; // the engine's own for one record change: freed when it ends
};

class TBlobHandles {
public:
  static constexpr size_t MaxHandles = 128;

  explicit TBlobHandles(TBlobFile& file);
  ~TBlobHandles();
  TBlobHandles(const TBlobHandles&) = delete;
  TBlobHandles& operator=(const TBlobHandles&) = delete;

  // Opens the field's value in the record and returns its size. A record that already
  // refers to a handle shares it: an open for writing by the record set (not transient)
  // makes it non-transient, any other open counts one more user. Otherwise the stored value
  // is read into a new handle and the record refers to the handle.
  int32_t OpenBlobHandle(const TBlobField& field, uint8_t* record, TBlobMode mode, bool transient);
  // Copies min(count, size - offset) bytes from offset; none when offset >= size.
  uint32_t ReadBlobHandle(const TBlobField& field, const uint8_t* record, uint32_t offset,
                          uint32_t count, uint8_t* destination);
  // Read-write handles only: copies count bytes to offset, growing the value to cover them.
  void WriteBlobHandle(const TBlobField& field, uint8_t* record, uint32_t offset, uint32_t count,
                       const uint8_t* source);
  // Read-write handles only: the value takes newSize bytes (zeros where it grows).
  void TruncateBlobHandle(const TBlobField& field, uint8_t* record, uint32_t newSize);
  int32_t GetBlobHandleSize(const TBlobField& field, const uint8_t* record);
  // One user fewer; with none left the record refers to the stored value again and the
  // handle is freed.
  void CloseBlobHandle(const TBlobField& field, uint8_t* record);

  // Posting an insert or update of `record`: every changed handle the record refers to
  // (trigger handles excepted) gets a new change counter from nextBlobCounter and is
  // written to the BLOB file (or its chain freed when empty); the record then refers to
  // the stored chains; the transient handles are freed.
  void PostBlobHandles(uint8_t* record, const std::function<int32_t()>& nextBlobCounter);

  // The handle of this list that the record's field refers to, or null.
  TBlobBuffer* HandleOf(const TBlobField& field, const uint8_t* record) const;
  const std::vector<std::unique_ptr<TBlobBuffer>>& Handles() const { return handles_; }
  void FreeHandle(const TBlobBuffer* handle);
  void FreeAll() { handles_.clear(); }

private:
  TBlobBuffer* Find(int32_t identity) const;
  TBlobBuffer& Required(const TBlobField& field, const uint8_t* record) const;
  int32_t NewIdentity();

  TBlobFile& file_;
  std::vector<std::unique_ptr<TBlobBuffer>> handles_;
  int32_t lastIdentity_ = 0;
};

} // namespace vx
