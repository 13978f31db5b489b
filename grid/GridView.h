// The Qt widgets of a data grid: the scroll area that draws the cells and takes the keys,
// the mouse and the wheel, and the line edit that edits a cell in place. Both only pass
// what Qt tells them to their TDBGridVx, through RunHandled, since no failure may unwind
// through Qt's frames. The widgets outlive the grid's own part of the object (its control
// base owns them), so the grid detaches them before it goes.
#pragma once

#include "framework/ui/Application.h"

#include <QAbstractScrollArea>
#include <QLineEdit>

namespace vx {

class TDBGridVx;

class TGridViewVx : public QAbstractScrollArea {
public:
  explicit TGridViewVx(TDBGridVx& grid);

  // The grid is going: events that still come reach nothing.
  void Detach() { grid_ = nullptr; }

protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  template <class F> void ToGrid(F&& handler) {
    if (grid_ != nullptr) RunHandled([&] { handler(*grid_); });
  }

  TDBGridVx* grid_;
};

class TInplaceEditVx : public QLineEdit {
public:
  TInplaceEditVx(TDBGridVx& grid, QWidget* parent);

  void Detach() { grid_ = nullptr; }

  // Gives the editor a key typed while the grid had the focus.
  void TypeKey(QKeyEvent* event) { keyPressEvent(event); }

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  // Whether the key belongs to the grid rather than to the text.
  static bool IsGridKey(const QKeyEvent& event);
  // Whether the key would change the text, and may.
  bool MayChangeText(const QKeyEvent& event);
  template <class F> void ToGrid(F&& handler) {
    if (grid_ != nullptr) RunHandled([&] { handler(*grid_); });
  }

  TDBGridVx* grid_;
};

// Whether a focus change takes the focus away from the grid's window's controls, rather
// than from the window (another window activated, a popup or a message box opened).
bool LeavesForAnotherControl(const QFocusEvent& event);

} // namespace vx
