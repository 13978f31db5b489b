#include "storage/BufferedFile.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// A run of consecutive buffers longer than this is written in pieces of this size, so that
// writing back a long transaction's changes needs no second copy of them all at once.
constexpr uint64_t MaxWriteBytes = 1 << 20;

} // namespace

TBufferedFile::TBufferedFile(TStorageEngine& engine, TBufferedTable* table)
    : TEngineFile(engine), table_(table) {}

TBufferedFile::~TBufferedFile() {
  DiscardBuffers();
  discarded_.clear();
}

void TBufferedFile::Open() {
  if (IsOpen()) return;
  TEngineFile::Open();
  ResetCache();
}

void TBufferedFile::Close() {
  DiscardBuffers();
  headView_ = nullptr;
  headNoted_ = false;
  TEngineFile::Close();
}

void TBufferedFile::CreateNew() {
  DiscardBuffers();
  headView_ = nullptr;
  headNoted_ = false;
  TEngineFile::CreateNew();
  ResetCache();
}

void TBufferedFile::NoteHeaderOnDisk(const uint8_t* stored, int32_t changeCount) {
  std::memcpy(headStamp_.data(), stored, HeadStampSize);
  headStampCount_ = changeCount;
  headNoted_ = true;
}

bool TBufferedFile::HeaderUnchangedOnDisk() {
  if (!headNoted_ || GetChangeCount() != headStampCount_) return false;
  if (headView_ == nullptr) headView_ = HeadView(HeadStampSize);
  return headView_ != nullptr && std::memcmp(headView_, headStamp_.data(), HeadStampSize) == 0;
}

uint32_t TBufferedFile::GetReadAheadCount(TFileCursor* /*cursor*/, TReadDirection /*direction*/) {
  return 1;
}

void TBufferedFile::ResetCache() {
  requests_ = reads_ = readsDone_ = writes_ = 0;
  bytesRead_ = 0;
  capacity_ = GetMaxBuffers();
  readAheadLimit_ = GetReadAheadLimit(); // may depend on the capacity just set
}

void TBufferedFile::Empty() {
  DiscardBuffers(); // they all lie beyond the new end
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, static_cast<int64_t>(GetFirstBufferOffset()));
    WriteBytes(nullptr, 0);
  }
  if (table_ != nullptr && table_->ForceBufferFlush()) FlushToDisk();
  if (table_ != nullptr) table_->MarkModified();
}

uint32_t TBufferedFile::MaxBuffersFor(uint32_t byteBudget, uint32_t countLimit, uint32_t dataSize,
                                      uint32_t overhead) {
  if (dataSize == 0) return std::max(1u, countLimit);
  return std::max(1u, std::min(byteBudget / (dataSize + overhead), countLimit));
}

uint64_t TBufferedFile::GetEndOffset() {
  return GetFirstBufferOffset() +
         static_cast<uint64_t>(std::max(GetBufferCount(), 0)) * GetDiskBufferSize();
}

// The recency list and the index.

void TBufferedFile::LinkMostRecent(TBuffer* buffer) {
  buffer->prev_ = nullptr;
  buffer->next_ = mostRecent_;
  if (mostRecent_ != nullptr) mostRecent_->prev_ = buffer;
  mostRecent_ = buffer;
  if (leastRecent_ == nullptr) leastRecent_ = buffer;
}

void TBufferedFile::Unlink(TBuffer* buffer) {
  (buffer->prev_ != nullptr ? buffer->prev_->next_ : mostRecent_) = buffer->next_;
  (buffer->next_ != nullptr ? buffer->next_->prev_ : leastRecent_) = buffer->prev_;
  buffer->next_ = buffer->prev_ = nullptr;
}

TBuffer* TBufferedFile::Lookup(int32_t number) const {
  return byNumber_.Find(number);
}

void TBufferedFile::ListDirty(TBuffer& buffer) {
  if (buffer.listed_) return;
  buffer.listed_ = true;
  dirtyList_.push_back(&buffer);
}

void TBufferedFile::SetDirtyFlag(TBuffer& buffer, bool dirty) {
  const bool wasBusy = Busy(buffer);
  buffer.dirty_ = dirty;
  if (!buffer.cached_) return;
  if (Busy(buffer) != wasBusy) wasBusy ? --busy_ : ++busy_;
  if (dirty) ListDirty(buffer);
}

// Puts a buffer into the index at its place and at the most-recent end of the list.
void TBufferedFile::Adopt(std::unique_ptr<TBuffer> buffer) {
  TBuffer* adopted = buffer.get();
  if (!byNumber_.Insert(buffer)) RaiseBuffersCorrupt();
  adopted->cached_ = true;
  if (Busy(*adopted)) ++busy_;
  if (adopted->dirty_) ListDirty(*adopted);
  LinkMostRecent(adopted);
}

// Takes a buffer out of the index and the list.
std::unique_ptr<TBuffer> TBufferedFile::Release(TBuffer* buffer) {
  if (byNumber_.Find(buffer->Number()) != buffer) RaiseBuffersCorrupt();
  std::unique_ptr<TBuffer> owned = byNumber_.Remove(buffer->Number());
  Unlink(buffer);
  if (Busy(*owned)) --busy_;
  if (owned->listed_) {
    owned->listed_ = false;
    std::erase(dirtyList_, buffer);
  }
  owned->cached_ = false;
  return owned;
}

TBuffer* TBufferedFile::FindVictim() const {
  if (busy_ >= byNumber_.size()) return nullptr;
  for (TBuffer* b = leastRecent_; b != nullptr; b = b->prev_)
    if (!b->dirty_ && b->pinCount_ == 0) return b;
  return nullptr;
}

// A buffer for `number`, cleared with `mode`, not yet in the index: a new one while the
// index has room, else the least recently used one that is neither dirty nor pinned
// (writing back first when there is none, outside transactions), else a new one in a
// cache grown by the kind's step.
std::unique_ptr<TBuffer> TBufferedFile::ObtainSlot(int mode, int32_t number) {
  std::unique_ptr<TBuffer> slot;
  if (byNumber_.size() < capacity_) {
    slot = NewBuffer();
  } else {
    TBuffer* victim = FindVictim();
    if (victim == nullptr && !InTransaction() && WriteBack()) victim = FindVictim();
    if (victim != nullptr) {
      slot = Release(victim);
    } else {
      capacity_ += GetGrowStep();
      slot = NewBuffer();
    }
  }
  slot->Clear(mode); // sizes the data as the kind needs it
  slot->number_ = number;
  slot->pinCount_ = 0;
  return slot;
}

void TBufferedFile::Pin(TBuffer* buffer, TBuffer*& out) {
  if (buffer->cached_ && !Busy(*buffer)) ++busy_;
  ++buffer->pinCount_;
  out = buffer;
}

bool TBufferedFile::GetBuffer(TFileCursor* cursor, int mode, TBuffer*& buffer,
                              TReadDirection direction, bool readAhead, int32_t number) {
  buffer = nullptr;
  if (number <= 0) RaiseBuffersCorrupt();
  int32_t count = GetBufferCount();
  if (number == count + 1) { // appending
    CheckCanAppend();
    std::unique_ptr<TBuffer> slot = ObtainSlot(mode, number);
    TBuffer* appended = slot.get();
    Adopt(std::move(slot));
    Pin(appended, buffer);
    ++requests_;
    BufferAppended();
    return true;
  }
  TBuffer* probe = mostRecent_;
  for (uint32_t depth = GetRecentProbeDepth(); depth > 0 && probe != nullptr; --depth) {
    if (probe->number_ == number) break;
    probe = probe->next_;
  }
  TBuffer* found = probe != nullptr && probe->number_ == number ? probe : Lookup(number);
  if (found != nullptr) {
    Unlink(found);
    LinkMostRecent(found);
    ++requests_;
    Pin(found, buffer);
    return true;
  }
  // A miss: another process may have changed the file since its header was read.
  if (table_ != nullptr && !table_->StrictChangeDetection() && table_->DetectChanges())
    return false;
  uint32_t readCount = 1;
  if (readAhead && direction != TReadDirection::None) {
    // Never before the first buffer nor past the last.
    int64_t room = direction == TReadDirection::Forward ? int64_t{count} - number + 1 : number;
    readCount = static_cast<uint32_t>(
        std::clamp<int64_t>(GetReadAheadCount(cursor, direction), 1, std::max<int64_t>(room, 1)));
  }
  ReadFromDisk(mode, number, readCount, direction);
  found = Lookup(number);
  if (found == nullptr) RaiseBuffersCorrupt();
  Pin(found, buffer);
  return true;
}

void TBufferedFile::ReleaseBuffer(TBuffer* buffer) {
  if (buffer == nullptr || buffer->pinCount_ == 0) return;
  if (--buffer->pinCount_ > 0) return;
  if (!buffer->cached_)
    std::erase_if(discarded_, [buffer](const auto& owned) { return owned.get() == buffer; });
  else if (!buffer->dirty_)
    --busy_;
}

bool TBufferedFile::AllowShortRead() const {
  return table_ != nullptr && (Exclusive() || table_->InTransaction()) &&
         table_->ModifiedByThisProcess();
}

// Reads `count` buffers in one transfer: `number` and those after it, or (backward) those
// before it. Each whole buffer that came is put into the cache, in an order that ends with
// `number` so that it is the most recent and no other buffer of the read can evict it. A
// cached buffer is refreshed only when it is neither pinned nor dirty.
void TBufferedFile::ReadFromDisk(int mode, int32_t number, uint32_t count,
                                 TReadDirection direction) {
  const uint32_t size = GetDiskBufferSize();
  const int32_t first =
      direction == TReadDirection::Backward ? number - static_cast<int32_t>(count) + 1 : number;
  ++reads_;
  readLength_ = size * count;
  readOffset_ = GetFirstBufferOffset() + static_cast<uint64_t>(first - 1) * size;
  struct TReadDone {
    TBufferedFile& file;
    ~TReadDone() {
      file.readLength_ = 0;
      file.readOffset_ = 0;
    }
  } done{*this};
  if (readBuffer_.size() < readLength_) readBuffer_.resize(readLength_);
  uint32_t got;
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, static_cast<int64_t>(readOffset_));
    got = ReadBytes(readBuffer_.data(), readLength_, AllowShortRead());
  }
  ++readsDone_;
  bytesRead_ += got;
  const int32_t whole = static_cast<int32_t>(got / size); // buffers first .. first + whole - 1
  auto distribute = [&](int32_t n) {
    if (n - first >= whole) return;
    const uint8_t* raw = readBuffer_.data() + static_cast<size_t>(n - first) * size;
    if (TBuffer* cached = Lookup(n)) {
      if (cached->pinCount_ == 0 && !cached->dirty_) cached->LoadFromDisk(raw);
      return;
    }
    std::unique_ptr<TBuffer> slot = ObtainSlot(mode, n);
    slot->LoadFromDisk(raw);
    Adopt(std::move(slot));
  };
  if (direction == TReadDirection::Backward) {
    for (int32_t n = first; n <= number; ++n)
      distribute(n);
  } else {
    for (int32_t n = first + static_cast<int32_t>(count) - 1; n >= number; --n)
      distribute(n);
  }
}

bool TBufferedFile::WriteBack() {
  const uint64_t size = GetDiskBufferSize();
  const uint64_t origin = GetFirstBufferOffset();
  auto inReadInProgress = [&](int32_t n) {
    uint64_t at = origin + static_cast<uint64_t>(n - 1) * size;
    return readLength_ > 0 && at >= readOffset_ && at < readOffset_ + readLength_;
  };
  // What can be written leaves the dirty list; pinned buffers stay on it for a later turn.
  writeList_.clear();
  size_t kept = 0;
  for (TBuffer* b : dirtyList_) {
    if (b->dirty_ && (b->pinCount_ > 0 || inReadInProgress(b->number_))) {
      dirtyList_[kept++] = b;
      continue;
    }
    b->listed_ = false;
    if (b->dirty_) writeList_.push_back(b);
  }
  dirtyList_.resize(kept);
  std::sort(writeList_.begin(), writeList_.end(),
            [](const TBuffer* a, const TBuffer* b) { return a->number_ < b->number_; });
  const size_t longestRun = std::max<size_t>(1, MaxWriteBytes / size);
  for (size_t from = 0; from < writeList_.size();) {
    size_t to = from + 1; // the run is writeList_[from, to)
    while (to < writeList_.size() && to - from < longestRun &&
           writeList_[to]->number_ == writeList_[to - 1]->number_ + 1)
      ++to;
    const size_t length = (to - from) * size;
    if (writeBuffer_.size() < length) writeBuffer_.resize(length);
    for (size_t i = from; i < to; ++i)
      writeList_[i]->SaveToDisk(writeBuffer_.data() + (i - from) * size);
    try {
      TFileLockGuard hold(*this);
      Seek(TSeekOrigin::Beginning,
           static_cast<int64_t>(origin +
                                static_cast<uint64_t>(writeList_[from]->number_ - 1) * size));
      WriteBytes(writeBuffer_.data(), static_cast<uint32_t>(length));
    } catch (...) {
      // Not on disk after all: these buffers and the ones not yet tried keep their changes
      // for a later attempt.
      for (size_t i = from; i < to; ++i)
        writeList_[i]->SetDirty(true);
      for (size_t i = to; i < writeList_.size(); ++i)
        ListDirty(*writeList_[i]);
      throw;
    }
    if (table_ != nullptr) table_->MarkModified();
    ++writes_;
    from = to;
  }
  return !writeList_.empty();
}

void TBufferedFile::DiscardBuffers() {
  for (TBuffer* listed : dirtyList_)
    listed->listed_ = false;
  dirtyList_.clear();
  busy_ = 0;
  byNumber_.Clear([this](std::unique_ptr<TBuffer> owned) {
    owned->cached_ = false;
    owned->next_ = owned->prev_ = nullptr;
    // A buffer still pinned lives on until released, so that its user holds no dangling
    // pointer; it is no longer found by number.
    if (owned->pinCount_ > 0) discarded_.push_back(std::move(owned));
  });
  mostRecent_ = leastRecent_ = nullptr;
}

void TBufferedFile::TrimBuffers() {
  const uint32_t maxBuffers = GetMaxBuffers();
  while (byNumber_.size() > maxBuffers) {
    TBuffer* victim = FindVictim();
    if (victim == nullptr && !InTransaction() && WriteBack()) victim = FindVictim();
    if (victim == nullptr) break;
    Release(victim);
  }
  capacity_ = std::max(static_cast<uint32_t>(byNumber_.size()), maxBuffers);
}

} // namespace vx
