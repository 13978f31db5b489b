// RecordHash: the MD5 digest of a record's field slots, bytes 25 to the record size. A
// BLOB field's slot holds a reference that changes whenever the value is rewritten, so in
// a table with BLOB fields the digest is taken as if those slots (and the padding after the
// last slot) were zero. The zeros are fed to the digest directly, without a copy of the
// record.
#include "storage/DataFile.h"

#include <algorithm>
#include <nettle/md5.h>

namespace vx {

namespace {

void UpdateWithZeros(md5_ctx& context, size_t count) {
  static constexpr uint8_t Zeros[64] = {};
  for (; count > sizeof Zeros; count -= sizeof Zeros)
    md5_update(&context, sizeof Zeros, Zeros);
  md5_update(&context, count, Zeros);
}

} // namespace

TDigest TDataFile::RecordHash(const uint8_t* record) const {
  const size_t recordSize = std::max<size_t>(RecordSize(), RecordLayout::HeaderSize);
  md5_ctx context;
  md5_init(&context);
  if (BlobFieldCount() == 0) {
    md5_update(&context, recordSize - RecordLayout::HeaderSize, record + RecordLayout::HeaderSize);
  } else {
    // The slots lie one after another from offset 25 (the checks after opening see to
    // it); a slot that would reach past the record counts as zero.
    size_t done = RecordLayout::HeaderSize;
    for (const TFieldDescriptor& field : fields_) {
      const auto slot = std::min(static_cast<size_t>(field.SlotSize()), recordSize - done);
      const auto offset = static_cast<size_t>(field.Offset());
      if (field.IsBlob() || offset + slot > recordSize)
        UpdateWithZeros(context, slot);
      else
        md5_update(&context, slot, record + offset);
      done += slot;
    }
    UpdateWithZeros(context, recordSize - done);
  }
  TDigest digest;
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

} // namespace vx
