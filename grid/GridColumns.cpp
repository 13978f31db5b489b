/*
 * Works out what a column shows when nothing was set. The title falls back to the field and the
 * width to the field's display width. Each setter stores its value and then calls Changed, which
 * reaches TDBGridColumnsVx::Update and lays the grid out again.
 */
#include "grid/GridColumns.h"

#include "dataset/Field.h"
#include "grid/DBGridVx.h"

#include <QFontMetrics>
#include <QWidget>

namespace vx {

std::string TColumnTitleVx::Caption() const {
  if (captionAssigned_) return caption_;
  // While the record set is closed, or has no field of that name, the title shows the raw field
  // name.
  if (column_.Field() != nullptr) return column_.Field()->DisplayName();
  return column_.FieldName();
}

void TColumnTitleVx::SetCaption(const std::string& value) {
  caption_ = value;
  // After this, the caption stays fixed even when it was set to empty.
  captionAssigned_ = true;
  column_.TitleChanged();
}

TDBGridColumnVx::TDBGridColumnVx(TCollection& collection)
    : TCollectionItem(collection), title_(*this) {}

TDBGridVx* TDBGridColumnVx::Grid() const {
  // The cast depends on every column belonging to a TDBGridColumnsVx.
  return &static_cast<TDBGridColumnsVx&>(Collection()).Grid();
}

void TDBGridColumnVx::SetFieldName(const std::string& value) {
  fieldName_ = value;
  Changed();
}

int TDBGridColumnVx::Width() const {
  if (widthAssigned_) return width_;
  constexpr int kDefaultWidth = 64;
  if (field_ == nullptr) return kDefaultWidth;
  // Qt's fonts have no overhang: the advance of "0" is the whole character cell.
  const QFontMetrics metrics(Grid()->Widget().font());
  // For example, with a "0" that is 7 pixels wide and a display width of 10, the width is 7 * 10 +
  // 4 = 74.
  return metrics.horizontalAdvance(QLatin1Char('0')) * field_->DisplayWidth() + 4;
}

void TDBGridColumnVx::SetWidth(int value) {
  width_ = value;
  widthAssigned_ = true;
  Changed();
}

void TDBGridColumnVx::SetDisplayFormat(const std::string& value) {
  displayFormat_ = value;
  Changed();
}

void TDBGridColumnVx::SetVisible(bool value) {
  visible_ = value;
  Changed();
}

// Any change, to the list or to a single column, runs the grid's ColumnsChanged.
void TDBGridColumnsVx::Update(TCollectionItem*) {
  grid_.ColumnsChanged();
}

} // namespace vx
