// The checks of an index file's header and descriptors, run in three ways: after opening
// (the first finding raises "Header information corrupt in the table '%s'"), by
// verification (each finding is reported) and by repair (each finding is reported and
// mended). Trees that no longer match their definitions are rebuilt by the table repair.
#include "storage/EngineError.h"
#include "storage/FieldTypes.h"
#include "storage/IndexFile.h"

#include <algorithm>
#include <string>

namespace vx {

namespace L = IndexLayout;

class TIndexFileInspector {
public:
  enum class TMode : uint8_t { Check, Verify, Repair };

  TIndexFileInspector(TIndexFile& file, TMode mode) : file_(file), mode_(mode) {}

  bool Run() {
    CheckPagePointers();
    CheckPrimary();
    for (int slot = 1; slot <= file_.SecondaryCount();)
      if (CheckSecondary(slot)) ++slot; // a removed index brings the next one to this slot
    CheckFullText();
    if (!valid_ && mode_ == TMode::Repair) {
      file_.MarkChanged();
      file_.descriptorsChanged_ = true;
    }
    return valid_;
  }

private:
  TIndexDescriptor& Descriptor(int slot) {
    file_.TouchDefinitions();
    return file_.descriptors_[slot];
  }

  // Reports a finding; true when it is to be mended.
  bool Found(const std::string& message) {
    valid_ = false;
    if (mode_ == TMode::Check)
      RaiseEngineError(VXDB_HEADERCORRUPT, {.TableName = file_.tableName_});
    if (file_.reporter_)
      file_.reporter_(mode_ == TMode::Repair ? message + ", error fixed" : message);
    return mode_ == TMode::Repair;
  }

  bool ValidPage(int32_t page) const { return page >= 0 && page <= file_.PageCount(); }

  void CheckPagePointers() {
    if (!ValidPage(file_.FirstFree()) && Found("Invalid free index page pointer"))
      file_.SetFirstFree(0);
    for (int slot = 0; slot < L::SlotCount; ++slot) {
      if (!ValidPage(file_.Root(slot)) &&
          Found("Invalid root page pointer for index " + std::to_string(slot)))
        file_.SetRoot(slot, 0);
      if (!ValidPage(file_.AuxPage(slot)) &&
          Found("Invalid data root page pointer for index " + std::to_string(slot)))
        file_.SetAuxPage(slot, 0);
    }
  }

  // The number of fields listed before the first 0 entry, when the stored count agrees
  // and nothing follows them; -1 otherwise.
  static int ListedCount(const TIndexDescriptor& d) {
    int listed = 0;
    while (listed < L::MaxKeyFields && d.Fields[listed] != 0)
      ++listed;
    const bool trailing =
        std::any_of(d.Fields.begin() + listed, d.Fields.end(), [](int16_t f) { return f != 0; });
    return !trailing && listed == d.FieldCount ? listed : -1;
  }

  // Checks the field list of an index: its count, then each field. Invalid fields are
  // removed when mending. The predicate says which existing fields may be key fields.
  template <class TAllowed> void CheckFields(int slot, TAllowed allowed) {
    TIndexDescriptor& d = Descriptor(slot);
    if (ListedCount(d) < 0 && Found("Invalid key field count of " + std::to_string(d.FieldCount) +
                                    " for index " + std::to_string(slot))) {
      int listed = 0;
      while (listed < L::MaxKeyFields && d.Fields[listed] != 0)
        ++listed;
      std::fill(d.Fields.begin() + listed, d.Fields.end(), int16_t{0});
      std::fill(d.FieldDescending.begin() + listed, d.FieldDescending.end(), uint8_t{0});
      d.FieldCount = static_cast<uint8_t>(listed);
    }
    for (int i = 0; i < std::min<int>(d.FieldCount, L::MaxKeyFields);) {
      const TFieldDescriptor* field = FindTableField(file_.fields_, d.Fields[i]);
      if (d.Fields[i] != 0 && field != nullptr && allowed(*field)) {
        ++i;
        continue;
      }
      if (!Found("Invalid field number " + std::to_string(d.Fields[i]) + " in index " +
                 std::to_string(slot))) {
        ++i;
        continue;
      }
      std::copy(d.Fields.begin() + i + 1, d.Fields.end(), d.Fields.begin() + i);
      std::copy(d.FieldDescending.begin() + i + 1, d.FieldDescending.end(),
                d.FieldDescending.begin() + i);
      d.Fields.back() = 0;
      d.FieldDescending.back() = 0;
      --d.FieldCount;
      file_.SetRoot(slot, 0);
    }
  }

  static bool KeyField(const TFieldDescriptor& field) { return !field.IsBlob(); }

  // Whether the stored key size is the derived one, and the derived one suits the page.
  bool KeySizeValid(const TIndexDescriptor& d) const {
    const int length = KeyFieldsLength(d, file_.fields_);
    return ValidKeyFieldsLength(length, file_.pageSize_) &&
           d.KeySize == length + (d.Unique ? 0 : L::RecordIDSuffixSize);
  }

  // Options that only the full-text slot may have, or that no page could be read with.
  static bool OptionsValid(const TIndexDescriptor& d) {
    return d.Compression <= kcFull && !d.NoCounts;
  }

  void CheckPrimary() {
    TIndexDescriptor& d = Descriptor(L::PrimarySlot);
    if ((!d.Name.empty() || d.NameTooLong || !d.Unique || d.Fields[0] == 0) &&
        Found("Invalid primary index definition")) {
      ResetPrimary();
      return;
    }
    CheckFields(L::PrimarySlot, KeyField);
    if (!KeySizeValid(d) && Found("Invalid key size of " + std::to_string(d.KeySize) +
                                  " for index " + std::to_string(L::PrimarySlot))) {
      ResetPrimary();
      return;
    }
    if (!OptionsValid(d) &&
        Found("Invalid index definition for index " + std::to_string(L::PrimarySlot)))
      ResetPrimary();
  }

  void ResetPrimary() {
    Descriptor(L::PrimarySlot) = TIndexDescriptor::DefaultPrimary();
    file_.SetRoot(L::PrimarySlot, 0);
  }

  // False when the index was removed.
  bool CheckSecondary(int slot) {
    TIndexDescriptor& d = Descriptor(slot);
    const std::string n = std::to_string(slot);
    if (!ValidIndexNameStart(d.Name) && Found("Invalid index name for index " + n))
      d.Name = d.Name.empty() ? "_" + n : NormalIndexName("_" + d.Name);
    if (d.NameTooLong && Found("Invalid index name (too long) for index " + n))
      d.NameTooLong = false;
    for (int other = 1; other < slot; ++other) {
      if (SameIndexName(Descriptor(other).Name, d.Name) &&
          Found("Duplicate index name for index " + n)) {
        d.Name = NormalIndexName("_" + n + d.Name);
        break;
      }
    }
    CheckFields(slot, KeyField);
    if (!KeySizeValid(d) &&
        Found("Invalid key size of " + std::to_string(d.KeySize) + " for index " + n)) {
      file_.RemoveIndex(slot, true);
      return false;
    }
    if (!OptionsValid(d) && Found("Invalid index definition for index " + n)) {
      if (d.Compression > kcFull) d.Compression = kcNone;
      d.NoCounts = false;
      file_.SetRoot(slot, 0);
    }
    return true;
  }

  void CheckFullText() {
    TIndexDescriptor& d = Descriptor(L::FullTextSlot);
    CheckFields(L::FullTextSlot, IsFullTextField);
    const TIndexDescriptor expected =
        TIndexDescriptor::FullText(std::span(d.Fields.data(), d.FieldCount));
    if (d.Name != expected.Name || d.NameTooLong || d.KeySize != expected.KeySize ||
        d.Compression != expected.Compression || !d.NoCounts || d.Unique || d.Descending ||
        d.CaseInsensitive) {
      if (Found("Invalid index definition for index " + std::to_string(L::FullTextSlot))) {
        d = expected;
        file_.SetRoot(L::FullTextSlot, 0);
      }
    }
  }

  TIndexFile& file_;
  TMode mode_;
  bool valid_ = true;
};

void TIndexFile::CheckAfterOpen() {
  TIndexFileInspector(*this, TIndexFileInspector::TMode::Check).Run();
}

bool TIndexFile::VerifyOrRepair(TFileCursor* /*cursor*/, bool verifyOnly) {
  using TMode = TIndexFileInspector::TMode;
  return TIndexFileInspector(*this, verifyOnly ? TMode::Verify : TMode::Repair).Run();
}

} // namespace vx
