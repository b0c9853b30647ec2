// A rename in progress when a command arrives: the open name editor, holding typed text not yet
// committed, is committed as Enter would commit it and closed before the command acts.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <functional>

#include "mapfiles/map_file.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/overview_render.h"
#ifdef KAROVEL_HAS_GDAL
#include "georef/warp_map.h"
#include "tests/ui/geotiff_picture.h"
#endif

namespace karovel::testing {
namespace {

using catalogue::ColName;
namespace fs = std::filesystem;

// The text typed into the open editor. The after checks look for this exact name.
const char* const Typed = "Typed name";

// One calibrated .gmap record for the given picture, named name, with its west edge at lon, north
// edge at 47, and 0.0001 and -0.0001 degrees per pixel. It ends with five all-zero lines.
std::string Record(const std::string& image, const std::string& name, double lon) {
  return "Path=" + image + "\r\nWexaname=" + name + "\r\nCalib=1\r\n" + mapfiles::RealText(lon) + " 47 " +
         mapfiles::RealText(0.0001) + " " + mapfiles::RealText(-0.0001) +
         "\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n";
}

// A press and release on a grid cell, and for a double click the second press as one.
void Click(ui::MapGrid* grid, int row, int column, bool twice = false) {
  // Grid rows are 1-based and model rows 0-based, hence row - 1.
  const QPoint at = grid->visualRect(grid->Model().index(row - 1, column)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

class RenameCommandTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
    std::string text;
    // Two maps: "first", 200 by 100 at longitude 8, and "second", 210 by 100 at 8.05.
    for (int i = 0; i < 2; ++i) {
      const std::string image = dir.File("map" + std::to_string(i) + ".bmp");
      WriteBmpFile(image, 200 + 10 * i, 100, uint32_t(i + 1));
      text += Record(image, i == 0 ? "first" : "second", 8 + 0.05 * i);
    }
    WriteTextFile(dir.File("maps.gmap"), text);
    openDialog.answers.push_back({dir.File("maps.gmap")});
    form->menu.ImportMaps1->trigger();
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 2);
    // The import leaves grid row 1 as the current row.
    ASSERT_EQ(form->mapList->Widgets().StringGrid1->Row(), 1);
  }

  // Opens the name editor of row 1 as the user does and types over the name without committing.
  void TypeIntoTheNameEditor() {
    // A first click makes the cell current. The double click that follows opens its editor.
    Click(form->mapList->Widgets().StringGrid1, 1, ColName);
    Click(form->mapList->Widgets().StringGrid1, 1, ColName, /*twice=*/true);
    // The name editor is the QLineEdit created inside the grid's viewport.
    auto* editor = form->mapList->Widgets().StringGrid1->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor && editor->isVisible());
    // Selecting all first makes the typed text replace "first" rather than add to it.
    editor->selectAll();
    QTest::keyClicks(editor, Typed);
    ASSERT_EQ(Name(1), "first");  // not committed yet
  }

  // The editor counts as open while any QLineEdit in the viewport is visible, or while an index
  // widget sits on row 1's name cell.
  bool EditorOpen() const {
    for (auto* editor : form->mapList->Widgets().StringGrid1->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) return true;
    return form->mapList->Widgets().StringGrid1->indexWidget(
               form->mapList->Widgets().StringGrid1->Model().index(0, ColName)) != nullptr;
  }
  std::string Name(int row) const { return form->document.catalogue.grid1.Cell(row, ColName); }

  TempDir dir;
};

// Declared ahead so that Command's functions can take the fixture before it is defined.
class RenameEndedByCommand;

struct Command {
  const char* name;
  // A pointer to the command's QAction member in MenuItems, applied to form->menu when the test
  // runs.
  QAction* app::MenuItems::*action;
  // Scripts the command's dialog and, after it ran, checks what it did with the names.
  std::function<void(RenameEndedByCommand&)> before;
  std::function<void(RenameEndedByCommand&)> after;
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const Command& command, std::ostream* os) { *os << command.name; }

// Gives the before and after lambdas, which are free functions, access to the fixture's protected
// members.
class RenameEndedByCommand : public RenameCommandTest, public ::testing::WithParamInterface<Command> {
 public:
  WindowDriver& Form() { return *form; }
  ui::ScriptedFileDialog& Open() { return openDialog; }
  ui::ScriptedFileDialog& Save() { return saveDialog; }
  ui::ScriptedUnsavedQuestion& Question() { return unsavedQuestion; }
  RecordingMessageSink& Messages() { return messages; }
  std::string File(const std::string& name) { return dir.File(name); }
  using RenameCommandTest::Name;
};

TEST_P(RenameEndedByCommand, CommitsTheTypedNameAndClosesTheEditorFirst) {
  TypeIntoTheNameEditor();
  // before may be null and is then skipped. after is called every time, so each entry must supply
  // one.
  if (GetParam().before) GetParam().before(*this);
  (form->menu.*GetParam().action)->trigger();
  FinishJob();  // a commit left pending in the event loop would land here
  EXPECT_FALSE(EditorOpen());
  GetParam().after(*this);
}

// Returns an empty string when no file was written, so a missing file makes the find check fail.
std::string Text(const std::string& path) { return fs::exists(path) ? ReadTextFile(path) : std::string(); }

// The rename ended before the move to the first empty row: the first new map, whose picture is the
// given file, is shown.
std::function<void(RenameEndedByCommand&)> ImportedAndShown(const std::string& picture) {
  // The picture name is captured by value because the lambda outlives the call that makes it.
  return [picture](RenameEndedByCommand& t) {
    EXPECT_EQ(t.Name(1), Typed);
    // One import on top of two maps makes three. Row 3, the first empty row, is current, and
    // selectedMap 2 is that row counted from 0.
    EXPECT_EQ(t.Form().document.catalogue.mapCount, 3);
    EXPECT_EQ(t.Form().mapList->Widgets().StringGrid1->Row(), 3);
    EXPECT_EQ(t.Form().document.catalogue.selectedMap, 2);
    EXPECT_EQ(t.Form().mapList->Widgets().SCEdit1->text().toStdString(), t.File(picture));
    EXPECT_TRUE(t.Form().mapList->Widgets().StringGrid1->RowSelect());
  };
}

const Command Commands[] = {
    {"ImportImages", &app::MenuItems::ImportImages1,
     [](RenameEndedByCommand& t) {
       WriteBmpFile(t.File("new.bmp"), 30, 20, 9);
       t.Open().answers.push_back({t.File("new.bmp")});
     },
     ImportedAndShown("new.bmp")},
    {"ImportMaps", &app::MenuItems::ImportMaps1,
     [](RenameEndedByCommand& t) {
       WriteBmpFile(t.File("new.bmp"), 30, 20, 9);
       WriteTextFile(t.File("new.gmap"), Record(t.File("new.bmp"), "new", 8.2));
       t.Open().answers.push_back({t.File("new.gmap")});
     },
     ImportedAndShown("new.bmp")},
    {"SaveSelectedMap", &app::MenuItems::RemoveSelected3,
     [](RenameEndedByCommand& t) { t.Save().answers.push_back({t.File("one.gmap")}); },
     [](RenameEndedByCommand& t) {
       // The saved record must carry the typed name as its Wexaname line, so the commit happened
       // before the save.
       EXPECT_NE(Text(t.File("one.gmap")).find(std::string("Wexaname=") + Typed + "\r\n"), std::string::npos);
     }},
    {"SaveAllMaps", &app::MenuItems::SaveAllMaps1,
     [](RenameEndedByCommand& t) { t.Save().answers.push_back({t.File("all.gmap")}); },
     [](RenameEndedByCommand& t) {
       EXPECT_NE(Text(t.File("all.gmap")).find(std::string("Wexaname=") + Typed + "\r\n"), std::string::npos);
     }},
    {"RemoveSelectedRow", &app::MenuItems::RemoveSelected1, nullptr,
     [](RenameEndedByCommand& t) {
       // The map that moved up keeps its own name.
       EXPECT_EQ(t.Form().document.catalogue.mapCount, 1);
       // Row 1 is removed together with the typed name, and "second" moves up into row 1.
       EXPECT_EQ(t.Name(1), "second");
       EXPECT_TRUE(t.Form().mapList->Widgets().StringGrid1->RowSelect());
     }},
    {"RemoveAll", &app::MenuItems::RemoveAll1,
     [](RenameEndedByCommand& t) { t.Question().answers.push_back(ui::UnsavedAnswer::Discard); },
     [](RenameEndedByCommand& t) {
       EXPECT_EQ(t.Form().document.catalogue.mapCount, 0);
       // With no maps left, row 1's name cell is empty.
       EXPECT_EQ(t.Name(1), "");
     }},
    {"Exit", &app::MenuItems::Exit1, nullptr, [](RenameEndedByCommand& t) { EXPECT_EQ(t.Name(1), Typed); }},
    {"OverviewMaps", &app::MenuItems::Overview1, nullptr,
     [](RenameEndedByCommand& t) {
       WindowDriver& form = t.Form();
       ASSERT_TRUE(form.view->InOverview());
       std::vector<ui::OverviewBounds> maps;
       // The overview is rebuilt with the two names Typed and "second". The view's picture must
       // match it, so the drawing used the committed name.
       for (int i = 0; i < 2; ++i) maps.push_back(ui::MapBounds(form.document.catalogue.entries[size_t(i)]));
       const auto g =
           ui::LayOutOverview(maps, form.View().Image1->width(), form.View().Image1->height(), nullptr);
       ASSERT_TRUE(g);
       EXPECT_EQ(form.View().Image1->Picture(),
                 ui::DrawOverview(*g, maps, {Typed, "second"}, form.View().Image1->font()));
     }},
    {"CreateRmp", &app::MenuItems::Action1,
     [](RenameEndedByCommand& t) { t.Save().answers.push_back({t.File("maps.rmp")}); },
     [](RenameEndedByCommand& t) {
       // The RMP file is written as a job, so the test waits for it before checking for the file.
       WaitForJob(*t.Form().jobs);
       EXPECT_EQ(t.Name(1), Typed);
       EXPECT_TRUE(fs::exists(t.File("maps.rmp")));
     }},
#ifdef KAROVEL_HAS_GDAL
    // The map has no points: the refusal names the map by the name just typed.
    {"WarpNorthUp", &app::MenuItems::WarpNorthUp1, nullptr,
     [](RenameEndedByCommand& t) {
       ASSERT_EQ(t.Messages().messages.size(), 1u);
       // The refusal message is built with the typed name, so the commit came before the check of
       // the points.
       EXPECT_EQ(t.Messages().messages[0].text, georef::TooFewWarpPointsMessage(Typed));
       EXPECT_TRUE(t.Form().mapList->Widgets().StringGrid1->RowSelect());
     }},
    {"ImportGeoreferenced", &app::MenuItems::ImportGeoreferenced1,
     [](RenameEndedByCommand& t) {
       WriteUtmGeoTiff(t.File("sheet.tif"), 40, 30);
       t.Open().answers.push_back({t.File("sheet.tif")});
     },
     ImportedAndShown("sheet-north-up.tif")},
#endif
};

TEST_F(RenameCommandTest, APressAfterAnOverviewStartedByARenameEndedByEnterShowsTheMap) {
  TypeIntoTheNameEditor();
  // Return commits the name the way a user would, through the event loop, which ProcessEvents then
  // runs.
  QTest::keyClick(form->mapList->Widgets().StringGrid1->viewport()->findChild<QLineEdit*>(), Qt::Key_Return);
  ProcessEvents();  // Enter commits through the event loop
  ASSERT_EQ(Name(1), Typed);
  form->menu.Overview1->trigger();
  ASSERT_TRUE(form->view->InOverview());
  const QImage drawing = form->View().Image1->Picture();
  // A click on Image1 at (300, 200) ends the overview and shows the map again.
  QTest::mouseClick(form->View().Image1, Qt::LeftButton, {}, QPoint(300, 200));  // beside the lens
  FinishJob();
  EXPECT_FALSE(form->view->InOverview());
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->RowSelect());
  EXPECT_TRUE(form->View().Image2->isVisible());  // the map is shown, with its lens
  // The picture shown must differ from the overview drawing, since the map is back.
  EXPECT_NE(form->View().Image1->Picture(), drawing);
}

// Each test instance is named after its Command's name field.
INSTANTIATE_TEST_SUITE_P(Commands, RenameEndedByCommand, ::testing::ValuesIn(Commands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karovel::testing
