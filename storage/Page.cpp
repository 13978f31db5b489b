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
constexpr uint32_t RecordNumberSize = 4;

} // namespace

TPage::TPage(TIndexFile& file) : TBuffer(file, false) {}

TIndexFile& TPage::File() const {
  return static_cast<TIndexFile&>(Owner());
}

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
  stride_ = keySize_;
  inPlace_ = false;
}

void TPage::Decode() {
  if (!inPlace_) return;
  std::vector<uint8_t> keys(static_cast<size_t>(count_) * keySize_);
  info_.assign(static_cast<size_t>(count_), TEntryInfo{});
  for (int i = 0; i < count_; ++i) {
    std::memcpy(keys.data() + static_cast<size_t>(i) * keySize_, Key(i), keySize_);
    info_[i].Pointer = Pointer(i);
    info_[i].Count = SubtreeCount(i);
  }
  keys_ = std::move(keys);
  stride_ = keySize_;
  inPlace_ = false;
}

void TPage::SetType(uint8_t type) {
  Decode();
  const bool wasCompressed = Compressed();
  type_ = type;
  if (Compressed() != wasCompressed) RecomputeAll();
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
  Decode();
  info_[i].Pointer = pointer;
  SetDirty(true);
}

void TPage::SetSubtreeCount(int i, uint32_t count) {
  if (noCounts_) return;
  Decode();
  info_[i].Count = count;
  SetDirty(true);
}

uint32_t TPage::KeyCount() const {
  if (IsLeaf()) return static_cast<uint32_t>(count_);
  uint32_t sum = 0;
  for (int i = 0; i < count_; ++i)
    sum += SubtreeCount(i);
  return sum;
}

// Compression bookkeeping.

uint32_t TPage::DiskSize(const TEntryInfo& info) const {
  switch (compression_) {
  case kcLeading:
    return keySize_ - info.Leading + 5u;
  case kcTrailing:
    return keySize_ - info.Trailing + 5u;
  default:
    return keySize_ - info.Leading - info.Trailing + 6u;
  }
}

uint32_t TPage::Measure(int i, uint8_t& leading, uint8_t& trailing) const {
  const uint8_t* key = Key(i);
  int shared = 0;
  if (compression_ != kcTrailing && i > 0) {
    const uint8_t* previous = Key(i - 1);
    const int limit = std::min<int>(keySize_, L::MaxCompressedRun);
    while (shared < limit && previous[shared] == key[shared])
      ++shared;
  }
  int zeros = 0;
  if (compression_ != kcLeading && keySize_ - shared >= MinTrailingRun) {
    for (int j = valueSize_ - 1; j >= shared && key[j] == 0 && zeros < L::MaxCompressedRun; --j)
      ++zeros;
  }
  leading = static_cast<uint8_t>(shared);
  trailing = static_cast<uint8_t>(zeros);
  return DiskSize({0, 0, leading, trailing});
}

void TPage::Refresh(int i) {
  if (!Compressed() || i < 0 || i >= Count()) return;
  TEntryInfo& e = info_[i];
  used_ -= DiskSize(e);
  used_ += Measure(i, e.Leading, e.Trailing);
}

void TPage::RecomputeAll() {
  Decode();
  used_ = 0;
  for (int i = 0; i < Count(); ++i) {
    TEntryInfo& e = info_[i];
    if (Compressed()) {
      used_ += Measure(i, e.Leading, e.Trailing);
    } else {
      e.Leading = e.Trailing = 0;
    }
  }
}

// Entries.

void TPage::InsertEntry(int i, const uint8_t* key, int32_t pointer, uint32_t count) {
  Decode();
  ++count_;
  keys_.insert(keys_.begin() + static_cast<ptrdiff_t>(i) * keySize_, key, key + keySize_);
  info_.insert(info_.begin() + i, TEntryInfo{pointer, noCounts_ ? 0 : count, 0, 0});
  if (Compressed()) {
    used_ += Measure(i, info_[i].Leading, info_[i].Trailing);
    Refresh(i + 1);
  }
  SetDirty(true);
}

void TPage::RemoveEntry(int i) {
  Decode();
  --count_;
  if (Compressed()) used_ -= DiskSize(info_[i]);
  const auto at = keys_.begin() + static_cast<ptrdiff_t>(i) * keySize_;
  keys_.erase(at, at + keySize_);
  info_.erase(info_.begin() + i);
  Refresh(i);
  SetDirty(true);
}

void TPage::SetKey(int i, const uint8_t* key) {
  Decode();
  std::memcpy(keys_.data() + static_cast<size_t>(i) * keySize_, key, keySize_);
  Refresh(i);
  Refresh(i + 1);
  SetDirty(true);
}

void TPage::MoveEntries(int from, int count, TPage& target, int at) {
  if (count <= 0) return;
  Decode();
  target.Decode();
  count_ -= count;
  target.count_ += count;
  const auto keyFrom = keys_.begin() + static_cast<ptrdiff_t>(from) * keySize_;
  const auto keyTo = keyFrom + static_cast<ptrdiff_t>(count) * keySize_;
  target.keys_.insert(target.keys_.begin() + static_cast<ptrdiff_t>(at) * keySize_, keyFrom, keyTo);
  target.info_.insert(target.info_.begin() + at, info_.begin() + from,
                      info_.begin() + from + count);
  if (target.Compressed()) {
    for (int i = at; i < at + count; ++i)
      target.used_ += target.Measure(i, target.info_[i].Leading, target.info_[i].Trailing);
    target.Refresh(at + count);
  }
  if (Compressed())
    for (int i = from; i < from + count; ++i)
      used_ -= DiskSize(info_[i]);
  keys_.erase(keyFrom, keyTo);
  info_.erase(info_.begin() + from, info_.begin() + from + count);
  Refresh(from);
  SetDirty(true);
  target.SetDirty(true);
}

void TPage::MakeFree(int32_t nextFree) {
  ForgetEntries();
  next_ = nextFree;
  SetDirty(true);
}

int TPage::LowerBound(const TKeyComparator& comparator, const uint8_t* key, size_t length) const {
  int low = 0, high = Count();
  while (low < high) {
    const int middle = (low + high) / 2;
    if (comparator.Compare(Key(middle), key, length) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

int TPage::UpperBound(const TKeyComparator& comparator, const uint8_t* key, size_t length) const {
  int low = 0, high = Count();
  while (low < high) {
    const int middle = (low + high) / 2;
    if (comparator.Compare(Key(middle), key, length) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Capacity.

uint32_t TPage::UsableBytes() const {
  return File().PageSize() - L::PageHeaderSize;
}

int TPage::Capacity() const {
  const uint32_t entry = keySize_ + (IsLeaf() || noCounts_ ? 4u : 8u);
  return static_cast<int>(UsableBytes() / entry);
}

bool TPage::Overflows() const {
  return Compressed() ? used_ > UsableBytes() : Count() > Capacity();
}

// The disk image.

void TPage::WriteEntries(uint8_t* area) const {
  if (inPlace_) { // already as on disk
    std::memcpy(area, keys_.data(), static_cast<size_t>(count_) * stride_);
    return;
  }
  uint8_t* out = area;
  const bool suffix = !unique_;
  for (int i = 0; i < Count(); ++i) {
    const uint8_t* key = Key(i);
    const TEntryInfo& e = info_[i];
    if (!Compressed()) {
      std::memcpy(out, key, keySize_);
      out += keySize_;
      PutLE<int32_t>(out, e.Pointer);
      out += 4;
      if (!IsLeaf() && !noCounts_) {
        PutLE<uint32_t>(out, e.Count);
        out += 4;
      }
      continue;
    }
    if (compression_ == kcLeading) {
      *out++ = e.Leading;
      std::memcpy(out, key + e.Leading, keySize_ - e.Leading);
      out += keySize_ - e.Leading;
    } else {
      const int from = compression_ == kcTrailing ? 0 : e.Leading;
      if (compression_ == kcFull) *out++ = e.Leading;
      *out++ = e.Trailing;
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
}

// Reads `count` entries from the area behind the page header; false when they do not fit
// the page or contradict its settings.
bool TPage::ParseEntries(const uint8_t* area, int count, uint16_t used) {
  const uint32_t usable = UsableBytes();
  ForgetEntries();
  if (count > 0 && keySize_ == 0) return false;
  if (!Compressed()) {
    // Kept as on disk and read in place.
    const uint32_t entry = keySize_ + (IsLeaf() || noCounts_ ? 4u : 8u);
    if (static_cast<uint64_t>(count) * entry > usable) return false;
    keys_.assign(area, area + static_cast<size_t>(count) * entry);
    count_ = count;
    stride_ = entry;
    inPlace_ = true;
    return true;
  }
  keys_.assign(static_cast<size_t>(count) * keySize_, 0);
  info_.assign(static_cast<size_t>(count), TEntryInfo{});
  count_ = count;
  if (used > usable) return false;
  const uint8_t* in = area;
  const uint8_t* end = area + used;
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
  if (type_ == ptParameters || slot_ == ParameterMode) {
    ForgetEntries();
    UseData(true);
    std::memcpy(Data(), area, Size());
    return;
  }
  if (type_ > ptRootLeaf || !ParseEntries(area, count, used)) {
    ForgetEntries();
    File().RaiseBuffersCorrupt();
  }
}

void TPage::SaveToDisk(uint8_t* raw) {
  const uint32_t size = File().PageSize();
  std::memset(raw, 0, size);
  if (Overflows()) File().RaiseBuffersCorrupt(); // a page is split before it is written
  raw[L::PgType] = type_;
  PutLE<uint16_t>(raw + L::PgEntryCount, static_cast<uint16_t>(Count()));
  PutLE<int32_t>(raw + L::PgPrev, prev_);
  PutLE<int32_t>(raw + L::PgNext, next_);
  PutLE<uint16_t>(raw + L::PgUsedBytes, static_cast<uint16_t>(Compressed() ? used_ : 0));
  if (type_ == ptParameters) {
    std::memcpy(raw + L::PageHeaderSize, Data(), Size());
  } else {
    WriteEntries(raw + L::PageHeaderSize);
  }
  File().EncipherImage(raw, size);
  SetDirty(false);
}

void TPage::Assign(const TBuffer& source) {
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
