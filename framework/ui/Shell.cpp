/*
 * Thin wrappers over Qt: an About message box built from the application text and the other text,
 * and opening a document or address through QDesktopServices.
 */
#include "framework/ui/Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace vx {

void ShellAbout(QWidget* parent, const std::string& applicationText, const std::string& otherText) {
  QString caption = QString::fromStdString(applicationText);
  QString heading = caption;
  // "Prog#Prog 2.0" gives the caption "Prog" and the heading "Prog 2.0"; without a '#' both are
  // the whole text.
  if (const qsizetype hash = caption.indexOf('#'); hash >= 0) {
    heading = caption.mid(hash + 1);
    caption.truncate(hash);
  }
  QString other = QString::fromStdString(otherText);
  // CR LF pairs are replaced first, so each pair becomes one line break, not two.
  other.replace("\r\n", "\n").replace('\r', '\n');
  QMessageBox box(QMessageBox::Information, caption, heading + "\n\n" + other, QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  // The program's own icon stands for the platform's default picture when it has one.
  if (const QIcon icon = QApplication::windowIcon(); !icon.isNull())
    box.setIconPixmap(icon.pixmap(64));
  box.exec();
}

bool ShellOpen(const std::string& document) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(document)));
}

} // namespace vx
