/*
 * Tests the map grid's select-cell hook, its editing through the model and its link to the cell
 * table, then the save-name extension rule, the conversion of pipe-separated filters to Qt name
 * filters, and the scripted file dialog. The grid tests share a fixture whose hook records each
 * asked row and the row current at that moment, and answers with a settable flag.
 */
#include <QTest>

#include "tests/ui/window_fixture.h"
#include "ui/file_dialog.h"
#include "ui/map_grid.h"

namespace karovel::testing {
namespace {

// The select-cell hook runs before the current row moves, for code and for clicks, and can refuse.
class MapGridTest : public ::testing::Test {
 protected:
  // The grid shows the fixture's table, so edits on either side must appear on the other.
  MapGridTest() : grid(table) {
    grid.resize(196, 200);
    // Records the row asked for and the current row before any move, then answers from allow.
    grid.selectCell = [this](int column, int row, bool& canSelect) {
      asked.push_back(row);
      seenRowBefore.push_back(grid.Row());
      (void)column;
      canSelect = allow;
    };
  }
  catalogue::CellTable table{4};
  ui::MapGrid grid;
  std::vector<int> asked, seenRowBefore;
  bool allow = true;
};

TEST_F(MapGridTest, CodeMoveAsksFirstAndOnlyOnARowChange) {
  // The grid starts on row 1, and the hook sees that row while being asked for row 3.
  grid.SetRow(3);
  EXPECT_EQ(grid.Row(), 3);
  EXPECT_EQ(asked, std::vector<int>{3});
  EXPECT_EQ(seenRowBefore, std::vector<int>{1});
  // Asking again for the current row does not call the hook.
  grid.SetRow(3);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(MapGridTest, RefusedMoveKeepsRowAndSelection) {
  allow = false;
  grid.SetRow(4);
  EXPECT_EQ(grid.Row(), 1);
  grid.show();
  ProcessEvents();
  // Model row 5 is grid row 6, so the refused click asks for 6; the selection stays on model row
  // 0, grid row 1.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(5, 0)).center());
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(asked, (std::vector<int>{4, 6}));
  const QModelIndexList selected = grid.selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().row(), 0);
}

TEST_F(MapGridTest, ClickMovesAndEditsWriteBackWithRowSelectionOff) {
  grid.show();
  ProcessEvents();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(1, 0)).center());
  EXPECT_EQ(grid.Row(), 2);
  grid.SetRowSelect(false);
  // Model row 1 writes table row 2 even with row selection off.
  grid.model()->setData(grid.model()->index(1, 0), QStringLiteral("Renamed"), Qt::EditRole);
  EXPECT_EQ(table.Cell(2, 0), "Renamed");
  table.SetCell(3, 1, "x");
  EXPECT_EQ(grid.model()->index(2, 1).data().toString(), "x");
  // The model always holds one row fewer than the table: 12 table rows give 11 model rows.
  table.SetRowCount(12);
  EXPECT_EQ(grid.model()->rowCount(), 11);
}

// A name pasted with a line break would break the map file's record: the breaks go when the edit is
// committed.
TEST_F(MapGridTest, CommittedEditLosesLineBreaks) {
  grid.model()->setData(grid.model()->index(0, 0), QStringLiteral("North\r\nPart\n"), Qt::EditRole);
  EXPECT_EQ(table.Cell(1, 0), "NorthPart");
}

// The extension goes on unless the name ends with it, in any case, so the filter and the import see it.
TEST(FileDialogTest, SaveNameGetsTheExtensionUnlessItEndsWithIt) {
  // Each case shows a rule: a dot in the folder or a non-matching ending doesn't count, case is
  // ignored, and the extension may be given as "*.x", ".x" or "x".
  const struct {
    const char *typed, *extension, *written;
  } cases[] = {
      {"/m/Alps", "*.gmap", "/m/Alps.gmap"},
      {"/m/Alps.2024", "*.gmap", "/m/Alps.2024.gmap"},
      {"/m/Alps.gmap", "*.gmap", "/m/Alps.gmap"},
      {"/m/ALPS.GMAP", ".gmap", "/m/ALPS.GMAP"},
      {"/m/Alps.rmp.gmap", "rmp", "/m/Alps.rmp.gmap.rmp"},
      {"/m.v/Alps", "*.rmp", "/m.v/Alps.rmp"},
      {"/m/gmap", "*.gmap", "/m/gmap.gmap"},
      {"", "*.gmap", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::WithSaveExtension(c.typed, c.extension), c.written) << c.typed;
}

TEST(FileDialogTest, FiltersBecomeQtNameFilters) {
  using V = std::vector<std::string>;
  // Pairs of description and pattern; an existing "(pattern)" is kept, a missing space before it
  // is added, and ";" becomes a space.
  EXPECT_EQ(ui::QtNameFilters("Wexa map files (*.gmap)|*.gmap| OZI map files (WGS8 only)(*.map)|*.map"),
            (V{"Wexa map files (*.gmap)", "OZI map files (WGS8 only) (*.map)"}));
  EXPECT_EQ(ui::QtNameFilters("All images|*.jpg;*.png|Bitmaps|*.bmp"),
            (V{"All images (*.jpg *.png)", "Bitmaps (*.bmp)"}));
  EXPECT_EQ(ui::QtNameFilters(""), V{});
  EXPECT_EQ(ui::QtDefaultSuffix("*.gmap"), "gmap");
  EXPECT_EQ(ui::QtDefaultSuffix(".rmp"), "rmp");
  EXPECT_EQ(ui::QtDefaultSuffix(""), "");
}

TEST(FileDialogTest, ScriptedDialogAnswersInOrderAndRecordsSettings) {
  ui::ScriptedFileDialog dialog;
  // Each Execute takes the next answer; the second is empty.
  dialog.answers = {{"/a.gmap", "/b.gmap"}, {}};
  dialog.filter = "F|*.f";
  dialog.initialDir = "/maps";
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.files, (std::vector<std::string>{"/a.gmap", "/b.gmap"}));
  EXPECT_EQ(dialog.fileName, "/a.gmap");
  EXPECT_FALSE(dialog.Execute());      // an empty answer cancels
  EXPECT_EQ(dialog.files.size(), 2u);  // and leaves the last choice
  EXPECT_FALSE(dialog.Execute());      // so does an exhausted script
  // All three calls are recorded, including the one after the script ran out.
  ASSERT_EQ(dialog.opened.size(), 3u);
  EXPECT_EQ(dialog.opened[0].filter, "F|*.f");
  EXPECT_EQ(dialog.opened[0].initialDir, "/maps");
  // Each opening records the file chosen before it.
  EXPECT_EQ(dialog.opened[1].fileName, "/a.gmap");
}

}  // namespace
}  // namespace karovel::testing
