/*
 * Forwards the Qt events of the grid's scroll area and cell editor to their TDBGridVx. Every call
 * goes through ToGrid, which does nothing once the widget is detached and runs the handler inside
 * RunHandled. Tab is caught in event() so that it moves between cells instead of focus. The editor
 * sends the grid's keys to KeyDown and passes other keys to QLineEdit only when MayChangeText
 * allows them. When the focus moves to another control of the window, the grid's FocusLeaving
 * runs.
 */
#include "grid/GridView.h"

#include "dataset/Field.h"
#include "framework/ui/Application.h"
#include "grid/DBGridVx.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace vx {
namespace {

// Shift+Tab arrives as Key_Backtab, so both keys are checked.
bool IsTabKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// The focus went to a widget of the same window outside the grid.
bool FocusLeftGrid(const QFocusEvent& event, const TDBGridVx& grid) {
  // Activating another window, a popup or the menu bar does not count as leaving. Otherwise the
  // new focus widget must exist and lie outside the grid's widget and all of its descendants.
  if (!LeavesForAnotherControl(event)) return false;
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && focus != &grid.Widget() && !grid.Widget().isAncestorOf(focus);
}

} // namespace

bool LeavesForAnotherControl(const QFocusEvent& event) {
  // Every other reason counts as moving to another control, for example Tab, a click or a focus
  // change made in code.
  switch (event.reason()) {
  case Qt::ActiveWindowFocusReason:
  case Qt::PopupFocusReason:
  case Qt::MenuBarFocusReason:
    return false;
  default:
    return true;
  }
}

// ---- The grid's scroll area ---------------------------------------------------------------

TGridViewVx::TGridViewVx(TDBGridVx& grid) : grid_(&grid) {
  // StrongFocus lets the grid take the focus both by click and by Tab.
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // With tracking on, Qt sends move events even when no button is pressed, so MouseMove sees every
  // hover.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // The thumb moves freely while it is dragged; the record set follows when it is let go.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    // Qt sends SliderMove at every step of a drag. It is skipped here, and sliderReleased later
    // sends one SliderMove with the final position.
    if (action == QAbstractSlider::SliderMove) return;
    ToGrid([&](TDBGridVx& grid) {
      grid.VerticalScroll(action, verticalScrollBar()->sliderPosition());
    });
  });
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
    ToGrid([&](TDBGridVx& grid) {
      grid.VerticalScroll(QAbstractSlider::SliderMove, verticalScrollBar()->sliderPosition());
    });
  });
  // valueChanged also fires for positions set in code, and each one reaches HorizontalScroll.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int position) {
    ToGrid([&](TDBGridVx& grid) { grid.HorizontalScroll(position); });
  });
}

bool TGridViewVx::event(QEvent* event) {
  // Tab moves between the grid's cells, not to the next control.
  if (IsTabKey(event)) {
    // QWidget::event would otherwise treat Tab as a focus change before keyPressEvent ever saw it.
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QAbstractScrollArea::event(event);
}

// A tooltip over a data cell shows the hint the grid's handler gives for it.
bool TGridViewVx::viewportEvent(QEvent* event) {
  // All viewport events other than tooltips keep their default handling.
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  std::string hint;
  QRect cell;
  // CellHint fills cell. Qt hides the tooltip once the cursor leaves that rectangle.
  ToGrid([&](TDBGridVx& grid) { hint = grid.CellHint(help->pos(), cell); });
  // An empty hint hides any tooltip that is still showing.
  if (hint.empty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), QString::fromStdString(hint), viewport(), cell);
  // The tooltip event counts as handled even when no hint was shown.
  return true;
}

void TGridViewVx::paintEvent(QPaintEvent* event) {
  // Once detached, the view paints nothing.
  if (grid_ == nullptr) return;
  QPainter painter(viewport());
  grid_->Paint(painter, event->rect());
}

void TGridViewVx::keyPressEvent(QKeyEvent* event) {
  // The key is accepted whatever the grid does with it, so it never goes on to the parent. When
  // KeyDown does not take the key, KeyPress gets it.
  event->accept();
  ToGrid([&](TDBGridVx& grid) {
    if (!grid.KeyDown(event->key(), event->modifiers())) grid.KeyPress(event);
  });
}

void TGridViewVx::mousePressEvent(QMouseEvent* event) {
  ToGrid([&](TDBGridVx& grid) {
    // false marks a single press. The double-click handler passes true.
    grid.MousePress(event->position().toPoint(), event->button(), false);
  });
}

void TGridViewVx::mouseDoubleClickEvent(QMouseEvent* event) {
  ToGrid([&](TDBGridVx& grid) {
    grid.MousePress(event->position().toPoint(), event->button(), true);
  });
}

void TGridViewVx::mouseMoveEvent(QMouseEvent* event) {
  ToGrid([&](TDBGridVx& grid) { grid.MouseMove(event->position().toPoint()); });
}

void TGridViewVx::mouseReleaseEvent(QMouseEvent* event) {
  ToGrid([&](TDBGridVx& grid) { grid.MouseRelease(event->position().toPoint()); });
}

void TGridViewVx::wheelEvent(QWheelEvent* event) {
  event->accept();
  // Qt gives the delta in eighths of a degree, so a usual wheel notch is 120.
  ToGrid([&](TDBGridVx& grid) { grid.Wheel(event->angleDelta().y()); });
}

void TGridViewVx::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The repaint lets the focused look of the grid change.
  viewport()->update();
}

void TGridViewVx::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
  // The grid is told only when the focus goes to another control of the same window.
  if (grid_ != nullptr && FocusLeftGrid(*event, *grid_)) grid_->FocusLeaving();
}

void TGridViewVx::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The base class handles the resize first, so LayoutGrid sees the new viewport size.
  ToGrid([&](TDBGridVx& grid) { grid.LayoutGrid(); });
}

// ---- The cell editor ----------------------------------------------------------------------

TInplaceEditVx::TInplaceEditVx(TDBGridVx& grid, QWidget* parent) : QLineEdit(parent), grid_(&grid) {
  setFrame(false);
  setContextMenuPolicy(Qt::NoContextMenu); // no clipboard commands
  setDragEnabled(false);
  setAcceptDrops(false);
  // The editor stays hidden until the grid shows it.
  hide();
  // textEdited fires only for the user's edits and not for setText, so text loaded by the grid
  // does not count as an edit.
  connect(this, &QLineEdit::textEdited, this,
          [this] { ToGrid([&](TDBGridVx& grid) { grid.EditorTextEdited(); }); });
}

bool TInplaceEditVx::event(QEvent* event) {
  if (IsTabKey(event)) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  // The grid's keys must reach keyPressEvent even where the window has shortcuts for them.
  if (event->type() == QEvent::ShortcutOverride && IsGridKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

// For example, Left alone moves the text cursor, while Ctrl+Left goes to the grid. Insert alone
// belongs to the grid, while Shift+Insert stays with the text.
bool TInplaceEditVx::IsGridKey(const QKeyEvent& event) {
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  switch (event.key()) {
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Escape:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_F2:
    return true;
  case Qt::Key_Insert:
    return event.modifiers() == Qt::NoModifier;
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_Delete:
  case Qt::Key_F:
    return ctrl;
  default:
    return false;
  }
}

bool TInplaceEditVx::MayChangeText(const QKeyEvent& event) {
  QString typed;
  // Pasted text is checked character by character, like typed text.
  if (event.matches(QKeySequence::Paste)) {
    typed = QApplication::clipboard()->text();
  } else if (event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Undo) ||
             event.matches(QKeySequence::Redo) || event.key() == Qt::Key_Backspace ||
             event.key() == Qt::Key_Delete) {
    // These keys add no characters, so the only check is whether the grid allows a change.
    return grid_->CanEditModify();
  } else {
    typed = event.text();
    const bool command = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Empty text, a Ctrl or Alt combination and a non-printable key pass without a check.
    if (typed.isEmpty() || command || !typed.at(0).isPrint()) return true;
  }
  TField* field = grid_->SelectedField();
  // Without a selected field, no character may be entered.
  if (field == nullptr) return false;
  // One invalid character rejects the whole key. For example, a paste of "1a" fails when 'a' is
  // invalid for the field.
  for (char32_t c : typed.toUcs4())
    if (!field->IsValidChar(c)) return false;
  return grid_->CanEditModify();
}

void TInplaceEditVx::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (IsGridKey(*event)) {
    ToGrid([&](TDBGridVx& grid) { grid.KeyDown(event->key(), event->modifiers()); });
    return;
  }
  bool allowed = false;
  // allowed stays false while the editor is detached, so the key is dropped.
  ToGrid([&](TDBGridVx&) { allowed = MayChangeText(*event); });
  if (allowed) QLineEdit::keyPressEvent(event);
}

void TInplaceEditVx::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The repaint of the grid's viewport updates how the focus is shown.
  if (grid_ != nullptr) grid_->View().viewport()->update();
}

void TInplaceEditVx::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (grid_ != nullptr) grid_->View().viewport()->update();
  // As in the view, the grid is told only when the focus leaves for another control.
  if (grid_ != nullptr && FocusLeftGrid(*event, *grid_)) grid_->FocusLeaving();
}

} // namespace vx
