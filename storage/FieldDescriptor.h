// TFieldDescriptor: one field definition of a table as the data file stores it, the
// 768-byte descriptor block with typed accessors over its bytes (DataFileLayout.h). The
// table holds one per field plus the two virtual descriptors of RecordID and RecordHash,
// which have negative numbers and no null byte in the record. The accessors that every field
// read uses are inline.
#pragma once

#include "storage/DataFileLayout.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vx {

// Character case applied to String values as they are stored.
enum TCharCase : uint8_t { ccNone = 0, ccLower = 1, ccUpper = 2 };

class TFieldDescriptor {
public:
  using TBlock = std::array<uint8_t, FieldDesc::DescriptorSize>;

  TFieldDescriptor() = default;
  explicit TFieldDescriptor(const uint8_t* block);
  // A descriptor for a new table: number, name, type, subtype and declared size; the
  // derived sizes and the offset are filled when the definitions are set.
  TFieldDescriptor(int number, std::string_view name, uint8_t type, uint8_t subtype = estNone,
                   int size = 0);

  // The virtual fields every table has.
  static const TFieldDescriptor& RecordIDField();
  static const TFieldDescriptor& RecordHashField();

  const TBlock& Block() const { return block_; }
  TBlock& Block() { return block_; }

  // Field numbers are stored unsigned; the virtual fields' negative numbers live only in
  // memory, as the 16-bit two's complement.
  int Number() const { return GetLE<int16_t>(&block_[FieldDesc::Number]); }
  void SetNumber(int number);
  std::string_view Name() const;
  void SetName(std::string_view name);
  // The stored length of the name, which a damaged descriptor may give beyond 60.
  int NameLength() const { return block_[FieldDesc::Name]; }
  std::string_view Description() const;
  void SetDescription(std::string_view text);
  uint8_t Type() const { return block_[FieldDesc::Type]; }
  void SetType(uint8_t type) { block_[FieldDesc::Type] = type; }
  uint8_t Subtype() const { return block_[FieldDesc::Subtype]; }
  void SetSubtype(uint8_t subtype) { block_[FieldDesc::Subtype] = subtype; }
  // Declared size: characters or bytes of String, Bytes and VarBytes; 0 otherwise.
  int Size() const { return GetLE<uint16_t>(&block_[FieldDesc::Size]); }
  void SetSize(int size);
  int Decimals() const { return block_[FieldDesc::Decimals]; }
  void SetDecimals(int decimals) { block_[FieldDesc::Decimals] = static_cast<uint8_t>(decimals); }
  // The value area in the record, without the null byte.
  int PhysicalSize() const { return GetLE<uint16_t>(&block_[FieldDesc::PhysicalSize]); }
  void SetPhysicalSize(int size);
  int PhysicalDecimals() const { return block_[FieldDesc::PhysicalDecimals]; }
  void SetPhysicalDecimals(int decimals) {
    block_[FieldDesc::PhysicalDecimals] = static_cast<uint8_t>(decimals);
  }
  // The offset of the field's slot (its null byte) in the record; for a virtual field the
  // offset of the value itself.
  int Offset() const { return GetLE<uint16_t>(&block_[FieldDesc::Offset]); }
  void SetOffset(int offset);
  bool Required() const { return block_[FieldDesc::Required] != 0; }
  void SetRequired(bool value) { block_[FieldDesc::Required] = value ? 1 : 0; }
  TCharCase CharCase() const { return static_cast<TCharCase>(block_[FieldDesc::CharCase]); }
  void SetCharCase(TCharCase value) { block_[FieldDesc::CharCase] = value; }
  std::string_view MinValue() const;
  void SetMinValue(std::string_view text);
  std::string_view MaxValue() const;
  void SetMaxValue(std::string_view text);
  std::string_view DefaultValue() const;
  void SetDefaultValue(std::string_view text);
  int CompressionLevel() const { return block_[FieldDesc::Compression]; }
  void SetCompressionLevel(int level) {
    block_[FieldDesc::Compression] = static_cast<uint8_t>(level);
  }
  // A computed field has no slot in the record (result sets only, never tables).
  bool Computed() const { return block_[FieldDesc::Computed] != 0; }
  void SetComputed(bool value) { block_[FieldDesc::Computed] = value ? 1 : 0; }

  bool IsVirtual() const { return Number() < 0; }
  bool IsBlob() const { return Type() == etBlob; }
  // An Integer field the engine fills from the header's last AutoInc value.
  bool IsAutoInc() const { return Type() == etInteger && Subtype() == estAutoInc; }
  // The declared-size limit of a String, Bytes or VarBytes field; 0 for other types.
  int SizeLimit() const;
  // The physical size the type and declared size give.
  int ExpectedPhysicalSize() const { return vx::PhysicalSize(Type(), Subtype(), Size()); }
  // The bytes a field takes in the record: its null byte and value area; 0 when computed.
  int SlotSize() const { return Computed() ? 0 : 1 + PhysicalSize(); }
  // The bytes of the value area that carry the value: 4 for BLOB fields (the first block
  // number; the change counter after it stays), else the physical size.
  int ValueSize() const { return IsBlob() ? 4 : PhysicalSize(); }

private:
  TBlock block_{};
};

} // namespace vx
