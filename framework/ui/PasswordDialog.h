// The password dialog a session shows when an encrypted table needs a password it does not
// hold. The user can add the typed password to the session's list, remove it, remove every
// password, and then try again (OK, which adds the typed text too) or give up (Cancel).
// "&Add" and "&Remove" need text in the edit; "&OK" needs text or a password added before.
#pragma once

#include "framework/PasswordPrompt.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vx {

class TPasswordDialog : public QDialog {
public:
  explicit TPasswordDialog(TPasswordList passwords, QWidget* parent = nullptr);

private:
  void UpdateButtons();
  void AddClick();
  void RemoveClick();
  void RemoveAllClick();
  void OKClick();

  TPasswordList passwords_;
  bool added_ = false;
  QLineEdit* password_;
  QPushButton* addButton_;
  QPushButton* removeButton_;
  QPushButton* removeAllButton_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

// Shows the dialog modally over the active window: true when the user chose OK.
bool ShowPasswordDialog(const TPasswordList& passwords);

// Installs ShowPasswordDialog as the sessions' password dialog.
void RegisterPasswordDialog();

} // namespace vx
