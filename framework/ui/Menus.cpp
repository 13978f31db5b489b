/*
 * Keeps a tree of menu items in step with Qt: each item is a QAction, and adding or removing an
 * item inserts or removes its action in the parent's items widget. That widget is a QMenu made for
 * the first child, or the menu bar for a main menu's root item. Choosing an item or opening its
 * submenu runs Click through RunHandled. Parent and child pointers do not own their targets, so
 * destructors unlink both directions.
 */
#include "framework/ui/Menus.h"

#include "framework/ui/Application.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace vx {

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(std::make_unique<QAction>()) {
  // A failing OnClick is handled by RunHandled instead of passing through Qt's signal.
  QObject::connect(action_.get(), &QAction::triggered, [this] { RunHandled([this] { Click(); }); });
}

TMenuItem::~TMenuItem() {
  // Children lose their parent pointer so none of them calls Remove on this destroyed item.
  for (TMenuItem* item : items_)
    item->parent_ = nullptr;
  if (parent_ != nullptr) parent_->Remove(*this);
  // menu_ is destroyed before action_, in reverse declaration order, so the action drops its link
  // to the submenu first.
  if (menu_ != nullptr) action_->setMenu(static_cast<QMenu*>(nullptr));
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  action_->setText(QString::fromStdString(caption));
  // Only a caption of exactly "-" makes the action a separator.
  action_->setSeparator(caption == "-");
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  shortCut_ = shortCut;
  action_->setShortcut(ShortCutToKey(shortCut));
}

bool TMenuItem::Visible() const {
  return action_->isVisible();
}
void TMenuItem::SetVisible(bool visible) {
  action_->setVisible(visible);
}
bool TMenuItem::Enabled() const {
  return action_->isEnabled();
}
void TMenuItem::SetEnabled(bool enabled) {
  action_->setEnabled(enabled);
}

QWidget& TMenuItem::ItemsWidget() {
  // A main menu's root item shows its items on the bar and never makes a submenu.
  if (bar_ != nullptr) return *bar_;
  if (menu_ == nullptr) {
    menu_ = std::make_unique<QMenu>();
    // Opening the submenu counts as a click, as Click's description says.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] { RunHandled([this] { Click(); }); });
    action_->setMenu(menu_.get());
  }
  return *menu_;
}

int TMenuItem::IndexOf(const TMenuItem& item) const {
  auto it = std::find(items_.begin(), items_.end(), &item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem& item) {
  Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem& item) {
  if (index < 0 || index > Count()) RaiseError("Menu index out of range");
  for (const TMenuItem* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent_)
    if (ancestor == &item) RaiseError("A menu item cannot be placed inside itself");
  if (item.parent_ != nullptr) {
    // Removing the item first shifts later positions down by one: in [A,B,C,D], moving B to index
    // 3 puts it before D at index 2.
    if (item.parent_ == this && IndexOf(item) < index) --index;
    item.parent_->Remove(item);
  }
  items_.insert(items_.begin() + index, &item);
  item.parent_ = this;
  // Qt inserts before the action of the item that now follows; nullptr appends at the end.
  QAction* before = index + 1 < Count() ? items_[index + 1]->action_.get() : nullptr;
  ItemsWidget().insertAction(before, item.action_.get());
}

void TMenuItem::Remove(TMenuItem& item) {
  // An item that is not under this one is left alone.
  if (item.parent_ != this) return;
  std::erase(items_, &item);
  item.parent_ = nullptr;
  ItemsWidget().removeAction(item.action_.get());
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  if (auto* menu = dynamic_cast<TMainMenu*>(parent))
    menu->Items().Add(*this);
  else if (auto* item = dynamic_cast<TMenuItem*>(parent))
    item->Add(*this);
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

TMainMenu::TMainMenu(TComponent* owner)
    : TComponent(owner), bar_(std::make_unique<QMenuBar>()),
      items_(std::make_unique<TMenuItem>(nullptr)) {
  // The root item's items go onto this menu's bar.
  items_->bar_ = bar_.get();
}

TMainMenu::~TMainMenu() {
  // The items are components of the form; they only leave this menu.
  while (items_->Count() > 0)
    items_->Remove(*items_->Items(items_->Count() - 1));
}

} // namespace vx
