/*
 * Wraps a QWidget in a control that a parent container lays out. TControl keeps its own align,
 * visibility, color and font state and forwards it to its widget. TWinControl keeps the list of
 * child controls, moves their widgets into its client widget, and places aligned children on
 * insertion, removal, relevant changes and each resize of the client widget. SetParent keeps both
 * sides of the link in step: it removes the control from the old parent's list and widget, then
 * inserts it into the new one.
 */
#include "framework/ui/Controls.h"

#include "platform/Exceptions.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace vx {
namespace {

// Calls back after the watched widget changed its size.
class TResizeWatcher : public QObject {
public:
  explicit TResizeWatcher(std::function<void()> onResize) : onResize_(std::move(onResize)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false lets the resize reach the widget as usual; the filter runs before the
    // widget's own handling.
    if (event->type() == QEvent::Resize) onResize_();
    return false;
  }

private:
  std::function<void()> onResize_;
};

} // namespace

TControl::TControl(TComponent* owner, std::unique_ptr<QWidget> widget)
    : TComponent(owner), widget_(std::move(widget)) {
  // Every change of font_ comes back through FontChanged, including those made by TakeParentFont.
  font_.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  // Detaching removes this control from the parent's list and its widget from the parent's widget
  // before widget_ is destroyed.
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
  // Setting the same parent again does nothing, so no realignment runs.
  if (parent == parent_) return;
  if (parent == this) RaiseError("A control cannot be its own parent");
  if (parent_ != nullptr) {
    parent_->RemoveControl(*this);
    parent_ = nullptr;
    widget_->setParent(nullptr);
  }
  if (parent == nullptr) return;
  parent->InsertControl(*this); // may refuse the control
  // parent_ is set only after InsertControl returns, so if it throws, the control stays without a
  // parent.
  parent_ = parent;
  // With ParentFont on, the new parent's font is taken on each reparenting.
  if (parentFont_) TakeParentFont();
}

void TControl::SetParentComponent(TComponent* parent) {
  // A parent component that is not a container is ignored, and the control stays without a parent.
  if (auto* container = dynamic_cast<TWinControl*>(parent)) SetParent(container);
}

int TControl::Left() const {
  return widget_->geometry().x();
}
int TControl::Top() const {
  return widget_->geometry().y();
}
int TControl::Width() const {
  return widget_->geometry().width();
}
int TControl::Height() const {
  return widget_->geometry().height();
}
void TControl::SetLeft(int left) {
  SetBounds(left, Top(), Width(), Height());
}
void TControl::SetTop(int top) {
  SetBounds(Left(), top, Width(), Height());
}
void TControl::SetWidth(int width) {
  SetBounds(Left(), Top(), width, Height());
}
void TControl::SetHeight(int height) {
  SetBounds(Left(), Top(), Width(), height);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes become zero; an aligned control is then realigned, which overrides the side it
  // is aligned along: for alTop a new width is replaced by the parent's, and only the height
  // sticks.
  widget_->setGeometry(left, top, std::max(0, width), std::max(0, height));
  if (parent_ != nullptr && align_ != alNone) parent_->AlignControls();
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  if (parent_ != nullptr) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  // A widget without a parent would show as a window of its own.
  if (parent_ == nullptr) return;
  // The flag is kept even without a parent; InsertControl applies it once the control is placed.
  widget_->setVisible(visible);
  if (align_ != alNone) parent_->AlignControls();
}

// Disabled itself, not through a disabled parent.
bool TControl::Enabled() const {
  return !widget_->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled) {
  widget_->setEnabled(enabled);
}

void TControl::SetColor(TColor color) {
  color_ = color;
  QPalette palette = widget_->palette();
  palette.setColor(widget_->backgroundRole(), ColorToQColor(color, palette));
  widget_->setPalette(palette);
  // Without autoFillBackground, the palette's background colour would not be painted for a plain
  // child widget.
  widget_->setAutoFillBackground(true);
}

void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  if (parentFont_ && parent_ != nullptr) TakeParentFont();
}

void TControl::TakeParentFont() {
  // The flag marks this Assign so FontChanged leaves ParentFont on; any other font change turns it
  // off.
  takingParentFont_ = true;
  font_.Assign(parent_->Font());
  takingParentFont_ = false;
}

void TControl::FontChanged() {
  if (!takingParentFont_) parentFont_ = false;
  widget_->setFont(font_.ToQFont());
  QPalette palette = widget_->palette();
  palette.setColor(widget_->foregroundRole(), ColorToQColor(font_.Color(), palette));
  widget_->setPalette(palette);
  // Containers pass the change to children that follow their parent's font, which cascades through
  // nested containers.
  if (auto* container = dynamic_cast<TWinControl*>(this)) container->FontChangedForChildren();
}

TWinControl::TWinControl(TComponent* owner) : TWinControl(owner, std::make_unique<QWidget>()) {}

TWinControl::TWinControl(TComponent* owner, std::unique_ptr<QWidget> widget)
    : TControl(owner, std::move(widget)) {}

TWinControl::~TWinControl() {
  // The controls may outlive this one (they have owners of their own): their widgets leave
  // this widget before Qt would delete them with it.
  while (!controls_.empty())
    controls_.back()->SetParent(nullptr);
}

void TWinControl::InsertControl(TControl& control) {
  controls_.push_back(&control);
  control.Widget().setParent(&ClientWidget());
  // setParent hides a widget in Qt, so its visibility is applied again after the move.
  control.Widget().setVisible(control.Visible());
  // The watcher is created on the first child and from then on realigns on every resize of the
  // client widget.
  if (resizeWatcher_ == nullptr) {
    resizeWatcher_ = std::make_unique<TResizeWatcher>([this] { AlignControls(); });
    ClientWidget().installEventFilter(resizeWatcher_.get());
  }
  AlignControls();
}

void TWinControl::RemoveControl(TControl& control) {
  // std::erase removes every occurrence of the control before the rest is realigned.
  std::erase(controls_, &control);
  AlignControls();
}

void TWinControl::FontChangedForChildren() {
  for (TControl* control : controls_)
    if (control->ParentFont()) control->TakeParentFont();
}

bool TWinControl::Focused() const {
  return Widget().hasFocus();
}

bool TWinControl::CanFocus() const {
  // Qt's isVisible and isEnabled take ancestors into account, unlike Enabled().
  return Widget().isVisible() && Widget().isEnabled();
}

void TWinControl::SetFocus() {
  if (!CanFocus()) RaiseError("Cannot focus a disabled or invisible window");
  Widget().setFocus(Qt::OtherFocusReason);
}

bool TWinControl::ContainsFocus() const {
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && (focus == &Widget() || Widget().isAncestorOf(focus));
}

void TWinControl::AlignControls() {
  QRect rest = ClientWidget().contentsRect();
  // The side order sets precedence. For a 200x100 client with an alTop control 20 high and an
  // alLeft control 50 wide, the top one gets (0,0,200,20) and the left one (0,20,50,80). An
  // alClient control then gets (50,20,150,80).
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* control : controls_) {
      if (control->Align() != align || !control->Visible()) continue;
      QWidget& widget = control->Widget();
      // The size across the side is the control's own; what is left may run out.
      const int width = widget.width();
      const int height = widget.height();
      switch (align) {
      case alTop:
        widget.setGeometry(rest.left(), rest.top(), std::max(0, rest.width()), height);
        rest.setTop(rest.top() + height);
        break;
      case alBottom:
        // With rest.bottom() 99 and a height of 10, the control goes to y 90 and the bottom of
        // rest becomes 89.
        widget.setGeometry(rest.left(), rest.bottom() + 1 - height, std::max(0, rest.width()),
                           height);
        rest.setBottom(rest.bottom() - height);
        break;
      case alLeft:
        widget.setGeometry(rest.left(), rest.top(), width, std::max(0, rest.height()));
        rest.setLeft(rest.left() + width);
        break;
      case alRight:
        widget.setGeometry(rest.right() + 1 - width, rest.top(), width, std::max(0, rest.height()));
        rest.setRight(rest.right() - width);
        break;
      case alClient:
        widget.setGeometry(rest.left(), rest.top(), std::max(0, rest.width()),
                           std::max(0, rest.height()));
        // rest is not shrunk here, so several alClient controls all get the same remaining area.
        break;
      case alNone:
        break;
      }
    }
  }
}

} // namespace vx
