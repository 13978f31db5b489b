// The cursor's BLOB handles: the operations the record set calls on the BLOB fields of a
// record image, and what record changes do with the handles (posting the changed values,
// emptying the values of a deleted record, closing the handles of an edit's copy). The
// cursor owns its list of handles; closing the cursor frees them.
#include "engine/CursorFrame.h"
#include "storage/BlobFileLayout.h"
#include "storage/ErrorCodes.h"
#include "storage/LittleEndian.h"

namespace vx {

const TBlobField& TDataCursor::BlobField(uint16_t fieldNumber) const {
  for (const TBlobField& field : blobFields_)
    if (field.Number == fieldNumber) return field;
  Raise(VXDB_INVALIDBLOBHANDLE);
}

TBlobHandles& TDataCursor::Blobs() {
  if (!blobs_) Raise(VXDB_INVALIDBLOBHANDLE);
  return *blobs_;
}

int32_t TDataCursor::OpenBlobHandle(uint16_t fieldNumber, uint8_t* record, TBlobMode mode) {
  const TBlobField& field = BlobField(fieldNumber);
  return InOperation([&] { return Blobs().OpenBlobHandle(field, record, mode, false); });
}

uint32_t TDataCursor::ReadBlobHandle(uint16_t fieldNumber, const uint8_t* record, uint32_t offset,
                                     uint32_t count, uint8_t* buffer) {
  return Blobs().ReadBlobHandle(BlobField(fieldNumber), record, offset, count, buffer);
}

void TDataCursor::WriteBlobHandle(uint16_t fieldNumber, uint8_t* record, uint32_t offset,
                                  uint32_t count, const uint8_t* buffer) {
  Blobs().WriteBlobHandle(BlobField(fieldNumber), record, offset, count, buffer);
}

void TDataCursor::TruncateBlobHandle(uint16_t fieldNumber, uint8_t* record, uint32_t newSize) {
  Blobs().TruncateBlobHandle(BlobField(fieldNumber), record, newSize);
}

int32_t TDataCursor::GetBlobHandleSize(uint16_t fieldNumber, const uint8_t* record) {
  return Blobs().GetBlobHandleSize(BlobField(fieldNumber), record);
}

void TDataCursor::CloseBlobHandle(uint16_t fieldNumber, uint8_t* record) {
  Blobs().CloseBlobHandle(BlobField(fieldNumber), record);
}

bool TDataCursor::PostBlobs(uint8_t* record) {
  TBlobHandles& blobs = Blobs();
  bool changed = false;
  for (const auto& handle : blobs.Handles())
    changed = changed || (handle->Modified && handle->Mode != TBlobMode::Trigger &&
                          blobs.HandleOf(handle->Field, record) == handle.get());
  TDataFile& data = table_->DataFile();
  blobs.PostBlobHandles(record, [&data] { return data.NextBlobCounter(); });
  return changed;
}

void TDataCursor::EmptyBlobs(uint8_t* record) {
  TBlobHandles& blobs = Blobs();
  for (const TBlobField& field : blobFields_) {
    const int32_t firstBlock =
        GetLE<int32_t>(record + field.Offset + 1 + blobfile::FieldFirstBlockOffset);
    if (firstBlock == 0) continue; // nothing stored, nothing to free
    blobs.OpenBlobHandle(field, record, TBlobMode::ReadWrite, true);
    blobs.TruncateBlobHandle(field, record, 0);
  }
}

void TDataCursor::ReleaseEditBlobs() {
  if (!blobs_) return;
  for (const TBlobField& field : blobFields_) {
    try {
      if (blobs_->HandleOf(field, lockCopy_.data()) != nullptr)
        blobs_->CloseBlobHandle(field, lockCopy_.data());
    } catch (const std::exception&) {
      // Releasing what an edit left open never fails the change itself.
    }
  }
}

} // namespace vx
