// Verification and repair of the data file's header and field descriptors. Each finding is
// reported as a line of text; a repair mends what can be mended and says so (", error
// fixed"), or says that it cannot. The records themselves are checked by the table's
// verification, which runs this first.
#include "storage/DataFile.h"
#include "storage/FieldName.h"
#include "storage/LittleEndian.h"
#include "storage/ValueText.h"

#include <algorithm>

namespace vx {

namespace {

// A finding's message and what repair adds to it.
class TFindings {
public:
  TFindings(const TBufferedFile::TFindingReporter& reporter, bool verifyOnly)
      : reporter_(reporter), verifyOnly_(verifyOnly) {}

  // A finding that repair mends: `mend` runs in repair mode.
  template <class TMend> void Fixed(const std::string& message, TMend&& mend) {
    Report(message + (verifyOnly_ ? "" : ", error fixed"));
    if (!verifyOnly_) mend();
  }
  // A finding without a mend.
  void Unfixable(const std::string& message) {
    Report(message + (verifyOnly_ ? "" : ", error cannot be fixed"));
  }
  bool Found() const { return found_; }
  bool VerifyOnly() const { return verifyOnly_; }

private:
  void Report(const std::string& line) {
    found_ = true;
    if (reporter_) reporter_(line);
  }

  const TBufferedFile::TFindingReporter& reporter_;
  bool verifyOnly_;
  bool found_ = false;
};

std::string Cut(std::string text) {
  if (text.size() > MaxFieldNameLength) text.resize(MaxFieldNameLength);
  return text;
}

} // namespace

bool TDataFile::VerifyOrRepair(TFileCursor* /*cursor*/, bool verifyOnly) {
  TFindings findings(reporter_, verifyOnly);
  const std::string inHeader = " in table header";

  int offset = RecordLayout::HeaderSize;
  for (size_t i = 0; i < fields_.size(); ++i) {
    TFieldDescriptor& field = fields_[i];
    const int position = static_cast<int>(i + 1);
    const std::string number = std::to_string(position);
    auto nameOf = [&field] { return std::string(field.Name()); };

    if (field.Name().empty()) {
      findings.Fixed("Invalid field name (blank) for field # " + number + inHeader,
                     [&] { field.SetName("Repaired_Fld" + number); });
    } else if (!IsFieldNameStart(field.Name().front())) {
      findings.Fixed("Invalid field name (first character) for field " + nameOf() + inHeader,
                     [&] { field.SetName(Cut("_" + nameOf())); });
    }
    if (field.NameLength() > static_cast<int>(MaxFieldNameLength))
      findings.Fixed("Invalid field name (too long) for field " + nameOf() + inHeader,
                     [&] { field.SetName(field.Name()); }); // rewritten at 60
    const bool duplicate =
        std::any_of(fields_.begin(), fields_.end(), [&field](const TFieldDescriptor& other) {
          return &other != &field && SameFieldName(other.Name(), field.Name());
        });
    // The field number makes the name unique; the underscore before it keeps the name
    // one that may start a field name, so that the mended table opens.
    if (duplicate)
      findings.Fixed("Invalid field name (duplicate) for field " + nameOf() + inHeader,
                     [&] { field.SetName(Cut("_" + std::to_string(field.Number()) + nameOf())); });

    if (field.Type() == 0)
      findings.Unfixable("Invalid field data type (Unknown) for field " + nameOf() + inHeader);
    const int limit = field.SizeLimit();
    const std::string sizeNote = " (" + std::to_string(field.Size()) + ")";
    if (limit > 0 && field.Size() > limit)
      findings.Fixed("Invalid field length for field " + nameOf() + inHeader + sizeNote,
                     [&] { field.SetSize(limit); });
    else if (limit > 0 && field.Size() == 0)
      findings.Unfixable("Invalid field length for field " + nameOf() + inHeader + sizeNote);
    else if (limit == 0 && field.Size() != 0)
      findings.Fixed("Invalid field length for field " + nameOf() + inHeader,
                     [&] { field.SetSize(0); });
    field.SetPhysicalSize(field.ExpectedPhysicalSize());

    if (!IsValidValueText(field, field.DefaultValue()))
      findings.Fixed("Invalid default value for field " + nameOf() + inHeader,
                     [&] { field.SetDefaultValue({}); });
    if (!IsValidValueText(field, field.MinValue()))
      findings.Fixed("Invalid minimum value for field " + nameOf() + inHeader,
                     [&] { field.SetMinValue({}); });
    if (!IsValidValueText(field, field.MaxValue()))
      findings.Fixed("Invalid maximum value for field " + nameOf() + inHeader,
                     [&] { field.SetMaxValue({}); });
    if (field.Type() != etBCD && field.Decimals() != 0)
      findings.Fixed("Invalid field decimals for field " + nameOf() + inHeader,
                     [&] { field.SetDecimals(0); });
    field.SetPhysicalDecimals(field.Decimals());

    const int expected = field.Computed() ? 0 : offset;
    if (field.Offset() != expected)
      findings.Fixed("Invalid field offset for field " + nameOf() + inHeader,
                     [&] { field.SetOffset(expected); });
    offset += field.SlotSize();
    if (field.Number() != position)
      findings.Fixed("Invalid field number for field " + nameOf() + inHeader,
                     [&] { field.SetNumber(position); });
  }

  // The table. The record size the fields give is the one the rest is measured by, so that
  // verification reports what repair would find after mending it.
  std::vector<TFieldDescriptor> laidOut = fields_;
  const int recordSize = LayOut(laidOut);
  if (recordSize > MaxRecordSize) {
    // Only fields that verification left unmended can give such a size.
    findings.Unfixable("Invalid physical record length in table header");
    return false;
  }
  if (RecordSize() != recordSize)
    findings.Fixed("Invalid physical record length in table header", [&] {
      PutLE<uint16_t>(&header_[DataHeader::RecordSize], static_cast<uint16_t>(recordSize));
      DiscardBuffers(); // cached under the old size
      ResetCache();
    });
  const uint64_t recordArea = GetFirstBufferOffset();
  const uint64_t fileSize = GetPhysicalSize();
  const uint64_t afterDescriptors = fileSize > recordArea ? fileSize - recordArea : 0;
  const uint64_t records = afterDescriptors / static_cast<uint64_t>(recordSize);
  if (afterDescriptors % static_cast<uint64_t>(recordSize) != 0)
    findings.Fixed("Physical records not aligned on even record size boundaries", [&] {
      TFileLockGuard hold(*this);
      Seek(TSeekOrigin::Beginning, static_cast<int64_t>(recordArea + records * recordSize));
      WriteBytes(nullptr, 0);
    });
  if (static_cast<uint64_t>(NextRecordNumber()) != records + 1)
    findings.Fixed("Physical record count not correct", [&] {
      DiscardBuffers(); // none may stand for a record that is not there
      SetNextRecordNumber(static_cast<int32_t>(records + 1));
    });
  if (FirstFree() < 0 || static_cast<uint64_t>(FirstFree()) > records)
    findings.Fixed("Invalid next free record pointer", [&] { SetFirstFree(0); });
  const auto blobFields = std::count_if(fields_.begin(), fields_.end(),
                                        [](const TFieldDescriptor& f) { return f.IsBlob(); });
  if (BlobFieldCount() != blobFields)
    findings.Fixed("Invalid BLOB field count in table header", [&] {
      PutLE<int16_t>(&header_[DataHeader::BlobFieldCount], static_cast<int16_t>(blobFields));
    });

  if (!verifyOnly) {
    // The table's record pass puts every deleted record back on the chain.
    header_[DataHeader::Version] = TableFormatVersion;
    SetFirstFree(0);
    SetHeaderChanged(true);
    descriptorsChanged_ = true;
  }
  return !findings.Found();
}

bool TDataFile::LayoutValid() const {
  std::vector<TFieldDescriptor> laidOut = fields_;
  const int recordSize = LayOut(laidOut);
  if (recordSize > MaxRecordSize || RecordSize() != recordSize) return false;
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].Offset() != laidOut[i].Offset() ||
        fields_[i].PhysicalSize() != laidOut[i].PhysicalSize())
      return false;
  return true;
}

} // namespace vx
