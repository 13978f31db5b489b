// Switching the language: the English satellite beside the program re-reads the open
// window; a locale without a satellite changes nothing.
#include "SolverFixture.h"
#include "app/Reinit.h"
#include "framework/ui/Menus.h"
#include "framework/ui/PageControl.h"
#include "grid/DBGridVx.h"
#include "grid/FindDialog.h"

#include <QFile>
#include <QTabBar>

namespace vx::test {
namespace {

TMenuItem& Item(const char* name) {
  return *dynamic_cast<TMenuItem*>(fmMain->FindComponent(name));
}

std::string TabText(int index) {
  return fmMain->pcMain->Widget().findChild<QTabBar*>()->tabText(index).toStdString();
}

TEST_F(SolverTest, TheEnglishSatelliteTranslatesTheOpenWindowButNotTheColumnTitles) {
  MakeTables();
  Start();
  Item("miEnglish").Click();
  ASSERT_NE(CurrentResourceModule(), nullptr);
  EXPECT_EQ(CurrentResourceModule()->FileName(), SatelliteFileName(ModuleFileName(), "ENU"));
  EXPECT_EQ(TabText(0), "Formulas");
  EXPECT_EQ(fm().tsVariables->Caption(), "Variables");
  EXPECT_EQ(Item("miFile").Caption(), "File");
  EXPECT_EQ(Item("miExit").Caption(), "Exit");
  EXPECT_EQ(Item("miExit").ShortCut(), 32856) << "what the satellite does not name stays";
  EXPECT_FALSE(Item("N1").Visible());
  EXPECT_EQ(fm().Width(), 572);
  // The titles are the data module's field labels, which are not re-read.
  EXPECT_EQ(fm().dgFormulas->Columns().Items(kInput).Title().Caption(), "Вход");
  // A window made after the switch comes from the satellite.
  fm().dgFormulas->ShowFindDialog();
  ASSERT_NE(fm().dgFormulas->FindDialog(), nullptr);
  EXPECT_EQ(fm().dgFormulas->FindDialog()->Caption(), "Find text");
  fm().dgFormulas->FindDialog()->Hide();
  EXPECT_TRUE(Errors.empty());
}

TEST_F(SolverTest, ALocaleWithoutASatelliteChangesNothing) {
  MakeTables();
  Start();
  Item("miRussian").Click(); // there is no app_tests.RUS
  EXPECT_EQ(CurrentResourceModule(), nullptr);
  EXPECT_EQ(TabText(0), "Формулы");
  EXPECT_EQ(Item("miFile").Caption(), "Файл");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(SolverTest, SwitchingAgainReleasesTheFirstSatellite) {
  MakeTables();
  Start();
  Item("miEnglish").Click();
  ASSERT_NE(CurrentResourceModule(), nullptr);
  const QString first = CurrentResourceModule()->Root();
  Item("miEnglish").Click();
  ASSERT_NE(CurrentResourceModule(), nullptr);
  EXPECT_NE(CurrentResourceModule()->Root(), first);
  EXPECT_FALSE(QFile::exists(":" + first + "/forms/TfmMain"));
  EXPECT_EQ(TabText(0), "Formulas");
}

// The three-letter language name is tried first, then its first two letters: English
// (United Kingdom) is ENG, for which only the two-letter satellite exists here.
TEST(LoadLocaleResourceModule, FallsBackToTheTwoLetterName) {
  const std::filesystem::path english = SatelliteFileName(ModuleFileName(), "ENU");
  const std::filesystem::path twoLetters = SatelliteFileName(ModuleFileName(), "EN");
  std::filesystem::copy_file(english, twoLetters,
                             std::filesystem::copy_options::overwrite_existing);
  TResourceModule* module = LoadLocaleResourceModule(2057);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->FileName(), twoLetters);
  SetResourceModule(nullptr);
  std::filesystem::remove(twoLetters);
  EXPECT_EQ(LoadLocaleResourceModule(2057), nullptr);
  EXPECT_EQ(LoadLocaleResourceModule(0), nullptr) << "no language name";
}

} // namespace
} // namespace vx::test
