/*
 * Checks the about box ShellAbout shows, as a message box answered with OK: caption and first text
 * line come from the application text, split at '#' when it has one, and the other text follows a
 * blank line with its carriage return turned into a line break.
 */
#include "framework/ui/Shell.h"

#include "ui/ModalDialogs.h"

#include <QMessageBox>
#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ShellAbout, ShowsTheApplicationTextAndTheTwoLinesOfOtherText) {
  struct Case {
    const char* Application;
    const char* Caption;
    const char* Text;
  };
  const Case cases[] = {
      {"О программе Varnix Kormiz 1.0", "О программе Varnix Kormiz 1.0",
       "О программе Varnix Kormiz 1.0\n\nwww.varnix.example\nkormiz@varnix.example"},
      {"About#Varnix Kormiz 1.0", "About",
       "Varnix Kormiz 1.0\n\nwww.varnix.example\nkormiz@varnix.example"},
  };
  for (const Case& c : cases) {
    test::AnswerMessageBoxes boxes(QMessageBox::Ok);
    ShellAbout(nullptr, c.Application, "www.varnix.example\rkormiz@varnix.example");
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_EQ(boxes.Seen[0].Caption, c.Caption);
    EXPECT_EQ(boxes.Seen[0].Text, c.Text);
  }
}

} // namespace
} // namespace vx
