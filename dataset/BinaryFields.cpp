/*
 * Converts between a binary field's record buffer and a string of bytes. GetValue reads the buffer
 * through GetData, and SetAsString builds one zero-filled buffer and hands it to SetData. A
 * var-bytes buffer starts with a 16-bit length in native byte order, with the bytes after it; a
 * bytes buffer holds the bytes alone.
 */
#include "dataset/BinaryFields.h"

#include "dataset/DataErrors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx {

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftBytes);
  SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftVarBytes);
  SetSize(16);
}

void TBinaryField::CheckTypeSize(int value) const {
  if (value < 1) DatabaseError(msg::InvalidFieldSize);
}

bool TBinaryField::GetValue(std::string& value) const {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()));
  if (!GetData(buffer)) return false;
  if (DataType() == ftVarBytes) {
    uint16_t length;
    std::memcpy(&length, buffer.data(), sizeof length);
    // The stored length is capped at Size, so a prefix of 300 in a field of Size 16 yields 16
    // bytes.
    length = std::min<uint16_t>(length, static_cast<uint16_t>(Size()));
    value.assign(reinterpret_cast<const char*>(buffer.data()) + 2, length);
  } else {
    value.assign(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  }
  return true;
}

std::string TBinaryField::AsString() const {
  std::string value;
  GetValue(value);
  return value;
}

void TBinaryField::SetAsString(const std::string& value) {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()), 0);
  // With Size 16, a 20-byte value keeps its first 16 bytes, and a 5-byte one leaves the zero fill
  // after it.
  const size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  if (DataType() == ftVarBytes) {
    const uint16_t prefix = static_cast<uint16_t>(length);
    std::memcpy(buffer.data(), &prefix, sizeof prefix);
    std::memcpy(buffer.data() + 2, value.data(), length);
  } else {
    std::memcpy(buffer.data(), value.data(), length);
  }
  SetData(buffer);
}

} // namespace vx
