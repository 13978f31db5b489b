/*
 * Builds, for each grid test, an in-memory record set with three stored fields and a calculated
 * Output, plus a data source and a form. The form's page control holds the grid on its first page
 * and an edit on its second. Helpers drive the grid with real key and mouse events through QTest.
 * Key and Type first bring the form back to the active window when no widget has focus, as happens
 * after a message box closes. Fields and source belong to module and the controls to form;
 * TearDown destroys form first, then module.
 */
#include "GridFixture.h"

#include "grid/FindDialog.h"
#include "grid/GridClasses.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>

namespace vx::test {

void GridTest::SetUp() {
  RegisterGridClasses();
  module = std::make_unique<TComponent>(nullptr);
  records = &CreateRecordSet();
  // table is the same object seen as a TMemoryDataSet, and it is null if CreateRecordSet returns
  // another kind of record set.
  table = dynamic_cast<TMemoryDataSet*>(records);
  records->SetName("taFormulas");
  const auto addField = [this](auto* field, const char* fieldName, const char* label) {
    field->SetFieldName(fieldName);
    field->SetDisplayLabel(label);
    field->SetDataSet(records);
    return field;
  };
  name = addField(TComponent::Create<TStringField>(*module), "Name", "Наименование");
  // Size 30 caps what the in-place editor accepts. Required makes a post without a name fail with
  // the "must have a value" message.
  name->SetSize(30);
  name->SetRequired(true);
  input = addField(TComponent::Create<TFloatField>(*module), "Input", "Вход");
  formula = addField(TComponent::Create<TStringField>(*module), "Formula", "Формула");
  formula->SetSize(80);
  output = TComponent::Create<TFloatField>(*module);
  output->SetFieldKind(fkCalculated);
  output->SetDisplayFormat("0.000");
  addField(output, "Output", "Выход");
  // Output is filled only here. For example, Input 2 gives Output 4 (shown as 4.000), and a null
  // Input leaves Output empty.
  records->OnCalcFields = [this](TDataSet&) {
    if (!input->IsNull()) output->SetAsFloat(input->AsFloat() * 2);
  };
  source = TComponent::Create<TDataSource>(*module);
  source->SetDataSet(records);

  form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 640, 320);
  pages = TComponent::Create<TPageControl>(*form);
  pages->SetParent(form.get());
  pages->SetAlign(alClient);
  auto* first = TComponent::Create<TTabSheet>(*form);
  first->SetCaption("Формулы");
  first->SetPageControl(pages);
  auto* second = TComponent::Create<TTabSheet>(*form);
  second->SetCaption("Переменные");
  second->SetPageControl(pages);

  grid = TComponent::Create<TDBGridVx>(*form);
  grid->SetParent(first);
  grid->SetAlign(alClient);
  grid->SetFlat(true);
  for (const char* fieldName : {"Name", "Input", "Formula", "Output"})
    grid->Columns().Add().SetFieldName(fieldName);
  grid->Columns().Items(kName).SetWidth(97);
  grid->Columns().Items(kInput).SetDisplayFormat("0.000");
  grid->Columns().Items(kFormula).SetWidth(150);
  grid->SetDataSource(source);

  other = TComponent::Create<TEdit>(*form);
  other->SetParent(second);
  other->SetBounds(8, 8, 120, 24);

  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form->Widget()));
  grid->SetFocus();
}

TDataSet& GridTest::CreateRecordSet() {
  auto& memory = *TComponent::Create<TMemoryDataSet>(*module);
  memory.AddFieldDef("Name", ftString, 30, true);
  memory.AddFieldDef("Input", ftFloat);
  memory.AddFieldDef("Formula", ftString, 80);
  return memory;
}

void GridTest::TearDown() {
  // The find window is hidden while the grid still exists; the grid pointer is only valid while
  // form lives.
  if (form != nullptr && grid->FindDialog() != nullptr) grid->FindDialog()->Hide();
  // The form goes first, so the grid is destroyed while the data source it links to, owned by
  // module, still exists.
  form.reset();
  module.reset();
}

// OpenWith(3) appends records A/1/"x1", B/2/"x2" and C/3/"x3", then moves to the first record.
void GridTest::OpenWith(int count) {
  table->Open();
  for (int i = 0; i < count; ++i)
    table->AppendRecord({std::string(1, static_cast<char>('A' + i)), static_cast<double>(i + 1),
                         "x" + std::to_string(i + 1)});
  table->First();
}

// After a window of its own (a message box) closed, the form must be active again before
// keys reach it.
QWidget* GridTest::FocusWidget() {
  if (QApplication::focusWidget() == nullptr) {
    form->Widget().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form->Widget()));
  }
  return QApplication::focusWidget();
}

void GridTest::FocusGrid() {
  FocusWidget();
  grid->SetFocus();
}

void GridTest::Key(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* focus = FocusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

void GridTest::Type(const QString& text) {
  for (QChar c : text) {
    QWidget* focus = FocusWidget();
    ASSERT_NE(focus, nullptr);
    // The focus is fetched again for each character, because a keystroke can open the in-place
    // editor and move the focus into it.
    QTest::keyClicks(focus, QString(c));
  }
}

void GridTest::SwitchPage() {
  QTabBar* tabs = form->Widget().findChild<QTabBar*>();
  // Clicks the centre of the second tab, so the grid loses focus as it does for a user.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
}

std::string GridTest::Shown(int row, int column) {
  TGridDataLinkVx& link = grid->DataLink();
  // row indexes the link's buffered window, not a record number. Restoring the active record
  // leaves the current record as it was.
  const int saved = link.ActiveRecord();
  link.SetActiveRecord(row);
  std::string text = grid->CellText(grid->Columns().Items(column));
  link.SetActiveRecord(saved);
  return text;
}

} // namespace vx::test
