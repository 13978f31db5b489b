// Drawing the grid: the title row, the indicator column, the cells and the lines between
// them, in the flat or the three-dimensional look.
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "framework/ui/ResourceModule.h"
#include "grid/DBGridVx.h"
#include "grid/GridView.h"

#include <QPainter>

namespace vx {
namespace {

// Inset, in pixels, between a cell's edge and its text on each side, used for title and data cells
// alike.
constexpr int kTextMargin = 2;

// What one visible cell shows, read from the record set before anything is drawn.
struct TCellView {
  // Index into columns_, compared with selectedIndex_ to choose which data cell gets the
  // highlight.
  int Column;
  QRect Rect;
  QString Text;
  TAlignment Alignment;
};

// Maps the field's alignment to Qt flags; taLeftJustify and any other value fall through to left,
// and every case centres the text vertically.
Qt::Alignment TextAlignment(TAlignment alignment) {
  switch (alignment) {
  case taRightJustify:
    return Qt::AlignRight | Qt::AlignVCenter;
  case taCenter:
    return Qt::AlignHCenter | Qt::AlignVCenter;
  case taLeftJustify:
    break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Resets the record set's active record after the cells of other rows were read.
class TActiveRecordScope {
public:
  // Saves the active record when built and restores it in the destructor, so the data link is back
  // on its row even when reading a field throws; the destructor runs before the catch block in
  // Paint.
  explicit TActiveRecordScope(TGridDataLinkVx& link) : link_(link), saved_(link.ActiveRecord()) {}
  ~TActiveRecordScope() { link_.SetActiveRecord(saved_); }
  TActiveRecordScope(const TActiveRecordScope&) = delete;
  TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

private:
  TGridDataLinkVx& link_;
  int saved_;
};

} // namespace

// Indicator image for the current row: none when the link is inactive, a pen-like image in Edit,
// an insert image in Insert, otherwise the arrow; Paint loads it through LoadBitmapResource.
std::string TDBGridVx::IndicatorImage() const {
  if (!dataLink_.Active()) return {};
  switch (DataSet()->State()) {
  case TDataSetState::Edit:
    return "DBEDITVX";
  case TDataSetState::Insert:
    return "DBINSERTVX";
  default:
    return "DBGARROWVX";
  }
}

// Paints in layers: background, then the texts of all visible cells, then the title row, the
// indicator column and finally the data cells, each data cell followed by its grid lines.
void TDBGridVx::Paint(QPainter& painter, const QRect& area) {
  const QPalette& palette = Widget().palette();
  const auto color = [&palette](TColor value) { return ColorToQColor(value, palette); };
  const QRect client = View().viewport()->rect();
  painter.fillRect(area, color(clWindow));

  const bool active = dataLink_.Active();
  // With no active link rows is 0, so no indicator or data cells are drawn, and activeRow -1
  // matches no row.
  const int rows = active ? dataLink_.RecordCount() : 0;
  const int activeRow = active ? dataLink_.ActiveRecord() : -1;
  const int titleHeight = TitleHeight();
  const int rowHeight = RowHeight();
  const int indicatorWidth = IndicatorWidth();
  const bool colLines = options_ & Flag(dgColLines);
  const bool rowLines = options_ & Flag(dgRowLines);

  std::vector<int> shown;
  // A column is drawn only if its rectangle is not empty and it starts left of the viewport's
  // right edge; columns before leftCol_ are scrolled out.
  for (int i = leftCol_; i < columns_.Count(); ++i) {
    const QRect cell = CellRect(i, 0);
    if (!cell.isEmpty() && cell.left() < client.right()) shown.push_back(i);
  }

  // The texts first: a failure reading a field is shown once the painting is done.
  std::vector<std::vector<TCellView>> cells(static_cast<size_t>(rows));
  // If a field read throws, rows already read keep their cells and the later rows stay empty, so
  // only the window background shows there.
  try {
    TActiveRecordScope scope(dataLink_);
    for (int row = 0; row < rows; ++row) {
      // Moving the buffered active record makes CellText and the field read that row's values.
      dataLink_.SetActiveRecord(row);
      for (int column : shown) {
        const TDBGridColumnVx& item = columns_.Items(column);
        const TField* field = item.Field();
        cells[static_cast<size_t>(row)].push_back(
            {column, CellRect(column, row), QString::fromStdString(CellText(item)),
             field != nullptr ? field->Alignment() : taLeftJustify});
      }
    }
  } catch (...) {
    ShowErrorLater(std::current_exception());
  }

  // The lines between fixed cells: grey in the flat look, dark otherwise.
  const QColor fixedLine = flat_ ? QColor(128, 128, 128) : color(clWindowFrame);
  const bool raised = optionsVx_ & Flag(dgxFixed3D);
  // Fills the button face; with dgxFixed3D it adds a highlight on the top and left edges, and a
  // shadow on the bottom and right only outside the flat look.
  const auto drawFixedCell = [&](const QRect& rect) {
    painter.fillRect(rect, color(clBtnFace));
    if (raised) {
      painter.setPen(color(clBtnHighlight));
      painter.drawLine(rect.topLeft(), rect.topRight());
      painter.drawLine(rect.topLeft(), rect.bottomLeft());
      if (!flat_) {
        painter.setPen(color(clBtnShadow));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
      }
    }
    painter.setPen(fixedLine);
    // QRect::right() is left + width - 1, so right() + 1 is the first pixel past the cell; callers
    // shrink the rectangle by LineWidth() to leave this gap.
    painter.drawLine(rect.right() + 1, rect.top(), rect.right() + 1, rect.bottom() + 1);
    painter.drawLine(rect.left(), rect.bottom() + 1, rect.right() + 1, rect.bottom() + 1);
  };

  // Title row.
  if (titleHeight > 0) {
    const QFont titleFont = titleFont_.ToQFont();
    // The corner cell above the indicator column.
    if (indicatorWidth > 0)
      drawFixedCell(QRect(0, 0, indicatorWidth - LineWidth(), titleHeight - LineWidth()));
    for (int column : shown) {
      const QRect rect = CellRect(column, -1);
      drawFixedCell(rect);
      painter.setFont(titleFont);
      painter.setPen(ColorToQColor(titleFont_.Color(), palette));
      painter.drawText(rect.adjusted(kTextMargin, 0, -kTextMargin, 0),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(columns_.Items(column).Title().Caption()));
    }
    // While a column is being dragged to a new place, a 2-pixel bar from target.left() - 1 marks
    // where it will land.
    if (drag_ == TDrag::Move && dragTarget_ >= 0) {
      const QRect target = CellRect(dragTarget_, -1);
      painter.fillRect(QRect(target.left() - 1, 0, 2, titleHeight), color(clHighlight));
    }
  }

  // Indicator column.
  if (indicatorWidth > 0) {
    for (int row = 0; row < rows; ++row) {
      // Row top is titleHeight + row * rowHeight, e.g. 20 + 2 * 18 = 56 for the third row; the
      // height loses the line width only when row lines are drawn.
      const QRect rect(0, titleHeight + row * rowHeight, indicatorWidth - LineWidth(),
                       rowHeight - (rowLines ? LineWidth() : 0));
      drawFixedCell(rect);
      if (row != activeRow) continue;
      // Only the active row gets the image.
      const QPixmap pixmap = LoadBitmapResource(IndicatorImage());
      // The image is centred with integer division: an 11-pixel-wide cell and an 8-pixel image
      // give an offset of 1.
      painter.drawPixmap(rect.left() + (rect.width() - pixmap.width()) / 2,
                         rect.top() + (rect.height() - pixmap.height()) / 2, pixmap);
    }
  }

  // Data cells.
  const bool focused = View().hasFocus() || editor_->hasFocus();
  // The selected cell is highlighted while the grid or its editor has the focus and
  // dgxHighlightFocus is set, or always with dgAlwaysShowSelection.
  const bool showFocus = ((optionsVx_ & Flag(dgxHighlightFocus)) && focused) ||
                         (options_ & Flag(dgAlwaysShowSelection));
  painter.setFont(Widget().font());
  for (int row = 0; row < rows; ++row) {
    for (const TCellView& cell : cells[static_cast<size_t>(row)]) {
      const bool highlighted = showFocus && row == activeRow && cell.Column == selectedIndex_;
      painter.fillRect(cell.Rect, color(highlighted ? clHighlight : clWindow));
      painter.setPen(color(highlighted ? clHighlightText : clWindowText));
      // The clip keeps long text inside its cell; save and restore drop it again, because the grid
      // lines lie just outside the cell.
      painter.save();
      painter.setClipRect(cell.Rect);
      painter.drawText(cell.Rect.adjusted(kTextMargin, 0, -kTextMargin, 0),
                       TextAlignment(cell.Alignment) | Qt::TextSingleLine, cell.Text);
      painter.restore();
      // Data cells use silver lines, unlike the fixed cells' fixedLine.
      painter.setPen(color(clSilver));
      if (colLines)
        painter.drawLine(cell.Rect.right() + 1, cell.Rect.top(), cell.Rect.right() + 1,
                         cell.Rect.bottom() + 1);
      if (rowLines)
        painter.drawLine(cell.Rect.left(), cell.Rect.bottom() + 1, cell.Rect.right() + 1,
                         cell.Rect.bottom() + 1);
    }
  }
}

} // namespace vx
