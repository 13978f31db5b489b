// TDBGridVxFindDlg: the find window of a data grid. It is a non-modal window that stays on
// top, made once from its stored description and shown again for every Ctrl+F. It looks
// for a text in the cells of one column or of all of them, up, down or through the whole
// record set, as part of a cell, the whole cell or its beginning, with or without regard
// to case, in the cell's displayed text or the field's value.
#pragma once

#include "framework/ui/Forms.h"

#include <string>
#include <vector>

namespace vx {

class TButton;
class TCheckBox;
class TComboBox;
class TDBGridVx;

class TDBGridVxFindDlg : public TForm {
public:
  explicit TDBGridVxFindDlg(TComponent* owner);

  // Shows the window for `grid`, its column choice preset to the grid's current column.
  void Execute(TDBGridVx& grid);
  TDBGridVx* Grid() const { return grid_; }

  // Searches once more; `reverse` turns the chosen direction round (Ctrl held).
  void FindNext(bool reverse);

  // Published handlers.
  void bFindClick(TComponent* sender);
  void bCancelClick(TComponent* sender);
  // The text, the column choice or the direction changed: the next search starts afresh.
  void SearchChanged(TComponent* sender);

  TComboBox* cbText = nullptr;
  TComboBox* cbFindIn = nullptr;
  TComboBox* cbMatchinType = nullptr;
  TComboBox* cbFindDirection = nullptr;
  TCheckBox* cbCharCase = nullptr;
  TCheckBox* cbUseFormat = nullptr;
  TButton* bFind = nullptr;
  TButton* bCancel = nullptr;

protected:
  void Loaded() override;

private:
  enum TDirection { fdUp, fdDown, fdAll };
  enum TMatchType { mtAnyPart, mtWholeField, mtFromBeginning };

  // The columns searched, indices into the grid's Columns.
  std::vector<int> ListedColumns() const;
  bool Matches(int column) const;
  void AddToHistory(const std::string& text);

  TDBGridVx* grid_ = nullptr;
  bool firstSearch_ = true;
  // The column of the last match, an index into the grid's Columns.
  int matchColumn_ = -1;
};

} // namespace vx
