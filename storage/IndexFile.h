// TIndexFile: a table's index file as a buffered file of pages. It keeps the 512-byte
// header (change counter, version, signature, free-page chain, page count, secondary index
// count, root page and auxiliary chain of every slot) and the 32 index descriptors, and
// hands out the pages of the trees, pinned, through the buffer cache. The trees themselves
// are worked on by TBTree.
//
// What the file needs from its table (page size, cipher, locale, fields) is set before it
// is opened or created; the engine's signature stamps new files and is expected in opened
// ones. With a cipher the header, the descriptor area (as one
// buffer) and every page are enciphered where they cross the disk.
#pragma once

#include "platform/Locale.h"
#include "storage/BufferedFile.h"
#include "storage/Crypto.h"
#include "storage/IndexDescriptor.h"
#include "storage/Page.h"

#include <array>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// Raised when fetching a page found that another process changed the table: the caches
// were dropped, and the caller starts its operation again.
class ETableChanged : public std::exception {
public:
  const char* what() const noexcept override { return "The table was changed by another process"; }
};

class TIndexFile;

// A page pinned in the cache for as long as the reference lives.
class TPageRef {
public:
  TPageRef() = default;
  TPageRef(TIndexFile& file, TPage* page) : file_(&file), page_(page) {}
  TPageRef(TPageRef&& other) noexcept : file_(other.file_), page_(other.page_) {
    other.page_ = nullptr;
  }
  TPageRef& operator=(TPageRef&& other) noexcept;
  TPageRef(const TPageRef&) = delete;
  TPageRef& operator=(const TPageRef&) = delete;
  ~TPageRef() { Reset(); }

  // Inline: a descent's path drops a reference per level of the deepest tree it allows,
  // most of them empty.
  void Reset() {
    if (page_ != nullptr) Release();
  }
  // Hands the pin to the caller, which releases it with TIndexFile::ReleaseBuffer.
  TPage* Detach() { return std::exchange(page_, nullptr); }
  TPage* get() const { return page_; }
  TPage* operator->() const { return page_; }
  TPage& operator*() const { return *page_; }
  explicit operator bool() const { return page_ != nullptr; }

private:
  void Release();

  TIndexFile* file_ = nullptr;
  TPage* page_ = nullptr;
};

class TIndexFile : public TBufferedFile {
public:
  TIndexFile(TStorageEngine& engine, TBufferedTable* table);

  // The table's side.
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name) { tableName_ = name; }
  uint32_t PageSize() const { return pageSize_; }
  void SetPageSize(uint32_t size) { pageSize_ = size; }
  TLCID Locale() const { return locale_; }
  void SetLocale(TLCID locale) { locale_ = locale; }
  // Null when the table is not encrypted.
  TCipherContext* Cipher() const { return cipher_; }
  void SetCipher(TCipherContext* cipher) { cipher_ = cipher; }
  // The table's fields as the data file describes them (virtual ones need not be listed).
  std::span<const TFieldDescriptor> TableFields() const { return fields_; }
  void SetTableFields(std::vector<TFieldDescriptor> fields) { fields_ = std::move(fields); }

  // TBufferedFile.
  std::unique_ptr<TBuffer> NewBuffer() override;
  [[noreturn]] void RaiseBuffersCorrupt() override;
  void CheckCanAppend() override;
  void BufferAppended() override;
  uint32_t GetMaxBuffers() override;
  uint32_t GetReadAheadLimit() override { return 1; }
  uint32_t GetDiskBufferSize() override { return pageSize_; }
  uint32_t GetBufferDataSize() override { return pageSize_ - IndexLayout::PageHeaderSize; }
  uint64_t GetFirstBufferOffset() override { return IndexLayout::FirstPageOffset; }
  int32_t GetBufferCount() override { return PageCount(); }
  int32_t GetChangeCount() override;
  uint32_t GetRecentProbeDepth() override { return 2; }
  uint32_t GetGrowStep() override { return 4; }
  void ReadHeader() override;
  bool WriteHeader(bool force) override;
  void MarkHeaderChanged() override;
  bool HeaderChanged() override;
  // Opens, checks version, signature and secondary count, reads the descriptors; closes
  // again on any failure.
  void Open() override;
  // A new file: version 6, the signature, no pages, the default primary index and the
  // empty full-text slot. Nothing is written until the header and descriptors are.
  void CreateNew() override;
  // No pages: every root, auxiliary chain and the free chain emptied.
  void Empty() override;
  // Raises "Header information corrupt in the table '%s'" on any finding of verification.
  void CheckAfterOpen() override;
  // Checks the header and the descriptors, reporting each finding to the finding reporter,
  // and mends them unless verifyOnly. True when nothing was found.
  bool VerifyOrRepair(TFileCursor* cursor, bool verifyOnly) override;

  // The header.
  int32_t FirstFree() const;
  void SetFirstFree(int32_t page);
  int32_t NextPage() const;
  int32_t PageCount() const { return NextPage() - 1; }
  int SecondaryCount() const;
  int32_t Root(int slot) const;
  void SetRoot(int slot, int32_t page);
  int32_t AuxPage(int slot) const;
  void SetAuxPage(int slot, int32_t page);
  // Changed in memory since last read or written.
  bool HeaderDirty() const { return headerChanged_; }

  // Whether the last insert into a slot's tree by this process went after every key it
  // held: only a hint of where the next one goes, which the tree checks before using it.
  bool Appending(int slot) const { return appending_[static_cast<size_t>(slot)]; }
  void SetAppending(int slot, bool appending) { appending_[static_cast<size_t>(slot)] = appending; }

  // The descriptors.
  const TIndexDescriptor& Descriptor(int slot) const { return descriptors_[slot]; }
  // Changes whenever the descriptors may have changed. No two files, nor two states of one
  // file, share a value (and none is 0), so that a caller that keeps what it derived from
  // the descriptors can tell that it still holds without comparing them.
  uint64_t DefinitionsStamp() const { return definitionsStamp_; }
  // Slots 0 and 31 always; secondary slots up to the secondary count.
  bool SlotInUse(int slot) const;
  void ReadIndexDefinitions();
  // Writes the descriptor area when forced or changed; whether it wrote.
  bool WriteIndexDefinitions(bool force);
  bool DescriptorsDirty() const { return descriptorsChanged_; }
  // Defines the primary index (its tree starts empty).
  void SetPrimaryIndex(TIndexDescriptor descriptor);
  // Appends a secondary index with an empty tree; returns its slot.
  int AddSecondaryIndex(TIndexDescriptor descriptor);
  // Removes a secondary index (compact: the later ones move down a slot), resets the
  // primary index to the default one, or (secondary without compact, full-text slot) only
  // empties the slot's tree.
  void RemoveIndex(int slot, bool compact);
  // Sets the full-text slot's fields, as the creation checks normalised them.
  void SetFullTextIndex(const TIndexDescriptor& descriptor);
  // The slot of the index with a name (empty: the primary index); -1 when none.
  int FindIndexByName(std::string_view name) const;

  // Pages. A fetched page is pinned by the returned reference. A page number outside the
  // file raises the buffers-corrupt error; a table changed by another process raises
  // ETableChanged. `readBytes`, when not 0, is the most of the page's disk image in use, as
  // far as the caller knows: a miss reads only that much unless the page uses more.
  TPageRef FetchPage(TFileCursor* cursor, int slot, int32_t number, uint32_t readBytes = 0);
  // A new page cleared for the slot's index: the head of the free chain, else appended.
  TPageRef AllocatePage(TFileCursor* cursor, int slot);
  // Puts a page at the head of the free chain.
  void FreePage(TPage& page);

  // Enciphers or deciphers one disk image in place (nothing without a cipher).
  void EncipherImage(uint8_t* bytes, size_t length);
  void DecipherImage(uint8_t* bytes, size_t length);
  // A page-sized work area for deciphering page images.
  uint8_t* PageScratch();

private:
  friend class TIndexFileInspector;

  void MarkChanged() { headerChanged_ = true; }
  // Called before any change of the descriptors.
  void TouchDefinitions();
  [[noreturn]] void RaiseHeaderCorrupt() const;

  std::string tableName_;
  uint32_t pageSize_ = IndexLayout::MinPageSize;
  TLCID locale_ = 0;
  TCipherContext* cipher_ = nullptr;
  std::vector<TFieldDescriptor> fields_;

  std::array<uint8_t, IndexLayout::HeaderSize> header_{};
  bool headerChanged_ = false;
  std::array<TIndexDescriptor, IndexLayout::SlotCount> descriptors_;
  bool descriptorsChanged_ = false;
  uint64_t definitionsStamp_ = 0;
  std::array<bool, IndexLayout::SlotCount> appending_{};
  std::vector<uint8_t> scratch_;
};

} // namespace vx
