/*
 * Implements the data-aware grid's properties, its layout arithmetic, its answers to the data
 * link, and its in-place editor. Every change to options, fonts, columns or the data source ends
 * in LayoutGrid. LayoutGrid resizes the link's buffer, keeps leftCol_ in range, scrolls the
 * selected column into view, updates the scroll bars and moves an open editor. The editor's open
 * state is the visibility of the editor widget, and editorRecord_ holds the bookmark of the record
 * it was opened on. The link's Modified flag marks text typed but not yet written.
 * EditorTextEdited sets it, LoadEditorText and UpdateData clear it, and UpdateData writes the text
 * to the selected field.
 */
#include "grid/DBGridVx.h"

#include "dataset/DataSet.h"
#include "dataset/DataSource.h"
#include "dataset/NumericFields.h"
#include "framework/ui/Application.h"
#include "framework/ui/Forms.h"
#include "grid/FindDialog.h"
#include "grid/GridClasses.h"
#include "grid/GridView.h"
#include "platform/NumberFormat.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <algorithm>

// The grid's images and its find dialog's description are embedded in the library; a static
// library must ask for its resources to be registered.
static void InitGridResources() {
  // Qt requires Q_INIT_RESOURCE to be used outside any namespace, which is why this helper sits at
  // global scope.
  Q_INIT_RESOURCE(grid);
}

namespace vx {
namespace {

// QLineEdit's own default limit.
constexpr int kNoMaxLength = 32767;

} // namespace

// The base receives the grid's view widget, which later gives the static_cast in View its footing.
// The option sets start with the editing, title, indicator, line, tab and confirm-delete defaults
// listed here.
TDBGridVx::TDBGridVx(TComponent* owner)
    : TWinControl(owner, std::make_unique<TGridViewVx>(*this)), dataLink_(*this), columns_(*this),
      options_(Flag(dgEditing) | Flag(dgTitles) | Flag(dgIndicator) | Flag(dgColumnResize) |
               Flag(dgColLines) | Flag(dgRowLines) | Flag(dgTabs) | Flag(dgConfirmDelete) |
               Flag(dgCancelOnExit)),
      optionsVx_(Flag(dgxFixed3D) | Flag(dgxHighlightFocus) | Flag(dgxClearSelection) |
                 Flag(dgxDialogFind)),
      allowedOperations_(Flag(alopInsertVx) | Flag(alopUpdateVx) | Flag(alopDeleteVx) |
                         Flag(alopAppendVx)) {
  // Resources are registered once per process, when the first grid is constructed.
  static const bool resources = [] {
    InitGridResources();
    return true;
  }();
  (void)resources;
  // Owned by the viewport, as Qt's child widgets are.
  editor_ = new TInplaceEditVx(*this, View().viewport());
  // TitleHeight measures the title font, so any change to it must lay the grid out again.
  titleFont_.OnChange = [this] { LayoutGrid(); };
  // Captures the font's existing handler before replacing it, then chains to it, so other
  // listeners still run before the relayout that RowHeight's font measure needs.
  Font().OnChange = [this, fontChanged = Font().OnChange] {
    if (fontChanged) fontChanged();
    LayoutGrid();
  };
  // Sets the initial frame style and line width; SetFlat also calls LayoutGrid.
  SetFlat(false);
  // The default size is 320 by 120 pixels.
  SetBounds(0, 0, 320, 120);
}

TDBGridVx::~TDBGridVx() {
  // While the grid is whole: the link's last answers reach it, the dialog sees it go.
  if (findDialog_ != nullptr) DestroyComponent(findDialog_);
  findDialog_ = nullptr;
  dataLink_.ReleaseDataSource();
  // The widgets go with the control base, after this part of the grid.
  View().Detach();
  editor_->Detach();
}

// Widget() is the TGridViewVx passed to the base constructor, so this downcast holds.
TGridViewVx& TDBGridVx::View() const {
  return static_cast<TGridViewVx&>(Widget());
}

QLineEdit& TDBGridVx::InplaceEditor() const {
  return *editor_;
}

// ---- Properties ---------------------------------------------------------------------------

void TDBGridVx::SetDataSource(TDataSource* value) {
  // Setting the same source again neither relinks nor rebinds the columns.
  if (value == DataSource()) return;
  dataLink_.SetDataSource(value);
  // Rebinds the columns to the new data set's fields and lays the grid out again.
  LayoutChanged();
}

void TDBGridVx::SetOptions(TDBGridOptions value) {
  options_ = value;
  // Turning editing off also closes an editor that is already open.
  if (!(options_ & Flag(dgEditing))) HideEditor();
  LayoutGrid();
}

void TDBGridVx::SetOptionsVx(TDBGridOptionsVx value) {
  optionsVx_ = value;
  // These options affect only painting, so a repaint is enough, with no relayout.
  View().viewport()->update();
}

void TDBGridVx::SetReadOnly(bool value) {
  readOnly_ = value;
  View().viewport()->update();
}

void TDBGridVx::SetFlat(bool value) {
  flat_ = value;
  // Flat: a thin sunken edge; else the sunken three-dimensional frame.
  View().setFrameStyle(flat_ ? (QFrame::Panel | QFrame::Sunken)
                             : (QFrame::WinPanel | QFrame::Sunken));
  // The frame is one pixel thick when flat and two otherwise.
  View().setLineWidth(flat_ ? 1 : 2);
  LayoutGrid();
}

void TDBGridVx::Loaded() {
  // While loading, ColumnsChanged and LayoutGrid return early, so binding and layout are done once
  // here instead.
  TWinControl::Loaded();
  BindColumns();
  LayoutGrid();
}

// ---- Columns and layout -------------------------------------------------------------------

void TDBGridVx::ColumnsChanged() {
  if (IsLoading()) return;
  BindColumns();
  LayoutGrid();
}

void TDBGridVx::BindColumns() {
  // With an inactive link every column is unbound, so cells show empty text and the editor cannot
  // open.
  TDataSet* dataSet = dataLink_.Active() ? DataSet() : nullptr;
  for (int i = 0; i < columns_.Count(); ++i) {
    TDBGridColumnVx& column = columns_.Items(i);
    // A FieldName that matches no field leaves the column unbound.
    column.field_ = dataSet != nullptr ? dataSet->FindField(column.FieldName()) : nullptr;
  }
  const std::vector<int> visible = VisibleColumns();
  // Moves the selection onto a visible column. For example, with visible columns [1, 3] and
  // selectedIndex_ 2, it becomes 1. When no column is visible, the index is left unchanged.
  if (!visible.empty() &&
      std::find(visible.begin(), visible.end(), selectedIndex_) == visible.end())
    selectedIndex_ = visible.front();
}

std::vector<int> TDBGridVx::VisibleColumns() const {
  std::vector<int> result;
  for (int i = 0; i < columns_.Count(); ++i)
    if (columns_.Items(i).Visible()) result.push_back(i);
  return result;
}

TDBGridColumnVx* TDBGridVx::SelectedColumn() {
  if (selectedIndex_ < 0 || selectedIndex_ >= columns_.Count()) return nullptr;
  return &columns_.Items(selectedIndex_);
}

TField* TDBGridVx::SelectedField() {
  TDBGridColumnVx* column = SelectedColumn();
  return column != nullptr ? column->Field() : nullptr;
}

int TDBGridVx::RowHeight() const {
  // The font height plus 3, plus 1 more when row lines are drawn. For example, a 13-pixel font
  // with lines gives 17.
  return QFontMetrics(Widget().font()).height() + 3 + ((options_ & Flag(dgRowLines)) ? 1 : 0);
}

int TDBGridVx::TitleHeight() const {
  if (!(options_ & Flag(dgTitles))) return 0;
  // The title row is never shorter than a data row.
  return std::max(QFontMetrics(titleFont_.ToQFont()).height() + 4, RowHeight());
}

int TDBGridVx::IndicatorWidth() const {
  constexpr int kIndicatorWidth = 12;
  // 12 pixels plus one line width, so 13 when the indicator is shown.
  return (options_ & Flag(dgIndicator)) ? kIndicatorWidth + LineWidth() : 0;
}

int TDBGridVx::VisibleRowCount() const {
  // Always at least 1. For example, a 100-pixel viewport with a 17-pixel title and 17-pixel rows
  // gives 83 / 17 = 4.
  return std::max(1, (View().viewport()->height() - TitleHeight()) / RowHeight());
}

QRect TDBGridVx::CellRect(int column, int row) const {
  // A column scrolled off to the left, a hidden column or an index out of range gets an empty
  // rect.
  if (column < leftCol_ || column >= columns_.Count() || !columns_.Items(column).Visible())
    return {};
  const int colLine = (options_ & Flag(dgColLines)) ? LineWidth() : 0;
  int x = IndicatorWidth();
  // Adds the width and column line of each visible column from leftCol_ onward. For example, an
  // indicator of 13 and two 64-pixel columns before the target, with lines, give x = 13 + 65 + 65
  // = 143.
  for (int i = leftCol_; i < column; ++i)
    if (columns_.Items(i).Visible()) x += columns_.Items(i).Width() + colLine;
  const int rowLine = (options_ & Flag(dgRowLines)) ? LineWidth() : 0;
  // The title rect leaves out its bottom line; data rows start below the title and step by
  // RowHeight.
  if (row < 0) return QRect(x, 0, columns_.Items(column).Width(), TitleHeight() - LineWidth());
  return QRect(x, TitleHeight() + row * RowHeight(), columns_.Items(column).Width(),
               RowHeight() - rowLine);
}

void TDBGridVx::EnsureColumnVisible(int index) {
  if (index < 0 || index >= columns_.Count()) return;
  // A column to the left of the view becomes the first one shown.
  if (index < leftCol_) {
    leftCol_ = index;
    return;
  }
  const int available = View().viewport()->width();
  // Scrolls right one column at a time until the target's right edge fits in the viewport, or its
  // rect is empty because the column is hidden.
  while (leftCol_ < index) {
    const QRect cell = CellRect(index, 0);
    if (cell.isEmpty() || cell.right() < available) break;
    ++leftCol_;
  }
}

void TDBGridVx::UpdateBufferCount() {
  // The link keeps as many records as there are rows to show.
  dataLink_.SetBufferCount(VisibleRowCount());
}

void TDBGridVx::LayoutGrid() {
  // Skipped while loading, since Loaded performs it, and while destroying.
  if (IsLoading() || IsDestroying()) return;
  UpdateBufferCount();
  // Keeps leftCol_ in range after columns are removed; with no columns it becomes 0.
  leftCol_ = std::clamp(leftCol_, 0, std::max(0, columns_.Count() - 1));
  EnsureColumnVisible(selectedIndex_);
  UpdateScrollBars();
  if (EditorMode()) editor_->setGeometry(CellRect(selectedIndex_, dataLink_.ActiveRecord()));
  View().viewport()->update();
}

void TDBGridVx::SetSelectedIndex(int index) {
  // An index that is out of range, or equal to the current one, changes nothing.
  if (index == selectedIndex_ || index < 0 || index >= columns_.Count()) return;
  // Moving to another column writes the editor's text to its field.
  if (dataLink_.Modified()) dataLink_.UpdateRecord();
  selectedIndex_ = index;
  EnsureColumnVisible(index);
  UpdateScrollBars();
  if (EditorMode()) {
    // On an unbound column the editor closes; otherwise it moves to the new cell and reloads that
    // cell's text.
    if (SelectedField() == nullptr)
      HideEditor();
    else
      PlaceEditor();
  }
  View().viewport()->update();
}

std::string TDBGridVx::CellText(const TDBGridColumnVx& column) const {
  const TField* field = column.Field();
  if (field == nullptr) return {};
  // DisplayFormat applies only to numeric fields, and a null value shows as empty; all other
  // fields use DisplayText.
  if (!column.DisplayFormat().empty() && dynamic_cast<const TNumericField*>(field) != nullptr)
    return field->IsNull() ? std::string() : FormatFloat(column.DisplayFormat(), field->AsFloat());
  return field->DisplayText();
}

// ---- Answers of the data link -------------------------------------------------------------

void TDBGridVx::LinkActive(bool active) {
  BindColumns();
  // Closing the record set closes the editor.
  if (!active) HideEditor();
  LayoutGrid();
}

void TDBGridVx::DataChanged() {
  UpdateActive();
  UpdateScrollBars();
  View().viewport()->update();
}

void TDBGridVx::Scrolled(int) {
  DataChanged();
}

void TDBGridVx::LayoutChanged() {
  BindColumns();
  LayoutGrid();
}

void TDBGridVx::EditingChanged() {
  // Once the record leaves the editing state, any text still marked as pending no longer counts as
  // modified.
  if (!dataLink_.Editing()) dataLink_.SetModified(false);
  View().viewport()->update();
}

void TDBGridVx::RecordChanged(TField* field) {
  // Reloads only when nothing is pending and the change concerns the selected field or the whole
  // record, which is signalled by a null field.
  if (EditorMode() && !dataLink_.Modified() && (field == nullptr || field == SelectedField()))
    LoadEditorText(false);
  View().viewport()->update();
}

bool TDBGridVx::FocusField(TField* field) {
  for (int i = 0; i < columns_.Count(); ++i) {
    TDBGridColumnVx& column = columns_.Items(i);
    // Selects the first visible column bound to the field.
    if (column.Field() != field || !column.Visible()) continue;
    if (i != selectedIndex_) {
      // Unlike SetSelectedIndex, this closes the editor without writing any pending text.
      HideEditor();
      selectedIndex_ = i;
      EnsureColumnVisible(i);
      View().viewport()->update();
    }
    if (CanFocus() && !ContainsFocus()) SetFocus();
    return true;
  }
  return false;
}

// The editor closes when another record becomes current; on its own record it follows the
// field unless it holds a change.
void TDBGridVx::UpdateActive() {
  if (!EditorMode()) return;
  // The editor closes as soon as the current record's bookmark differs from the one it was opened
  // on.
  if (!dataLink_.Active() || DataSet()->GetBookmark() != editorRecord_) {
    HideEditor();
    return;
  }
  editor_->setGeometry(CellRect(selectedIndex_, dataLink_.ActiveRecord()));
  if (!dataLink_.Modified()) LoadEditorText(false);
}

// ---- The cell editor ----------------------------------------------------------------------

bool TDBGridVx::EditorMode() const {
  return !editor_->isHidden();
}

void TDBGridVx::ShowEditor() {
  // Opening requires dgEditing, an active link and a bound selected column.
  if (!(options_ & Flag(dgEditing)) || !dataLink_.Active() || SelectedField() == nullptr) return;
  if (!EditorMode()) {
    // The bookmark is taken only when the editor opens; calling this again on an open editor keeps
    // it.
    editorRecord_ = DataSet()->GetBookmark();
    PlaceEditor();
    editor_->show();
  }
  // The editor takes the focus only when the grid already holds it.
  if (ContainsFocus() || Focused()) editor_->setFocus(Qt::OtherFocusReason);
  View().viewport()->update();
}

// Puts the editor over the focused cell with the cell's edit text, selected.
void TDBGridVx::PlaceEditor() {
  const TField* field = SelectedField();
  editor_->setAlignment(field->Alignment() == taRightJustify ? Qt::AlignRight
                        : field->Alignment() == taCenter     ? Qt::AlignHCenter
                                                             : Qt::AlignLeft);
  // A string field keeps at most Size characters: the editor takes no more.
  const bool sized = field->DataType() == ftString || field->DataType() == ftWideString;
  // For example, a string field of Size 20 allows 20 characters, while a numeric field gets the
  // 32767 default.
  editor_->setMaxLength(sized && field->Size() > 0 ? field->Size() : kNoMaxLength);
  editor_->setGeometry(CellRect(selectedIndex_, dataLink_.ActiveRecord()));
  LoadEditorText(true);
}

void TDBGridVx::HideEditor() {
  if (!EditorMode()) return;
  // The focus stays in the grid rather than going to the next control.
  if (editor_->hasFocus()) View().setFocus(Qt::OtherFocusReason);
  editor_->hide();
  View().viewport()->update();
}

void TDBGridVx::LoadEditorText(bool force) {
  TField* field = SelectedField();
  const QString text = QString::fromStdString(field != nullptr ? field->Text() : std::string());
  // Cleared before the early return, so reloaded text always counts as unchanged.
  dataLink_.SetModified(false);
  // A non-forced reload with the same text keeps the user's cursor and selection.
  if (!force && editor_->text() == text) return;
  editor_->setText(text);
  editor_->selectAll();
}

void TDBGridVx::DiscardEditorText() {
  LoadEditorText(true);
}

void TDBGridVx::EditorTextEdited() {
  dataLink_.SetModified(true);
}

bool TDBGridVx::OperationAllowed() const {
  const TDataSet* dataSet = DataSet();
  // An empty record set allows editing only if insert or append is permitted; a record being
  // inserted is always editable; otherwise update must be permitted.
  if (dataSet->IsEmpty()) return allowedOperations_ & (Flag(alopInsertVx) | Flag(alopAppendVx));
  if (dataSet->State() == TDataSetState::Insert) return true;
  return allowedOperations_ & Flag(alopUpdateVx);
}

bool TDBGridVx::IsSelectedCellModifiable() const {
  if (readOnly_ || !dataLink_.Active() || dataLink_.ReadOnly()) return false;
  if (selectedIndex_ < 0 || selectedIndex_ >= columns_.Count()) return false;
  const TDBGridColumnVx& column = columns_.Items(selectedIndex_);
  if (column.ReadOnly() || column.Field() == nullptr || !column.Field()->CanModify()) return false;
  return OperationAllowed();
}

bool TDBGridVx::CanEditModify() {
  if (!IsSelectedCellModifiable()) return false;
  // Edit may leave the state unchanged, so the answer is whether the link is editing afterwards.
  dataLink_.Edit();
  return dataLink_.Editing();
}

void TDBGridVx::UpdateData() {
  if (!dataLink_.Modified()) return;
  TField* field = SelectedField();
  if (field == nullptr) return;
  // If SetText throws, Modified stays set and the typed text stays in the editor.
  field->SetText(editor_->text().toStdString());
  dataLink_.SetModified(false);
  View().viewport()->update();
}

// ---- Leaving the grid ---------------------------------------------------------------------

void TDBGridVx::FocusLeaving() {
  try {
    TDataSet* dataSet = DataSet();
    if (!dataLink_.Active() || dataSet == nullptr) return;
    // A new record that nothing has touched is cancelled rather than posted.
    if ((options_ & Flag(dgCancelOnExit)) && dataSet->State() == TDataSetState::Insert &&
        !dataSet->Modified() && !dataLink_.Modified())
      dataSet->Cancel();
    else if (dataLink_.Modified())
      dataLink_.UpdateRecord();
  } catch (...) {
    // The grid takes the focus back, so that the user can mend the text or press Esc.
    if (EditorMode())
      editor_->setFocus(Qt::OtherFocusReason);
    else
      View().setFocus(Qt::OtherFocusReason);
    // The error is shown later, after the focus has been restored.
    ShowErrorLater(std::current_exception());
  }
}

// A failure met while Qt is changing the focus is shown once Qt is done with it.
void TDBGridVx::ShowErrorLater(std::exception_ptr error) {
  // The queued call runs after Qt finishes the current focus change; RunHandled then reports the
  // rethrown error.
  QMetaObject::invokeMethod(
      &Widget(), [error] { RunHandled([&] { std::rethrow_exception(error); }); },
      Qt::QueuedConnection);
}

// ---- The find dialog ----------------------------------------------------------------------

void TDBGridVx::ShowFindDialog() {
  if (!(optionsVx_ & Flag(dgxDialogFind))) return;
  if (findDialog_ == nullptr) {
    RegisterGridClasses(); // the window is read from its description
    // Created on first use with this grid as its owner, then reused by every later call; the
    // destructor destroys it.
    findDialog_ = &CreateForm<TDBGridVxFindDlg>(*this);
  }
  findDialog_->Execute(*this);
}

} // namespace vx
