// Field definitions: the columns a concrete record set reads from its table when it opens.
// Fields are bound to them by name, and default field objects are made from them.
#pragma once

#include "dataset/FieldTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace vx {

class TField;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  // The column's number, 1-based; Add numbers it by position when left 0.
  int FieldNo = 0;
  bool InternalCalcField = false;
  int Precision = 0;

  // A new field object of the class for DataType, set up from this definition; null for
  // a type that has no field class.
  std::unique_ptr<TField> CreateField() const;
};

class TFieldDefs {
public:
  void Add(TFieldDef def);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  // Position of the definition of that name (compared without regard to case), or -1.
  int IndexOf(const std::string& name) const;
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // False when the definitions must be read again from the table.
  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }

private:
  std::vector<TFieldDef> items_;
  bool updated_ = false;
};

} // namespace vx
