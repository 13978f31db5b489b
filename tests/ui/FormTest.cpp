#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"
#include "platform/Exceptions.h"
#include "ui/ModalDialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Form, OpensAtTheCentreOfTheDesktop) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  form.SetPosition(poScreenCenter);
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.Widget()));
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((form.Widget().geometry().center() - centre).manhattanLength(), 2);
  EXPECT_EQ(form.Width(), 300);
  EXPECT_TRUE(form.Visible());
}

TEST(Form, AFailingCreationHandlerIsShownAndTheFormKept) {
  TForm form(nullptr);
  form.OnCreate = [](TComponent*) { throw EDatabaseError("Cannot open the database"); };
  test::AnswerMessageBoxes boxes(QMessageBox::Ok);
  form.DoCreate();
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "Cannot open the database");
}

TEST(Form, MenuBarShowsTheVisibleItemsAndTheirShortcutsWork) {
  TForm form(nullptr);
  auto* menu = TComponent::Create<TMainMenu>(form);
  auto item = [&](TMenuItem& parent, const char* caption) -> TMenuItem& {
    auto* created = TComponent::Create<TMenuItem>(form);
    created->SetCaption(caption);
    parent.Add(*created);
    return *created;
  };
  TMenuItem& file = item(menu->Items(), "&Файл");
  TMenuItem& exit = item(file, "Выход");
  exit.SetShortCut(32856);
  TMenuItem& language = item(menu->Items(), "Язык");
  language.SetVisible(false);
  item(language, "Русский");
  TMenuItem& help = item(menu->Items(), "?");
  item(help, "-");
  int exits = 0;
  exit.OnClick = [&](TComponent* sender) {
    EXPECT_EQ(sender, &exit);
    ++exits;
  };
  form.SetMenu(menu);
  form.SetClientHeight(150);
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.Widget()));

  QStringList shown;
  for (QAction* action : menu->MenuBar().actions())
    if (action->isVisible()) shown << action->text();
  EXPECT_EQ(shown, QStringList({"&Файл", "?"}));
  EXPECT_TRUE(help.Items(0)->Action().isSeparator());
  EXPECT_EQ(form.ClientWidget().height(), 150);

  QTest::keyClick(&form.Widget(), Qt::Key_X, Qt::AltModifier);
  EXPECT_EQ(exits, 1);
}

} // namespace
} // namespace vx
