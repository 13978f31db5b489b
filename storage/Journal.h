// TJournal: the rollback journal of one open table, a file beside the table's files that
// makes each change of those files atomic. Before a region of the data, index or BLOB file
// is first overwritten in a change, its original bytes go to the journal, and before a file
// first grows or shrinks, its original size; the change is complete when the journal is
// emptied. Until then the journal holds what it takes to put the three files back as they
// were when the change began.
//
// The files write through the journal (TakeWrite). It compares each write with what the file
// holds there (the file's own images of its disk bytes, else a read) and keeps only the
// bytes that differ: their originals go to the journal, and only the span from the first
// to the last of them is written. A B-tree change rewrites whole pages to move a few counts,
// so this keeps both the journal and the writes to the size of the change. The invariant
// that makes it exact: a byte of the file below its original size that differs from its
// original is in the journal.
//
// Completing a change erases the journal's header (its entries stay, ignored, until the next
// change writes over them: cheaper than cutting the file each time); "empty" below means
// a journal without a valid header. The file never shrinks, so every change check can look
// at its header through a shared mapping of it (TOsFile::MapHead).
//
// Who is changing the files is told by the writer byte, a byte-range lock on the journal
// file that a writer holds from its first write until the journal is emptied (and that dies
// with the writer's process). A journal that is not empty while nobody holds that byte was
// left by a writer that is gone: whoever takes the table's locks next rolls it back
// (RecoverIfHot), under the writer byte, before it reads anything of the table.
//
// The journal file: a 16-byte header (the text "VXDBJNL", a format byte, the change's
// random nonce, the CRC-32 of those 12 bytes), then entries, each a 20-byte head (file slot,
// entry type, 2 reserved bytes, length, file offset, the CRC-32 of the nonce and the first
// 16 bytes of the head) and `length` bytes of data. An entry of type 0 holds the original
// bytes at the offset; one of type 1 (no data) holds the file's original size in its offset
// field; one of type 2 (no data, its own journal offset in the offset field) ends each
// write to the journal; one of type 3, first when there is one, holds the file name of the
// super journal of a commit over several tables (see SuperJournal.h): when that file is
// gone the change was committed, and the journal is emptied without rolling anything back. A write
// is whole exactly when its end mark is there: the system puts a write's bytes in order, and a
// writer killed part way stops at a page boundary. So a rollback takes the entries up to the last
// end mark and nothing after it, without checking every byte of data; the head's check (with the
// change's nonce) tells entries of this change from what earlier changes left in the file. The
// table's files are only written once the entries protecting them are written whole.
//
// Format 1 (written by earlier builds, still rolled back) had no end marks and a check over
// each entry's data as well; its rollback stops at the first entry whose check fails.
//
// Durability: when the table asks for it (ForceBufferFlush), the journal is flushed before
// the table's files are overwritten, the table's files are flushed before the journal's
// header is erased, and the erased header is flushed before the change is reported
// complete (then the journal is emptied), so that a power loss leaves the whole change or
// none of it as well. Otherwise nothing is flushed and emptying the journal completes the
// change: the page cache keeps the order against a killed process, not a power loss.
#pragma once

#include "platform/File.h"

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vx {

class TEngineFile;
class TStorageEngine;

class TJournal {
public:
  // The files a journal protects, by slot.
  static constexpr int FileCount = 3;
  // Original bytes are journalled in entries of at most this many bytes, and written to the
  // journal once this much is pending, so that cutting off a large file needs no copy of it
  // all at once. Writes wait in a group up to this many bytes as well; one at least this long
  // is made at once from its caller's bytes: a commit's long runs are never copied whole.
  static constexpr uint32_t MaxPiece = 128 << 10;
  using TFiles = std::array<TEngineFile*, FileCount>;

  // Messages name the table.
  explicit TJournal(std::string tableName);
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  // The journal's file name, resolved as the table's files are.
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  // How long a writer waits for the writer byte (a recovery in another process holding it).
  void SetLockWait(uint32_t retries, uint32_t waitMs) {
    retries_ = retries;
    waitMs_ = waitMs;
  }
  // Asked at each step that may flush: whether changes must survive a power loss.
  std::function<bool()> Durable;
  // The super journal that the next change names (a bare file name lies in this journal's
  // folder); empty for none.
  void SetSuperJournal(std::string fileName) { superJournal_ = std::move(fileName); }

  // Makes `file` report its writes to this journal as slot `slot`.
  void Attach(int slot, TEngineFile& file);
  // Closes the journal file (giving back the writer byte); the change in flight, if any,
  // stays in it for the next user of the table to roll back.
  void Close();

  // Told by an attached file instead of writing `count` bytes at `offset`; whether the journal
  // took the write (then it makes it itself, once the original bytes it overwrites are in the
  // journal). The first write of a change takes the writer byte and starts the journal. Only
  // the bytes that differ from what the file holds are journalled (each once per change) and
  // written. A cut (count 0) is not taken: what it takes away is journalled whole, and the file
  // cuts itself.
  bool TakeWrite(int slot, TEngineFile& file, uint64_t offset, const void* bytes, uint32_t count);
  // Between BeginGroup and EndGroup the writes taken wait, so that the original bytes of them
  // all go to the journal with one write, before any of them is made; EndGroup writes the
  // journal (flushed when durable) and then makes the writes, in order. A write over one still
  // waiting, a cut, or more than a bounded amount of waiting bytes makes the waiting ones
  // first; a write too large to wait (a commit's long runs) is made at once after them, from
  // its caller's bytes, so that it is never copied.
  void BeginGroup() { grouping_ = true; }
  void EndGroup();
  // Whether a change is in flight (written to the files, not yet complete).
  bool Active() const { return active_; }
  // The change is complete: flushes the files it wrote when durable or asked, empties the
  // journal and gives back the writer byte.
  void Commit(bool flushFiles = false);
  // Flushes the files the change in flight wrote, when durable or asked.
  void FlushFiles(bool asked);
  // Undoes the change in flight through the attached files and empties the journal. When
  // that fails the journal stays as it is, for the next user of the table, and the failure
  // is raised; either way the writer byte is given back.
  void RollBack();

  // Rolls back a journal that a writer left behind: when the journal holds a change,
  // takes the writer byte (waiting as given for a live writer to finish; "Cannot read lock
  // the table '%s'" when it does not), and if the journal is still not empty puts the files
  // back through `files` (a missing file is skipped) and empties it. Whether anything was
  // rolled back.
  bool RecoverIfHot(const TFiles& files, uint32_t retries, uint32_t waitMs);

  // For reading the files without the table's locks (opening them): takes the writer byte,
  // opening (or making) the journal first and waiting as given for a writer's change to end
  // ("Cannot read lock the table '%s'" when it does not). False, holding nothing, when no
  // journal can be opened for writing (nobody can write the table's files then either).
  bool HoldWriterByte(uint32_t retries, uint32_t waitMs);
  // With the writer byte held: rolls back what the journal holds, through `files`, and
  // empties it; whether anything was rolled back.
  bool RecoverHeld(const TFiles& files);
  // Gives back the writer byte HoldWriterByte took.
  void ReleaseWriterByte();
  // Before a table's files are opened without the table's locks (the table being opened,
  // a tool reading its files): HoldWriterByte, then rolls back a change that a writer left,
  // through files of its own with the given names (data, index, BLOB; a missing one is
  // skipped). The writer byte stays held until ReleaseWriterByte, so that no writer changes
  // the files while they are read. False, holding nothing, as HoldWriterByte.
  bool HoldForOpen(TStorageEngine& engine, const std::array<std::string, FileCount>& fileNames,
                   uint32_t retries, uint32_t waitMs);
  // Whether the journal (open) holds a change: its header is whole.
  bool HoldsChange();

private:
  struct TFileState {
    bool Touched = false;
    uint64_t OriginalSize = 0;
    // The file's size as this change leaves it, counting the waiting writes.
    uint64_t Size = 0;
    // The span the waiting writes of this file cover, [WaitStart, WaitEnd); empty when none.
    uint64_t WaitStart = 0;
    uint64_t WaitEnd = 0;
    // Regions journalled in this change, [start, end), sorted and disjoint.
    std::vector<std::pair<uint64_t, uint64_t>> Saved;
  };

  void Begin();
  void OpenJournal();
  void TakeWriterByte(uint32_t retries, uint32_t waitMs, uint16_t failureCode);
  void GiveBackWriterByte();
  // Journals the bytes of [start, end) that this change has not journalled yet: their
  // original bytes are at `original` (the bytes of start on), or, when null, read from the
  // file.
  void Save(int slot, TEngineFile& file, TFileState& state, uint64_t start, uint64_t end,
            const uint8_t* original = nullptr);
  // Adds an entry to the pending ones; its `length` bytes of data follow the head, and are
  // filled in by the caller through the pointer returned.
  uint8_t* AppendEntry(int slot, uint8_t type, uint64_t offset, uint32_t length);
  // Writes the pending entries with an end mark behind them.
  void WritePending();
  // WritePending, then flushes the journal when durable: the table's files may be written.
  void WriteProtected();
  // Writes what is pending, then makes the waiting writes.
  void FlushGroup();
  // Whether a waiting write of `slot` overlaps [start, end).
  bool Waiting(int slot, uint64_t start, uint64_t end) const;
  // Puts the files back from the journal's entries; whether there were any. Raises on
  // failure. A change of a commit over several tables whose super journal is still there
  // gives that super journal's full name through leftSuperJournal.
  bool Restore(const TFiles& files, std::string* leftSuperJournal = nullptr);
  // Erases the journal's header: nothing in it rolls anything back any more.
  void Empty();
  void Reset();
  [[noreturn]] void RaiseJournalError(uint16_t code) const;

  std::string tableName_;
  std::string path_;
  std::string superJournal_;
  TOsFile journal_;
  TFiles attached_{};
  uint32_t retries_ = 0;
  uint32_t waitMs_ = 0;
  std::mt19937 random_;
  bool active_ = false;
  bool writerByte_ = false;
  bool restoring_ = false;
  bool flushed_ = true; // everything written to the journal has been flushed
  // RecoverIfHot found the journal empty under the table's locks that the caller took for
  // the change to come: nobody can have left a change in it since, so the change's start
  // need not look again. Cleared when a change ends.
  bool seenEmpty_ = false;
  uint32_t nonce_ = 0;
  std::array<uint8_t, 16> header_{}; // this change's journal header
  uint64_t end_ = 0;                 // bytes written to the journal in this change
  std::vector<uint8_t> pending_;     // entries built, not yet written
  // The writes taken and not made yet (see BeginGroup): where each goes, and its bytes, one
  // after another in waitingBytes_.
  struct TWaitingWrite {
    TEngineFile* File;
    int Slot;
    uint64_t Offset;
    size_t At;
    uint32_t Length;
  };
  bool grouping_ = false;
  std::vector<TWaitingWrite> waiting_;
  std::vector<uint8_t> waitingBytes_;
  std::vector<uint8_t> current_; // scratch: what the file holds where a write goes
  std::vector<std::pair<uint64_t, uint64_t>> gaps_; // scratch of Save
  std::array<TFileState, FileCount> files_{};
};

} // namespace vx
