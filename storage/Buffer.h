// TBuffer: one cached buffer of a table file: a data record (TRecord), an index page
// (TPage) or a BLOB block (TBlock). Numbered from 1; dirty once changed until written back;
// pinned while a caller uses it, and a pinned buffer is never evicted, refreshed from disk
// or written back. The kinds override how a buffer is cleared and how it crosses the disk
// (page and block headers, encryption).
//
// The data lies where the kind puts it: right behind the object, in the same allocation
// (records: see TRecord::New), or in a block of its own. Its room only grows: data larger
// than the room in place moves to a block of its own.
#pragma once

#include <cstdint>
#include <memory>

namespace vx {

class TBufferedFile;

class TBuffer {
public:
  // Sizes the data to the file's buffer data size, unless the kind keeps its contents
  // elsewhere (see UseData).
  explicit TBuffer(TBufferedFile& owner, bool withData = true);
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Takes the dirty flag, the number and the data (as much as both hold) of another.
  virtual void Assign(const TBuffer& source);
  // Copies Size() bytes in and marks the buffer dirty.
  virtual void SetData(const uint8_t* source);
  virtual void GetData(uint8_t* destination) const;
  // Sizes the data to the file's buffer data size and zero-fills it; clean afterwards. Kinds
  // give `mode` a meaning.
  virtual void Clear(int mode);
  // Takes the buffer from its disk image (disk size bytes); clean afterwards.
  virtual void LoadFromDisk(const uint8_t* raw);
  // The leading bytes of a disk image that LoadFromDisk reads, as the image's first bytes
  // tell (the disk size unless the kind knows better): a read of that many is enough.
  virtual uint32_t DiskBytesUsed(const uint8_t* raw) const;
  // Writes the buffer's disk image; clean afterwards.
  virtual void SaveToDisk(uint8_t* raw);
  virtual bool SameAs(const TBuffer& other) const;
  virtual bool SameAsData(const uint8_t* data) const;
  // Whether the buffer is seldom wanted again soon after it was used: the cache gives such
  // buffers up before all others (see TBufferedFile).
  virtual bool Transient() const { return false; }

  TBufferedFile& Owner() const { return owner_; }
  bool Dirty() const { return dirty_; }
  // The owner counts its dirty buffers and lists them for write-back.
  void SetDirty(bool value) {
    if (value != dirty_) DirtyChanged(value);
  }
  uint16_t PinCount() const { return pinCount_; }
  int32_t Number() const { return number_; }
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  uint32_t Size() const { return size_; }

protected:
  // With `room` bytes of data storage at `storage`, which the kind owns (as a part of the
  // buffer's own allocation); sized like the other constructor.
  TBuffer(TBufferedFile& owner, uint8_t* storage, uint32_t room);

  // Index pages hold their entries decoded and need the data area only as parameter pages:
  // the others give it up, which halves what a cached page costs.
  void UseData(bool used);

private:
  friend class TBufferedFile;

  void DirtyChanged(bool value);
  // Sizes the data, keeping what fits; new bytes are undefined.
  void SizeData(uint32_t size);

  TBufferedFile& owner_;
  bool dirty_ = false;
  uint16_t pinCount_ = 0;
  int32_t number_ = 0;
  bool cached_ = false;     // in the owner's index (a discarded buffer still pinned is not)
  bool listed_ = false;     // on the owner's list of buffers to write back
  bool written_ = false;    // written back since it was cached
  uint8_t* data_ = nullptr; // Size() bytes: the file's buffer data size, or none (UseData)
  uint32_t size_ = 0;
  uint32_t room_ = 0;                // bytes at data_
  std::unique_ptr<uint8_t[]> owned_; // data_ when it is a block of its own
  // The disk image this buffer last wrote, kept by a journalled file from the buffer's second
  // write on (a buffer written again and again: the B-tree's upper pages), or the one it was
  // read with, until its first write (for the last few buffers read), or none (see
  // KnownBytes). It stays exact while the buffer is cached: whatever else writes the
  // region, or another process's change, drops it or the buffer.
  std::unique_ptr<uint8_t[]> image_;
  uint32_t imageBytes_ = 0; // the leading bytes of the disk image known (a read may be short)
  // The leading bytes of those that image_ holds; the known bytes after them are zeros. A
  // written image leaves out its trailing zeros (a page's unused end), a read one nothing.
  uint32_t imageStored_ = 0;
  TBuffer* next_ = nullptr; // toward the least recently used
  TBuffer* prev_ = nullptr;
};

} // namespace vx
