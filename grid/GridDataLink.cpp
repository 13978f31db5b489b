/*
 * Passes each notification of the record set straight to the grid. Along the way it keeps the flag
 * that says whether the cell editor holds text not yet written to its field.
 */
#include "grid/GridDataLink.h"

#include "dataset/DataSet.h"
#include "grid/DBGridVx.h"

namespace vx {

void TGridDataLinkVx::Reset() {
  // Pending editor text is discarded first. Only when there is none does Esc cancel the record's
  // changes.
  if (modified_)
    grid_.DiscardEditorText();
  else if (DataSet() != nullptr)
    DataSet()->Cancel();
}

void TGridDataLinkVx::ActiveChanged() {
  // Opening or closing the data drops any pending editor change.
  modified_ = false;
  grid_.LinkActive(Active());
}

void TGridDataLinkVx::DataSetChanged() {
  grid_.DataChanged();
}

void TGridDataLinkVx::DataSetScrolled(int distance) {
  grid_.Scrolled(distance);
}

void TGridDataLinkVx::EditingChanged() {
  grid_.EditingChanged();
}

void TGridDataLinkVx::FocusControl(TField*& field) {
  // Clearing the field tells the caller, through the reference, that the grid has taken the focus
  // for it.
  if (grid_.FocusField(field)) field = nullptr;
}

void TGridDataLinkVx::LayoutChanged() {
  grid_.LayoutChanged();
}

void TGridDataLinkVx::RecordChanged(TField* field) {
  grid_.RecordChanged(field);
}

void TGridDataLinkVx::UpdateData() {
  grid_.UpdateData();
}

} // namespace vx
