// The standard controls dialogs are made of: labels, one-line edits, push buttons, check
// boxes and combo boxes. Captions mark their accelerator with "&". Events fire for what the
// user does (typing, choosing, clicking), not for values the program sets, except a
// TEdit's OnChange, which follows every change of its text.
#pragma once

#include "framework/ui/Controls.h"

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QComboBox;
class QShortcut;

namespace vx {

class TLabel : public TControl {
public:
  explicit TLabel(TComponent* owner);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // The control the caption's accelerator gives the focus to.
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* control);

protected:
  void Notification(TComponent* component, bool removing) override;

private:
  QLabel& Label() const;
  TWinControl* focusControl_ = nullptr;
};

class TEdit : public TWinControl {
public:
  explicit TEdit(TComponent* owner);

  std::string Text() const;
  void SetText(const std::string& text);
  QLineEdit& LineEdit() const;

  TNotifyEvent OnChange;
};

// A push button. The window's default button is clicked by Enter, its cancel button by Esc,
// wherever the focus is in the window.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner);
  ~TButton() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value);
  QPushButton& Button() const;

  // What clicking does: runs OnClick.
  void Click();

  TNotifyEvent OnClick;

private:
  void UpdateShortcuts();

  bool default_ = false;
  bool cancel_ = false;
  std::vector<std::unique_ptr<QShortcut>> shortcuts_;
};

class TCheckBox : public TWinControl {
public:
  explicit TCheckBox(TComponent* owner);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const;
  void SetChecked(bool value);
  QCheckBox& CheckBox() const;

  TNotifyEvent OnClick;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A list to choose from; csDropDown also lets the user type a text of their own.
class TComboBox : public TWinControl {
public:
  explicit TComboBox(TComponent* owner);

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);
  // The chosen item; -1 when none (or a typed text that is no item).
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The text shown: the typed text, or the chosen item's.
  std::string Text() const;
  void SetText(const std::string& text);
  QComboBox& ComboBox() const;

  // The user typed or chose another item.
  TNotifyEvent OnChange;

private:
  void ConnectEditor();

  TComboBoxStyle style_ = csDropDown;
};

} // namespace vx
