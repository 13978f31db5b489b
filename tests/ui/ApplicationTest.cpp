#include "framework/ui/Application.h"

#include "framework/ui/Menus.h"
#include "platform/Exceptions.h"
#include "ui/ModalDialogs.h"

#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vx {
namespace {

// What the error display showed for each kind of failure.
struct FailureCase {
  const char* Name;
  std::function<void()> Raise;
  std::vector<std::string> Shown;
};

const std::vector<FailureCase>& FailureCases() {
  static const std::vector<FailureCase> cases = {
      {"database error",
       [] { throw EDatabaseError("taVars: Field 'Name' must have a value"); },
       {"taVars: Field 'Name' must have a value"}},
      {"markup stays text", [] { throw Exception("<b>1 < 2</b>"); }, {"<b>1 < 2</b>"}},
      {"any std::exception", [] { throw std::runtime_error("disk full"); }, {"disk full"}},
      {"silent abort", [] { throw EAbort(); }, {}},
  };
  return cases;
}

std::vector<std::string> Texts(const std::vector<test::SeenBox>& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes)
    texts.push_back(box.Text);
  return texts;
}

TEST(ApplicationErrorDisplay, ShowsTheMessageInABoxAndNothingForEAbort) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.Name);
    test::AnswerMessageBoxes boxes(QMessageBox::Ok);
    try {
      c.Raise();
    } catch (...) {
      Application()->HandleException(nullptr);
    }
    EXPECT_EQ(Texts(boxes.Seen), c.Shown);
    for (const auto& box : boxes.Seen) {
      EXPECT_EQ(box.Caption, Application()->Title());
      EXPECT_EQ(box.Icon, QMessageBox::Critical);
    }
  }
}

// A widget whose key handler fails as a grid's does when the record set refuses a value; the
// handler shows its failures itself, as every handler Qt calls must.
class FailingWidget : public QWidget {
public:
  std::function<void()> OnKey;
  int Keys = 0;

protected:
  void keyPressEvent(QKeyEvent*) override {
    ++Keys;
    RunHandled(OnKey);
  }
};

TEST(ApplicationErrorDisplay, FailuresOfEventHandlersAreShownAndTheProgramGoesOn) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.Name);
    test::AnswerMessageBoxes boxes(QMessageBox::Ok);
    FailingWidget widget;
    widget.OnKey = c.Raise;
    QTest::keyClick(&widget, Qt::Key_A);
    QTest::keyClick(&widget, Qt::Key_B);
    EXPECT_EQ(widget.Keys, 2);
    EXPECT_EQ(boxes.Seen.size(), 2 * c.Shown.size());

    // Handlers the framework calls, such as a menu item's OnClick, report the same way.
    boxes.Seen.clear();
    TMenuItem item(nullptr);
    item.OnClick = [&](TComponent*) { c.Raise(); };
    item.Action().trigger();
    EXPECT_EQ(Texts(boxes.Seen), c.Shown);
  }
}

} // namespace
} // namespace vx
