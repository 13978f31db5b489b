// TGridDataLinkVx: the grid's connection to its data source. It shows as many records as
// the grid has visible rows (its BufferCount), holds the Modified flag of the cell editor
// (set while the editor holds text not yet written to the field), and hands every
// notification of the record set to the grid, which repaints, scrolls or reloads its editor.
#pragma once

#include "dataset/DataLink.h"

namespace vx {

class TDBGridVx;

class TGridDataLinkVx : public TDataLink {
public:
  explicit TGridDataLinkVx(TDBGridVx& grid) : grid_(grid) {}

  // The editor holds a change not yet written to the field.
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  // Esc: a change in the editor is discarded, else the record's changes are cancelled.
  void Reset();

protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void EditingChanged() override;
  void FocusControl(TField*& field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

private:
  TDBGridVx& grid_;
  bool modified_ = false;
};

} // namespace vx
