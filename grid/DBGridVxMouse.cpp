// The mouse, the wheel and the scroll bars of the grid.
#include "dataset/DataSet.h"
#include "grid/DBGridVx.h"
#include "grid/GridView.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

namespace vx {
namespace {

// How near a title's right edge the mouse must be to resize the column.
constexpr int kEdgeReach = 2;
// Narrowest width a resize drag can give a column.
constexpr int kMinColumnWidth = 8;
// The positions of the scroll bar of a record set that has no record numbers.
constexpr int kUnsequencedLast = 4;

} // namespace

// Returns the column and row under the point: row -1 is the title and column -1 the indicator;
// returns false below the rows or right of the columns.
bool TDBGridVx::CellAt(const QPoint& point, int& column, int& row) const {
  const int titleHeight = TitleHeight();
  if (point.y() < titleHeight) {
    row = -1;
  } else {
    // For example, titleHeight 20, rowHeight 18 and y 60 give row 2.
    row = (point.y() - titleHeight) / RowHeight();
    // max(1, ...) lets a click on the first row of an empty set still hit row 0.
    if (!dataLink_.Active() || row >= std::max(1, dataLink_.RecordCount())) return false;
  }
  column = -1;
  if (point.x() < IndicatorWidth()) return true;
  const int colLine = (options_ & Flag(dgColLines)) ? LineWidth() : 0;
  for (int i = leftCol_; i < columns_.Count(); ++i) {
    const QRect cell = CellRect(i, 0);
    if (cell.isEmpty()) continue;
    // A column's hit area also takes the vertical line after it.
    if (point.x() >= cell.left() && point.x() <= cell.right() + colLine) {
      column = i;
      return true;
    }
  }
  return false;
}

std::string TDBGridVx::CellHint(const QPoint& point, QRect& cell) {
  int column = -1;
  int row = -1;
  // A hint is asked only when a handler is set and the point lies on a data cell within the
  // buffered rows.
  if (!OnGetCellHint || !CellAt(point, column, row) || column < 0 || row < 0 ||
      row >= dataLink_.RecordCount())
    return {};
  cell = CellRect(column, row);
  const int saved = dataLink_.ActiveRecord();
  // The handler reads the hovered row through the active record; it is restored on both the normal
  // and the throwing path.
  dataLink_.SetActiveRecord(row);
  std::string hint;
  try {
    OnGetCellHint(*this, columns_.Items(column), hint);
  } catch (...) {
    dataLink_.SetActiveRecord(saved);
    throw;
  }
  dataLink_.SetActiveRecord(saved);
  return hint;
}

int TDBGridVx::ColumnEdgeAt(const QPoint& point) const {
  if (point.y() >= TitleHeight()) return -1;
  for (int i = leftCol_; i < columns_.Count(); ++i) {
    const QRect cell = CellRect(i, -1);
    // Hits within kEdgeReach of the separator pixel, e.g. right() 99 catches x from 98 to 102.
    if (!cell.isEmpty() && std::abs(point.x() - (cell.right() + 1)) <= kEdgeReach) return i;
  }
  return -1;
}

void TDBGridVx::MousePress(const QPoint& point, Qt::MouseButton button, bool doubleClick) {
  if (button != Qt::LeftButton) return;
  int column = -1;
  int row = 0;
  // A press in the title row never selects a cell: on an edge it starts a resize, on a title a
  // possible move, only with dgColumnResize.
  if (point.y() < TitleHeight()) {
    if (!(options_ & Flag(dgColumnResize))) return;
    dragStart_ = point;
    dragColumn_ = ColumnEdgeAt(point);
    if (dragColumn_ >= 0) {
      drag_ = TDrag::Resize;
    } else if (CellAt(point, column, row) && column >= 0) {
      drag_ = TDrag::Pending;
      dragColumn_ = column;
    }
    return;
  }
  if (!CellAt(point, column, row) || !dataLink_.Active()) return;
  // A click on the focused cell opens its editor.
  const bool focusedCell = row == dataLink_.ActiveRecord() && column == selectedIndex_;
  // Moves the record set by the row difference, e.g. active 2 and clicked 5 moves by 3.
  if (row != dataLink_.ActiveRecord()) DataSet()->MoveBy(row - dataLink_.ActiveRecord());
  // A click in the indicator only changes the record.
  if (column < 0) return;
  SetSelectedIndex(column);
  if (focusedCell || doubleClick) ShowEditor();
}

void TDBGridVx::MouseMove(const QPoint& point) {
  switch (drag_) {
  case TDrag::None:
    // Without a drag, the cursor shows where a resize can start.
    View().viewport()->setCursor((options_ & Flag(dgColumnResize)) && ColumnEdgeAt(point) >= 0
                                     ? Qt::SplitHCursor
                                     : Qt::ArrowCursor);
    return;
  case TDrag::Resize: {
    const QRect title = CellRect(dragColumn_, -1);
    // Width runs from the title's left edge to the mouse, e.g. left 40 and x 43 give 3, raised to
    // 8.
    columns_.Items(dragColumn_).SetWidth(std::max(kMinColumnWidth, point.x() - title.left()));
    return;
  }
  case TDrag::Pending:
    // A pending press turns into a move once the mouse has gone the platform drag distance.
    if ((point - dragStart_).manhattanLength() < QApplication::startDragDistance()) return;
    drag_ = TDrag::Move;
    [[fallthrough]];
  case TDrag::Move: {
    int column = -1;
    int row = 0;
    // y 0 lies in the title row, so only x picks the target column.
    dragTarget_ = CellAt(QPoint(point.x(), 0), column, row) ? column : -1;
    View().viewport()->update();
    return;
  }
  }
}

void TDBGridVx::MouseRelease(const QPoint& point) {
  // The drag ends on any release, whatever kind it was.
  const TDrag drag = std::exchange(drag_, TDrag::None);
  dragTarget_ = -1;
  if (drag != TDrag::Move) return;
  int target = -1;
  int row = 0;
  if (!CellAt(QPoint(point.x(), 0), target, row) || target < 0 || target == dragColumn_) {
    View().viewport()->update();
    return;
  }
  // The selected column is kept by object, because SetIndex reorders the columns and its index may
  // shift.
  TDBGridColumnVx* selected = SelectedColumn();
  columns_.Items(dragColumn_).SetIndex(target);
  if (selected != nullptr) selectedIndex_ = selected->Index();
  LayoutGrid();
}

void TDBGridVx::Wheel(int delta) {
  constexpr int kNotch = 120;
  // Wheel deltas add up until a 120-unit notch; the remainder is kept, so two deltas of 60 give
  // one step back, and -180 gives one step forward with -60 left.
  wheelDelta_ += delta;
  const int steps = wheelDelta_ / kNotch;
  wheelDelta_ -= steps * kNotch;
  if (steps != 0) MoveBy(-steps);
}

void TDBGridVx::VerticalScroll(int action, int position) {
  if (dataLink_.Active()) {
    TDataSet* dataSet = DataSet();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      dataSet->MoveBy(1);
      break;
    case QAbstractSlider::SliderSingleStepSub:
      dataSet->MoveBy(-1);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      dataSet->MoveBy(VisibleRowCount());
      break;
    case QAbstractSlider::SliderPageStepSub:
      dataSet->MoveBy(-VisibleRowCount());
      break;
    case QAbstractSlider::SliderToMinimum:
      dataSet->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      dataSet->Last();
      break;
    // The slider's position counts from 0, record numbers from 1.
    case QAbstractSlider::SliderMove:
      // The thumb let go: a sequenced record set goes to that record number.
      if (dataSet->IsSequenced())
        dataSet->SetRecNo(position + 1);
      else if (position <= 0)
        dataSet->First();
      else if (position >= kUnsequencedLast)
        dataSet->Last();
      break;
    default:
      break;
    }
  }
  // Resynchronises both scroll bars after every action, also when the link is inactive.
  UpdateScrollBars();
}

void TDBGridVx::HorizontalScroll(int position) {
  if (position == leftCol_) return;
  // Keeps leftCol_ between 0 and the last column index.
  leftCol_ = std::clamp(position, 0, std::max(0, columns_.Count() - 1));
  // An open editor follows its cell.
  if (EditorMode()) editor_->setGeometry(CellRect(selectedIndex_, dataLink_.ActiveRecord()));
  View().viewport()->update();
}

void TDBGridVx::UpdateScrollBars() {
  QScrollBar& vertical = *View().verticalScrollBar();
  {
    // Signals are blocked so that setting the range and value does not call back into
    // VerticalScroll.
    const QSignalBlocker blocker(&vertical);
    const TDataSet* dataSet = dataLink_.Active() ? DataSet() : nullptr;
    if (dataSet == nullptr) {
      vertical.setRange(0, 0);
    } else if (dataSet->IsSequenced()) {
      // The position of the current record among all; a new record has no number yet and
      // shows where it will go.
      const int count = dataSet->GetRecordCount();
      int recNo = dataSet->RecNo();
      // A record without a number sits after the last one at Eof, e.g. 10 records give 11;
      // otherwise it keeps the thumb's place.
      if (recNo < 1) recNo = dataSet->Eof() ? count + 1 : vertical.value() + 1;
      // The range grows by one for a record past the end: count 10 and recNo 11 give range 0 to 10
      // and value 10.
      vertical.setRange(0, std::max(0, count - 1 + (recNo > count ? 1 : 0)));
      vertical.setPageStep(VisibleRowCount());
      vertical.setValue(recNo - 1);
    } else {
      vertical.setRange(0, kUnsequencedLast);
      vertical.setPageStep(1);
      // Three positions only: 0 at the beginning, kUnsequencedLast at the end, half of it
      // (integer) between.
      vertical.setValue(dataSet->Bof()   ? 0
                        : dataSet->Eof() ? kUnsequencedLast
                                         : kUnsequencedLast / 2);
    }
  }
  // The last first column that still leaves the columns after it room to show.
  QScrollBar& horizontal = *View().horizontalScrollBar();
  const int available = View().viewport()->width() - IndicatorWidth();
  const int colLine = (options_ & Flag(dgColLines)) ? LineWidth() : 0;
  int maxLeft = -1;
  // Sums widths from the last visible column backward and stops at the first one that no longer
  // fits, e.g. available 200 and widths 80, 80, 80 end on the second-to-last column; the last
  // column always counts.
  for (int i = columns_.Count() - 1, width = 0; i >= 0; --i) {
    if (!columns_.Items(i).Visible()) continue;
    width += columns_.Items(i).Width() + colLine;
    if (width > available && maxLeft >= 0) break;
    maxLeft = i;
  }
  // -1, when no column is visible, becomes 0.
  maxLeft = std::max(0, maxLeft);
  const QSignalBlocker blocker(&horizontal);
  horizontal.setRange(0, maxLeft);
  horizontal.setPageStep(1);
  horizontal.setValue(leftCol_);
}

} // namespace vx
