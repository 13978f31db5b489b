/*
 * Builds a form's window as a TFormWindow whose vertical layout puts an optional menu bar above a
 * client widget, on which the form's controls lie. Client sizes set while the form is loading are
 * held until Loaded, so the menu bar's height is known when a client height becomes a window
 * height. Show places the window once, by Position, then shows and activates it. The window's show
 * and close events call back into the form, and closing the main form terminates the application.
 */
#include "framework/ui/Forms.h"

#include "framework/Modules.h"
#include "framework/ui/Application.h"
#include "framework/ui/Menus.h"
#include "framework/ui/ResourceModule.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

namespace vx {

// The form's window: the menu bar above the client area, which holds the form's controls.
class TFormWindow : public QWidget {
public:
  // Set by the form's constructor and cleared in its destructor, so events arriving after the form
  // is gone reach no form.
  TForm* Form = nullptr;

protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system; only shows the program asks for run
    // OnShow.
    if (!event->spontaneous() && Form != nullptr) Form->WindowShown();
  }

  void closeEvent(QCloseEvent* event) override {
    // The close is always accepted; nothing here can veto it.
    event->accept();
    if (Form != nullptr) Form->WindowClosed();
  }
};

namespace {

// The window's rectangle that a position centres the form in; empty for a position that
// leaves the place alone.
QRect CentreArea(TPosition position, const TForm& form) {
  const TForm* over = nullptr;
  if (position == poMainFormCenter && Application() != nullptr)
    over = Application()->MainForm();
  else if (position == poOwnerFormCenter)
    over = dynamic_cast<const TForm*>(form.Owner());
  // A missing or hidden form, or the form itself, gives no area; the centring positions then fall
  // back to the primary screen's available area.
  if (over != nullptr && over != &form && over->Widget().isVisible())
    return over->Widget().frameGeometry();
  if (position == poScreenCenter || position == poDesktopCenter || position == poMainFormCenter ||
      position == poOwnerFormCenter) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
  }
  // poDesigned and the poDefault values leave the window where it is.
  return {};
}

int MenuBarHeight(const TMainMenu* menu) {
  // The bar's preferred height is what it takes above the client area; no menu takes none.
  return menu != nullptr ? menu->MenuBar().sizeHint().height() : 0;
}

} // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner, std::make_unique<TFormWindow>()) {
  // The window needs its back pointer before any of its events can reach the form.
  static_cast<TFormWindow&>(Widget()).Form = this;
  client_ = new QWidget(&Widget());
  // Zero margins and spacing let the client widget fill the whole window below the menu bar.
  layout_ = new QVBoxLayout(&Widget());
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addWidget(client_);
  Widget().setFont(Font().ToQFont());
  AddModule(*this);
}

TForm::~TForm() {
  RemoveModule(*this);
  // The form's components go before its window, so that none of them sees it half gone.
  while (ComponentCount() > 0)
    DestroyComponent(Components(ComponentCount() - 1));
  // Releases the menu bar, if one is still set, from the window so it is not deleted among the
  // window's children.
  SetMenu(nullptr);
  static_cast<TFormWindow&>(Widget()).Form = nullptr;
}

std::string TForm::Caption() const {
  return Widget().windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& caption) {
  Widget().setWindowTitle(QString::fromStdString(caption));
}

int TForm::ClientWidth() const {
  // The client widget spans the window's full width, so no adjustment is needed.
  return Width();
}

void TForm::SetClientWidth(int width) {
  if (IsLoading())
    loadedClientWidth_ = width;
  else
    SetWidth(width);
}

int TForm::ClientHeight() const {
  // For example, a 300-pixel window with a 22-pixel menu bar has a client height of 278.
  return Height() - MenuBarHeight(menu_);
}

void TForm::SetClientHeight(int height) {
  if (IsLoading())
    loadedClientHeight_ = height;
  else
    SetHeight(height + MenuBarHeight(menu_));
}

void TForm::Loaded() {
  TWinControl::Loaded();
  // std::exchange resets the held value to -1 before the setter runs; loading has ended, so the
  // setter now applies it, with the menu read during loading already in place.
  if (loadedClientWidth_ >= 0) SetClientWidth(std::exchange(loadedClientWidth_, -1));
  if (loadedClientHeight_ >= 0) SetClientHeight(std::exchange(loadedClientHeight_, -1));
}

void TForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  UpdateWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  UpdateWindowFlags();
}

void TForm::UpdateWindowFlags() {
  // Starts from a plain window; bsDialog and the tool styles replace the base flags, and
  // fsStayOnTop is added to whichever was chosen.
  Qt::WindowFlags flags = Qt::Window;
  switch (borderStyle_) {
  case bsNone:
    flags |= Qt::FramelessWindowHint;
    break;
  case bsDialog:
    flags = Qt::Dialog;
    break;
  case bsToolWindow:
  case bsSizeToolWin:
    flags = Qt::Tool;
    break;
  case bsSingle:
  case bsSizeable:
    break;
  }
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  // Qt hides a window whose flags change.
  const bool shown = Widget().isVisible();
  Widget().setWindowFlags(flags);
  if (shown) Widget().show();
}

void TForm::SetMenu(TMainMenu* menu) {
  // Setting the same menu again does nothing.
  if (menu == menu_) return;
  if (menu_ != nullptr) {
    layout_->setMenuBar(nullptr);
    // The old bar loses its Qt parent so the window will not delete it; the menu still owns it.
    menu_->MenuBar().setParent(nullptr);
  }
  menu_ = menu;
  if (menu_ != nullptr) {
    // The new bar becomes a child of the window and the layout's menu bar, above the client
    // widget.
    menu_->MenuBar().setParent(&Widget());
    layout_->setMenuBar(&menu_->MenuBar());
    menu_->MenuBar().show();
  }
}

void TForm::SetIcon(const std::string& name) {
  icon_ = name;
  // An empty name clears the icon; any other name loads the image from the program's bitmaps.
  Widget().setWindowIcon(name.empty() ? QIcon() : QIcon(LoadBitmapResource(name)));
}

bool TForm::Visible() const {
  return Widget().isVisible();
}

void TForm::SetVisible(bool visible) {
  if (visible)
    Show();
  else
    Hide();
}

void TForm::Show() {
  // Placing happens only on the first Show; later shows keep the window's current place and size.
  if (!placed_) {
    placed_ = true;
    if (QRect area = CentreArea(position_, *this); !area.isEmpty())
      Widget().move(area.center() - QPoint(Width() / 2, Height() / 2));
    if (borderStyle_ == bsSingle || borderStyle_ == bsDialog || borderStyle_ == bsToolWindow)
      Widget().setFixedSize(Widget().size());
  }
  Widget().show();
  // Raising and activating also bring an already shown form to the front.
  Widget().raise();
  Widget().activateWindow();
}

void TForm::Hide() {
  Widget().hide();
}

void TForm::Close() {
  // Goes through the window's closeEvent, as a user's close would, so WindowClosed runs.
  Widget().close();
}

void TForm::DoCreate() {
  if (OnCreate) RunHandled([this] { OnCreate(this); });
}

void TForm::WindowShown() {
  // RunHandled keeps a failing OnShow handler from escaping the Qt event handler.
  if (OnShow) RunHandled([this] { OnShow(this); });
}

void TForm::WindowClosed() {
  // Only the main form ends the program; any other form just closes.
  if (Application() != nullptr && Application()->MainForm() == this) Application()->Terminate();
}

void TForm::Notification(TComponent* component, bool removing) {
  TWinControl::Notification(component, removing);
  // When the menu component goes, the form drops it first, so menu_ never points at a destroyed
  // menu and its bar leaves the window before the menu deletes it.
  if (removing && component == menu_) SetMenu(nullptr);
}

} // namespace vx
