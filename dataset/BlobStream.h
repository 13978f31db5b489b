// TBlobStream: the value of a BLOB field as a stream with a position, as a record set
// hands it out for one field of the record its state addresses. BLOB fields read and
// write their values through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

enum class TBlobStreamMode : uint8_t { Read, Write, ReadWrite };

class TBlobStream {
public:
  virtual ~TBlobStream() = default;

  // Bytes read at the position, which moves past them; fewer than asked at the end.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Position() const = 0;
  // Anywhere from 0; past the end, a write fills the gap with zeros.
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Size() const = 0;
  // Cuts the value at the position.
  virtual void Truncate() = 0;
  // Ends the use of the stream. A stream that changed the value tells the record set
  // (FieldChange) here; the destructor does not, so writers close.
  virtual void Close() {}

  // The whole value from the start.
  std::string ReadAll();
};

} // namespace vx
