// Answers the modal dialogs a test provokes. While a ModalDriver lives, every modal window
// that opens is handed, once, to its script, which can look at it and must close it (or let
// the test's own keys close it); message boxes are best answered with AnswerMessageBoxes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace vx::test {

class ModalDriver {
public:
  explicit ModalDriver(std::function<void(QWidget& modal)> script) : script_(std::move(script)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == current_) return;
    current_ = modal;
    script_(*modal);
  }

  std::function<void(QWidget& modal)> script_;
  QPointer<QWidget> current_;
  QTimer timer_;
};

// A message box as the user saw it.
struct SeenBox {
  std::string Caption;
  std::string Text;
  QMessageBox::Icon Icon;
};

// Records every message box that opens and answers it with `answer`.
class AnswerMessageBoxes {
public:
  explicit AnswerMessageBoxes(QMessageBox::StandardButton answer)
      : driver_([this, answer](QWidget& modal) {
          auto* box = qobject_cast<QMessageBox*>(&modal);
          if (box == nullptr) return;
          Seen.push_back(
              {box->windowTitle().toStdString(), box->text().toStdString(), box->icon()});
          QAbstractButton* button = box->button(answer);
          (button != nullptr ? button : box->buttons().front())->click();
        }) {}

  std::vector<SeenBox> Seen;

private:
  ModalDriver driver_;
};

} // namespace vx::test
