/*
 * Reads and writes a stored descriptor block in place. Numbers and sizes are 16-bit little-endian
 * values, and texts are short strings with fixed capacities, so a block can be copied straight to
 * or from the data file. It also builds the two virtual descriptors that every table shares. These
 * are created once and handed out by reference.
 */
#include "storage/FieldDescriptor.h"

#include "storage/LittleEndian.h"
#include "storage/ShortString.h"

#include <algorithm>

namespace vx {

namespace {

TFieldDescriptor VirtualField(int number, std::string_view name, uint8_t type, uint8_t subtype,
                              int size, int physicalSize, int offset) {
  // It uses the public constructor so the virtual fields are encoded the same way as stored ones.
  // It then sets the physical size and offset that a new-table descriptor only gets later.
  TFieldDescriptor field(number, name, type, subtype, size);
  field.SetPhysicalSize(physicalSize);
  field.SetOffset(offset);
  return field;
}

} // namespace

TFieldDescriptor::TFieldDescriptor(const uint8_t* block) {
  // Exactly DescriptorSize bytes are copied, so the caller must pass a block at least that long.
  std::copy_n(block, block_.size(), block_.begin());
}

TFieldDescriptor::TFieldDescriptor(int number, std::string_view name, uint8_t type, uint8_t subtype,
                                   int size) {
  SetNumber(number);
  SetName(name);
  SetType(type);
  SetSubtype(subtype);
  SetSize(size);
}

const TFieldDescriptor& TFieldDescriptor::RecordIDField() {
  // This is a function-local static: it is built once on the first call, with thread-safe
  // initialization, and every caller gets the same object.
  static const TFieldDescriptor field =
      VirtualField(kRecordIDField, "RecordID", etInteger, estNone, 0, 4, RecordLayout::RecordID);
  return field;
}

const TFieldDescriptor& TFieldDescriptor::RecordHashField() {
  static const TFieldDescriptor field = VirtualField(
      kRecordHashField, "RecordHash", etBytes, estRecordHash, 16, 16, RecordLayout::RecordHash);
  return field;
}

void TFieldDescriptor::SetNumber(int number) {
  // The cast keeps only the low 16 bits. For example, -1 is stored as 65535, and Number turns it
  // back into -1 by reading it as int16_t.
  PutLE<uint16_t>(&block_[FieldDesc::Number], static_cast<uint16_t>(number));
}

std::string_view TFieldDescriptor::Name() const {
  return GetShortString(&block_[FieldDesc::Name], FieldDesc::NameCapacity);
}
void TFieldDescriptor::SetName(std::string_view name) {
  PutShortString(&block_[FieldDesc::Name], FieldDesc::NameCapacity, name);
}

std::string_view TFieldDescriptor::Description() const {
  return GetShortString(&block_[FieldDesc::Description], FieldDesc::DescriptionCapacity);
}
void TFieldDescriptor::SetDescription(std::string_view text) {
  PutShortString(&block_[FieldDesc::Description], FieldDesc::DescriptionCapacity, text);
}

void TFieldDescriptor::SetSize(int size) {
  // A size above 65535 wraps when it is cast. SizeLimit gives the range that String, Bytes and
  // VarBytes sizes are meant to stay within.
  PutLE<uint16_t>(&block_[FieldDesc::Size], static_cast<uint16_t>(size));
}

void TFieldDescriptor::SetPhysicalSize(int size) {
  PutLE<uint16_t>(&block_[FieldDesc::PhysicalSize], static_cast<uint16_t>(size));
}

void TFieldDescriptor::SetOffset(int offset) {
  PutLE<uint16_t>(&block_[FieldDesc::Offset], static_cast<uint16_t>(offset));
}

std::string_view TFieldDescriptor::MinValue() const {
  return GetShortString(&block_[FieldDesc::MinValue], FieldDesc::ValueTextCapacity);
}
void TFieldDescriptor::SetMinValue(std::string_view text) {
  PutShortString(&block_[FieldDesc::MinValue], FieldDesc::ValueTextCapacity, text);
}

std::string_view TFieldDescriptor::MaxValue() const {
  return GetShortString(&block_[FieldDesc::MaxValue], FieldDesc::ValueTextCapacity);
}
void TFieldDescriptor::SetMaxValue(std::string_view text) {
  PutShortString(&block_[FieldDesc::MaxValue], FieldDesc::ValueTextCapacity, text);
}

std::string_view TFieldDescriptor::DefaultValue() const {
  return GetShortString(&block_[FieldDesc::DefaultValue], FieldDesc::ValueTextCapacity);
}
void TFieldDescriptor::SetDefaultValue(std::string_view text) {
  PutShortString(&block_[FieldDesc::DefaultValue], FieldDesc::ValueTextCapacity, text);
}

int TFieldDescriptor::SizeLimit() const {
  // Types without a declared size give 0 whatever their subtype. Among sized types, only a String
  // with the wide subtype gets kMaxWideStringSize. Plain String, Bytes and VarBytes all get
  // kMaxStringSize.
  if (!HasDeclaredSize(Type())) return 0;
  return Type() == etString && Subtype() == estWideString ? kMaxWideStringSize : kMaxStringSize;
}

} // namespace vx
