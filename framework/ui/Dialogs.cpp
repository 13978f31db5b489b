/*
 * Maps the framework's message kinds and button mask onto a QMessageBox, runs it modally over the
 * active window and turns the Qt button that closed it back into a TModalResult. MessageDlg and
 * ShowMessage only pick a caption and then call MessageBox.
 */
#include "framework/ui/Dialogs.h"

#include "framework/ui/Application.h"

#include <QApplication>
#include <QMessageBox>

namespace vx {
namespace {

// mtCustom, and any value not listed, gets no icon.
QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
  case mtWarning:
    return QMessageBox::Warning;
  case mtError:
    return QMessageBox::Critical;
  case mtInformation:
    return QMessageBox::Information;
  case mtConfirmation:
    return QMessageBox::Question;
  case mtCustom:
    break;
  }
  return QMessageBox::NoIcon;
}

// With no application object the caption is empty.
std::string ApplicationTitle() {
  return Application() != nullptr ? Application()->Title() : "";
}

} // namespace

TModalResult MessageBox(const std::string& caption, const std::string& text, TMsgDlgType type,
                        TMsgDlgButtons buttons) {
  // Each known bit adds its Qt button; other bits of the mask are ignored.
  QMessageBox::StandardButtons qtButtons;
  if (buttons & mbYes) qtButtons |= QMessageBox::Yes;
  if (buttons & mbNo) qtButtons |= QMessageBox::No;
  if (buttons & mbOK) qtButtons |= QMessageBox::Ok;
  if (buttons & mbCancel) qtButtons |= QMessageBox::Cancel;
  QMessageBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                  qtButtons, QApplication::activeWindow());
  // Messages carry user data and engine texts: never let Qt read them as markup.
  box.setTextFormat(Qt::PlainText);
  switch (box.exec()) {
  case QMessageBox::Ok:
    return mrOk;
  case QMessageBox::Cancel:
    return mrCancel;
  case QMessageBox::Yes:
    return mrYes;
  case QMessageBox::No:
    return mrNo;
  // Any Qt result without a matching case answers mrNone.
  default:
    return mrNone;
  }
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  // kCaptions is indexed by the type, so its order must follow the first four TMsgDlgType values;
  // mtCustom is tested before indexing. For example, mtConfirmation (3) gives "Confirm".
  static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm"};
  return MessageBox(type == mtCustom ? ApplicationTitle() : kCaptions[type], text, type, buttons);
}

void ShowMessage(const std::string& text) {
  MessageBox(ApplicationTitle(), text, mtInformation, mbOK);
}

} // namespace vx
