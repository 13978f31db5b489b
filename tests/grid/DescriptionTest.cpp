// A grid read from a form's stored description: its properties, its columns with their
// titles, and its data source in another module.
#include "GridFixture.h"
#include "framework/ClassRegistry.h"
#include "framework/DataModule.h"
#include "framework/Reader.h"

namespace vx::test {
namespace {

// The stored description declares its root as TGridForm, so the reader needs a class registered
// under that name; this subclass only inherits TForm's constructors.
class TGridForm : public TForm {
public:
  using TForm::TForm;
};

TEST_F(GridTest, AGridIsReadFromAStoredDescription) {
  // The static local runs the registration only the first time this test body executes in the
  // process.
  static const bool registered = [] {
    RegisterClass<TGridForm, TForm>("TGridForm");
    return true;
  }();
  (void)registered;
  // The data source sits in a separate data module, and the description names it as
  // "dmTest.dsTest", so these two names must match that reference for the grid's DataSource to be
  // resolved.
  TDataModule dm(nullptr);
  dm.SetName("dmTest");
  auto* dsTest = TComponent::Create<TDataSource>(dm);
  dsTest->SetName("dsTest");
  dsTest->SetDataSet(table);

  TGridForm gridForm(nullptr);
  // The text is read as the root component into gridForm, with "TGridForm" as the expected root
  // class.
  TReader(R"(
object GridForm: TGridForm
  Caption = 'Grid'
  object dgFormulas: TDBGridVx
    Align = alClient
    DataSource = dmTest.dsTest
    Flat = True
    ReadOnly = False
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Height = -11
    FooterFont.Height = -11
    FooterColor = clWindow
    Options = [dgEditing, dgTitles, dgIndicator, dgColLines, dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit]
    OptionsVx = [dgxFixed3D, dgxDialogFind]
    AllowedOperations = [alopUpdateVx, alopAppendVx]
    EditActions = []
    Columns = <
      item
        FieldName = 'Name'
        Width = 97
      end
      item
        FieldName = 'Input'
        DisplayFormat = '0.000'
      end
      item
        FieldName = 'Output'
        Title.Caption = 'Out'
        ReadOnly = True
        Visible = False
      end>
  end
end
)",
          "TGridForm")
      .ReadRootComponent(gridForm);

  // The grid is found by the object name given in the description.
  auto* read = dynamic_cast<TDBGridVx*>(gridForm.FindComponent("dgFormulas"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->DataSource(), dsTest);
  EXPECT_TRUE(read->Flat());
  // dgColumnResize is not in the stored Options set, so it must be absent after reading.
  EXPECT_FALSE(read->Options() & Flag(dgColumnResize));
  EXPECT_TRUE(read->Options() & Flag(dgCancelOnExit));
  EXPECT_EQ(read->OptionsVx(), Flag(dgxFixed3D) | Flag(dgxDialogFind));
  EXPECT_EQ(read->AllowedOperations(), Flag(alopUpdateVx) | Flag(alopAppendVx));
  EXPECT_EQ(read->TitleFont().Height(), -11);
  ASSERT_EQ(read->Columns().Count(), 3);
  EXPECT_EQ(read->Columns().Items(0).Width(), 97);
  EXPECT_EQ(read->Columns().Items(1).DisplayFormat(), "0.000");
  EXPECT_EQ(read->Columns().Items(2).Title().Caption(), "Out");
  EXPECT_TRUE(read->Columns().Items(2).ReadOnly());
  EXPECT_FALSE(read->Columns().Items(2).Visible());
  // The third column is stored with Visible = False, so only indices 0 and 1 are listed.
  EXPECT_EQ(read->VisibleColumns(), (std::vector<int>{0, 1}));

  // Columns are bound to fields by FieldName only once the record set is open. Column 1 then takes
  // the field's display label as its title, because the description gave it no Title.Caption, and
  // its own '0.000' format shows the value 1 as 1.000.
  OpenWith(1);
  EXPECT_EQ(read->Columns().Items(1).Field(), input);
  EXPECT_EQ(read->Columns().Items(1).Title().Caption(), "Вход");
  EXPECT_EQ(read->CellText(read->Columns().Items(1)), "1.000");
}

} // namespace
} // namespace vx::test
