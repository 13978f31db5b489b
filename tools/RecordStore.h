// Stores the records of insert and import through a cursor, with their BLOB values, and
// keeps count of what is stored. How records reach the files is the command's choice:
//
//   EachRecord  every record is written through to the files as it is inserted;
//   Batches     records go in transactions of up to BatchRecords records (or BatchBytes of
//               input), each committed before the next starts: far fewer writes than one
//               per record, and the memory of a transaction stays bounded;
//   WholeInput  one transaction for everything, committed at the end or rolled back.
//
// Whatever the way, a record refused by the engine leaves the table as it was, so that
// after a failure the records before it can still be kept (Abandon). With acknowledgements
// on, each stored record is reported on standard output as a JSON line, {"RecordID": 7,
// "Id": 7} (the RecordID and each AutoInc field), as soon as it is in the files: at once
// when written through, else when its transaction commits.
#pragma once

#include "tools/RecordJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx {
class TDataCursor;
class TDataDirectory;
} // namespace vx

namespace vx::tools {

enum class TStoreMode { EachRecord, Batches, WholeInput };

// "1 record", "2 records".
std::string RecordCountText(int64_t count);

class TRecordStore {
public:
  static constexpr int64_t BatchRecords = 10'000;
  static constexpr int64_t BatchBytes = 16 << 20;

  // Starts the transaction the mode needs.
  TRecordStore(TDataDirectory& database, TDataCursor& cursor, const TRecordJson& records,
               TStoreMode mode, bool acknowledge);
  // Rolls back what is not committed (a command that failed without Abandon).
  ~TRecordStore();
  TRecordStore(const TRecordStore&) = delete;
  TRecordStore& operator=(const TRecordStore&) = delete;

  // Inserts a record image; its BLOB values go in through the cursor's BLOB handles.
  // `inputBytes` is the size of its input, counted towards a batch. Failures are the
  // engine's (the record is then not stored; Abandon says what is kept).
  void Insert(uint8_t* record, const std::vector<TBlobValue>& blobs, size_t inputBytes);
  // Commits what is pending and prints its acknowledgements.
  void Finish();
  // After a failure: keeps the records inserted before it (commits them; WholeInput rolls
  // everything back instead) and returns what is kept as the text that ends the failure's
  // message: "(nothing was imported)", "(2 records before it were imported)".
  std::string Abandon(const std::string& verb);

  // The records inserted so far, stored or pending.
  int64_t Inserted() const { return committed_ + pending_; }

private:
  void Begin();
  void Commit();
  void Acknowledge();

  TDataDirectory& database_;
  TDataCursor& cursor_;
  const TRecordJson& records_;
  const TStoreMode mode_;
  const bool acknowledge_;
  std::string tableName_;
  int64_t committed_ = 0; // in the files
  int64_t pending_ = 0;   // in the open transaction
  int64_t pendingBytes_ = 0;
  bool inTransaction_ = false;
  std::vector<uint8_t> stored_;               // a record read back for its acknowledgement
  std::vector<std::string> acknowledgements_; // of the pending records
};

} // namespace vx::tools
