// The keys of the grid and of its cell editor, and the moves they make.
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "framework/ui/Dialogs.h"
#include "grid/DBGridVx.h"
#include "grid/GridView.h"

#include <QKeyEvent>
#include <algorithm>

namespace vx {

// Returns true when the key was handled and false to leave it to the caller; no key is handled
// while Alt is held.
bool TDBGridVx::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier) return false;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool active = dataLink_.Active();
  // Distances to the first and the last record shown.
  const int firstVisible = active ? -dataLink_.ActiveRecord() : 0;
  const int lastVisible = active ? dataLink_.RecordCount() - 1 - dataLink_.ActiveRecord() : 0;
  // With only one visible column, Home and End jump to the first or last record instead of moving
  // between columns.
  const bool singleColumn = VisibleColumns().size() == 1;
  switch (key) {
  case Qt::Key_Up:
    // Ctrl+Up goes to the top row shown; a plain Up may cancel an untouched new record.
    ctrl ? MoveBy(firstVisible) : UpKey();
    return true;
  case Qt::Key_Down:
    ctrl ? MoveBy(lastVisible) : DownKey();
    return true;
  case Qt::Key_PageUp:
    MoveBy(ctrl ? firstVisible : -VisibleRowCount());
    return true;
  case Qt::Key_PageDown:
    MoveBy(ctrl ? lastVisible : VisibleRowCount());
    return true;
  case Qt::Key_Home:
    if (ctrl || singleColumn)
      SelectFirstRecord(true);
    else
      SelectEdgeColumn(true);
    return true;
  case Qt::Key_End:
    if (ctrl || singleColumn)
      SelectFirstRecord(false);
    else
      SelectEdgeColumn(false);
    return true;
  case Qt::Key_Left:
    ctrl ? SelectEdgeColumn(true) : SelectNeighbourColumn(-1);
    return true;
  case Qt::Key_Right:
    ctrl ? SelectEdgeColumn(false) : SelectNeighbourColumn(1);
    return true;
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
    // Without dgTabs, or with Ctrl, Tab is left unhandled so the focus can move on; Backtab and
    // Shift+Tab go backward.
    if (!(options_ & Flag(dgTabs)) || ctrl) return false;
    TabKey(key == Qt::Key_Tab && !shift);
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    EnterKey();
    return true;
  case Qt::Key_F2:
    ShowEditor();
    return true;
  case Qt::Key_Escape:
    EscapeKey();
    return true;
  case Qt::Key_Insert:
    // Only a bare Insert is handled; any modifier leaves the key to others.
    if (modifiers != Qt::NoModifier) return false;
    InsertKey();
    return true;
  case Qt::Key_Delete:
    if (!ctrl) return false;
    DeleteRecord();
    return true;
  case Qt::Key_F:
    if (!ctrl) return false;
    ShowFindDialog();
    return true;
  default:
    return false;
  }
}

// A character typed while the grid has the focus opens the editor with the cell's text
// selected, and the editor takes the character (or refuses it).
void TDBGridVx::KeyPress(QKeyEvent* event) {
  // Empty, non-printable or Ctrl/Alt input is not a typed character.
  const QString text = event->text();
  if (text.isEmpty() || !text.at(0).isPrint() ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return;
  if (!(options_ & Flag(dgEditing)) || !dataLink_.Active()) return;
  TField* field = SelectedField();
  // Only the first code point of the text is checked against the field.
  if (field == nullptr || !field->IsValidChar(text.toUcs4().front())) return;
  ShowEditor();
  // The key reaches the editor only if ShowEditor actually put the grid in editor mode.
  if (EditorMode()) editor_->TypeKey(event);
}

void TDBGridVx::MoveBy(int distance) {
  if (dataLink_.Active()) DataSet()->MoveBy(distance);
}

// A new record nobody typed into yet.
bool TDBGridVx::UntouchedNewRecord() const {
  const TDataSet* dataSet = DataSet();
  // Untouched means in Insert state with neither the record set nor the link holding changes.
  return dataSet->State() == TDataSetState::Insert && !dataSet->Modified() && !dataLink_.Modified();
}

bool TDBGridVx::CanAppend() const {
  return DataSet()->CanModify() && !readOnly_ && !dataLink_.ReadOnly() &&
         (options_ & Flag(dgEditing)) && (allowedOperations_ & Flag(alopAppendVx));
}

void TDBGridVx::UpKey() {
  if (!dataLink_.Active()) return;
  TDataSet* dataSet = DataSet();
  // Up from an untouched new record at the end cancels it instead of stepping back.
  if (UntouchedNewRecord() && dataSet->Eof())
    dataSet->Cancel();
  else
    dataSet->MoveBy(-1);
}

void TDBGridVx::DownKey() {
  if (!dataLink_.Active()) return;
  TDataSet* dataSet = DataSet();
  // Down on an untouched new record never adds another; an inserted one in the middle is
  // cancelled, one at the end stays.
  if (UntouchedNewRecord()) {
    if (!dataSet->Eof()) dataSet->Cancel();
    return;
  }
  dataSet->MoveBy(1);
  // Stepping past the last record appends a new one when appending is allowed.
  if (dataSet->Eof() && CanAppend()) dataSet->Append();
}

void TDBGridVx::TabKey(bool forward) {
  const std::vector<int> visible = VisibleColumns();
  if (visible.empty()) return;
  // If the selected column is not visible, position equals visible.size(): forward then moves to
  // the next record, and backward selects the last column.
  const auto position = std::find(visible.begin(), visible.end(), selectedIndex_) - visible.begin();
  if (forward) {
    if (position + 1 < static_cast<long>(visible.size())) {
      SetSelectedIndex(visible[static_cast<size_t>(position + 1)]);
      return;
    }
    // Past the last column Tab goes down a record and starts at the first column, e.g. visible {0,
    // 2, 5} with 5 selected selects 0 on the next row.
    DownKey();
    SetSelectedIndex(visible.front());
  } else {
    if (position > 0) {
      SetSelectedIndex(visible[static_cast<size_t>(position - 1)]);
      return;
    }
    UpKey();
    SetSelectedIndex(visible.back());
  }
}

// Writes the editor's text, then opens or closes the editor.
void TDBGridVx::EnterKey() {
  // A changed editor text is written into the record before the editor is toggled.
  if (dataLink_.Modified()) dataLink_.UpdateRecord();
  if (EditorMode())
    HideEditor();
  else
    ShowEditor();
}

// First a change in the editor is dropped, then the record's changes.
void TDBGridVx::EscapeKey() {
  // The link's Reset runs before the editor hides.
  if (dataLink_.Active()) dataLink_.Reset();
  HideEditor();
}

void TDBGridVx::InsertKey() {
  if (!dataLink_.Active() || !DataSet()->CanModify() || readOnly_ || !(options_ & Flag(dgEditing)))
    return;
  // Insert is preferred; without it the record is appended at the end.
  if (allowedOperations_ & Flag(alopInsertVx))
    DataSet()->Insert();
  else if (allowedOperations_ & Flag(alopAppendVx))
    DataSet()->Append();
}

void TDBGridVx::DeleteRecord() {
  if (readOnly_ || !dataLink_.Active() || !(allowedOperations_ & Flag(alopDeleteVx))) return;
  TDataSet* dataSet = DataSet();
  if (dataSet->IsEmpty() || !dataSet->CanModify()) return;
  // With dgConfirmDelete a Cancel answer leaves the record.
  if ((options_ & Flag(dgConfirmDelete)) &&
      MessageDlg("Delete record?", mtConfirmation, mbOK | mbCancel) == mrCancel)
    return;
  dataSet->Delete();
}

void TDBGridVx::SelectFirstRecord(bool first) {
  if (!dataLink_.Active()) return;
  if (first)
    DataSet()->First();
  else
    DataSet()->Last();
}

void TDBGridVx::SelectNeighbourColumn(int direction) {
  const std::vector<int> visible = VisibleColumns();
  if (visible.empty()) return;
  const long position = std::find(visible.begin(), visible.end(), selectedIndex_) - visible.begin();
  // The move stops at the first and last visible column; an unlisted selection clamps to the last,
  // e.g. size 3 gives position 3, clamped to 2.
  const long next = std::clamp(position + direction, 0L, static_cast<long>(visible.size()) - 1);
  SetSelectedIndex(visible[static_cast<size_t>(next)]);
}

void TDBGridVx::SelectEdgeColumn(bool first) {
  const std::vector<int> visible = VisibleColumns();
  if (!visible.empty()) SetSelectedIndex(first ? visible.front() : visible.back());
}

} // namespace vx
