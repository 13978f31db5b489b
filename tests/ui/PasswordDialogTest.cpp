/*
 * Checks the password dialog: its buttons follow the edit's text and the passwords already added,
 * Add and Remove pass the typed text to the session's password list and empty the edit, and
 * through PasswordDialogHook the dialog answers whether to retry. PasswordLog stands for the
 * session, recording each call its TPasswordList receives. Keys go to whichever widget has the
 * focus, so focus checks matter as much as the clicks. The hook test plays the user from a modal
 * driver once the dialog is active.
 */
#include "framework/ui/PasswordDialog.h"

#include "ui/ModalDialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx {
namespace {

// The session's side of the dialog: what its buttons did to the password list.
struct PasswordLog {
  std::vector<std::string> Calls;

  // The three callbacks capture this, so the list must not outlive the log.
  TPasswordList List() {
    return {[this](const std::string& p) { Calls.push_back("add " + p); },
            [this](const std::string& p) { Calls.push_back("remove " + p); },
            [this] { Calls.push_back("remove all"); }};
  }
};

// Keys as the keyboard gives them: to the widget that has the focus.
void Type(const char* text) {
  // A null widget sends the keys to the focused widget, as real typing would.
  QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
}
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

// An accelerator: Qt shows its button pressed for a moment and clicks it after that.
void PressAccelerator(QWidget& window, Qt::Key key) {
  Press(key, Qt::AltModifier);
  // Waits until no push button is shown down, that is until the delayed click has happened; a
  // timeout fails the test.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    for (const QPushButton* button : window.findChildren<QPushButton*>())
      if (button->isDown()) return false;
    return true;
  }));
}

class PasswordDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // log_ is declared before dialog_, so the list's owner outlives the dialog.
    dialog_ = std::make_unique<TPasswordDialog>(log_.List());
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  }

  // Buttons and the edit are found by object name.
  QPushButton& Button(const char* name) { return *dialog_->findChild<QPushButton*>(name); }
  QLineEdit& Edit() { return *dialog_->findChild<QLineEdit*>("Password"); }
  // Add, Remove and OK enabled?
  std::vector<bool> Enabled() {
    return {Button("AddButton").isEnabled(), Button("RemoveButton").isEnabled(),
            Button("OKButton").isEnabled()};
  }

  PasswordLog log_;
  std::unique_ptr<TPasswordDialog> dialog_;
};

TEST_F(PasswordDialogTest, ButtonsFollowTheEditAndTheAddedPasswords) {
  EXPECT_EQ(dialog_->windowTitle(), "Enter password");
  EXPECT_TRUE(Edit().hasFocus());
  EXPECT_EQ(Enabled(), (std::vector{false, false, false}));
  EXPECT_TRUE(Button("CancelButton").isEnabled());

  Type("secret");
  // The edit masks its text, one star per character.
  EXPECT_EQ(Edit().displayText(), "******");
  EXPECT_EQ(Enabled(), (std::vector{true, true, true}));
  // Six backspaces empty the six-character text and turn all three buttons off again.
  for (int i = 0; i < 6; ++i)
    Press(Qt::Key_Backspace);
  EXPECT_EQ(Enabled(), (std::vector{false, false, false}));

  // Add empties the edit and keeps the focus there; OK stays on for the password added.
  Type("secret");
  PressAccelerator(*dialog_, Qt::Key_A);
  EXPECT_EQ(log_.Calls, (std::vector<std::string>{"add secret"}));
  EXPECT_TRUE(Edit().text().isEmpty());
  EXPECT_TRUE(Edit().hasFocus());
  // With the edit empty Add and Remove are off, but OK stays on because a password has been added.
  EXPECT_EQ(Enabled(), (std::vector{false, false, true}));

  Type("old");
  // Remove uses the typed text and, like Add, empties the edit and leaves the focus there.
  QTest::mouseClick(&Button("RemoveButton"), Qt::LeftButton);
  EXPECT_TRUE(Edit().text().isEmpty());
  EXPECT_TRUE(Edit().hasFocus());
  QTest::mouseClick(&Button("RemoveAllButton"), Qt::LeftButton);
  EXPECT_EQ(log_.Calls, (std::vector<std::string>{"add secret", "remove old", "remove all"}));
  // Remove all does not turn OK off.
  EXPECT_EQ(Enabled(), (std::vector{false, false, true}));
}

// Each case plays the user on the dialog the hook opens and states what the hook returns and which
// list calls it makes; OK adds the typed text, while Esc and Cancel add nothing.
TEST(PasswordDialog, AnswersRetryOrGiveUpThroughTheSessionsHook) {
  struct Case {
    const char* Name;
    std::function<void(QWidget& dialog)> User;
    bool Retry;
    std::vector<std::string> Calls;
  };
  const Case cases[] = {
      {"Enter on typed text",
       [](QWidget&) {
         Type("abc");
         Press(Qt::Key_Return);
       },
       true,
       {"add abc"}},
      {"Alt+O on typed text",
       [](QWidget& dialog) {
         Type("abc");
         PressAccelerator(dialog, Qt::Key_O);
       },
       true,
       {"add abc"}},
      {"OK after Add adds nothing more",
       [](QWidget& dialog) {
         Type("abc");
         PressAccelerator(dialog, Qt::Key_A);
         // Add already emptied the edit, so this OK adds nothing more.
         Press(Qt::Key_Return);
       },
       true,
       {"add abc"}},
      {"Esc on typed text",
       [](QWidget&) {
         Type("abc");
         Press(Qt::Key_Escape);
       },
       false,
       {}},
      {"Cancel button",
       [](QWidget& dialog) {
         Type("abc");
         QTest::mouseClick(dialog.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
       },
       false,
       {}},
      {"Enter on an empty edit, then Esc",
       [](QWidget& dialog) {
         Press(Qt::Key_Return); // OK is off: the dialog stays
         EXPECT_TRUE(dialog.isVisible());
         Press(Qt::Key_Escape);
       },
       false,
       {}},
  };
  // The application object sets the hook, so an empty hook stops the test.
  ASSERT_TRUE(PasswordDialogHook()) << "the application registers the dialog";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PasswordLog log;
    test::ModalDriver user([&](QWidget& dialog) {
      // A dialog that never becomes active is rejected so the hook returns and the loop can go on.
      if (!QTest::qWaitForWindowActive(&dialog)) {
        ADD_FAILURE() << "the dialog did not become active";
        static_cast<QDialog&>(dialog).reject();
        return;
      }
      c.User(dialog);
    });
    // The hook blocks in its modal loop until the driver's script closes the dialog.
    EXPECT_EQ(PasswordDialogHook()(log.List()), c.Retry);
    EXPECT_EQ(log.Calls, c.Calls);
  }
}

} // namespace
} // namespace vx
