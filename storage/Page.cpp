/*
 * Keeps one index page in memory and converts it to and from its disk image. Entries sit in keys_
 * at stride_ bytes each. In place they are exactly as on disk: key, 4-byte pointer and, on counted
 * internal pages, a 4-byte subtree count. A compressed leaf keeps bare decoded keys, with info_
 * holding each pointer and its run lengths. Every edit keeps used_, subtreeKeys_ and the next
 * entry's measure current, so Overflows needs no encoding. LoadFromDisk deciphers and parses an
 * image; SaveToDisk encodes, zero-fills and enciphers one.
 */
#include "storage/Page.h"

#include "storage/IndexFile.h"
#include "storage/KeyCompare.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace L = IndexLayout;

namespace {

// Below this many key bytes after the shared prefix, trailing zeros are not counted.
constexpr int MinTrailingRun = 5;
// The little-endian record pointer that ends each compressed entry on disk.
constexpr uint32_t RecordNumberSize = 4;

} // namespace

TPage::TPage(TIndexFile& file) : TBuffer(file, false) {}

TIndexFile& TPage::File() const {
  return static_cast<TIndexFile&>(Owner());
}

// Parameter mode has no keys. On a non-unique index valueSize_ is the key without its RecordID
// suffix; a unique key, or one shorter than the suffix, keeps all its bytes. A compression code
// above kcFull is read as kcNone.
void TPage::TakeSettings(int slot) {
  slot_ = slot;
  if (slot == ParameterMode) {
    keySize_ = valueSize_ = 0;
    unique_ = true;
    noCounts_ = false;
    compression_ = kcNone;
    return;
  }
  const TIndexDescriptor& d = File().Descriptor(slot);
  keySize_ = d.KeySize;
  unique_ = d.Unique;
  valueSize_ = unique_ || keySize_ < L::RecordIDSuffixSize
                   ? keySize_
                   : static_cast<uint16_t>(keySize_ - L::RecordIDSuffixSize);
  noCounts_ = d.NoCounts;
  compression_ = d.Compression <= kcFull ? d.Compression : uint8_t{kcNone};
}

void TPage::Clear(int mode) {
  if (mode == ParameterMode) {
    TBuffer::Clear(mode);
  } else {
    // An index page drops the buffer's data area and is marked clean; its entries live in keys_
    // instead.
    UseData(false);
    SetDirty(false);
  }
  TakeSettings(mode);
  type_ = mode == ParameterMode ? ptParameters : ptRootInternal;
  prev_ = next_ = 0;
  ForgetEntries();
}

void TPage::ForgetEntries() {
  keys_.clear();
  info_.clear();
  used_ = 0;
  count_ = 0;
  subtreeKeys_ = 0;
  inPlace_ = !Compressed();
  stride_ = inPlace_ ? EntrySize() : keySize_;
}

void TPage::SetType(uint8_t type) {
  const bool leaf = type == ptLeaf || type == ptRootLeaf;
  // Only leafness decides the entry layout, so changing between root and non-root of the same kind
  // keeps the entries as they are.
  if (leaf == IsLeaf()) {
    type_ = type; // same layout
  } else if (count_ == 0) {
    type_ = type;
    ForgetEntries();
  } else {
    // The entries change their layout (the stride, or compression): taken out under the old
    // type and put back under the new one, which measures them anew.
    const int n = count_;
    std::vector<uint8_t> keys(static_cast<size_t>(n) * keySize_);
    std::vector<int32_t> pointers(static_cast<size_t>(n));
    std::vector<uint32_t> counts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      std::memcpy(keys.data() + static_cast<size_t>(i) * keySize_, Key(i), keySize_);
      pointers[i] = Pointer(i);
      counts[i] = SubtreeCount(i);
    }
    // The copies are taken while the old stride still reads them. After ForgetEntries, the same
    // Key, Pointer and SubtreeCount calls read the new layout.
    type_ = type;
    ForgetEntries();
    for (int i = 0; i < n; ++i)
      InsertEntry(i, keys.data() + static_cast<size_t>(i) * keySize_, pointers[i], counts[i]);
  }
  SetDirty(true);
}

void TPage::SetPrev(int32_t page) {
  prev_ = page;
  SetDirty(true);
}

void TPage::SetNext(int32_t page) {
  next_ = page;
  SetDirty(true);
}

void TPage::SetPointer(int i, int32_t pointer) {
  if (inPlace_)
    PutLE<int32_t>(keys_.data() + static_cast<size_t>(i) * stride_ + keySize_, pointer);
  else
    info_[i].Pointer = pointer;
  SetDirty(true);
}

void TPage::SetSubtreeCount(int i, uint32_t count) {
  if (!HoldsCounts()) return;
  // The page total moves by the difference from the old count, so it stays the sum that
  // CountBefore relies on.
  subtreeKeys_ += count - SubtreeCount(i);
  PutLE<uint32_t>(keys_.data() + static_cast<size_t>(i) * stride_ + keySize_ + 4, count);
  SetDirty(true);
}

uint32_t TPage::CountBefore(int i) const {
  if (!HoldsCounts()) return 0;
  // Each count sits 4 bytes after its entry's pointer. The shorter side is summed: for 10 entries
  // and i = 8, only entries 8 and 9 are added, and the result is the total minus them.
  const uint8_t* count = keys_.data() + keySize_ + 4;
  uint32_t sum = 0;
  if (i <= count_ / 2) {
    for (int j = 0; j < i; ++j, count += stride_)
      sum += GetLE<uint32_t>(count);
    return sum;
  }
  count += static_cast<size_t>(i) * stride_;
  for (int j = i; j < count_; ++j, count += stride_)
    sum += GetLE<uint32_t>(count);
  return subtreeKeys_ - sum;
}

// Compression bookkeeping.

uint32_t TPage::DiskSize(const TEntryInfo& info) const {
  // Disk bytes are one run-length byte per compressed side (two for kcFull), the key less its cut
  // runs, and the 4-byte pointer. E.g. kcFull, a 20-byte key, leading 6 and trailing 3 give 17.
  switch (compression_) {
  case kcLeading:
    return keySize_ - info.Leading + 5u;
  case kcTrailing:
    return keySize_ - info.Trailing + 5u;
  default:
    return keySize_ - info.Leading - info.Trailing + 6u;
  }
}

uint32_t TPage::LeafBytesAtMost(uint32_t entries) const {
  // A compressed entry takes the most when nothing of its key is cut off.
  const uint32_t entry = compression_ == kcNone ? keySize_ + 4u : DiskSize({});
  const uint64_t bytes = IndexLayout::PageHeaderSize + uint64_t{entries} * entry;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

uint32_t TPage::Measure(int i, uint8_t& leading, uint8_t& trailing) const {
  const uint8_t* key = Key(i);
  int shared = 0;
  // The first entry never shares a prefix, and ParseEntries rejects a nonzero leading run there.
  if (compression_ != kcTrailing && i > 0) {
    const uint8_t* previous = Key(i - 1);
    const int limit = std::min<int>(keySize_, L::MaxCompressedRun);
    while (shared < limit && previous[shared] == key[shared])
      ++shared;
  }
  int zeros = 0;
  // Trailing zeros are counted only inside the value part, down to the shared prefix, so a
  // RecordID suffix is always stored. None are counted with fewer than MinTrailingRun bytes past
  // the prefix.
  if (compression_ != kcLeading && keySize_ - shared >= MinTrailingRun) {
    for (int j = valueSize_ - 1; j >= shared && key[j] == 0 && zeros < L::MaxCompressedRun; --j)
      ++zeros;
  }
  leading = static_cast<uint8_t>(shared);
  trailing = static_cast<uint8_t>(zeros);
  return DiskSize({0, leading, trailing});
}

void TPage::Refresh(int i) {
  // Used after an entry's own key or its predecessor changes: its old disk size leaves used_ and
  // its new one is added. Out-of-range and in-place pages are ignored.
  if (!Compressed() || i < 0 || i >= Count()) return;
  TEntryInfo& e = info_[i];
  used_ -= DiskSize(e);
  used_ += Measure(i, e.Leading, e.Trailing);
}

// Entries.

uint8_t* TPage::MakeRoom(int i, int n) {
  const size_t bytes = static_cast<size_t>(n) * stride_;
  const size_t need = keys_.size() + bytes;
  if (need > keys_.capacity()) {
    // By an eighth, at least eight entries, rather than doubling; never past one entry more
    // than a full page of entries in place (the most a page holds before it splits).
    size_t room = keys_.size() + std::max(keys_.size() / 8, 8 * stride_);
    // E.g. 1200 bytes of 12-byte entries ask for 1200 + max(150, 96) = 1350 bytes. In place, that
    // is capped at Capacity() + 1 entries.
    if (inPlace_) room = std::min(room, static_cast<size_t>(Capacity() + 1) * stride_);
    keys_.reserve(std::max(need, room));
  }
  if (!inPlace_ && info_.size() + n > info_.capacity())
    info_.reserve(info_.size() + std::max<size_t>({info_.size() / 8, 8, static_cast<size_t>(n)}));
  const auto at = keys_.begin() + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(stride_);
  // The new bytes are zeros. info_ gets no slots here, so a compressed caller inserts its
  // TEntryInfo itself.
  keys_.insert(at, bytes, uint8_t{0});
  count_ += n;
  return keys_.data() + static_cast<size_t>(i) * stride_;
}

void TPage::DropEntries(int from, int n) {
  // Sizes and counts are taken out while the entries still exist, since DiskSize and SubtreeCount
  // read them.
  if (!inPlace_) {
    for (int i = from; i < from + n; ++i)
      used_ -= DiskSize(info_[i]);
    info_.erase(info_.begin() + from, info_.begin() + from + n);
  }
  for (int i = from; i < from + n && HoldsCounts(); ++i)
    subtreeKeys_ -= SubtreeCount(i);
  const auto at = keys_.begin() + static_cast<ptrdiff_t>(from) * static_cast<ptrdiff_t>(stride_);
  keys_.erase(at, at + static_cast<ptrdiff_t>(n) * static_cast<ptrdiff_t>(stride_));
  count_ -= n;
  // The entry now at `from` has a new predecessor, so its leading run is measured again.
  Refresh(from);
  FitStorage();
}

void TPage::FitStorage() {
  // Room for growth, as MakeRoom gives it; a page that gave away many entries (the half of
  // a split) keeps that, not the room of its fuller days, so that the pages of a growing
  // tree cost what they hold.
  auto fit = [](auto& entries, size_t step) {
    const size_t room = entries.size() + std::max(entries.size() / 8, step);
    // E.g. 1200 bytes with a step of 96 give room 1350, and storage is rebuilt only once capacity
    // passes 1350 + 300 = 1650.
    if (entries.capacity() <= room + entries.size() / 4) return;
    std::remove_reference_t<decltype(entries)> fitted;
    fitted.reserve(room);
    fitted.assign(entries.begin(), entries.end());
    entries.swap(fitted);
  };
  fit(keys_, 8 * stride_);
  if (!inPlace_) fit(info_, 8);
}

void TPage::InsertEntry(int i, const uint8_t* key, int32_t pointer, uint32_t count) {
  uint8_t* entry = MakeRoom(i, 1);
  std::memcpy(entry, key, keySize_);
  if (inPlace_) {
    PutLE<int32_t>(entry + keySize_, pointer);
    if (HoldsCounts()) {
      PutLE<uint32_t>(entry + keySize_ + 4, count);
      subtreeKeys_ += count;
    }
  } else {
    info_.insert(info_.begin() + i, TEntryInfo{pointer, 0, 0});
    // The new entry is measured against its predecessor. The entry after it now follows this one,
    // so it is measured again.
    used_ += Measure(i, info_[i].Leading, info_[i].Trailing);
    Refresh(i + 1);
  }
  SetDirty(true);
}

void TPage::RemoveEntry(int i) {
  DropEntries(i, 1);
  SetDirty(true);
}

void TPage::SetKey(int i, const uint8_t* key) {
  std::memcpy(keys_.data() + static_cast<size_t>(i) * stride_, key, keySize_);
  Refresh(i);
  Refresh(i + 1);
  SetDirty(true);
}

void TPage::MoveEntries(int from, int count, TPage& target, int at) {
  if (count <= 0) return;
  // With the same layout, entries are copied as one block. The target's counts and compressed runs
  // are then redone against their new neighbours, and only then does the source drop them.
  if (inPlace_ == target.inPlace_ && stride_ == target.stride_) {
    uint8_t* into = target.MakeRoom(at, count);
    std::memcpy(into, keys_.data() + static_cast<size_t>(from) * stride_,
                static_cast<size_t>(count) * stride_);
    for (int i = at; i < at + count && target.HoldsCounts(); ++i)
      target.subtreeKeys_ += target.SubtreeCount(i);
    if (!inPlace_) {
      target.info_.insert(target.info_.begin() + at, info_.begin() + from,
                          info_.begin() + from + count);
      for (int i = at; i < at + count; ++i)
        target.used_ += target.Measure(i, target.info_[i].Leading, target.info_[i].Trailing);
      target.Refresh(at + count);
    }
  } else {
    // Pages of different layouts: entry by entry.
    for (int k = 0; k < count; ++k)
      target.InsertEntry(at + k, Key(from + k), Pointer(from + k), SubtreeCount(from + k));
  }
  DropEntries(from, count);
  SetDirty(true);
  target.SetDirty(true);
}

void TPage::MakeFree(int32_t nextFree) {
  ForgetEntries();
  next_ = nextFree;
  SetDirty(true);
}

int TPage::LowerBound(const TKeyComparator& comparator, const uint8_t* key, size_t length) const {
  return Bound(comparator, key, length, 0);
}

int TPage::UpperBound(const TKeyComparator& comparator, const uint8_t* key, size_t length) const {
  return Bound(comparator, key, length, 1);
}

// The entries that compare below `limit` against the key form a prefix of the page: its
// length. The search halves the candidates without a branch on the comparison, so that
// random keys cost no mispredictions, and fetches both keys the next step may look at
// while this one is compared: in a page the cache does not hold, each key read is a miss.
int TPage::Bound(const TKeyComparator& comparator, const uint8_t* key, size_t length,
                 int limit) const {
  if (count_ == 0) return 0;
  const uint8_t* base = keys_.data();
  size_t n = static_cast<size_t>(count_);
  // Limit 0 counts keys below the search key (lower bound); limit 1 counts keys not above it
  // (upper bound). Over 10, 20, 20, 30 with key 20 these give 1 and 3.
  while (n > 1) {
    const size_t half = n / 2;
    // next is the half the following step takes, measured from either possible base, so both
    // possible middles are prefetched.
    const size_t next = (n - half) / 2;
    __builtin_prefetch(base + next * stride_);
    __builtin_prefetch(base + (half + next) * stride_);
    const uint8_t* middle = base + half * stride_;
    base = comparator.Compare(middle, key, length) < limit ? middle : base;
    n -= half;
  }
  const int below = comparator.Compare(base, key, length) < limit ? 1 : 0;
  return static_cast<int>((base - keys_.data()) / stride_) + below;
}

// Capacity.

uint32_t TPage::UsableBytes() const {
  return File().PageSize() - L::PageHeaderSize;
}

int TPage::Capacity() const {
  // A leaf or count-free entry is key plus pointer; a counted internal one adds a 4-byte count.
  // E.g. 4000 usable bytes and 16-byte keys give 166 internal entries.
  const uint32_t entry = keySize_ + (IsLeaf() || noCounts_ ? 4u : 8u);
  return static_cast<int>(UsableBytes() / entry);
}

bool TPage::Overflows() const {
  return Compressed() ? used_ > UsableBytes() : Count() > Capacity();
}

// The disk image.

size_t TPage::WriteEntries(uint8_t* area) const {
  if (inPlace_) { // already as on disk
    const size_t length = static_cast<size_t>(count_) * stride_;
    if (length != 0) std::memcpy(area, keys_.data(), length); // an empty page may hold no storage
    return length;
  }
  // A compressed leaf.
  uint8_t* out = area;
  // On a non-unique index the RecordID suffix is written apart from the value, since trailing
  // zeros are cut from the value only.
  const bool suffix = !unique_;
  for (int i = 0; i < Count(); ++i) {
    const uint8_t* key = Key(i);
    const TEntryInfo& e = info_[i];
    if (compression_ == kcLeading) {
      *out++ = e.Leading;
      std::memcpy(out, key + e.Leading, keySize_ - e.Leading);
      out += keySize_ - e.Leading;
    } else {
      // kcTrailing never cuts a prefix; kcFull writes both run lengths, then the value bytes
      // between them.
      const int from = compression_ == kcTrailing ? 0 : e.Leading;
      if (compression_ == kcFull) *out++ = e.Leading;
      *out++ = e.Trailing;
      // A kcFull key with fewer than MinTrailingRun bytes past its prefix is written whole, as
      // Measure leaves its trailing run at zero.
      if (compression_ == kcTrailing || keySize_ - from >= MinTrailingRun) {
        const int length = valueSize_ - from - e.Trailing;
        std::memcpy(out, key + from, length);
        out += length;
        if (suffix) {
          std::memcpy(out, key + valueSize_, L::RecordIDSuffixSize);
          out += L::RecordIDSuffixSize;
        }
      } else {
        std::memcpy(out, key + from, keySize_ - from);
        out += keySize_ - from;
      }
    }
    PutLE<int32_t>(out, e.Pointer);
    out += RecordNumberSize;
  }
  return static_cast<size_t>(out - area);
}

// Reads `count` entries from the area behind the page header; false when they do not fit
// the page or contradict its settings.
bool TPage::ParseEntries(const uint8_t* area, int count, uint16_t used) {
  const uint32_t usable = UsableBytes();
  ForgetEntries();
  if (count > 0 && keySize_ == 0) return false;
  if (inPlace_) {
    if (static_cast<uint64_t>(count) * stride_ > usable) return false;
    keys_.assign(area, area + static_cast<size_t>(count) * stride_);
    count_ = count;
    for (int i = 0; i < count && HoldsCounts(); ++i)
      subtreeKeys_ += SubtreeCount(i);
    return true;
  }
  keys_.assign(static_cast<size_t>(count) * keySize_, 0);
  info_.assign(static_cast<size_t>(count), TEntryInfo{});
  count_ = count;
  if (used > usable) return false;
  const uint8_t* in = area;
  const uint8_t* end = area + used;
  // take hands out the next n bytes, or null once they pass the used area. It advances even then,
  // but each caller stops at the null.
  auto take = [&](size_t n) {
    const uint8_t* at = in;
    in += n;
    return in <= end ? at : nullptr;
  };
  for (int i = 0; i < count; ++i) {
    uint8_t* key = keys_.data() + static_cast<size_t>(i) * keySize_;
    TEntryInfo& e = info_[i];
    const uint8_t* counts = take(compression_ == kcFull ? 2 : 1);
    if (counts == nullptr) return false;
    e.Leading = compression_ == kcTrailing ? 0 : counts[0];
    e.Trailing = compression_ == kcLeading ? 0 : counts[compression_ == kcFull ? 1 : 0];
    // A leading run longer than the key or the compression limit, or any run on the first entry,
    // marks the page corrupt.
    if (e.Leading > keySize_ || (i == 0 && e.Leading != 0) || e.Leading > L::MaxCompressedRun)
      return false;
    if (e.Leading > 0) std::memcpy(key, key - keySize_, e.Leading);
    const int from = e.Leading;
    if (compression_ == kcLeading || (compression_ == kcFull && keySize_ - from < MinTrailingRun)) {
      if (e.Trailing != 0) return false;
      const uint8_t* bytes = take(keySize_ - from);
      if (bytes == nullptr) return false;
      std::memcpy(key + from, bytes, keySize_ - from);
    } else {
      if (from + e.Trailing > valueSize_) return false;
      const int length = valueSize_ - from - e.Trailing;
      const uint8_t* bytes = take(length);
      if (bytes == nullptr) return false;
      std::memcpy(key + from, bytes, length); // the trailing zeros are already there
      if (!unique_) {
        const uint8_t* suffix = take(L::RecordIDSuffixSize);
        if (suffix == nullptr) return false;
        std::memcpy(key + valueSize_, suffix, L::RecordIDSuffixSize);
      }
    }
    const uint8_t* record = take(RecordNumberSize);
    if (record == nullptr) return false;
    e.Pointer = GetLE<int32_t>(record);
    used_ += DiskSize(e);
  }
  return in == end;
}

void TPage::LoadFromDisk(const uint8_t* raw) {
  const uint32_t size = File().PageSize();
  if (File().Cipher() != nullptr) {
    // The image is deciphered in the file's scratch page, leaving the caller's bytes as read.
    uint8_t* image = File().PageScratch();
    std::memcpy(image, raw, size);
    File().DecipherImage(image, size);
    raw = image;
  }
  type_ = raw[L::PgType];
  const int count = GetLE<uint16_t>(raw + L::PgEntryCount);
  prev_ = GetLE<int32_t>(raw + L::PgPrev);
  next_ = GetLE<int32_t>(raw + L::PgNext);
  const uint16_t used = GetLE<uint16_t>(raw + L::PgUsedBytes);
  const uint8_t* area = raw + L::PageHeaderSize;
  SetDirty(false);
  // A parameter page copies Size() raw bytes into its data area and has no entries.
  if (type_ == ptParameters || slot_ == ParameterMode) {
    ForgetEntries();
    UseData(true);
    std::memcpy(Data(), area, Size());
    return;
  }
  // Unknown types and unparsable entries raise. Entries are forgotten first, so no half-read page
  // remains.
  if (type_ > ptRootLeaf || !ParseEntries(area, count, used)) {
    ForgetEntries();
    File().RaiseBuffersCorrupt();
  }
}

uint32_t TPage::DiskBytesUsed(const uint8_t* raw) const {
  const uint32_t size = File().PageSize();
  const uint8_t type = raw[L::PgType];
  // Only header plus entries are reported; a ciphered, parameter or unknown page counts as the
  // whole page.
  if (File().Cipher() != nullptr || slot_ == ParameterMode || type > ptRootLeaf) return size;
  const bool leaf = type == ptLeaf || type == ptRootLeaf;
  // E.g. an uncompressed leaf of 10 entries with 12-byte keys uses header + 160 bytes; a
  // compressed leaf uses its stored used-bytes field.
  const uint32_t entries =
      leaf && compression_ != kcNone
          ? GetLE<uint16_t>(raw + L::PgUsedBytes)
          : GetLE<uint16_t>(raw + L::PgEntryCount) * (keySize_ + (leaf || noCounts_ ? 4u : 8u));
  return std::min(size, L::PageHeaderSize + entries);
}

void TPage::SaveToDisk(uint8_t* raw) {
  const uint32_t size = File().PageSize();
  if (Overflows()) File().RaiseBuffersCorrupt(); // a page is split before it is written
  // Every byte is written: the header's, the entries' and zeros behind them.
  std::memset(raw, 0, L::PageHeaderSize);
  raw[L::PgType] = type_;
  PutLE<uint16_t>(raw + L::PgEntryCount, static_cast<uint16_t>(Count()));
  PutLE<int32_t>(raw + L::PgPrev, prev_);
  PutLE<int32_t>(raw + L::PgNext, next_);
  PutLE<uint16_t>(raw + L::PgUsedBytes, static_cast<uint16_t>(Compressed() ? used_ : 0));
  uint8_t* area = raw + L::PageHeaderSize;
  size_t written = Size();
  if (type_ == ptParameters)
    std::memcpy(area, Data(), written);
  else
    written = WriteEntries(area);
  // The tail is zero-filled, so the image depends only on the page's content, never on stale bytes
  // in raw.
  std::memset(area + written, 0, size - L::PageHeaderSize - written);
  File().EncipherImage(raw, size);
  SetDirty(false);
}

void TPage::Assign(const TBuffer& source) {
  // Whether a data area is kept follows the source's size, before the base copy fills it.
  UseData(source.Size() > 0);
  TBuffer::Assign(source);
  const auto* page = dynamic_cast<const TPage*>(&source);
  if (page == nullptr) return;
  slot_ = page->slot_;
  keySize_ = page->keySize_;
  valueSize_ = page->valueSize_;
  unique_ = page->unique_;
  noCounts_ = page->noCounts_;
  compression_ = page->compression_;
  type_ = page->type_;
  prev_ = page->prev_;
  next_ = page->next_;
  used_ = page->used_;
  keys_ = page->keys_;
  info_ = page->info_;
  count_ = page->count_;
  subtreeKeys_ = page->subtreeKeys_;
  stride_ = page->stride_;
  inPlace_ = page->inPlace_;
}

bool TPage::SameAs(const TBuffer& other) const {
  const auto* page = dynamic_cast<const TPage*>(&other);
  if (page == nullptr) return false;
  if (type_ != page->type_ || prev_ != page->prev_ || next_ != page->next_ ||
      keySize_ != page->keySize_ || count_ != page->count_)
    return false;
  // Entry by entry: either page may hold its entries decoded or in place.
  for (int i = 0; i < count_; ++i)
    if (std::memcmp(Key(i), page->Key(i), keySize_) != 0 || Pointer(i) != page->Pointer(i) ||
        SubtreeCount(i) != page->SubtreeCount(i))
      return false;
  return type_ != ptParameters || TBuffer::SameAs(other);
}

} // namespace vx
