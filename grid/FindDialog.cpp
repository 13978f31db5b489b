/*
 * Searches the grid's cells for a text from a non-modal dialog. Execute lists the visible column
 * titles plus an all-columns entry, picks the selected column and shows the dialog; Loaded must
 * have found the controls first. The Find button runs FindNext, which walks the listed columns of
 * each record in turn, forward or back, and leaves the record set on a match with that column
 * selected in the grid. firstSearch_ and matchColumn_ link successive presses: after Execute or
 * SearchChanged the search starts afresh, otherwise it resumes at the cell after the last match.
 * When nothing matches, the starting record and its row in the view are restored and a message is
 * shown.
 */
#include "grid/FindDialog.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "framework/FindOwned.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/StdCtrls.h"
#include "grid/DBGridVx.h"
#include "platform/Exceptions.h"
#include "platform/MessageFormat.h"

#include <QApplication>
#include <QString>
#include <algorithm>

namespace vx {
namespace {

// Last entry of the column list; ListedColumns compares the chosen text with it.
const char* const kAllColumns = "<All>";

// Suspends the record set's notification for a search, so the grid repaints once at the end.
class TControlsDisabled {
public:
  // Notification is suspended for the object's lifetime and resumed in the destructor, even when
  // the search throws.
  explicit TControlsDisabled(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
  ~TControlsDisabled() { dataSet_.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
  TDataSet& dataSet_;
};

} // namespace

TDBGridVxFindDlg::TDBGridVxFindDlg(TComponent* owner) : TForm(owner) {}

// Finds the child controls by name; every other method uses these pointers.
void TDBGridVxFindDlg::Loaded() {
  TForm::Loaded();
  cbText = &FindOwned<TComboBox>(*this, "cbText");
  cbFindIn = &FindOwned<TComboBox>(*this, "cbFindIn");
  cbMatchinType = &FindOwned<TComboBox>(*this, "cbMatchinType");
  cbFindDirection = &FindOwned<TComboBox>(*this, "cbFindDirection");
  cbCharCase = &FindOwned<TCheckBox>(*this, "cbCharCase");
  cbUseFormat = &FindOwned<TCheckBox>(*this, "cbUseFormat");
  bFind = &FindOwned<TButton>(*this, "bFind");
  bCancel = &FindOwned<TButton>(*this, "bCancel");
}

void TDBGridVxFindDlg::Execute(TDBGridVx& grid) {
  grid_ = &grid;
  std::vector<std::string> titles;
  for (int column : grid.VisibleColumns())
    titles.push_back(grid.Columns().Items(column).Title().Caption());
  titles.push_back(kAllColumns);
  cbFindIn->SetItems(titles);
  // Falls back to the first entry when no item is chosen after setting the selected column's
  // title.
  if (const TDBGridColumnVx* column = grid.SelectedColumn())
    cbFindIn->SetText(column->Title().Caption());
  if (cbFindIn->ItemIndex() < 0) cbFindIn->SetItemIndex(0);
  firstSearch_ = true;
  Show();
  cbText->SetFocus();
}

void TDBGridVxFindDlg::bFindClick(TComponent*) {
  // Holding Ctrl while clicking Find searches the other way.
  FindNext(QApplication::keyboardModifiers() & Qt::ControlModifier);
}

void TDBGridVxFindDlg::bCancelClick(TComponent*) {
  Close();
}

void TDBGridVxFindDlg::SearchChanged(TComponent*) {
  firstSearch_ = true;
}

void TDBGridVxFindDlg::AddToHistory(const std::string& text) {
  std::vector<std::string> items = cbText->Items();
  // A text already in the history is neither added again nor set.
  if (std::find(items.begin(), items.end(), text) != items.end()) return;
  items.push_back(text);
  cbText->SetItems(items);
  cbText->SetText(text);
}

std::vector<int> TDBGridVxFindDlg::ListedColumns() const {
  const std::vector<int> visible = grid_->VisibleColumns();
  const std::string choice = cbFindIn->Text();
  if (choice == kAllColumns) return visible;
  for (int column : visible)
    if (grid_->Columns().Items(column).Title().Caption() == choice) return {column};
  return {};
}

// The cell's displayed text (Match Format) or the field's value, compared with the text
// searched as any part of it, the whole of it or its beginning.
bool TDBGridVxFindDlg::Matches(int column) const {
  const TDBGridColumnVx& item = grid_->Columns().Items(column);
  // Columns without a field never match.
  if (item.Field() == nullptr) return false;
  QString cell = QString::fromStdString(cbUseFormat->Checked() ? grid_->CellText(item)
                                                               : item.Field()->AsString());
  QString text = QString::fromStdString(cbText->Text());
  // Upper-casing both texts makes the comparison ignore case.
  if (!cbCharCase->Checked()) {
    cell = cell.toUpper();
    text = text.toUpper();
  }
  // The match-type combo's index is cast to TMatchType; an unknown index searches any part.
  switch (static_cast<TMatchType>(cbMatchinType->ItemIndex())) {
  case mtWholeField:
    return cell == text;
  case mtFromBeginning:
    return cell.startsWith(text);
  case mtAnyPart:
  default:
    return cell.contains(text);
  }
}

void TDBGridVxFindDlg::FindNext(bool reverse) {
  const std::string text = cbText->Text();
  // The text enters the history before any check, even when no search runs.
  AddToHistory(text);
  if (grid_ == nullptr || !grid_->DataLink().Active()) return;
  const std::vector<int> listed = ListedColumns();
  if (listed.empty()) return;
  TDataSet& dataSet = *grid_->DataSet();
  const TDirection direction = static_cast<TDirection>(cbFindDirection->ItemIndex());
  // The direction is forward unless it is up, flipped by reverse, e.g. up with Ctrl held searches
  // forward.
  const bool forward = (direction != fdUp) != reverse;
  const int count = static_cast<int>(listed.size());

  // Pending edits are written and posted before anything moves.
  dataSet.CheckBrowseMode();
  // Where the search starts: the record, and the view as the first record shown and the
  // current row's place below it.
  const TBookmark startRecord = dataSet.GetBookmark();
  // The current row's place in the view and the number of buffered rows, kept to restore the view.
  const int startRow = grid_->DataLink().ActiveRecord();
  const int shownRows = grid_->DataLink().RecordCount();
  TBookmark topRecord;
  if (!dataSet.IsEmpty()) {
    const int active = dataSet.ActiveRecord();
    // Active record 0 of the buffer is the top row shown; its bookmark is taken and the active
    // record put back.
    dataSet.SetActiveRecord(active - startRow);
    topRecord = dataSet.GetBookmark();
    dataSet.SetActiveRecord(active);
  }

  bool found = false;
  {
    TControlsDisabled disabled(dataSet);
    // One step to the next cell; false past the end (or before the beginning).
    int position = 0;
    // Within a record the position moves to the next listed column; past the last it moves the
    // record set and restarts at the first (or last) column, returning false at Eof or Bof.
    const auto step = [&] {
      if (forward) {
        if (position + 1 < count) {
          ++position;
          return true;
        }
        dataSet.Next();
        position = 0;
        return !dataSet.Eof();
      }
      if (position > 0) {
        --position;
        return true;
      }
      dataSet.Prior();
      position = count - 1;
      return !dataSet.Bof();
    };

    bool more = !dataSet.IsEmpty();
    if (firstSearch_) {
      // The all-directions choice starts from the first or last record; others begin at the
      // current record's first (or last) listed column.
      if (direction == fdAll) forward ? dataSet.First() : dataSet.Last();
      position = forward ? 0 : count - 1;
      more = !dataSet.IsEmpty();
    } else {
      const auto previous = std::find(listed.begin(), listed.end(), matchColumn_);
      // Resumes at the last match and steps past it; if that column is no longer listed the
      // position is set so that the step goes straight to the next record.
      position = previous != listed.end() ? static_cast<int>(previous - listed.begin())
                 : forward                ? count - 1
                                          : 0;
      more = more && step();
    }
    firstSearch_ = false;
    while (more) {
      if (Matches(listed[static_cast<size_t>(position)])) {
        found = true;
        break;
      }
      more = step();
    }
    if (found) {
      matchColumn_ = listed[static_cast<size_t>(position)];
    } else if (!startRecord.empty() && dataSet.BookmarkValid(startRecord)) {
      // Back to the starting record, shown in the row it had.
      if (!topRecord.empty() && dataSet.BookmarkValid(topRecord)) {
        // Moving down shownRows - 1 from the top record rebuilds the same view; MoveBy returns the
        // distance moved, so e.g. 10 rows and startRow 3 move 9 and then -6 to land three rows
        // below the top.
        dataSet.GotoBookmark(topRecord);
        const int moved = dataSet.MoveBy(shownRows - 1);
        dataSet.MoveBy(startRow - moved);
      }
      // Makes sure the starting record is current even if the view could not be rebuilt.
      if (dataSet.GetBookmark() != startRecord) dataSet.GotoBookmark(startRecord);
    }
  }
  if (found) {
    grid_->SetSelectedIndex(matchColumn_);
    return;
  }
  // Shown only after notification resumes, so the grid has repainted.
  ShowMessage(Format("String \"%s\" not found.", {text}));
}

} // namespace vx
