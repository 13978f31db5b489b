#include "storage/BufferedFile.h"

#include "platform/OsError.h"
#include "platform/System.h"
#include "storage/EngineError.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace vx {

namespace {

// A write buffer larger than this is given back after a write-back, so that a commit's long
// runs leave nothing behind beside the cache; writing through one change keeps its own.
constexpr size_t KeptWriteBufferBytes = 64 << 10;
// A spill takes at most this much at once: the least recently used changes. No more than the
// write buffer kept, so that a transaction's spills hold no larger one for its whole length.
constexpr uint64_t SpillBytes = KeptWriteBufferBytes;

// The unit in which a spill extent counts a slot's bytes: a sixteenth of a buffer.
uint32_t SpillGrain(uint32_t bufferSize) {
  return std::max<uint32_t>(1, bufferSize / 16);
}

// The buffers of one piece of a long run written at once: the fewest that make
// WritePieceBytes.
size_t PieceBuffers(uint64_t size) {
  return static_cast<size_t>((TBufferedFile::WritePieceBytes + size - 1) / size);
}

// Makes a work area at least `length` bytes long. What it held is not wanted, so a larger one
// takes its place without a copy, and the two are never held at once.
void Reserve(std::vector<uint8_t>& area, size_t length) {
  if (area.size() >= length) return;
  std::vector<uint8_t>().swap(area);
  area.resize(length);
}

// Whether the `length` bytes are all zeros, compared a block at a time with a block of zeros.
bool AllZero(const uint8_t* bytes, size_t length) {
  static constexpr std::array<uint8_t, 4096> Zeros{};
  for (size_t at = 0; at < length; at += Zeros.size())
    if (std::memcmp(bytes + at, Zeros.data(), std::min(Zeros.size(), length - at)) != 0)
      return false;
  return true;
}

// How many leading bytes of `buffer`'s disk image (`length` bytes) a written image keeps: those
// the buffer uses, when the rest are zeros (an index page's unused end, half of it on average),
// rounded up to a sixteenth of the buffer, so that a page changed by an entry or two keeps the
// storage of its image. The zeros are checked, not assumed.
uint32_t StoredImageBytes(const TBuffer& buffer, const uint8_t* image, uint32_t length) {
  const uint32_t used = std::min(length, buffer.DiskBytesUsed(image));
  if (!AllZero(image + used, length - used)) return length;
  const uint32_t grain = std::max<uint32_t>(1, length / 16);
  return std::min(length, (used + grain - 1) / grain * grain);
}

// Puts buffers in ascending order of their numbers. Records appended in a transaction come
// in that order already (the dirty list and the least recent end of the cache list hold them
// so): a check of the order then costs one pass where a sort would compare each a dozen times.
void SortByNumber(std::vector<TBuffer*>& buffers) {
  const auto lower = [](const TBuffer* a, const TBuffer* b) { return a->Number() < b->Number(); };
  if (!std::is_sorted(buffers.begin(), buffers.end(), lower))
    std::sort(buffers.begin(), buffers.end(), lower);
}

// Runs `onExit` when the scope ends, however it ends.
template <class F> struct TOnExit {
  F onExit;
  ~TOnExit() { onExit(); }
};
template <class F> TOnExit(F) -> TOnExit<F>;

} // namespace

TBufferedFile::TBufferedFile(TStorageEngine& engine, TBufferedTable* table)
    : TEngineFile(engine), table_(table) {}

TBufferedFile::~TBufferedFile() {
  DiscardBuffers();
  discarded_.clear();
}

void TBufferedFile::Open() {
  if (IsOpen()) return;
  headerImage_.clear();
  TEngineFile::Open();
  ResetCache();
}

void TBufferedFile::Close() {
  DiscardBuffers();
  run_.Free();
  headerImage_.clear();
  spillFile_.Close();
  headView_ = nullptr;
  headNoted_ = false;
  TEngineFile::Close();
}

void TBufferedFile::CreateNew() {
  DiscardBuffers();
  headerImage_.clear();
  headView_ = nullptr;
  headNoted_ = false;
  TEngineFile::CreateNew();
  ResetCache();
}

// Disk images.

void TBufferedFile::ReadHeaderImage(uint8_t* raw, uint32_t size) {
  headerImage_.clear();
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, 0);
    ReadBytes(raw, size);
  }
  headerImage_.assign(raw, raw + size);
}

void TBufferedFile::WriteHeaderImage(const uint8_t* raw, uint32_t size) {
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, 0);
    WriteBytes(raw, size);
  }
  headerImage_.assign(raw, raw + size);
}

void TBufferedFile::WriteBytes(const void* buffer, uint32_t count) {
  const uint64_t offset = Seek(TSeekOrigin::Current, 0);
  // The images it overwrites go once it is made (or has failed): the journal compares the
  // write with them first. Write-back keeps the images of what it writes itself. The read
  // run takes the bytes written over it; after a failed write nobody knows what the file
  // holds there.
  try {
    TEngineFile::WriteBytes(buffer, count);
  } catch (...) {
    if (!writingBack_) ForgetImages(offset, count);
    run_.Clear();
    throw;
  }
  if (!writingBack_) ForgetImages(offset, count);
  run_.Written(offset, static_cast<const uint8_t*>(buffer), count);
}

void TBufferedFile::ForgetImages(uint64_t offset, uint32_t count) {
  const uint64_t end = count == 0 ? UINT64_MAX : offset + count;
  if (offset < headerImage_.size()) headerImage_.clear();
  const uint64_t origin = GetFirstBufferOffset();
  const uint64_t size = GetDiskBufferSize();
  if (end <= origin || size == 0 || byNumber_.size() == 0) return;
  const uint64_t first = offset <= origin ? 1 : (offset - origin) / size + 1;
  const uint64_t last = (end - origin - 1) / size + 1;
  if (last - first >= byNumber_.size()) {
    for (TBuffer* buffer = mostRecent_; buffer != nullptr; buffer = buffer->next_)
      if (static_cast<uint64_t>(buffer->number_) >= first &&
          static_cast<uint64_t>(buffer->number_) <= last)
        buffer->image_.reset();
    return;
  }
  for (uint64_t n = first; n <= last; ++n)
    if (TBuffer* buffer = Lookup(static_cast<int32_t>(n))) buffer->image_.reset();
}

void TBufferedFile::KeepReadImage(TBuffer& buffer, const uint8_t* raw, uint32_t bytes) {
  std::unique_ptr<uint8_t[]> image = TakeReadImageStorage();
  std::memcpy(image.get(), raw, bytes);
  KeepReadImage(buffer, std::move(image), bytes);
}

std::unique_ptr<uint8_t[]> TBufferedFile::TakeReadImageStorage() {
  // The oldest read image still held goes first, unless its buffer has been written since
  // and keeps what it wrote; its storage takes the new image. Its entry is cleared at once:
  // should the new image never be kept, the entry names no storage that is gone.
  TReadImage& slot = readImages_[nextReadImage_];
  std::unique_ptr<uint8_t[]> storage;
  if (slot.Bytes != nullptr) {
    TBuffer* held = Lookup(slot.Number);
    if (held != nullptr && held->image_.get() == slot.Bytes && !held->written_)
      storage = std::move(held->image_);
  }
  slot = {};
  if (!storage && spareCount_ > 0 && spareImageBytes_ == GetDiskBufferSize())
    storage = std::move(spareImages_[--spareCount_]);
  if (!storage) storage = std::make_unique_for_overwrite<uint8_t[]>(GetDiskBufferSize());
  return storage;
}

void TBufferedFile::KeepReadImage(TBuffer& buffer, std::unique_ptr<uint8_t[]> image,
                                  uint32_t bytes) {
  readImages_[nextReadImage_] = {buffer.number_, image.get()};
  nextReadImage_ = (nextReadImage_ + 1) % readImages_.size();
  buffer.image_ = std::move(image);
  buffer.imageBytes_ = bytes;
  buffer.imageStored_ = bytes;
}

uint32_t TBufferedFile::KnownBytes(uint64_t offset, uint8_t* out, uint32_t count) {
  const uint64_t origin = GetFirstBufferOffset();
  const uint64_t size = GetDiskBufferSize();
  uint32_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    const uint8_t* from = nullptr;
    uint64_t available = 0;
    if (at < headerImage_.size()) {
      from = headerImage_.data() + at;
      available = headerImage_.size() - at;
    } else if (at >= origin && size > 0 && (at - origin) / size < INT32_MAX) {
      const TBuffer* buffer = Lookup(static_cast<int32_t>((at - origin) / size + 1));
      const uint64_t within = (at - origin) % size;
      if (buffer == nullptr || !buffer->image_ || within >= buffer->imageBytes_) break;
      if (within >= buffer->imageStored_) {
        // The zeros the image leaves out.
        const auto n =
            static_cast<uint32_t>(std::min<uint64_t>(buffer->imageBytes_ - within, count - done));
        std::memset(out + done, 0, n);
        done += n;
        continue;
      }
      from = buffer->image_.get() + within;
      available = buffer->imageStored_ - within;
    } else {
      break;
    }
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(available, count - done));
    std::memcpy(out + done, from, n);
    done += n;
  }
  return done;
}

const uint8_t* TBufferedFile::KnownView(uint64_t offset, uint32_t count) {
  if (offset + count <= headerImage_.size()) return headerImage_.data() + offset;
  const uint64_t origin = GetFirstBufferOffset();
  const uint64_t size = GetDiskBufferSize();
  if (offset < origin || size == 0 || (offset - origin) / size >= INT32_MAX) return nullptr;
  const uint64_t within = (offset - origin) % size;
  const TBuffer* buffer = Lookup(static_cast<int32_t>((offset - origin) / size + 1));
  return buffer != nullptr && buffer->image_ && within + count <= buffer->imageStored_
             ? buffer->image_.get() + within
             : nullptr;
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
  run_.Clear();                          // the buffer size may have changed
  recentProbeDepth_ = GetRecentProbeDepth();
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
  if (!buffer->Transient()) {
    LinkBefore(buffer, mostRecent_);
    return;
  }
  LinkBefore(buffer, transientHead_);
  transientHead_ = buffer;
}

void TBufferedFile::LinkLeastRecent(TBuffer* buffer) {
  LinkBefore(buffer, nullptr);
  // The transient part is where transient buffers were linked: it ends with this one now.
  if (transientHead_ == nullptr && buffer->Transient()) transientHead_ = buffer;
}

// Inserts a buffer before `next`, or at the least recent end when `next` is null.
void TBufferedFile::LinkBefore(TBuffer* buffer, TBuffer* next) {
  buffer->next_ = next;
  buffer->prev_ = next != nullptr ? next->prev_ : leastRecent_;
  (buffer->prev_ != nullptr ? buffer->prev_->next_ : mostRecent_) = buffer;
  (next != nullptr ? next->prev_ : leastRecent_) = buffer;
}

void TBufferedFile::Unlink(TBuffer* buffer) {
  if (buffer == transientHead_) transientHead_ = buffer->next_;
  (buffer->prev_ != nullptr ? buffer->prev_->next_ : mostRecent_) = buffer->next_;
  (buffer->next_ != nullptr ? buffer->next_->prev_ : leastRecent_) = buffer->prev_;
  buffer->next_ = buffer->prev_ = nullptr;
}

TBuffer* TBufferedFile::Lookup(int32_t number) const {
  return byNumber_.Find(number);
}

// A scan asks for the buffers in the order the list holds them: read ahead, they follow
// one another toward the least recent end; served before, in a scan that repeats, toward the
// most recent end. So the two neighbours of the last buffer served are tried first, then that
// buffer itself (a search's leaf, asked for again for the key it landed on); then the most
// recent few, then the index.
TBuffer* TBufferedFile::Cached(int32_t number) const {
  for (TBuffer* neighbour : neighbours_)
    if (neighbour != nullptr && neighbour->number_ == number) return neighbour;
  TBuffer* probe = mostRecent_;
  for (uint32_t depth = recentProbeDepth_; depth > 0 && probe != nullptr; --depth) {
    if (probe->number_ == number) return probe;
    probe = probe->next_;
  }
  return Lookup(number);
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
  neighbours_ = {};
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

// A buffer for `number`, cleared with `mode`, put into the index at the most-recent end: a new
// one while the index has room, else the least recently used one that is neither dirty nor
// pinned (writing back first when there is none, outside transactions; spilling first inside
// one whose cache has reached the transaction budget), else a new one in a cache grown by the
// kind's step. A victim is reused where it is: it only changes its number in the index and
// its place in the list (a clean buffer may stay on the dirty list: write-back skips it).
// The caller fills it; should that fail, it gives it up with Drop.
TBuffer* TBufferedFile::ObtainSlot(int mode, int32_t number) {
  auto prepare = [&](TBuffer& slot) {
    slot.Clear(mode); // sizes the data as the kind needs it
    // A victim's image storage is kept for the next read images: where the cache turns over
    // faster than the read images (a large table's leaves), each read would allocate one.
    // Only a read image has a whole buffer's room; a written one holds just what it stored.
    if (slot.image_ && !slot.written_) {
      if (spareImageBytes_ != GetDiskBufferSize()) {
        for (; spareCount_ > 0; --spareCount_)
          spareImages_[spareCount_ - 1].reset();
        spareImageBytes_ = GetDiskBufferSize();
      }
      if (spareCount_ < spareImages_.size()) spareImages_[spareCount_++] = std::move(slot.image_);
    }
    slot.image_.reset();
    slot.written_ = false;
    slot.number_ = number;
  };
  if (byNumber_.size() >= capacity_) {
    TBuffer* victim = FindVictim();
    if (victim == nullptr && (InTransaction() ? OverTransactionBudget() && Spill() : WriteBack()))
      victim = FindVictim();
    if (victim != nullptr) {
      // Read-ahead takes the victims one after another from the cold end of the list: the
      // next one's way into the processor's cache starts now.
      if (victim->prev_ != nullptr) __builtin_prefetch(victim->prev_);
      std::unique_ptr<TBuffer> owned = byNumber_.Remove(victim->number_);
      if (owned.get() != victim) {
        if (owned != nullptr) byNumber_.Insert(owned);
        RaiseBuffersCorrupt();
      }
      const int32_t was = victim->number_;
      victim->number_ = number;
      if (!byNumber_.Insert(owned)) { // `number` is cached already
        victim->number_ = was;
        byNumber_.Insert(owned);
        RaiseBuffersCorrupt();
      }
      prepare(*victim);
      Unlink(victim);
      LinkMostRecent(victim);
      return victim;
    }
    capacity_ += GetGrowStep();
  }
  std::unique_ptr<TBuffer> fresh = NewBuffer();
  TBuffer* slot = fresh.get();
  prepare(*slot);
  Adopt(std::move(fresh));
  return slot;
}

// A slot that could not be filled leaves the cache.
void TBufferedFile::Drop(TBuffer* buffer) {
  Release(buffer);
}

void TBufferedFile::Pin(TBuffer* buffer, TBuffer*& out) {
  if (buffer->cached_ && !Busy(*buffer)) ++busy_;
  ++buffer->pinCount_;
  out = buffer;
}

bool TBufferedFile::GetBuffer(TFileCursor* cursor, int mode, TBuffer*& buffer,
                              TReadDirection direction, bool readAhead, int32_t number,
                              uint32_t readBytes) {
  return Fetch(cursor, mode, buffer, direction, readAhead, number, readBytes, nullptr);
}

bool TBufferedFile::GetScanned(TFileCursor* cursor, int mode, TReadDirection direction,
                               int32_t number, TBuffer*& buffer, const uint8_t*& image) {
  image = nullptr;
  return Fetch(cursor, mode, buffer, direction, true, number, 0, &image);
}

bool TBufferedFile::Fetch(TFileCursor* cursor, int mode, TBuffer*& buffer, TReadDirection direction,
                          bool readAhead, int32_t number, uint32_t readBytes,
                          const uint8_t** runImage) {
  buffer = nullptr;
  if (number <= 0) RaiseBuffersCorrupt();
  int32_t count = GetBufferCount();
  if (number == count + 1) { // appending
    CheckCanAppend();
    Pin(ObtainSlot(mode, number), buffer);
    ++requests_;
    BufferAppended();
    return true;
  }
  // A request with a direction is a step of a scan (see Serve).
  const bool passing = readAhead && direction != TReadDirection::None;
  TBuffer* found = Cached(number);
  if (found != nullptr) {
    NoteNeighbours(*found);
    Serve(found, passing);
    ++requests_;
    Pin(found, buffer);
    return true;
  }
  if (run_.Image(number) != nullptr && !IsSpilled(number)) {
    // The read run holds it as the file has it, like a clean cached buffer: no read and no
    // change check (a scan's buffer asked for again, to be changed, say).
    LoadFromRun(mode, number);
    ++requests_;
  } else {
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
    if (runImage != nullptr && readCount > 1 && !IsSpilled(number) && TakesRun(cursor)) {
      ReadRun(cursor, number, readCount, direction);
      // A short read (buffers appended but not yet written) may not have brought it.
      if ((*runImage = run_.Image(number)) != nullptr) return true;
    }
    // The read hands back the buffer it brought in, sparing a second search of the index (a
    // spilled one is looked up).
    if (IsSpilled(number)) {
      ReadSpilled(mode, number, readCount == 1 ? readBytes : 0);
    } else {
      if (readCount == 1 && readBytes > 0 && readBytes < GetDiskBufferSize())
        found = ReadLeading(mode, number, readBytes);
      if (found == nullptr) found = ReadFromDisk(mode, number, readCount, direction);
    }
  }
  if (found == nullptr) found = Lookup(number);
  if (found == nullptr) RaiseBuffersCorrupt();
  NoteNeighbours(*found);
  if (passing || found->Transient()) { // a transient one was linked while it was empty
    Unlink(found);
    passing ? LinkLeastRecent(found) : LinkMostRecent(found);
  }
  Pin(found, buffer);
  return true;
}

// A scan passes each buffer once per pass and wants it again only when it comes round, after
// every other buffer it passes: the buffer it passed last is the one it wants last. So a
// buffer served to a scan goes to the least recent end, where the victims come from, and the
// buffers a scan passed go first, the last one passed before the others. A scan in the same
// order over more buffers than the cache holds then keeps all but that excess cached from one
// pass to the next (least recent first would miss every buffer), and a scan does not push the
// buffers other requests use out of the cache. The buffers a read ahead brings stay at the
// most recent end until the scan reaches them.
void TBufferedFile::Serve(TBuffer* buffer, bool passing) {
  if (passing) {
    if (buffer == leastRecent_) return;
    Unlink(buffer);
    LinkLeastRecent(buffer);
  } else if (buffer != mostRecent_) {
    Unlink(buffer);
    LinkMostRecent(buffer);
  }
}

void TBufferedFile::LoadFromRun(int mode, int32_t number) {
  TBuffer* slot = ObtainSlot(mode, number);
  // Taking a slot may write buffers back, which only ever brings the run's images up to date.
  const uint8_t* image = run_.Image(number);
  try {
    slot->LoadFromDisk(image);
  } catch (...) {
    Drop(slot);
    throw;
  }
  if (Journalled()) KeepReadImage(*slot, image, GetDiskBufferSize());
}

bool TBufferedFile::ChangedHere(int32_t number) const {
  if (IsSpilled(number)) return true;
  const TBuffer* cached = dirtyList_.empty() ? nullptr : Lookup(number);
  return cached != nullptr && cached->dirty_;
}

bool TBufferedFile::TakesRun(const TFileCursor* cursor) {
  if (run_.Empty() || run_.Owner() == cursor || !run_.Used()) return true;
  // In use by another scan: this one reads into the cache, and takes the run next time
  // unless its owner has used it in between.
  run_.SetUsed(false);
  return false;
}

// A read ahead into the run caches nothing: the buffers cached in its region stay as they
// are (clean ones hold what the run holds; changed ones are served from the cache).
void TBufferedFile::ReadRun(const TFileCursor* cursor, int32_t number, uint32_t count,
                            TReadDirection direction) {
  const uint32_t size = GetDiskBufferSize();
  const int32_t first =
      direction == TReadDirection::Backward ? number - static_cast<int32_t>(count) + 1 : number;
  const uint64_t origin = GetFirstBufferOffset();
  const uint64_t offset = origin + static_cast<uint64_t>(first - 1) * size;
  ++reads_;
  uint8_t* bytes = run_.Prepare(size_t{size} * count); // empty until the read is done
  const uint32_t got = ReadFrom(offset, bytes, size * count, AllowShortRead());
  ++readsDone_;
  run_.Hold(cursor, first, got / size, size, origin);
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

uint32_t TBufferedFile::ReadFrom(uint64_t offset, uint8_t* into, uint32_t length, bool allowShort) {
  uint32_t got;
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
    got = ReadBytes(into, length, allowShort);
  }
  bytesRead_ += got;
  return got;
}

// Reads `count` buffers in one transfer: `number` and those after it, or (backward) those
// before it. Each whole buffer that came is put into the cache, in an order that ends with
// `number` so that it is the most recent and no other buffer of the read can evict it. A
// cached buffer is refreshed only when it is neither pinned nor dirty.
TBuffer* TBufferedFile::ReadFromDisk(int mode, int32_t number, uint32_t count,
                                     TReadDirection direction, std::span<const int32_t> only) {
  if (IsSpilled(number)) {
    ReadSpilled(mode, number, 0);
    return nullptr;
  }
  const uint32_t size = GetDiskBufferSize();
  const int32_t first =
      direction == TReadDirection::Backward ? number - static_cast<int32_t>(count) + 1 : number;
  ++reads_;
  readLength_ = size * count;
  readOffset_ = GetFirstBufferOffset() + static_cast<uint64_t>(first - 1) * size;
  // The read in progress ends with this function, whether it returns or throws.
  const TOnExit done{[this] {
    readLength_ = 0;
    readOffset_ = 0;
  }};
  Reserve(readBuffer_, readLength_);
  const uint32_t got = ReadFrom(readOffset_, readBuffer_.data(), readLength_, AllowShortRead());
  ++readsDone_;
  const int32_t whole = static_cast<int32_t>(got / size); // buffers first .. first + whole - 1
  TBuffer* asked = nullptr;
  auto distribute = [&](int32_t n) {
    // What the file holds of a spilled buffer is older than the spilled one.
    if (n - first >= whole || IsSpilled(n)) return;
    const uint8_t* raw = readBuffer_.data() + static_cast<size_t>(n - first) * size;
    if (TBuffer* cached = Lookup(n)) {
      if (cached->pinCount_ == 0 && !cached->dirty_) {
        cached->LoadFromDisk(raw);
        cached->image_.reset();
      }
      if (n == number) asked = cached;
      return;
    }
    // The image's storage is taken before the slot, as a partial read takes it: the storage
    // of the victim's image then serves the next read.
    std::unique_ptr<uint8_t[]> image;
    if (n == number && Journalled()) image = TakeReadImageStorage();
    TBuffer* slot = ObtainSlot(mode, n);
    try {
      slot->LoadFromDisk(raw);
    } catch (...) {
      Drop(slot);
      throw;
    }
    if (n == number) {
      if (image) {
        std::memcpy(image.get(), raw, size);
        KeepReadImage(*slot, std::move(image), size);
      }
      asked = slot;
    }
  };
  if (!only.empty()) {
    for (auto n = only.rbegin(); n != only.rend(); ++n)
      distribute(*n);
  } else if (direction == TReadDirection::Backward) {
    for (int32_t n = first; n <= number; ++n)
      distribute(n);
  } else {
    for (int32_t n = first + static_cast<int32_t>(count) - 1; n >= number; --n)
      distribute(n);
  }
  return asked;
}

// A buffer of which only a part is in use (a B-tree leaf of a few entries) costs that part's
// transfer; the rest of the image is never looked at. A journalled file keeps the part read as
// the buffer's read image: the journal reads the rest, should it need it.
TBuffer* TBufferedFile::ReadLeading(int mode, int32_t number, uint32_t bytes) {
  const uint32_t size = GetDiskBufferSize();
  ++reads_;
  readLength_ = size;
  readOffset_ = GetFirstBufferOffset() + static_cast<uint64_t>(number - 1) * size;
  // The read in progress ends with this function, whether it returns or throws.
  const TOnExit done{[this] {
    readLength_ = 0;
    readOffset_ = 0;
  }};
  // A journalled file keeps what it reads as the buffer's read image: the read goes straight
  // there, not through the work area and a copy.
  std::unique_ptr<uint8_t[]> image;
  if (Journalled())
    image = TakeReadImageStorage();
  else
    Reserve(readBuffer_, size);
  uint8_t* raw = image ? image.get() : readBuffer_.data();
  uint32_t got = ReadFrom(readOffset_, raw, bytes, true);
  ++readsDone_;
  if (got < bytes) return nullptr;
  TBuffer* slot = ObtainSlot(mode, number);
  try {
    if (slot->DiskBytesUsed(raw) > got) {
      got += ReadFrom(readOffset_ + got, raw + got, size - got, true);
      if (got < size) {
        Drop(slot);
        return nullptr;
      }
    }
    slot->LoadFromDisk(raw);
  } catch (...) {
    Drop(slot);
    throw;
  }
  if (image) KeepReadImage(*slot, std::move(image), got);
  return slot;
}

// Numbers gathered along an index lie scattered over a span a few times their count: marked
// in a bitmap of the span, they come out in order at a few operations each, where a sort
// would compare each of them a dozen times. A wider span is sorted.
void TBufferedFile::SortUnique(std::vector<int32_t>& numbers) {
  const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
  const int32_t first = *low;
  const size_t words = (static_cast<size_t>(*high - first) >> 6) + 1;
  if (words > 4 * numbers.size()) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return;
  }
  sortBits_.assign(words, 0);
  for (const int32_t n : numbers) {
    const auto bit = static_cast<uint32_t>(n - first);
    sortBits_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  numbers.clear();
  for (size_t w = 0; w < words; ++w)
    for (uint64_t word = sortBits_[w]; word != 0; word &= word - 1)
      numbers.push_back(first + static_cast<int32_t>(w * 64 + std::countr_zero(word)));
}

bool TBufferedFile::Prefetch(int mode, std::vector<int32_t>& numbers) {
  return Gather(nullptr, mode, numbers);
}

bool TBufferedFile::Gather(const TFileCursor* scan, int mode, std::vector<int32_t>& numbers) {
  const int32_t count = GetBufferCount();
  std::erase_if(numbers, [&](int32_t n) {
    // A spilled buffer comes back from the spill file when it is asked for.
    return n < 1 || n > count || Lookup(n) != nullptr || (spilledCount_ > 0 && IsSpilled(n));
  });
  if (numbers.empty()) return true;
  // As for any miss: another process may have changed the file.
  if (table_ != nullptr && !table_->StrictChangeDetection() && table_->DetectChanges())
    return false;
  const bool intoRun = scan != nullptr && TakesRun(scan);
  // Into the cache, no more than a read ahead would bring: the rest would evict the first.
  if (!intoRun && scan != nullptr && numbers.size() > readAheadLimit_)
    numbers.resize(readAheadLimit_);
  SortUnique(numbers);
  const uint32_t size = GetDiskBufferSize();
  const uint64_t origin = GetFirstBufferOffset();
  uint8_t* images = intoRun ? run_.Prepare(numbers.size() * size) : nullptr; // run empty till held
  uint32_t held = 0;                                                         // images in the run
  const int64_t gap = PrefetchGapBytes / size + 1;                // next number still joined
  const int64_t longest = std::max(PrefetchReadBytes / size, 1u); // buffers in one read
  for (size_t from = 0; from < numbers.size();) {
    size_t to = from + 1; // numbers[from, to) go in one read
    while (to < numbers.size() && numbers[to] - numbers[to - 1] <= gap &&
           numbers[to] - numbers[from] < longest)
      ++to;
    const int32_t first = numbers[from];
    const auto span = static_cast<uint32_t>(numbers[to - 1] - first + 1);
    if (!intoRun) {
      ReadFromDisk(mode, first, span, TReadDirection::Forward,
                   std::span<const int32_t>(numbers.data() + from, to - from));
      from = to;
      continue;
    }
    // Buffers without a gap between them go straight to their places in the run; the others
    // through the work area, from which only those asked for are kept.
    const bool straight = span == to - from;
    if (!straight) Reserve(readBuffer_, size_t{span} * size);
    uint8_t* into = straight ? images + from * size : readBuffer_.data();
    ++reads_;
    const uint32_t got =
        ReadFrom(origin + uint64_t(first - 1) * size, into, span * size, AllowShortRead());
    ++readsDone_;
    const int32_t came = first + static_cast<int32_t>(got / size); // numbers below it came
    for (; held < to && numbers[held] < came; ++held)
      if (!straight)
        std::memcpy(images + size_t{held} * size,
                    readBuffer_.data() + size_t(numbers[held] - first) * size, size);
    // A short read (buffers appended but not yet written): the file ends there.
    if (held < to) break;
    from = to;
  }
  if (intoRun) {
    run_.HoldGathered(scan, numbers, held, size, origin);
    numbers.resize(held);
  }
  return true;
}

bool TBufferedFile::WriteBack() {
  // The spilled buffers first: the cached ones are the same or newer.
  if (spilledCount_ > 0 && !InTransaction()) WriteSpilled();
  const bool wrote = WriteRuns();
  if (writeBuffer_.size() > KeptWriteBufferBytes) std::vector<uint8_t>().swap(writeBuffer_);
  return wrote;
}

size_t TBufferedFile::DirtyCount() const {
  return spilledCount_ +
         static_cast<size_t>(std::count_if(dirtyList_.begin(), dirtyList_.end(),
                                           [](const TBuffer* b) { return b->dirty_; }));
}

bool TBufferedFile::InReadInProgress(int32_t number) {
  const uint64_t at =
      GetFirstBufferOffset() + static_cast<uint64_t>(number - 1) * GetDiskBufferSize();
  return readLength_ > 0 && at >= readOffset_ && at < readOffset_ + readLength_;
}

bool TBufferedFile::WriteRuns() {
  const uint64_t size = GetDiskBufferSize();
  const uint64_t origin = GetFirstBufferOffset();
  // What can be written leaves the dirty list; pinned buffers stay on it for a later turn.
  writeList_.clear();
  size_t kept = 0;
  for (TBuffer* b : dirtyList_) {
    if (b->dirty_ && (b->pinCount_ > 0 || InReadInProgress(b->number_))) {
      dirtyList_[kept++] = b;
      continue;
    }
    b->listed_ = false;
    if (b->dirty_) writeList_.push_back(b);
  }
  dirtyList_.resize(kept);
  SortByNumber(writeList_);
  const size_t longestRun = PieceBuffers(size);
  for (size_t from = 0; from < writeList_.size();) {
    size_t to = from + 1; // the run is writeList_[from, to)
    while (to < writeList_.size() && to - from < longestRun &&
           writeList_[to]->number_ == writeList_[to - 1]->number_ + 1)
      ++to;
    size_t length = (to - from) * size;
    Reserve(writeBuffer_, length);
    for (size_t i = from; i < to; ++i)
      writeList_[i]->SaveToDisk(writeBuffer_.data() + (i - from) * size);
    // The run's last buffer known on disk only in its leading bytes (a search read only the
    // entries of a leaf) is written no further than that when the rest of its image is zeros:
    // the rest lies behind what the buffer used and uses, and writing it would make the journal
    // read the disk's bytes there back first. So the disk keeps them as they are, and the
    // buffer's image stays exact.
    const TBuffer& last = *writeList_[to - 1];
    auto knownOfLast = static_cast<uint32_t>(size);
    if (last.image_ && last.imageBytes_ < size &&
        AllZero(writeBuffer_.data() + length - size + last.imageBytes_, size - last.imageBytes_))
      knownOfLast = last.imageBytes_;
    length -= size - knownOfLast;
    const uint64_t offset = origin + static_cast<uint64_t>(writeList_[from]->number_ - 1) * size;
    try {
      TFileLockGuard hold(*this);
      Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
      writingBack_ = true;
      WriteBytes(writeBuffer_.data(), static_cast<uint32_t>(length));
      writingBack_ = false;
    } catch (...) {
      writingBack_ = false;
      // Not written after all: these buffers and the ones not yet tried keep their changes
      // for a later attempt. What the disk holds of them is not known any more.
      for (size_t i = from; i < to; ++i) {
        writeList_[i]->image_.reset();
        writeList_[i]->SetDirty(true);
      }
      for (size_t i = to; i < writeList_.size(); ++i)
        ListDirty(*writeList_[i]);
      throw;
    }
    for (size_t i = from; i < to; ++i) {
      TBuffer& written = *writeList_[i];
      // A buffer written again and again keeps what it wrote, for the journal, without the
      // zeros at its end; the image it was read with, if any, is out of date now.
      if (Journalled() && written.written_) {
        const uint8_t* image = writeBuffer_.data() + (i - from) * size;
        const uint32_t bytes = i + 1 < to ? static_cast<uint32_t>(size) : knownOfLast;
        const uint32_t stored = StoredImageBytes(written, image, bytes);
        if (!written.image_ || written.imageStored_ != stored)
          written.image_ = std::make_unique_for_overwrite<uint8_t[]>(stored);
        std::memcpy(written.image_.get(), image, stored);
        written.imageBytes_ = bytes;
        written.imageStored_ = stored;
      } else {
        written.image_.reset();
      }
      written.written_ = true;
    }
    if (table_ != nullptr) table_->MarkModified();
    ++writes_;
    from = to;
  }
  return !writeList_.empty();
}

// Spilling.

void TBufferedFile::RaiseSpillError(int code) {
  NoteOSFailure(); // the system's reason travels with the error
  RaiseEngineError(code, {.TableName = GetFileName()});
}

bool TBufferedFile::Spill() {
  if (InMemory()) return false;
  const uint64_t size = GetDiskBufferSize();
  // The least recently used changes, the ones least likely to be wanted again.
  const size_t quota =
      std::clamp<size_t>(capacity_ / 4, 1, std::max<uint64_t>(1, SpillBytes / size));
  writeList_.clear();
  for (TBuffer* b = leastRecent_; b != nullptr && writeList_.size() < quota; b = b->prev_)
    if (b->dirty_ && b->pinCount_ == 0 && !InReadInProgress(b->number_)) writeList_.push_back(b);
  if (writeList_.empty()) return false;
  if (!spillFile_.IsOpen()) CreateSpillFile();
  SortByNumber(writeList_);
  const size_t length = writeList_.size() * size;
  Reserve(writeBuffer_, length);
  for (size_t i = 0; i < writeList_.size(); ++i)
    writeList_[i]->SaveToDisk(writeBuffer_.data() + i * size);
  // Each run of consecutive numbers to its slots, in one write, which ends with as much of the
  // run's last image as it uses or its slot held (see SpillExtent).
  for (size_t from = 0, to = 1; from < writeList_.size(); from = to++) {
    while (to < writeList_.size() && writeList_[to]->number_ == writeList_[to - 1]->number_ + 1)
      ++to;
    const TBuffer& last = *writeList_[to - 1];
    const uint32_t used =
        StoredImageBytes(last, writeBuffer_.data() + (to - 1) * size, static_cast<uint32_t>(size));
    const uint64_t runLength = (to - from - 1) * size + std::max(used, SpillExtent(last.number_));
    if (spillFile_.WriteAt(static_cast<uint64_t>(writeList_[from]->number_ - 1) * size,
                           writeBuffer_.data() + from * size,
                           runLength) != static_cast<int64_t>(runLength)) {
      // The runs written went over older images of their buffers, still marked spilled;
      // all of them stay in the cache, changed, so the newest image is there. What their
      // slots hold is not known: all of it may differ from zeros.
      const auto highest = static_cast<size_t>(writeList_.back()->number_);
      if (spillExtents_.size() < highest) spillExtents_.resize(highest, SpillExtentWhole);
      for (TBuffer* b : writeList_) {
        spillExtents_[static_cast<size_t>(b->number_ - 1)] = SpillExtentWhole;
        b->SetDirty(true);
      }
      RaiseSpillError(VXDB_WRITEERR);
    }
    for (size_t i = from; i + 1 < to; ++i)
      NoteSpillExtent(writeList_[i]->number_, static_cast<uint32_t>(size));
    NoteSpillExtent(last.number_, used);
  }
  MarkSpilled();
  // The spilled buffers are clean now but stay on the dirty list, which write-back walks and
  // skips them on: taking them off here would walk the whole list once per spill, most of an
  // insert's time into an index many times the budget. Each buffer is listed once at most,
  // so the list never outgrows the cache.
  return true;
}

uint32_t TBufferedFile::SpillExtent(int32_t number) {
  const uint32_t size = GetDiskBufferSize();
  if (spillExtents_.empty()) return IsSpilled(number) ? size : 0;
  const auto slot = static_cast<size_t>(number - 1);
  return slot < spillExtents_.size() ? std::min(size, spillExtents_[slot] * SpillGrain(size)) : 0;
}

void TBufferedFile::NoteSpillExtent(int32_t number, uint32_t bytes) {
  const uint32_t size = GetDiskBufferSize();
  const auto slot = static_cast<size_t>(number - 1);
  if (spillExtents_.empty()) {
    if (bytes >= size) return;
    // The first image left out of a slot: every slot written so far holds a whole one (the
    // ones of this spill have lower numbers).
    spillExtents_.assign(std::max<size_t>(spillSlots_, slot + 1), SpillExtentWhole);
  }
  if (slot >= spillExtents_.size()) spillExtents_.resize(slot + 1, 0);
  const uint32_t grain = SpillGrain(size);
  spillExtents_[slot] =
      static_cast<uint8_t>(std::min<uint32_t>(SpillExtentWhole, (bytes + grain - 1) / grain));
}

void TBufferedFile::MarkSpilled() {
  const auto highest = static_cast<uint32_t>(writeList_.back()->number_);
  if (spillBits_.size() * 64 < highest) spillBits_.resize((highest + 63) / 64);
  for (const TBuffer* b : writeList_) {
    const auto bit = static_cast<uint32_t>(b->number_ - 1);
    uint64_t& word = spillBits_[bit / 64];
    const uint64_t mask = uint64_t{1} << (bit % 64);
    if ((word & mask) == 0) ++spilledCount_;
    word |= mask;
  }
  spillSlots_ = std::max(spillSlots_, highest);
}

void TBufferedFile::CreateSpillFile() {
  if (!spillFile_.CreateUnnamed(TempDirectory().string())) RaiseSpillError(VXDB_WRITEERR);
}

void TBufferedFile::ReadSpilled(int mode, int32_t number, uint32_t readBytes) {
  const uint32_t size = GetDiskBufferSize();
  // The slot first: finding one may spill other buffers.
  TBuffer* slot = ObtainSlot(mode, number);
  try {
    Reserve(readBuffer_, size);
    uint8_t* raw = readBuffer_.data();
    const uint64_t offset = static_cast<uint64_t>(number - 1) * size;
    // A slot holds a whole image, zeros where a spill left them out (see SpillExtent), so a
    // leading part that turns out too short is completed by a second read of the rest.
    const uint32_t bytes = readBytes == 0 ? size : std::min(readBytes, size);
    auto read = [&](uint32_t from, uint32_t count) {
      ReadSlots(offset + from, raw + from, count);
      bytesRead_ += count;
    };
    ++reads_;
    read(0, bytes);
    if (bytes < size && slot->DiskBytesUsed(raw) > bytes) read(bytes, size - bytes);
    ++readsDone_;
    slot->LoadFromDisk(raw);
  } catch (...) {
    Drop(slot);
    throw;
  }
}

void TBufferedFile::WriteSpilled() {
  const uint64_t size = GetDiskBufferSize();
  const uint64_t origin = GetFirstBufferOffset();
  const auto longestRun = static_cast<uint32_t>(PieceBuffers(size));
  // Runs of consecutive spilled numbers, each read from its slots and written to its place in
  // pieces (see WritePieceBytes).
  auto copy = [&](uint32_t first, uint32_t count) { // buffers first + 1 .. first + count
    const uint64_t length = uint64_t{count} * size;
    Reserve(writeBuffer_, length);
    ReadSlots(first * size, writeBuffer_.data(), length);
    {
      TFileLockGuard hold(*this);
      Seek(TSeekOrigin::Beginning, static_cast<int64_t>(origin + first * size));
      WriteBytes(writeBuffer_.data(), static_cast<uint32_t>(length));
    }
    if (table_ != nullptr) table_->MarkModified();
    ++writes_;
  };
  uint32_t runFirst = 0;
  uint32_t inRun = 0;
  for (size_t w = 0; w < spillBits_.size(); ++w) {
    for (uint64_t bits = spillBits_[w]; bits != 0; bits &= bits - 1) {
      const auto bit = static_cast<uint32_t>(w * 64 + std::countr_zero(bits));
      if (inRun > 0 && (runFirst + inRun != bit || inRun == longestRun)) {
        copy(runFirst, inRun);
        inRun = 0;
      }
      if (inRun == 0) runFirst = bit;
      ++inRun;
    }
  }
  if (inRun > 0) copy(runFirst, inRun);
  DropSpilled();
}

void TBufferedFile::ReadSlots(uint64_t offset, uint8_t* into, uint64_t length) {
  const int64_t got = spillFile_.ReadAt(offset, into, length);
  if (got < 0) RaiseSpillError(VXDB_READERR);
  // The file ends within the last slot that a spill left a part of out: zeros, as that part.
  std::memset(into + got, 0, length - static_cast<uint64_t>(got));
}

void TBufferedFile::DropSpilled() {
  if (spillSlots_ == 0) return;
  std::vector<uint64_t>().swap(spillBits_);
  std::vector<uint8_t>().swap(spillExtents_);
  spilledCount_ = 0;
  spillSlots_ = 0;
  // What is there belongs to no one now.
  if (spillFile_.IsOpen()) (void)spillFile_.SetSize(0);
}

void TBufferedFile::DiscardBuffers() {
  DropSpilled();
  for (TBuffer* listed : dirtyList_)
    listed->listed_ = false;
  dirtyList_.clear();
  busy_ = 0;
  neighbours_ = {};
  run_.Clear();
  byNumber_.Clear([this](std::unique_ptr<TBuffer> owned) {
    owned->cached_ = false;
    owned->next_ = owned->prev_ = nullptr;
    // A buffer still pinned lives on until released, so that its user holds no dangling
    // pointer; it is no longer found by number.
    if (owned->pinCount_ > 0) discarded_.push_back(std::move(owned));
  });
  mostRecent_ = leastRecent_ = transientHead_ = nullptr;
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
