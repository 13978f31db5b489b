// Controls: components that stand for a Qt widget. A control lies on a parent windowed
// control, which places its widget by the control's bounds or alignment; a windowed control
// (TWinControl) holds controls and can take the focus.
//
// The control owns its widget. Qt would also delete a widget with its Qt parent, so a
// windowed control hands its controls' widgets back before its own widget goes: a widget
// always dies with its control, never under it.
#pragma once

#include "framework/Component.h"
#include "framework/ui/Graphics.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QObject;

namespace vx {

// An event that only names its sender (a click, a form's creation).
using TNotifyEvent = std::function<void(TComponent* sender)>;

// How a control follows its parent's client area: not at all, or filling one side of what
// the controls aligned before it left over (top, bottom, left, right, then the rest).
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TWinControl;

class TControl : public TComponent {
public:
  ~TControl() override;

  QWidget& Widget() const { return *widget_; }

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  // A control nested in a windowed control's block of a description lies on it.
  void SetParentComponent(TComponent* parent) override;

  int Left() const;
  void SetLeft(int left);
  int Top() const;
  void SetTop(int top);
  int Width() const;
  void SetWidth(int width);
  int Height() const;
  void SetHeight(int height);
  void SetBounds(int left, int top, int width, int height);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  virtual bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);

  // The background colour; the widget keeps the desktop's until one is set.
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The control's font. Setting any of it ends ParentFont; while ParentFont is on, the
  // control takes its parent's font whenever that changes.
  TFont& Font() { return font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);

protected:
  TControl(TComponent* owner, std::unique_ptr<QWidget> widget);

private:
  friend class TWinControl;
  void FontChanged();
  void TakeParentFont();

  std::unique_ptr<QWidget> widget_;
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  bool visible_ = true;
  TColor color_ = clBtnFace;
  TFont font_;
  bool parentFont_ = true;
  bool takingParentFont_ = false;
};

class TWinControl : public TControl {
public:
  // A plain container.
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }

  // The widget that holds the widgets of the controls placed on this one.
  virtual QWidget& ClientWidget() const { return Widget(); }

  bool Focused() const;
  // Whether the control and its window are shown and enabled, so that it can take the focus.
  bool CanFocus() const;
  // Gives the control the focus; fails with "Cannot focus a disabled or invisible window".
  void SetFocus();
  // Whether the focus is on this control or on a control placed on it.
  bool ContainsFocus() const;

  // Places the aligned controls in the client area again.
  void AlignControls();

protected:
  TWinControl(TComponent* owner, std::unique_ptr<QWidget> widget);

  // A control comes to lie on this one, or leaves it.
  virtual void InsertControl(TControl& control);
  virtual void RemoveControl(TControl& control);

private:
  friend class TControl;
  void FontChangedForChildren();

  std::vector<TControl*> controls_;
  std::unique_ptr<QObject> resizeWatcher_;
};

} // namespace vx
