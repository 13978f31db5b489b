// What the grid draws. One test writes a picture of a grid with a few rows, one of them
// being edited, for a person to look at: grid.png in the folder named by VXDB_TEST_OUTPUT,
// else in the working folder (the test's build folder, build/tests/grid, under ctest).
#include "GridFixture.h"
#include "framework/ui/ResourceModule.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>

namespace vx::test {
namespace {

class DrawingTest : public GridTest {
protected:
  // The colour drawn near the left edge of a number's cell, where its text does not reach.
  QColor CellColour(int column, int row) {
    QWidget* viewport = static_cast<QAbstractScrollArea&>(grid->Widget()).viewport();
    const QImage image = viewport->grab().toImage();
    const QRect cell = grid->CellRect(column, row);
    return image.pixelColor(cell.left() + 3, cell.center().y());
  }
};

TEST_F(DrawingTest, WritesAPictureOfAGridWithARowInEdit) {
  OpenWith(5);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  Type("7");
  Key(Qt::Key_Return);
  ASSERT_EQ(State(), TDataSetState::Edit);
  // The indicator images come from the program's bitmap resources.
  for (const char* image : {"DBGARROWVX", "DBEDITVX", "DBINSERTVX"})
    EXPECT_FALSE(LoadBitmapResource(image).isNull()) << image;

  const char* folder = std::getenv("VXDB_TEST_OUTPUT");
  const std::filesystem::path file =
      std::filesystem::path(folder != nullptr ? folder : ".") / "grid.png";
  ASSERT_TRUE(form->Widget().grab().save(QString::fromStdString(file.string()), "PNG"));
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

TEST_F(DrawingTest, TheFocusedCellIsHighlightedOnlyWhileTheGridHasTheFocus) {
  OpenWith(3);
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  const QPalette& palette = grid->Widget().palette();
  EXPECT_EQ(CellColour(kInput, 1), palette.color(QPalette::Highlight));
  EXPECT_EQ(CellColour(kInput, 0), palette.color(QPalette::Base));
  pages->SetFocus(); // the focus leaves for another control of the window
  EXPECT_FALSE(grid->ContainsFocus());
  EXPECT_EQ(CellColour(kInput, 1), palette.color(QPalette::Base));
}

} // namespace
} // namespace vx::test
