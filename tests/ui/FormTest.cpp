/*
 * Checks that forms are built from the descriptions stored in the test program's resources: their
 * properties, child components, menus and handlers, what happens when the creation handler throws
 * or no description exists, and how a satellite resource module re-describes forms already open
 * and forms made later. The three form classes are registered once per suite, with TTestForm's two
 * handlers registered by name so that stored descriptions can bind to them. Each test creates
 * forms under the fixture's owner_, and TearDown clears the failure switch and the resource module
 * so no test leaks them into the next.
 */
#include "framework/ClassRegistry.h"
#include "framework/Modules.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"
#include "framework/ui/PageControl.h"
#include "framework/ui/ResourceModule.h"
#include "platform/Exceptions.h"
#include "ui/ModalDialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vx {
namespace {

// The forms of the test program's resources (tests/ui/resources).
class TTestForm : public TForm {
public:
  using TForm::TForm;
  // Static so it can be set before CreateForm runs the creation handler; TearDown resets it
  // because it outlives each test.
  static inline bool FailCreate = false;
  int Created = 0;
  int Exits = 0;

  // Bound by the name given at registration; counting calls lets a test see it ran once per
  // creation, and it throws when FailCreate is set.
  void FormCreate(TComponent*) {
    ++Created;
    if (FailCreate) throw EDatabaseError("Cannot open the database");
  }
  // Reached through miExit's stored shortcut; Close hides the form, which the first test checks
  // through Visible.
  void miExitClick(TComponent*) {
    ++Exits;
    Close();
  }
};

class TOtherForm : public TForm {
public:
  using TForm::TForm;
};

// Registered but given no stored description, so creating it must fail.
class TUndescribedForm : public TForm {
public:
  using TForm::TForm;
};

class FormTest : public ::testing::Test {
protected:
  // Runs once for the suite; the Method entries make the handlers findable by the names the stored
  // description uses.
  static void SetUpTestSuite() {
    RegisterClass<TTestForm, TForm>("TTestForm", {},
                                    {Method("FormCreate", &TTestForm::FormCreate),
                                     Method("miExitClick", &TTestForm::miExitClick)});
    RegisterClass<TOtherForm, TForm>("TOtherForm");
    RegisterClass<TUndescribedForm, TForm>("TUndescribedForm");
  }
  void TearDown() override {
    TTestForm::FailCreate = false;
    SetResourceModule(nullptr);
  }

  // Looks a component up by its stored name under root and casts it to T, recording a failure that
  // names the component when it is absent or of another type.
  template <class T> T& Find(TComponent& root, const char* name) {
    auto* component = dynamic_cast<T*>(root.FindComponent(name));
    EXPECT_NE(component, nullptr) << name;
    return *component;
  }

  // Only visible actions count, so hidden menu-bar entries are left out of the compared list.
  static QStringList MenuBarTitles(const TForm& form) {
    QStringList titles;
    for (QAction* action : form.Menu()->MenuBar().actions())
      if (action->isVisible()) titles << action->text();
    return titles;
  }

  TComponent owner_;
};

TEST_F(FormTest, IsMadeFromItsStoredDescription) {
  auto& form = CreateForm<TTestForm>(owner_);
  EXPECT_EQ(form.Name(), "TestForm");
  // The created form is also registered as a module under its stored name.
  EXPECT_EQ(FindModule("TestForm"), &form);
  EXPECT_EQ(form.Created, 1);
  EXPECT_EQ(form.Caption(), "Varnix Kormiz ");
  EXPECT_EQ(form.Width(), 572);
  EXPECT_EQ(form.Height(), 232);
  EXPECT_EQ(form.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(form.Font().Size(), 8);
  EXPECT_FALSE(form.Visible());

  auto& pages = Find<TPageControl>(form, "pcMain");
  EXPECT_EQ(pages.Parent(), &form);
  ASSERT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.Pages(0)->Caption(), "Формулы");
  // The stored active page is the second sheet, so loading must apply it after both sheets exist.
  EXPECT_EQ(pages.ActivePage(), &Find<TTabSheet>(form, "tsSecond"));
  EXPECT_EQ(Find<TWinControl>(form, "pnFirst").Parent(), pages.Pages(0));
  EXPECT_EQ(form.Menu(), &Find<TMainMenu>(form, "mmMain"));
  EXPECT_EQ(MenuBarTitles(form), QStringList({"Файл", "?"}));
  EXPECT_EQ(Find<TMenuItem>(form, "miEnglish").Parent(), &Find<TMenuItem>(form, "N1"));

  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.Widget()));
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // Allows two pixels of rounding when the form is centred on the screen's available area.
  EXPECT_LE((form.Widget().geometry().center() - centre).manhattanLength(), 2);
  // The page control fills the client area, which lies below the menu bar.
  EXPECT_EQ(pages.Widget().size(), form.ClientWidget().size());

  // Alt+X is miExit's stored shortcut; its handler closes the form.
  QTest::keyClick(&form.Widget(), Qt::Key_X, Qt::AltModifier);
  EXPECT_EQ(form.Exits, 1);
  EXPECT_FALSE(form.Visible());
}

TEST_F(FormTest, AFailingCreationHandlerIsShownAndTheFormKept) {
  TTestForm::FailCreate = true;
  test::AnswerMessageBoxes boxes(QMessageBox::Ok);
  auto& form = CreateForm<TTestForm>(owner_);
  // The throw from FormCreate is caught while the form is made and shown as exactly one message
  // box.
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "Cannot open the database");
  // The form stays owned despite the failing handler.
  EXPECT_EQ(owner_.FindComponent("TestForm"), &form);
}

TEST_F(FormTest, AFormWithoutDescriptionIsNotMade) {
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
  // type.
  EXPECT_THROW(
      {
        try {
          CreateForm<TUndescribedForm>(owner_);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Resource TUndescribedForm not found");
          throw;
        }
      },
      Exception);
  // No partial form is left behind in the owner.
  EXPECT_EQ(owner_.ComponentCount(), 0);
}

TEST_F(FormTest, ASatelliteTranslatesOpenFormsAndTheFormsMadeAfterIt) {
  auto& form = CreateForm<TTestForm>(owner_);
  auto& other = CreateForm<TOtherForm>(owner_);
  EXPECT_EQ(other.Color(), static_cast<TColor>(0x00FF8000));
  EXPECT_EQ(other.ClientHeight(), 120) << "the client area lies below the menu bar";
  EXPECT_EQ(other.Height(), 120 + other.Menu()->MenuBar().sizeHint().height());
  auto& pages = Find<TPageControl>(form, "pcMain");

  SetResourceModule(TResourceModule::Load(SatelliteFileName(ModuleFileName(), "ENU")));
  ASSERT_NE(CurrentResourceModule(), nullptr);
  // True only for a form the satellite describes; the other form keeps its stored caption.
  EXPECT_TRUE(ReloadComponentFromResources(form));
  EXPECT_FALSE(ReloadComponentFromResources(other)) << "the satellite does not describe it";
  EXPECT_EQ(form.Caption(), "Translated");
  // The tab bar's own text is checked, not only the sheet's caption, so the translated caption
  // must reach the widget.
  EXPECT_EQ(pages.Widget().findChild<QTabBar*>()->tabText(0), "Formulas");
  EXPECT_EQ(pages.Pages(1)->Caption(), "Variables");
  EXPECT_EQ(MenuBarTitles(form), QStringList({"File", "?"}));
  // A value the satellite does not give keeps what it was.
  EXPECT_EQ(form.Width(), 572);
  EXPECT_EQ(other.Caption(), "Другая");

  TComponent later;
  // A form made while the satellite is in force takes its description from it.
  EXPECT_EQ(CreateForm<TTestForm>(later).Caption(), "Translated");
}

} // namespace
} // namespace vx
