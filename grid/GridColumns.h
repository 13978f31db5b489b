// The columns of a data grid: each shows one field of the grid's record set, found by its
// FieldName each time the record set opens. A column's title and width follow the field
// unless they were set: the title is the field's display name, the width is wide enough for
// the field's display width in characters of the grid's font.
#pragma once

#include "framework/Collection.h"

#include <string>

namespace vx {

class TDBGridVx;
class TDBGridColumnVx;
class TField;

class TColumnTitleVx : public TPersistent {
public:
  explicit TColumnTitleVx(TDBGridColumnVx& column) : column_(column) {}

  // The caption set, else the field's display name, else the column's field name.
  std::string Caption() const;
  void SetCaption(const std::string& value);
  // Whether a caption was set, so that the field's name no longer applies.
  bool CaptionAssigned() const { return captionAssigned_; }

private:
  TDBGridColumnVx& column_;
  std::string caption_;
  bool captionAssigned_ = false;
};

class TDBGridColumnVx : public TCollectionItem {
public:
  explicit TDBGridColumnVx(TCollection& collection);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& value);
  // The width set, else the default for the field (64 pixels without one).
  int Width() const;
  void SetWidth(int value);
  // A picture format ("0.000") for the values of a numeric field; empty: the field's text.
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& value);
  TColumnTitleVx& Title() { return title_; }
  const TColumnTitleVx& Title() const { return title_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }

  // The field bound at the last open; null while the record set is closed or has no field
  // of that name.
  TField* Field() const { return field_; }
  TDBGridVx* Grid() const;

private:
  friend class TDBGridVx;
  friend class TColumnTitleVx;
  void TitleChanged() { Changed(); }

  std::string fieldName_;
  int width_ = 0;
  bool widthAssigned_ = false;
  std::string displayFormat_;
  TColumnTitleVx title_;
  bool visible_ = true;
  bool readOnly_ = false;
  TField* field_ = nullptr;
};

// The grid's Columns: a change to the list or to a column lays the grid out again.
class TDBGridColumnsVx : public TCollectionOf<TDBGridColumnVx> {
public:
  explicit TDBGridColumnsVx(TDBGridVx& grid) : grid_(grid) {}

  TDBGridVx& Grid() const { return grid_; }
  void Update(TCollectionItem* item) override;

private:
  TDBGridVx& grid_;
};

} // namespace vx
