/*
 * Wraps Qt widgets as framework controls. Each class creates its widget in its constructor,
 * reaches it through a static_cast of Widget(), and passes captions, text and state straight to
 * it. Qt signals become the framework's events inside RunHandled. TCheckBox and TComboBox listen
 * to signals Qt emits only for user actions (clicked, activated, textEdited), while TEdit uses
 * textChanged, which also follows SetText. TButton makes Enter and Esc click its default and
 * cancel buttons through window-wide QShortcuts, which it rebuilds whenever either flag changes.
 */
#include "framework/ui/StdCtrls.h"

#include "framework/ui/Application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace vx {
namespace {

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

} // namespace

// ---- TLabel -------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TControl(owner, std::make_unique<QLabel>()) {
  // Captions are always shown as plain text, never read as rich-text markup.
  Label().setTextFormat(Qt::PlainText);
}

QLabel& TLabel::Label() const {
  return static_cast<QLabel&>(Widget());
}

std::string TLabel::Caption() const {
  return Label().text().toStdString();
}

void TLabel::SetCaption(const std::string& caption) {
  Label().setText(ToQString(caption));
}

void TLabel::SetFocusControl(TWinControl* control) {
  focusControl_ = control;
  // The buddy is the widget that gets the focus when the caption's accelerator is pressed.
  Label().setBuddy(control != nullptr ? &control->Widget() : nullptr);
}

void TLabel::Notification(TComponent* component, bool removing) {
  TControl::Notification(component, removing);
  // Forgets the focus control while it is being removed, so neither focusControl_ nor the buddy is
  // left pointing at it.
  if (removing && component == focusControl_) SetFocusControl(nullptr);
}

// ---- TEdit --------------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : TWinControl(owner, std::make_unique<QLineEdit>()) {
  // textChanged fires for SetText as well as for typing, so OnChange follows both.
  QObject::connect(&LineEdit(), &QLineEdit::textChanged, [this] {
    if (OnChange) RunHandled([this] { OnChange(this); });
  });
}

QLineEdit& TEdit::LineEdit() const {
  return static_cast<QLineEdit&>(Widget());
}

std::string TEdit::Text() const {
  return LineEdit().text().toStdString();
}

void TEdit::SetText(const std::string& text) {
  LineEdit().setText(ToQString(text));
}

// ---- TButton ------------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner, std::make_unique<QPushButton>()) {
  // Turned off so a button does not become the default just by getting the focus; only SetDefault
  // makes one the default.
  Button().setAutoDefault(false);
  QObject::connect(&Button(), &QPushButton::clicked, [this] { RunHandled([this] { Click(); }); });
}

// The shortcuts go before the button's widget, their parent.
TButton::~TButton() = default;

QPushButton& TButton::Button() const {
  return static_cast<QPushButton&>(Widget());
}

std::string TButton::Caption() const {
  return Button().text().toStdString();
}

void TButton::SetCaption(const std::string& caption) {
  Button().setText(ToQString(caption));
}

void TButton::SetDefault(bool value) {
  default_ = value;
  Button().setDefault(value);
  UpdateShortcuts();
}

void TButton::SetCancel(bool value) {
  cancel_ = value;
  UpdateShortcuts();
}

void TButton::UpdateShortcuts() {
  // Destroying the old QShortcut objects first keeps repeated calls from piling up shortcuts. With
  // both flags set, the button ends up with three: Return, Enter and Escape.
  shortcuts_.clear();
  std::vector<QKeySequence> keys;
  if (default_)
    keys.insert(keys.end(), {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  if (cancel_) keys.emplace_back(Qt::Key_Escape);
  for (const QKeySequence& key : keys) {
    // Active wherever the focus is in the button's window.
    auto shortcut =
        std::make_unique<QShortcut>(key, &Button(), nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(shortcut.get(), &QShortcut::activated, [this] {
      // A hidden or disabled button ignores its keys. click() emits clicked, which runs Click
      // through RunHandled.
      if (Button().isVisible() && Button().isEnabled()) Button().click();
    });
    shortcuts_.push_back(std::move(shortcut));
  }
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

// ---- TCheckBox ----------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, std::make_unique<QCheckBox>()) {
  // clicked is not emitted by setChecked, so SetChecked never fires OnClick.
  QObject::connect(&CheckBox(), &QCheckBox::clicked, [this] {
    if (OnClick) RunHandled([this] { OnClick(this); });
  });
}

QCheckBox& TCheckBox::CheckBox() const {
  return static_cast<QCheckBox&>(Widget());
}

std::string TCheckBox::Caption() const {
  return CheckBox().text().toStdString();
}

void TCheckBox::SetCaption(const std::string& caption) {
  CheckBox().setText(ToQString(caption));
}

bool TCheckBox::Checked() const {
  return CheckBox().isChecked();
}

void TCheckBox::SetChecked(bool value) {
  CheckBox().setChecked(value);
}

// ---- TComboBox ----------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner, std::make_unique<QComboBox>()) {
  // Editable to match style_'s default, csDropDown.
  ComboBox().setEditable(true);
  // The program keeps the list; Enter must not add the typed text to it.
  ComboBox().setInsertPolicy(QComboBox::NoInsert);
  // activated fires when the user chooses an item, not on setCurrentIndex.
  QObject::connect(&ComboBox(), &QComboBox::activated, [this] {
    if (OnChange) RunHandled([this] { OnChange(this); });
  });
  ConnectEditor();
}

QComboBox& TComboBox::ComboBox() const {
  return static_cast<QComboBox&>(Widget());
}

// Called again whenever the box becomes editable, because Qt then creates a new line edit and
// completer with default settings and none of these connections.
void TComboBox::ConnectEditor() {
  // Completing from the list must not change the case of what the user typed.
  if (QCompleter* completer = ComboBox().completer())
    completer->setCaseSensitivity(Qt::CaseSensitive);
  // lineEdit() is null in csDropDownList, so nothing is connected then. textEdited fires for
  // typing, not for setEditText.
  if (QLineEdit* edit = ComboBox().lineEdit())
    QObject::connect(edit, &QLineEdit::textEdited, [this] {
      if (OnChange) RunHandled([this] { OnChange(this); });
    });
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  // Saved and restored around setEditable so that the chosen item survives the switch.
  const int index = ComboBox().currentIndex();
  ComboBox().setEditable(style == csDropDown);
  if (style == csDropDown) {
    ComboBox().setInsertPolicy(QComboBox::NoInsert);
    ConnectEditor();
  }
  ComboBox().setCurrentIndex(index);
}

std::vector<std::string> TComboBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < ComboBox().count(); ++i)
    items.push_back(ComboBox().itemText(i).toStdString());
  return items;
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  // Read before clear(), which also empties the edit text.
  const QString text = ComboBox().currentText();
  ComboBox().clear();
  for (const std::string& item : items)
    ComboBox().addItem(ToQString(item));
  // A typed text stays; a list without one starts with nothing chosen.
  if (style_ == csDropDown)
    ComboBox().setEditText(text);
  else
    ComboBox().setCurrentIndex(-1);
}

int TComboBox::ItemIndex() const {
  // For example, with items "a" and "b", item 0 current and "ax" typed, currentText differs from
  // itemText(0), so the result is -1.
  if (style_ == csDropDown &&
      ComboBox().currentText() != ComboBox().itemText(ComboBox().currentIndex()))
    return -1;
  return ComboBox().currentIndex();
}

void TComboBox::SetItemIndex(int index) {
  // An index out of range, including -1, leaves nothing chosen.
  ComboBox().setCurrentIndex(index >= 0 && index < ComboBox().count() ? index : -1);
}

std::string TComboBox::Text() const {
  return ComboBox().currentText().toStdString();
}

void TComboBox::SetText(const std::string& text) {
  const QString value = ToQString(text);
  if (style_ == csDropDown) {
    ComboBox().setEditText(value);
    return;
  }
  // findText returns -1 for a text that is not an item, which leaves nothing chosen.
  ComboBox().setCurrentIndex(ComboBox().findText(value));
}

} // namespace vx
