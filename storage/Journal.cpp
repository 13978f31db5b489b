#include "storage/Journal.h"

#include "platform/FileSystem.h"
#include "platform/OsError.h"
#include "platform/System.h"
#include "storage/Crc32.h"
#include "storage/EngineError.h"
#include "storage/EngineFile.h"
#include "storage/LittleEndian.h"
#include "storage/TableFileHeader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vx {

namespace {

// Far beyond any journal's length, and away from the bytes of the sharing modes (2^62).
constexpr uint64_t WriterByte = uint64_t{1} << 61;

constexpr size_t MagicSize = 7;
constexpr char Magic[MagicSize + 1] = {'V', 'X', 'D', 'B', 'J', 'N', 'L', 2}; // with the format
constexpr uint8_t FormatWithEndMarks = 2;
constexpr uint8_t FormatCheckingData = 1;
constexpr uint32_t HeaderSize = 16;
constexpr uint32_t EntryHeadSize = 20;
constexpr uint8_t SavedBytes = 0;
constexpr uint8_t OriginalSize = 1;
constexpr uint8_t EndMark = 2;
constexpr uint8_t SuperJournal = 3;
// What a change leaves in its work areas beyond this is given back when it ends: one large
// change does not keep its peak for the life of the table.
constexpr size_t KeptScratchBytes = 64 << 10;

namespace Entry {
constexpr size_t Slot = 0;
constexpr size_t Type = 1;
constexpr size_t Length = 4;
constexpr size_t Offset = 8;
constexpr size_t Check = 16;
} // namespace Entry

// The check of an entry: its nonce and the head before the check (format 1: and the data).
uint32_t EntryCheck(uint32_t nonce, const uint8_t* head, const uint8_t* data, uint32_t length) {
  uint8_t checked[4 + Entry::Check]; // one call over both: the same check, cheaper
  PutLE<uint32_t>(checked, nonce);
  std::memcpy(checked + 4, head, Entry::Check);
  return Crc32(Crc32(0, checked, sizeof checked), data, length);
}

// Whether the `length` bytes at a and b differ; fixed-size loads for a whole unit of 32.
bool UnitDiffers(const uint8_t* a, const uint8_t* b, uint32_t length) {
  if (length != 32) return std::memcmp(a, b, length) != 0;
  uint64_t x[4], y[4];
  std::memcpy(x, a, 32);
  std::memcpy(y, b, 32);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0;
}

// A whole journal header of either format; its format byte, or 0.
uint8_t HeaderFormat(const uint8_t* header) {
  if (std::memcmp(header, Magic, MagicSize) != 0 ||
      GetLE<uint32_t>(header + 12) != Crc32(0, header, 12))
    return 0;
  const uint8_t format = header[MagicSize];
  return format == FormatWithEndMarks || format == FormatCheckingData ? format : 0;
}

// The folder of a file name, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether the journal file holds a change (its header is whole); false when it is not there.
bool JournalHoldsChange(const std::string& path) {
  TOsFile file;
  if (!file.Open(path, true, false)) return false;
  uint8_t header[HeaderSize];
  return file.ReadAt(0, header, HeaderSize) == static_cast<int64_t>(HeaderSize) &&
         HeaderFormat(header) != 0;
}

// A super journal left by a commit that died: once none of the journals it lists holds a
// change any more (each was rolled back by whoever took its table's locks next), it names
// nothing, and it goes. Its commit cannot come back to life: a journal names it only while
// the commit's writer holds that table's writer byte, and the caller has just rolled back a
// journal of that commit under its writer byte. A journal is looked for where the list says
// and, failing that, beside the super journal (a folder moved with the crashed commit in
// it). Kept when it cannot be read or lists nothing: it may still matter.
void RemoveSuperJournalIfUnused(const std::string& super) {
  std::string list;
  {
    TOsFile file;
    const std::optional<uint64_t> size = file.Open(super, true, false) ? file.Size() : std::nullopt;
    if (!size || *size == 0) return;
    list.resize(static_cast<size_t>(*size));
    if (file.ReadAt(0, list.data(), list.size()) != static_cast<int64_t>(list.size())) return;
  }
  for (size_t from = 0; from < list.size();) {
    size_t to = list.find('\n', from);
    if (to == std::string::npos) to = list.size();
    const std::string journal = list.substr(from, to - from);
    from = to + 1;
    if (journal.empty()) continue;
    const std::string beside = FolderOf(super) + journal.substr(FolderOf(journal).size());
    if (JournalHoldsChange(ExactFileSize(journal) ? journal : beside)) return;
  }
  (void)DeleteFile(super);
}

// Reads at offset without moving the file's position (the caller may be between a seek and
// the write it prepares); short at the end of the file.
uint32_t ReadAt(TEngineFile& file, uint64_t offset, uint8_t* buffer, uint32_t count) {
  TFileLockGuard hold(file);
  const uint64_t position = file.Seek(TSeekOrigin::Current, 0);
  file.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
  const uint32_t got = file.ReadBytes(buffer, count, true);
  file.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(position));
  return got;
}

void WriteAt(TEngineFile& file, uint64_t offset, const uint8_t* bytes, uint32_t count) {
  TFileLockGuard hold(file);
  file.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
  file.WriteBytes(bytes, count);
}

} // namespace

TJournal::TJournal(std::string tableName)
    : tableName_(std::move(tableName)), random_(std::random_device{}()) {}

void TJournal::RaiseJournalError(uint16_t code) const {
  NoteOSFailure(); // the system's reason travels with the error
  RaiseEngineError(code, {.TableName = tableName_});
}

void TJournal::Attach(int slot, TEngineFile& file) {
  attached_[static_cast<size_t>(slot)] = &file;
  file.SetJournal(this, slot);
}

void TJournal::Close() {
  Reset();
  journal_.Close();
}

void TJournal::OpenJournal() {
  if (journal_.IsOpen()) return;
  const bool existed = ExactFileSize(path_).has_value();
  if (!journal_.OpenOrCreate(path_)) RaiseJournalError(VXDB_WRITEERR);
  // A new journal's name must survive a power loss as much as its contents.
  if (!existed && Durable && Durable() && !FlushDirectoryOf(path_))
    RaiseJournalError(VXDB_WRITEERR);
}

void TJournal::TakeWriterByte(uint32_t retries, uint32_t waitMs, uint16_t failureCode) {
  for (uint32_t attempt = 0; !journal_.LockRegion(WriterByte, 1); ++attempt) {
    if (attempt >= retries) RaiseEngineError(failureCode, {.TableName = tableName_});
    SleepMs(waitMs);
  }
  writerByte_ = true;
}

void TJournal::GiveBackWriterByte() {
  if (!writerByte_) return;
  writerByte_ = false;
  journal_.UnlockRegion(WriterByte); // closing the journal would give it back as well
}

void TJournal::Reset() {
  active_ = false;
  seenEmpty_ = false;
  flushed_ = true;
  end_ = 0;
  grouping_ = false;
  waiting_.clear();
  // The comparison area (current_) keeps its size: its bytes are written before they are
  // read, so the next change need not zero it again.
  for (std::vector<uint8_t>* scratch : {&pending_, &waitingBytes_, &current_}) {
    if (scratch->capacity() > KeptScratchBytes)
      std::vector<uint8_t>().swap(*scratch);
    else if (scratch != &current_)
      scratch->clear();
  }
  for (TFileState& state : files_) {
    state.Touched = false;
    state.OriginalSize = state.Size = 0;
    state.WaitStart = state.WaitEnd = 0;
    state.Saved.clear();
  }
  GiveBackWriterByte();
}

void TJournal::Begin() {
  OpenJournal();
  TakeWriterByte(retries_, waitMs_, VXDB_WRITELOCK);
  bool left = false;
  try {
    left = !seenEmpty_ && HoldsChange();
  } catch (...) {
    GiveBackWriterByte();
    throw;
  }
  if (left) {
    // A change that failed earlier and could not be undone then: it is undone now, and this
    // change, which may have read what it left, fails.
    bool restored = false;
    try {
      restoring_ = true;
      restored = Restore(attached_);
      restoring_ = false;
      Empty();
    } catch (...) {
      restoring_ = false;
      GiveBackWriterByte();
      throw;
    }
    if (restored) {
      GiveBackWriterByte();
      RaiseEngineError(VXDB_WRITEERR, {.TableName = tableName_});
    }
  }
  nonce_ = static_cast<uint32_t>(random_());
  uint8_t* header = header_.data();
  std::memcpy(header, Magic, sizeof Magic);
  PutLE<uint32_t>(header + 8, nonce_);
  PutLE<uint32_t>(header + 12, Crc32(0, header, 12));
  pending_.assign(header, header + HeaderSize);
  end_ = 0;
  if (!superJournal_.empty()) {
    const auto length = static_cast<uint32_t>(superJournal_.size());
    std::memcpy(AppendEntry(0, SuperJournal, 0, length), superJournal_.data(), length);
  }
  active_ = true;
}

bool TJournal::TakeWrite(int slot, TEngineFile& file, uint64_t offset, const void* buffer,
                         uint32_t count) {
  if (restoring_) return false;
  if (!active_) Begin();
  TFileState& state = files_[static_cast<size_t>(slot)];
  if (!state.Touched) {
    state.OriginalSize = file.GetPhysicalSize();
    state.Size = state.OriginalSize;
    state.Touched = true;
    AppendEntry(slot, OriginalSize, state.OriginalSize, 0);
  }
  if (count == 0) {
    // A cut: the waiting writes first, in their order; then whatever it takes away.
    FlushGroup();
    if (offset < state.OriginalSize) Save(slot, file, state, offset, state.OriginalSize);
    WriteProtected();
    state.Size = std::min(state.Size, offset);
    return false;
  }
  // What the file holds there must be what it holds on disk: a waiting write over it goes
  // first.
  if (Waiting(slot, offset, offset + count)) FlushGroup();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // What the file holds where the write goes: the file's own image first, the rest read.
  // Bytes not had (past the file's end, or not there yet) count as changing.
  const auto held = offset < state.Size
                        ? static_cast<uint32_t>(std::min<uint64_t>(count, state.Size - offset))
                        : 0;
  const uint8_t* current = held > 0 ? file.KnownView(offset, held) : nullptr;
  uint32_t had = held;
  if (current == nullptr) {
    if (current_.size() < held) current_.resize(held);
    uint8_t* copy = current_.data();
    had = file.KnownBytes(offset, copy, held);
    if (had < held) had += ReadAt(file, offset + had, copy + had, held - had);
    if (offset + had < std::min(offset + held, state.OriginalSize))
      RaiseEngineError(VXDB_READERR, {.TableName = file.GetFileName()});
    current = copy;
  }

  // The runs of units that differ, joined across a gap of one equal unit (cheaper to carry
  // than another entry's head); the originals of each run are journalled.
  constexpr uint32_t Unit = 32;
  auto differs = [&](uint32_t at) {
    return UnitDiffers(bytes + at, current + at, std::min(Unit, had - at));
  };
  // The first unit from `at` on that differs, or `had`. Most of a page rewritten for a count
  // is equal: whole blocks are passed over with one comparison each.
  auto nextDiffering = [&](uint32_t at) {
    constexpr uint32_t Block = 8 * Unit;
    for (;;) {
      while (at + Block <= had && std::memcmp(bytes + at, current + at, Block) == 0)
        at += Block;
      for (const uint32_t stop = std::min(at + Block, had); at < stop; at += Unit)
        if (differs(at)) return at;
      if (at >= had) return had;
    }
  };
  uint32_t first = count; // the span to write, [first, last)
  uint32_t last = 0;
  for (uint32_t at = nextDiffering(0); at < had; at = nextDiffering(at)) {
    const uint32_t start = at;
    uint32_t end = std::min(at + Unit, had);
    for (at = end; at < had;) {
      if (differs(at)) {
        end = std::min(at + Unit, had);
        at = end;
      } else if (at + Unit < had && differs(at + Unit)) {
        end = std::min(at + 2 * Unit, had);
        at = end;
      } else {
        break;
      }
    }
    const uint64_t saveEnd = std::min(offset + end, state.OriginalSize);
    if (offset + start < saveEnd) Save(slot, file, state, offset + start, saveEnd, current + start);
    first = std::min(first, start);
    last = end;
  }
  if (had < count) {
    first = std::min(first, had);
    last = count;
  }
  if (first >= last) return true; // the file holds these bytes already

  state.Size = std::max(state.Size, offset + last);
  if (last - first >= MaxPiece) {
    // Too large to wait: the waiting writes and the originals go first, then this one.
    FlushGroup();
    WriteProtected();
    file.WriteTaken(offset + first, bytes + first, last - first);
    return true;
  }
  const size_t at = waitingBytes_.size();
  waitingBytes_.insert(waitingBytes_.end(), bytes + first, bytes + last);
  waiting_.push_back({&file, slot, offset + first, at, last - first});
  if (state.WaitStart >= state.WaitEnd) {
    state.WaitStart = offset + first;
    state.WaitEnd = offset + last;
  } else {
    state.WaitStart = std::min(state.WaitStart, offset + first);
    state.WaitEnd = std::max(state.WaitEnd, offset + last);
  }
  if (!grouping_ || waitingBytes_.size() >= MaxPiece) FlushGroup();
  return true;
}

bool TJournal::Waiting(int slot, uint64_t start, uint64_t end) const {
  const TFileState& state = files_[static_cast<size_t>(slot)];
  if (end <= state.WaitStart || start >= state.WaitEnd) return false;
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const TWaitingWrite& write) {
    return write.Slot == slot && start < write.Offset + write.Length && write.Offset < end;
  });
}

void TJournal::EndGroup() {
  grouping_ = false;
  FlushGroup();
}

void TJournal::FlushGroup() {
  if (pending_.empty() && waiting_.empty()) return;
  WriteProtected();
  // Forgotten whatever happens: a write that fails fails the change, which the journal
  // now undoes.
  struct TClear {
    TJournal& journal;
    ~TClear() {
      journal.waiting_.clear();
      journal.waitingBytes_.clear();
      for (TFileState& state : journal.files_)
        state.WaitStart = state.WaitEnd = 0;
    }
  } clear{*this};
  for (const TWaitingWrite& write : waiting_)
    write.File->WriteTaken(write.Offset, waitingBytes_.data() + write.At, write.Length);
}

void TJournal::WriteProtected() {
  WritePending();
  if (!flushed_ && Durable && Durable()) {
    if (!journal_.Flush()) RaiseJournalError(VXDB_WRITEERR);
    flushed_ = true;
  }
}

void TJournal::Save(int slot, TEngineFile& file, TFileState& state, uint64_t start, uint64_t end,
                    const uint8_t* original) {
  auto& saved = state.Saved;
  // The first saved region that ends after start; the gaps lie between it and those after.
  auto at =
      std::lower_bound(saved.begin(), saved.end(), start,
                       [](const auto& region, uint64_t value) { return region.second <= value; });
  std::vector<std::pair<uint64_t, uint64_t>>& gaps = gaps_;
  gaps.clear();
  uint64_t from = start;
  for (auto it = at; from < end; ++it) {
    const uint64_t to = it == saved.end() ? end : std::min(it->first, end);
    if (from < to) gaps.emplace_back(from, to);
    if (it == saved.end()) break;
    from = std::max(from, it->second);
  }
  if (gaps.empty()) return;
  for (const auto& [gapStart, gapEnd] : gaps) {
    for (uint64_t piece = gapStart; piece < gapEnd;) {
      const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(gapEnd - piece, MaxPiece));
      if (pending_.size() + length > MaxPiece) WritePending();
      uint8_t* data = AppendEntry(slot, SavedBytes, piece, length);
      if (original != nullptr) {
        std::memcpy(data, original + (piece - start), length);
      } else {
        // What the file knows of its disk image needs no reading back.
        const uint32_t known = file.KnownBytes(piece, data, length);
        if (known < length &&
            ReadAt(file, piece + known, data + known, length - known) != length - known)
          RaiseEngineError(VXDB_READERR, {.TableName = file.GetFileName()});
      }
      piece += length;
    }
  }
  // Record the regions as saved, merging neighbours.
  for (const auto& gap : gaps)
    saved.push_back(gap);
  std::sort(saved.begin(), saved.end());
  size_t kept = 0;
  for (size_t i = 0; i < saved.size(); ++i) {
    if (kept > 0 && saved[kept - 1].second >= saved[i].first)
      saved[kept - 1].second = std::max(saved[kept - 1].second, saved[i].second);
    else
      saved[kept++] = saved[i];
  }
  saved.resize(kept);
}

uint8_t* TJournal::AppendEntry(int slot, uint8_t type, uint64_t offset, uint32_t length) {
  const size_t at = pending_.size();
  pending_.resize(at + EntryHeadSize + length);
  uint8_t* head = &pending_[at];
  std::memset(head, 0, EntryHeadSize);
  head[Entry::Slot] = static_cast<uint8_t>(slot);
  head[Entry::Type] = type;
  PutLE<uint32_t>(head + Entry::Length, length);
  PutLE<uint64_t>(head + Entry::Offset, offset);
  PutLE<uint32_t>(head + Entry::Check, EntryCheck(nonce_, head, nullptr, 0));
  return head + EntryHeadSize;
}

void TJournal::WritePending() {
  if (pending_.empty()) return;
  AppendEntry(0, EndMark, end_ + pending_.size(), 0);
  if (journal_.WriteAt(end_, pending_.data(), pending_.size()) < 0)
    RaiseJournalError(VXDB_WRITEERR);
  end_ += pending_.size();
  pending_.clear();
  flushed_ = false;
}

void TJournal::Empty() {
  static constexpr uint8_t Erased[HeaderSize] = {};
  if (journal_.WriteAt(0, Erased, HeaderSize) < 0) RaiseJournalError(VXDB_WRITEERR);
  if (Durable && Durable() && !journal_.Flush()) RaiseJournalError(VXDB_WRITEERR);
}

bool TJournal::HoldsChange() {
  uint8_t header[HeaderSize];
  // Every change check asks this: once the journal holds a header's worth of bytes (it never
  // shrinks again), its header is watched through a mapping instead of read.
  if (const uint8_t* mapped = journal_.MappedHead(HeaderSize)) {
    std::memcpy(header, mapped, HeaderSize);
  } else {
    const int64_t got = journal_.ReadAt(0, header, HeaderSize);
    if (got < 0) RaiseJournalError(VXDB_READERR);
    if (got < static_cast<int64_t>(HeaderSize)) return false;
    journal_.MapHead(HeaderSize);
  }
  return HeaderFormat(header) != 0;
}

void TJournal::FlushFiles(bool asked) {
  if (!active_ || !(asked || (Durable && Durable()))) return;
  for (size_t slot = 0; slot < FileCount; ++slot)
    if (files_[slot].Touched && attached_[slot] != nullptr) attached_[slot]->FlushToDisk();
}

void TJournal::Commit(bool flushFiles) {
  if (!active_) return;
  FlushGroup(); // a group its caller did not end
  const bool durable = Durable && Durable();
  FlushFiles(flushFiles);
  // The commit point is the header's erasure: a journal without its header rolls nothing
  // back (the entries behind it are ignored, and the next change writes over them). When
  // durable it must be on the disk before the change counts as done; should that fail, the
  // header goes back, so that the change can still be undone.
  static constexpr uint8_t Erased[HeaderSize] = {};
  if (journal_.WriteAt(0, Erased, HeaderSize) < 0 || (durable && !journal_.Flush())) {
    const TOsError why = LastOsError();
    (void)journal_.WriteAt(0, header_.data(), HeaderSize);
    SetLastOsError(why);
    RaiseJournalError(VXDB_WRITEERR);
  }
  Reset();
}

void TJournal::RollBack() {
  grouping_ = false;
  if (!active_) return;
  try {
    // Never written: nothing of the table depends on them.
    pending_.clear();
    waiting_.clear();
    waitingBytes_.clear();
    restoring_ = true;
    Restore(attached_);
    restoring_ = false;
    Empty();
  } catch (const std::exception& e) {
    restoring_ = false;
    Reset();
    throw;
  }
  Reset();
}

bool TJournal::RecoverIfHot(const TFiles& files, uint32_t retries, uint32_t waitMs) {
  if (active_ || path_.empty()) return false;
  if (!journal_.IsOpen()) {
    if (!ExactFileSize(path_)) return false; // no writer has been here
    OpenJournal();
  }
  if (!HoldsChange()) {
    seenEmpty_ = true;
    return false;
  }
  TakeWriterByte(retries, waitMs, VXDB_READLOCK);
  bool restored = false;
  try {
    restored = RecoverHeld(files);
  } catch (...) {
    GiveBackWriterByte();
    throw;
  }
  GiveBackWriterByte();
  return restored;
}

bool TJournal::HoldWriterByte(uint32_t retries, uint32_t waitMs) {
  if (active_ || path_.empty()) return false;
  if (!journal_.IsOpen() && !journal_.OpenOrCreate(path_)) return false;
  TakeWriterByte(retries, waitMs, VXDB_READLOCK);
  return true;
}

bool TJournal::HoldForOpen(TStorageEngine& engine,
                           const std::array<std::string, FileCount>& fileNames, uint32_t retries,
                           uint32_t waitMs) {
  if (!HoldWriterByte(retries, waitMs)) return false;
  try {
    if (!HoldsChange()) return true;
    std::unique_ptr<TEngineFile> files[FileCount];
    TFiles targets{};
    for (size_t slot = 0; slot < FileCount; ++slot) {
      files[slot] = std::make_unique<TEngineFile>(engine);
      files[slot]->SetFileName(fileNames[slot]);
      if (!files[slot]->Exists()) continue;
      files[slot]->Open();
      targets[slot] = files[slot].get();
    }
    RecoverHeld(targets);
  } catch (...) {
    GiveBackWriterByte();
    throw;
  }
  return true;
}

void TJournal::ReleaseWriterByte() {
  if (!active_) GiveBackWriterByte();
}

bool TJournal::RecoverHeld(const TFiles& files) {
  if (!HoldsChange()) return false; // no change was left, or its writer finished meanwhile
  bool restored = false;
  std::string super; // the super journal of the commit rolled back, if any
  try {
    restoring_ = true;
    restored = Restore(files, &super);
    restoring_ = false;
  } catch (...) {
    restoring_ = false;
    throw;
  }
  Empty();
  if (!super.empty()) RemoveSuperJournalIfUnused(super);
  return restored;
}

bool TJournal::Restore(const TFiles& files, std::string* leftSuperJournal) {
  const std::optional<uint64_t> size = journal_.Size();
  if (!size) RaiseJournalError(VXDB_READERR);
  std::vector<uint8_t> image(static_cast<size_t>(*size));
  if (journal_.ReadAt(0, image.data(), image.size()) != static_cast<int64_t>(image.size()))
    RaiseJournalError(VXDB_READERR);
  // A header not completely written: the change never got as far as the table's files.
  const uint8_t format = image.size() < HeaderSize ? 0 : HeaderFormat(image.data());
  if (format == 0) return false;
  const uint32_t nonce = GetLE<uint32_t>(&image[8]);

  struct TEntry {
    uint8_t Slot;
    uint8_t Type;
    uint64_t Offset;
    const uint8_t* Data;
    uint32_t Length;
  };
  std::vector<TEntry> entries;
  std::string superJournal;
  size_t whole = 0; // the entries before the last end mark
  const bool checkData = format == FormatCheckingData;
  for (size_t at = HeaderSize; at + EntryHeadSize <= image.size();) {
    const uint8_t* head = &image[at];
    const uint32_t length = GetLE<uint32_t>(head + Entry::Length);
    if (length > image.size() - at - EntryHeadSize) break;
    const uint8_t* data = head + EntryHeadSize;
    const uint8_t type = head[Entry::Type];
    const uint64_t offset = GetLE<uint64_t>(head + Entry::Offset);
    if (head[Entry::Slot] >= FileCount || type > (checkData ? OriginalSize : SuperJournal) ||
        GetLE<uint32_t>(head + Entry::Check) !=
            EntryCheck(nonce, head, data, checkData ? length : 0))
      break;
    if (type == EndMark) {
      if (offset != at || length != 0) break;
      whole = entries.size();
    } else if (type == SuperJournal) {
      superJournal.assign(reinterpret_cast<const char*>(data), length);
    } else {
      entries.push_back({head[Entry::Slot], type, offset, data, length});
    }
    at += EntryHeadSize + length;
  }
  // Without end marks every entry that passed its check is whole.
  entries.resize(checkData ? entries.size() : whole);
  // A commit over several tables that erased its super journal is complete: every table's
  // files hold it, whatever their journals still say.
  if (!superJournal.empty() && whole > 0) {
    // A bare file name lies in this journal's folder.
    const std::string super =
        superJournal.find('/') != std::string::npos ? superJournal : FolderOf(path_) + superJournal;
    if (!ExactFileSize(super)) return false;
    if (leftSuperJournal != nullptr) *leftSuperJournal = super;
  }

  // Change counters as they are now: whatever the writer wrote may have been seen, so the
  // restored headers take a counter beyond it, and everyone who cached the files reads them
  // again.
  std::array<bool, FileCount> touched{};
  std::array<int32_t, FileCount> counters{};
  for (const TEntry& entry : entries)
    touched[entry.Slot] = files[entry.Slot] != nullptr;
  for (size_t slot = 0; slot < FileCount; ++slot) {
    uint8_t counter[4] = {};
    if (touched[slot] && ReadAt(*files[slot], TableFileHeader::ChangeCount, counter, 4) == 4)
      counters[slot] = GetLE<int32_t>(counter);
  }
  for (const TEntry& entry : entries)
    if (entry.Type == SavedBytes && touched[entry.Slot])
      WriteAt(*files[entry.Slot], entry.Offset, entry.Data, entry.Length);
  for (const TEntry& entry : entries) {
    if (entry.Type != OriginalSize || !touched[entry.Slot]) continue;
    TEngineFile& file = *files[entry.Slot];
    if (file.GetPhysicalSize() > entry.Offset) WriteAt(file, entry.Offset, nullptr, 0);
  }
  for (size_t slot = 0; slot < FileCount; ++slot) {
    if (!touched[slot]) continue;
    TEngineFile& file = *files[slot];
    uint8_t counter[4] = {};
    if (ReadAt(file, TableFileHeader::ChangeCount, counter, 4) == 4) {
      const uint32_t restored = GetLE<uint32_t>(counter);
      const uint32_t seen = static_cast<uint32_t>(counters[slot]);
      // Counters only move on; a later one is the greater (with wrap-around).
      const uint32_t latest = static_cast<int32_t>(seen - restored) > 0 ? seen : restored;
      PutLE<uint32_t>(counter, latest + 1);
      WriteAt(file, TableFileHeader::ChangeCount, counter, 4);
    }
    file.FlushToDisk(); // the files must hold the rollback before the journal goes
  }
  return !entries.empty();
}

} // namespace vx
