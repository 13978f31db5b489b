/*
 * Builds the password dialog: a line edit with Add, Remove and Remove all buttons in a group, and
 * OK and Cancel beside it. Typing runs UpdateButtons, and each button runs a Click method that
 * works on passwords_. added_ records that a password was added, so OK stays enabled on an empty
 * edit. ShowPasswordDialog runs the dialog modally, and RegisterPasswordDialog installs it through
 * PasswordDialogHook.
 */
#include "framework/ui/PasswordDialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx {
namespace {

QPushButton* MakeButton(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

} // namespace

TPasswordDialog::TPasswordDialog(TPasswordList passwords, QWidget* parent)
    : QDialog(parent), passwords_(std::move(passwords)) {
  setWindowTitle("Enter password");
  auto* group = new QGroupBox("Password", this);
  password_ = new QLineEdit(group);
  password_->setObjectName("Password");
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet("lineedit-password-character: 42"); // each character shown as '*'
  addButton_ = MakeButton("&Add", "AddButton", group);
  removeButton_ = MakeButton("&Remove", "RemoveButton", group);
  removeAllButton_ = MakeButton("Re&move all", "RemoveAllButton", group);
  okButton_ = MakeButton("&OK", "OKButton", this);
  cancelButton_ = MakeButton("Cancel", "CancelButton", this);
  // Enter pressed in the edit presses OK.
  okButton_->setDefault(true);

  auto* groupButtons = new QHBoxLayout;
  groupButtons->addWidget(addButton_);
  groupButtons->addWidget(removeButton_);
  groupButtons->addWidget(removeAllButton_);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(password_);
  groupLayout->addLayout(groupButtons);
  auto* dialogButtons = new QVBoxLayout;
  dialogButtons->addWidget(okButton_);
  dialogButtons->addWidget(cancelButton_);
  dialogButtons->addStretch();
  // The group sits on the left and the OK and Cancel column on the right, pushed to the top by its
  // stretch.
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(dialogButtons);

  // textChanged also fires on clear(), so the clearing in AddClick and RemoveClick runs
  // UpdateButtons again.
  connect(password_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(addButton_, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(removeAllButton_, &QPushButton::clicked, this, [this] { RemoveAllClick(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog starts with an empty edit and nothing added, so Add, Remove and OK are disabled.
  UpdateButtons();
  password_->setFocus();
}

void TPasswordDialog::UpdateButtons() {
  const bool hasText = !password_->text().isEmpty();
  addButton_->setEnabled(hasText);
  removeButton_->setEnabled(hasText);
  okButton_->setEnabled(hasText || added_);
}

void TPasswordDialog::AddClick() {
  passwords_.Add(password_->text().toStdString());
  // Set before clear(), so the UpdateButtons that clear() triggers keeps OK enabled.
  added_ = true;
  password_->clear();
  password_->setFocus();
}

void TPasswordDialog::RemoveClick() {
  passwords_.Remove(password_->text().toStdString());
  password_->clear();
  password_->setFocus();
}

void TPasswordDialog::RemoveAllClick() {
  // Empties passwords_ without touching the edit text.
  passwords_.RemoveAll();
}

void TPasswordDialog::OKClick() {
  // OK may be pressed on an empty edit after passwords were added: there is nothing to add.
  if (!password_->text().isEmpty()) passwords_.Add(password_->text().toStdString());
  accept();
}

bool ShowPasswordDialog(const TPasswordList& passwords) {
  // When there is no active window the dialog has no parent and opens as a window of its own.
  TPasswordDialog dialog(passwords, QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted;
}

void RegisterPasswordDialog() {
  // Assigns through the reference PasswordDialogHook returns.
  PasswordDialogHook() = ShowPasswordDialog;
}

} // namespace vx
