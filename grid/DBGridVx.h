// TDBGridVx: the editable grid that shows a record set through a data source. Rows are the
// records of the record set's window (as many as fit), columns its fields; a title row and
// an indicator column frame them. Cells are edited in place, records are added and deleted
// from the keyboard, and Ctrl+F opens a find dialog.
//
// The grid never reads the store: everything goes through its data link (GridDataLink.h),
// whose notifications repaint the grid, scroll it or reload its editor. Every handler Qt
// calls runs through RunHandled, so a failure of the record set (a text that is not a
// number, a post that fails) is shown in a message box and the record keeps its state.
//
// The implementation is split by purpose: DBGridVx.cpp (properties, layout, the data
// link's answers, the editor), DBGridVxKeys.cpp (keys and moving), DBGridVxMouse.cpp (mouse
// and scroll bars), DBGridVxDraw.cpp (drawing); the Qt widgets are in GridView.h.
#pragma once

#include "framework/ui/Controls.h"
#include "framework/ui/Graphics.h"
#include "grid/GridColumns.h"
#include "grid/GridDataLink.h"

#include <QRect>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QKeyEvent;
class QPainter;

namespace vx {

class TDataSet;
class TDataSource;
class TDBGridVxFindDlg;
class TField;
class TGridViewVx;
class TInplaceEditVx;

enum TDBGridOption {
  dgEditing,
  dgAlwaysShowEditor,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgCancelOnExit,
  dgMultiSelect
};
// A set of options, bit 1 << option.
using TDBGridOptions = uint32_t;

enum TDBGridOptionVx { dgxFixed3D, dgxHighlightFocus, dgxClearSelection, dgxDialogFind };
using TDBGridOptionsVx = uint32_t;

enum TAllowedOperationVx { alopInsertVx, alopUpdateVx, alopDeleteVx, alopAppendVx };
using TAllowedOperationsVx = uint32_t;

enum TEditActionVx { geaCutVx, geaCopyVx, geaPasteVx, geaDeleteVx, geaSelectAllVx };
using TEditActionsVx = uint32_t;

// The bit that stands for an element in a set of options or operations.
template <class E> constexpr uint32_t Flag(E element) {
  return uint32_t{1} << static_cast<int>(element);
}

class TDBGridVx : public TWinControl {
public:
  explicit TDBGridVx(TComponent* owner);
  ~TDBGridVx() override;

  // Published properties.
  TDataSource* DataSource() const { return dataLink_.DataSource(); }
  void SetDataSource(TDataSource* value);
  TDBGridColumnsVx& Columns() { return columns_; }
  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions value);
  TDBGridOptionsVx OptionsVx() const { return optionsVx_; }
  void SetOptionsVx(TDBGridOptionsVx value);
  TAllowedOperationsVx AllowedOperations() const { return allowedOperations_; }
  void SetAllowedOperations(TAllowedOperationsVx value) { allowedOperations_ = value; }
  // Clipboard and select-all commands; none are offered.
  TEditActionsVx EditActions() const { return editActions_; }
  void SetEditActions(TEditActionsVx value) { editActions_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // A thin sunken border, thin edges on the fixed cells and grey lines between them.
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  TFont& TitleFont() { return titleFont_; }
  // Footers are never shown; their font and colour are kept for descriptions.
  TFont& FooterFont() { return footerFont_; }
  TColor FooterColor() const { return footerColor_; }
  void SetFooterColor(TColor value) { footerColor_ = value; }

  TGridDataLinkVx& DataLink() { return dataLink_; }
  TDataSet* DataSet() const { return dataLink_.DataSet(); }

  // The focused column, an index into Columns; setting it writes a pending editor text.
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int index);
  TDBGridColumnVx* SelectedColumn();
  TField* SelectedField();

  // The indices into Columns of the columns shown, in order.
  std::vector<int> VisibleColumns() const;

  // Rows that fit below the title row: the data link's BufferCount.
  int VisibleRowCount() const;
  // The first column shown at the left, an index into Columns.
  int LeftCol() const { return leftCol_; }

  // The image the indicator column shows on the current row: "DBGARROWVX" while browsing,
  // "DBEDITVX" while the record is edited, "DBINSERTVX" for a new record; empty when the
  // record set is closed.
  std::string IndicatorImage() const;

  // The text the cell of a column shows for the record set's active record.
  std::string CellText(const TDBGridColumnVx& column) const;

  // The cell editor: open or closed; opening needs an active link and a bound column.
  bool EditorMode() const;
  void ShowEditor();
  void HideEditor();
  QLineEdit& InplaceEditor() const;
  // Whether typing may change the selected cell now; puts the record set into Edit (or
  // Insert, when it is empty) when it may.
  bool CanEditModify();

  // Asked when the mouse rests on a data cell, for the hint to show over it (left empty:
  // none). Meanwhile the cell's record is the record set's active record, so the handler
  // reads that row's fields; nothing moves.
  std::function<void(TDBGridVx& grid, TDBGridColumnVx& column, std::string& hint)> OnGetCellHint;
  // The hint of the data cell at a point of the viewport and where that cell lies; empty
  // when the point is on no data cell or the handler gives none.
  std::string CellHint(const QPoint& point, QRect& cell);

  // Opens the find dialog for this grid, creating it once.
  void ShowFindDialog();
  TDBGridVxFindDlg* FindDialog() const { return findDialog_; }

  // Where a cell lies in the viewport, by column (an index into Columns) and visible row
  // (0 = the first data row, -1 = the title row); empty when the column is not shown.
  QRect CellRect(int column, int row) const;

  // Answers of the data link.
  void LinkActive(bool active);
  void DataChanged();
  void Scrolled(int distance);
  void EditingChanged();
  void LayoutChanged();
  void RecordChanged(TField* field);
  bool FocusField(TField* field);
  // Writes the editor's pending text to its field (the record is not posted).
  void UpdateData();
  // Esc with a pending change: the editor shows the field's value again.
  void DiscardEditorText();

  // The Columns collection changed.
  void ColumnsChanged();

protected:
  void Loaded() override;

private:
  friend class TGridViewVx;
  friend class TInplaceEditVx;

  // DBGridVx.cpp
  TGridViewVx& View() const;
  void BindColumns();
  void LayoutGrid();
  void UpdateBufferCount();
  void UpdateActive();
  void PlaceEditor();
  void LoadEditorText(bool force);
  void EditorTextEdited();
  void FocusLeaving();
  void ShowErrorLater(std::exception_ptr error);
  bool IsSelectedCellModifiable() const;
  bool OperationAllowed() const;
  int RowHeight() const;
  int TitleHeight() const;
  int IndicatorWidth() const;
  int LineWidth() const { return 1; }
  void EnsureColumnVisible(int index);

  // DBGridVxKeys.cpp
  bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
  void KeyPress(QKeyEvent* event);
  void MoveBy(int distance);
  void UpKey();
  void DownKey();
  void TabKey(bool forward);
  void EnterKey();
  void EscapeKey();
  void InsertKey();
  void DeleteRecord();
  void SelectFirstRecord(bool first);
  void SelectNeighbourColumn(int direction);
  void SelectEdgeColumn(bool first);
  bool CanAppend() const;
  bool UntouchedNewRecord() const;

  // DBGridVxMouse.cpp
  void MousePress(const QPoint& point, Qt::MouseButton button, bool doubleClick);
  void MouseMove(const QPoint& point);
  void MouseRelease(const QPoint& point);
  void Wheel(int delta);
  void VerticalScroll(int action, int position);
  void HorizontalScroll(int position);
  void UpdateScrollBars();
  // The column whose right edge is within reach of the point in the title row; -1 none.
  int ColumnEdgeAt(const QPoint& point) const;
  // The column (index into Columns) and visible row at a point; row -1 is the title row.
  bool CellAt(const QPoint& point, int& column, int& row) const;

  // DBGridVxDraw.cpp
  void Paint(QPainter& painter, const QRect& area);

  TGridDataLinkVx dataLink_;
  TDBGridColumnsVx columns_;
  TDBGridOptions options_;
  TDBGridOptionsVx optionsVx_;
  TAllowedOperationsVx allowedOperations_;
  TEditActionsVx editActions_ = 0;
  bool readOnly_ = false;
  bool flat_ = false;
  TFont titleFont_;
  TFont footerFont_;
  TColor footerColor_ = clWindow;

  TInplaceEditVx* editor_;
  int selectedIndex_ = 0;
  int leftCol_ = 0;
  // The record the editor was opened on; it closes when another becomes current.
  std::vector<uint8_t> editorRecord_;
  bool loadingEditor_ = false;
  int wheelDelta_ = 0;

  // Dragging a title: resizing a column by its right edge or moving it.
  enum class TDrag { None, Pending, Resize, Move };
  TDrag drag_ = TDrag::None;
  int dragColumn_ = -1;
  QPoint dragStart_;
  int dragTarget_ = -1;

  TDBGridVxFindDlg* findDialog_ = nullptr;
};

} // namespace vx
