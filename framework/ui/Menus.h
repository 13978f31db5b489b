// Menus: TMainMenu, the menu bar of a form, and TMenuItem, an entry of a menu. Items nest:
// an item with items of its own opens them as its submenu. A caption marks its accelerator
// with "&" ("&&" for an ampersand) and "-" makes the item a separator line.
#pragma once

#include "framework/Component.h"
#include "framework/ui/Controls.h"
#include "framework/ui/ShortCut.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vx {

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  bool Visible() const;
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);

  TMenuItem* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  // The position of an item among this one's items; -1 when it is not one of them.
  int IndexOf(const TMenuItem& item) const;
  void Add(TMenuItem& item);
  void Insert(int index, TMenuItem& item);
  void Remove(TMenuItem& item);
  // An item nested in a description's block of a main menu or of another item joins it.
  void SetParentComponent(TComponent* parent) override;

  // What choosing the item does: runs OnClick. An item with a submenu is clicked when the
  // submenu opens.
  void Click();

  // How Qt shows the item.
  QAction& Action() const { return *action_; }

  TNotifyEvent OnClick;

private:
  friend class TMainMenu;
  // The widget that shows this item's items: its submenu, made with the first item, or the
  // menu bar of the main menu whose items this is.
  QWidget& ItemsWidget();

  std::string caption_;
  TShortCut shortCut_ = scNone;
  std::unique_ptr<QAction> action_;
  std::unique_ptr<QMenu> menu_;
  QMenuBar* bar_ = nullptr;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
};

// A form's menu bar; its top-level entries are the items of Items(). A main menu serves one
// form at a time.
class TMainMenu : public TComponent {
public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  TMenuItem& Items() const { return *items_; }
  QMenuBar& MenuBar() const { return *bar_; }

private:
  std::unique_ptr<QMenuBar> bar_;
  std::unique_ptr<TMenuItem> items_;
};

} // namespace vx
