/*
 * Manages the index file: the header image kept in header_, the descriptors of all slots, and page
 * buffers obtained through TBufferedFile's cache. When cipher_ is set, the header and the
 * descriptor area are enciphered on disk and deciphered in memory. The accessors read header
 * fields at IndexLayout offsets, and the setters call MarkChanged after writing. Open reads the
 * header, checks its version, signature and secondary count, then loads the descriptors; any
 * failure closes the file again. Each change to the definitions calls TouchDefinitions for a new
 * stamp and sets descriptorsChanged_ so that WriteIndexDefinitions stores them. Pages come back as
 * TPageRef values that give their buffer back to the file, and freed pages are chained from
 * FirstFree.
 */
#include "storage/IndexFile.h"

#include "storage/EngineError.h"
#include "storage/LittleEndian.h"
#include "storage/StorageEngine.h"
#include "storage/TableFileHeader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vx {

namespace L = IndexLayout;

namespace {

// What one cached page costs besides its data, for sizing the cache.
constexpr uint32_t PageOverhead = 56;

} // namespace

// The ref first gives up its own page through Reset, then takes the other's page. The other ref is
// left empty, so the page is released only once. Self-assignment changes nothing.
TPageRef& TPageRef::operator=(TPageRef&& other) noexcept {
  if (this != &other) {
    Reset();
    file_ = other.file_;
    page_ = other.page_;
    other.page_ = nullptr;
  }
  return *this;
}

void TPageRef::Release() {
  // Returns the buffer to the file's cache; the null page marks this ref as empty.
  file_->ReleaseBuffer(page_);
  page_ = nullptr;
}

TIndexFile::TIndexFile(TStorageEngine& engine, TBufferedTable* table)
    : TBufferedFile(engine, table) {
  // Each file gets a definitions stamp from the moment it is constructed.
  TouchDefinitions();
}

void TIndexFile::TouchDefinitions() {
  // The counter is shared by every TIndexFile, so each call gets a distinct value: 1 on the first
  // call, and never 0.
  static std::atomic<uint64_t> stamps{0};
  definitionsStamp_ = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The cache's side.

std::unique_ptr<TBuffer> TIndexFile::NewBuffer() {
  // Every buffer in this file's cache is a TPage bound to this file.
  return std::make_unique<TPage>(*this);
}

void TIndexFile::RaiseBuffersCorrupt() {
  RaiseEngineError(VXDB_INDEXCORRUPT, {.TableName = tableName_});
}

void TIndexFile::RaiseHeaderCorrupt() const {
  RaiseEngineError(VXDB_HEADERCORRUPT, {.TableName = tableName_});
}

void TIndexFile::CheckCanAppend() {
  // Appending is refused once the current end offset is already past the configured maximum file
  // size.
  if (GetEndOffset() > Engine().Settings().MaxFileSize())
    RaiseEngineError(VXDB_TABLEFULL, {.TableName = tableName_});
}

void TIndexFile::BufferAppended() {
  // A page added at the end advances the header's next-page number by one.
  PutLE<int32_t>(header_.data() + L::HdrNextPage, NextPage() + 1);
  MarkChanged();
}

uint32_t TIndexFile::GetMaxBuffers() {
  const TStorageSettings& settings = Engine().Settings();
  // The cache is limited both by the settings' byte budget and by their count. Each page is
  // charged its data size plus PageOverhead.
  return MaxBuffersFor(settings.MaxTableIndexBufferSize, settings.MaxTableIndexBufferCount,
                       GetBufferDataSize(), PageOverhead);
}

int32_t TIndexFile::GetChangeCount() {
  return GetLE<int32_t>(header_.data() + L::HdrChangeCount);
}

// The header.

void TIndexFile::ReadHeader() {
  ReadHeaderImage(header_.data(), L::HeaderSize);
  // The leading bytes are copied while still enciphered, so NoteHeaderOnDisk records exactly what
  // is on disk. WriteHeader records the enciphered image in the same way.
  uint8_t stored[HeadStampSize];
  std::memcpy(stored, header_.data(), HeadStampSize);
  DecipherImage(header_.data(), L::HeaderSize);
  NoteHeaderOnDisk(stored, GetChangeCount());
  // The changed flag lives only in the stored image; in memory it is always 0.
  header_[L::HdrChangedFlag] = 0;
  headerChanged_ = false;
}

bool TIndexFile::WriteHeader(bool force) {
  // Nothing is written when there are no changes and the write is not forced; false reports that.
  if (!force && !headerChanged_) return false;
  IncrementChangeCount(header_.data());
  // The flag is put into a copy that is enciphered separately, so header_ itself stays plain and
  // keeps the flag at 0.
  header_[L::HdrChangedFlag] = headerChanged_ ? 1 : 0;
  std::array<uint8_t, L::HeaderSize> image = header_;
  header_[L::HdrChangedFlag] = 0;
  EncipherImage(image.data(), image.size());
  WriteHeaderImage(image.data(), L::HeaderSize);
  NoteHeaderOnDisk(image.data(), GetChangeCount());
  if (Table() != nullptr) Table()->MarkModified();
  headerChanged_ = false;
  return true;
}

void TIndexFile::MarkHeaderChanged() {
  // The change count rises here as well as when the header is written.
  IncrementChangeCount(header_.data());
  headerChanged_ = true;
  if (Table() != nullptr) Table()->MarkModified();
}

bool TIndexFile::HeaderChanged() {
  // A header with changes of this process not yet written is read again, as ever.
  if (!headerChanged_ && HeaderUnchangedOnDisk()) return false;
  // True only when re-reading finds a different change count. The read replaces header_ with the
  // bytes on disk.
  const int32_t seen = GetChangeCount();
  ReadHeader();
  return GetChangeCount() != seen;
}

int32_t TIndexFile::FirstFree() const {
  return GetLE<int32_t>(header_.data() + L::HdrFirstFree);
}

void TIndexFile::SetFirstFree(int32_t page) {
  PutLE<int32_t>(header_.data() + L::HdrFirstFree, page);
  MarkChanged();
}

int32_t TIndexFile::NextPage() const {
  return GetLE<int32_t>(header_.data() + L::HdrNextPage);
}

int TIndexFile::SecondaryCount() const {
  return header_[L::HdrSecondaryCount];
}

int32_t TIndexFile::Root(int slot) const {
  // Each slot's root is a 4-byte entry; the auxiliary pages follow the same layout.
  return GetLE<int32_t>(header_.data() + L::HdrRoots + 4 * slot);
}

void TIndexFile::SetRoot(int slot, int32_t page) {
  PutLE<int32_t>(header_.data() + L::HdrRoots + 4 * slot, page);
  MarkChanged();
}

int32_t TIndexFile::AuxPage(int slot) const {
  return GetLE<int32_t>(header_.data() + L::HdrAuxPages + 4 * slot);
}

void TIndexFile::SetAuxPage(int slot, int32_t page) {
  PutLE<int32_t>(header_.data() + L::HdrAuxPages + 4 * slot, page);
  MarkChanged();
}

// Opening, creating, emptying.

void TIndexFile::Open() {
  // Opening an open file does nothing.
  if (IsOpen()) return;
  // The page size comes from the data file's header: one outside the limits means that
  // header is damaged, and no page could be read with it.
  if (pageSize_ < L::MinPageSize || pageSize_ > L::MaxPageSize) RaiseHeaderCorrupt();
  TBufferedFile::Open();
  // Any exception closes the file before it is rethrown, so a failed open never leaves the file
  // half open.
  try {
    ReadHeader();
    CheckVersionAndSignature(header_.data(), Engine().SignatureDigest(), tableName_);
    if (SecondaryCount() > L::MaxSecondaryIndexes) RaiseHeaderCorrupt();
    ReadIndexDefinitions();
    ResetCache();
  } catch (...) {
    Close();
    throw;
  }
}

void TIndexFile::CreateNew() {
  // Page numbers start at 1 (FetchPage rejects 0), so a new file's next page is 1. The primary
  // gets the default index, the full-text slot an empty field list, and all other slots are empty.
  // Both flags are set so that the first write stores everything.
  TBufferedFile::CreateNew();
  header_.fill(0);
  header_[L::HdrVersion] = TableFormatVersion;
  const TDigest& signature = Engine().SignatureDigest();
  std::copy(signature.begin(), signature.end(), header_.begin() + L::HdrSignature);
  PutLE<int32_t>(header_.data() + L::HdrNextPage, 1);
  TouchDefinitions();
  descriptors_.fill(TIndexDescriptor{});
  descriptors_[L::PrimarySlot] = TIndexDescriptor::DefaultPrimary();
  descriptors_[L::FullTextSlot] = TIndexDescriptor::FullText();
  headerChanged_ = descriptorsChanged_ = true;
}

void TIndexFile::Empty() {
  // Only the page bookkeeping is reset: the next page, the free chain, and every slot's root and
  // auxiliary page. The version is rewritten. The signature, the secondary count and the
  // descriptors stay, so the indexes remain defined but become empty.
  TBufferedFile::Empty();
  header_[L::HdrVersion] = TableFormatVersion;
  PutLE<int32_t>(header_.data() + L::HdrNextPage, 1);
  PutLE<int32_t>(header_.data() + L::HdrFirstFree, 0);
  for (int slot = 0; slot < L::SlotCount; ++slot) {
    PutLE<int32_t>(header_.data() + L::HdrRoots + 4 * slot, 0);
    PutLE<int32_t>(header_.data() + L::HdrAuxPages + 4 * slot, 0);
  }
  MarkChanged();
}

// The descriptors.

bool TIndexFile::SlotInUse(int slot) const {
  // The primary and full-text slots always count as in use; secondaries count only in slots 1
  // through the header's count.
  return slot == L::PrimarySlot || slot == L::FullTextSlot ||
         (slot >= 1 && slot <= SecondaryCount());
}

void TIndexFile::ReadIndexDefinitions() {
  std::vector<uint8_t> area(L::DescriptorAreaSize);
  {
    // The file is locked only while the area is read. Each slot is then loaded from its own
    // DescriptorSize slice.
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, L::DescriptorAreaOffset);
    ReadBytes(area.data(), L::DescriptorAreaSize);
  }
  DecipherImage(area.data(), area.size());
  TouchDefinitions();
  for (int slot = 0; slot < L::SlotCount; ++slot)
    descriptors_[slot].Load(area.data() + slot * L::DescriptorSize);
  descriptorsChanged_ = false;
}

bool TIndexFile::WriteIndexDefinitions(bool force) {
  // Every slot is saved, in use or not. The area is enciphered as a whole, matching
  // ReadIndexDefinitions.
  if (!force && !descriptorsChanged_) return false;
  std::vector<uint8_t> area(L::DescriptorAreaSize);
  for (int slot = 0; slot < L::SlotCount; ++slot)
    descriptors_[slot].Save(area.data() + slot * L::DescriptorSize);
  EncipherImage(area.data(), area.size());
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, L::DescriptorAreaOffset);
    WriteBytes(area.data(), L::DescriptorAreaSize);
  }
  if (Table() != nullptr && Table()->ForceBufferFlush()) FlushToDisk();
  descriptorsChanged_ = false;
  return true;
}

void TIndexFile::SetPrimaryIndex(TIndexDescriptor descriptor) {
  const TIndexDescriptor& current = descriptors_[L::PrimarySlot];
  // A primary index can be set only while the current one has no fields or is the default. Its
  // root is cleared so the new tree starts empty; its auxiliary page is left as it is.
  if (current.FieldCount > 0 && !current.IsDefaultPrimary())
    RaiseEngineError(VXDB_PRIMARYKEYREDEFINE, {.TableName = tableName_});
  TouchDefinitions();
  descriptor.Name.clear();
  descriptor.Unique = true;
  descriptor.NoCounts = false;
  CheckIndexFields(descriptor, "Primary", fields_, pageSize_, tableName_);
  descriptors_[L::PrimarySlot] = std::move(descriptor);
  SetRoot(L::PrimarySlot, 0);
  descriptorsChanged_ = true;
}

int TIndexFile::AddSecondaryIndex(TIndexDescriptor descriptor) {
  if (SecondaryCount() >= L::MaxSecondaryIndexes || descriptor.FieldCount > L::MaxKeyFields)
    RaiseEngineError(VXDB_INDEXLIMIT, {.TableName = tableName_});
  descriptor.Name = NormalIndexName(descriptor.Name);
  descriptor.NoCounts = false;
  if (descriptor.Name.empty()) RaiseEngineError(VXDB_INDEXNAMEREQUIRED, {.TableName = tableName_});
  if (!ValidIndexNameStart(descriptor.Name))
    RaiseEngineError(VXDB_INVALIDINDEXNAME,
                     {.TableName = tableName_, .IndexName = descriptor.Name});
  for (int slot = 1; slot <= SecondaryCount(); ++slot)
    if (SameIndexName(descriptors_[slot].Name, descriptor.Name))
      RaiseEngineError(VXDB_INDEXEXISTS, {.TableName = tableName_, .IndexName = descriptor.Name});
  CheckIndexFields(descriptor, descriptor.Name, fields_, pageSize_, tableName_);
  TouchDefinitions();
  // The new index takes the slot after the last secondary, starting with no root and no auxiliary
  // page. The header count then includes it.
  const int slot = SecondaryCount() + 1;
  descriptors_[slot] = std::move(descriptor);
  SetRoot(slot, 0);
  SetAuxPage(slot, 0);
  header_[L::HdrSecondaryCount] = static_cast<uint8_t>(slot);
  descriptorsChanged_ = true;
  return slot;
}

void TIndexFile::RemoveIndex(int slot, bool compact) {
  TouchDefinitions();
  // Compacting moves each later slot down by one, with its descriptor, root and auxiliary page,
  // and clears the last slot. Example: removing slot 2 when there are 4 moves 3 to 2 and 4 to 3,
  // and the count goes from 4 to 3 (never below 0). Without compacting, a slot in range only has
  // its root cleared and keeps its definition.
  if (slot >= 1 && slot <= L::MaxSecondaryIndexes && compact) {
    for (int s = slot; s < L::MaxSecondaryIndexes; ++s) {
      descriptors_[s] = descriptors_[s + 1];
      SetRoot(s, Root(s + 1));
      SetAuxPage(s, AuxPage(s + 1));
    }
    descriptors_[L::MaxSecondaryIndexes] = TIndexDescriptor{};
    SetRoot(L::MaxSecondaryIndexes, 0);
    SetAuxPage(L::MaxSecondaryIndexes, 0);
    if (SecondaryCount() > 0)
      header_[L::HdrSecondaryCount] = static_cast<uint8_t>(SecondaryCount() - 1);
    descriptorsChanged_ = true;
  } else if (slot == L::PrimarySlot) {
    // The old tree holds keys of another layout: the default index starts empty.
    descriptors_[L::PrimarySlot] = TIndexDescriptor::DefaultPrimary();
    SetRoot(L::PrimarySlot, 0);
    descriptorsChanged_ = true;
  } else if (slot >= 0 && slot < L::SlotCount) {
    SetRoot(slot, 0);
  }
}

void TIndexFile::SetFullTextIndex(const TIndexDescriptor& descriptor) {
  TouchDefinitions();
  // Only the fields are taken from the argument; the name and options come from FullText.
  descriptors_[L::FullTextSlot] =
      TIndexDescriptor::FullText(std::span(descriptor.Fields.data(), descriptor.FieldCount));
  descriptorsChanged_ = true;
}

int TIndexFile::FindIndexByName(std::string_view name) const {
  // A blank name after trimming means the primary index. Secondaries are searched before the
  // full-text slot, and -1 means no index has the name.
  if (NormalIndexName(name).empty()) return L::PrimarySlot;
  for (int slot = 1; slot <= SecondaryCount(); ++slot)
    if (SameIndexName(descriptors_[slot].Name, name)) return slot;
  if (SameIndexName(descriptors_[L::FullTextSlot].Name, name)) return L::FullTextSlot;
  return -1;
}

// Pages.

TPageRef TIndexFile::FetchPage(TFileCursor* cursor, int slot, int32_t number, uint32_t readBytes) {
  // Only numbers 1 to PageCount are valid pages; any other number means the page links are
  // damaged. A failed GetBuffer raises ETableChanged.
  if (number <= 0 || number > PageCount()) RaiseBuffersCorrupt();
  TBuffer* buffer = nullptr;
  // An enciphered page is deciphered as a whole.
  if (cipher_ != nullptr) readBytes = 0;
  if (!GetBuffer(cursor, slot, buffer, TReadDirection::None, false, number, readBytes))
    throw ETableChanged();
  return TPageRef(*this, static_cast<TPage*>(buffer));
}

TPageRef TIndexFile::AllocatePage(TFileCursor* cursor, int slot) {
  // The head of the free chain is reused, and its link becomes the new head. The page is cleared
  // for its slot and marked dirty. With an empty chain, a new page is added after the last one.
  const int32_t free = FirstFree();
  if (free != 0) {
    TPageRef page = FetchPage(cursor, slot, free);
    SetFirstFree(page->Next());
    page->Clear(slot);
    page->SetDirty(true);
    return page;
  }
  TBuffer* buffer = nullptr;
  if (!GetBuffer(cursor, slot, buffer, TReadDirection::None, false, PageCount() + 1))
    throw ETableChanged();
  buffer->SetDirty(true);
  return TPageRef(*this, static_cast<TPage*>(buffer));
}

void TIndexFile::FreePage(TPage& page) {
  // The page is pushed onto the head of the chain, linked to the old head.
  page.MakeFree(FirstFree());
  SetFirstFree(page.Number());
}

// Encryption.

void TIndexFile::EncipherImage(uint8_t* bytes, size_t length) {
  // With no cipher set, the bytes are left as they are.
  if (cipher_ != nullptr) Engine().Services().EncryptBuffer(*cipher_, bytes, length);
}

void TIndexFile::DecipherImage(uint8_t* bytes, size_t length) {
  if (cipher_ != nullptr) Engine().Services().DecryptBuffer(*cipher_, bytes, length);
}

uint8_t* TIndexFile::PageScratch() {
  // The buffer only grows and is reused. Growing can move it, so a pointer returned earlier is
  // invalid after a call for a larger page size.
  if (scratch_.size() < pageSize_) scratch_.resize(pageSize_);
  return scratch_.data();
}

} // namespace vx
