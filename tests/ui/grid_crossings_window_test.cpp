// Find Grid Crossings, its crossings dragged, and Shift + double click on a small synthetic sheet, through
// the window's own mouse and key events; and border corners placed where the mouse points at the view's zoom.
#include <QTest>
#include <cmath>

#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#ifdef KAROVEL_HAS_GDAL
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <opencv2/imgcodecs.hpp>

#include "app/grid_crossings.h"
#include "app/grid_crossings_dialog.h"
#include "app/grid_crossings_work.h"
#include "base/file_io.h"
#include "georef/coordinate_system.h"
#include "georef/gcp_fit.h"
#include "georef/grid_points_file.h"
#include "tests/sheetgrid/test_sheet.h"
#include "ui/choice_question.h"
#include "ui/point_table.h"
#endif

namespace karovel::testing {
namespace {

class GridWindowTest : public ActiveWindowTest {
 protected:
  void Import(const std::string& path) {
    openDialog.answers.push_back({path});
    form->menu.ImportImages1->trigger();
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 1);
  }
  // The view pixel showing continuous picture position (x, y).
  QPoint ViewAt(double x, double y) const {
    const double zoom = form->View().Image1->Zoom();
    return QPoint(int(std::floor(x * zoom)) - form->View().Image1->HPos(),
                  int(std::floor(y * zoom)) - form->View().Image1->VPos());
  }
  void ShiftDoubleClick(QPoint pos) {
    QTest::mouseDClick(Window(), Qt::LeftButton, Qt::ShiftModifier, InWindow(form->View().Image1, pos));
  }
  TempDir dir;
};

// A corner placed or dragged at 4:1 lies under the mouse's view pixel, a quarter of a picture pixel,
// not on the centre of the picture pixel.
TEST_F(GridWindowTest, BorderCornersLandWhereTheMousePointsAtTheZoom) {
  const std::string path = dir.File("scan.png");
  WriteFile(path, EncodePng(PatternImage(300, 200)));
  Import(path);
  form->View().Image1->SetZoom(4, QPoint(0, 0));
  const QPoint a(41, 41), b(402, 45), c(399, 302), moved(203, 150);
  form->menu.DrawBorder1->trigger();
  for (const QPoint& p : {a, b, c})
    QTest::mouseClick(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, p));
  QTest::keyClick(Window(), Qt::Key_Return);
  ASSERT_EQ(form->document.catalogue.entries[0].border.size(), 3u);
  QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, b));
  QTest::mouseMove(Window(), InWindow(form->View().Image1, (b + moved) / 2));
  QTest::mouseMove(Window(), InWindow(form->View().Image1, moved));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, moved));
  const std::vector<catalogue::PixelPoint>& border = form->document.catalogue.entries[0].border;
  const QPoint expected[] = {a, moved, c};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double x = (expected[k].x() + form->View().Image1->HPos()) / 4.0,
                 y = (expected[k].y() + form->View().Image1->VPos()) / 4.0;
    EXPECT_GT(border[k].x, x);
    EXPECT_LT(border[k].x, x + 0.25);
    EXPECT_GT(border[k].y, y);
    EXPECT_LT(border[k].y, y + 0.25);
    EXPECT_NE(border[k].x - std::floor(border[k].x), 0.5);
  }
}

#ifdef KAROVEL_HAS_GDAL
// The interval as people write it: metres or degrees, minutes and seconds, either decimal separator.
TEST(TypedInterval, ReadsUnitsAndRefusesTheRest) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1000", 1000.0},       {" 2,5 ", 2.5},      {"5'", 5.0 / 60},
      {"30\"", 30.0 / 3600},  {"0", std::nullopt}, {"-1000", std::nullopt},
      {"1 km", std::nullopt}, {"", std::nullopt},  {"'", std::nullopt}};
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    const std::optional<double> read = app::TypedInterval(text);
    ASSERT_EQ(read.has_value(), value.has_value());
    if (value) {
      EXPECT_DOUBLE_EQ(*read, *value);
    }
  }
}

constexpr double Interval = 1000, East0 = 500000, North0 = 5300000;

class GridCrossingsWindowTest : public GridWindowTest {
 protected:
  void ImportSheet() {
    SheetStyle style;
    style.width = 440, style.height = 400, style.spacing = 50, style.turn = 4, style.noise = 2;
    sheet = DrawSheet(style);
    picture = dir.File("sheet.png");
    cv::imwrite(picture, sheet.picture);
    Import(picture);
  }
  app::GridCrossingsTool& Tool() { return *form->findChild<app::GridCrossingsTool*>(); }
  // Point k placed by Shift + double click two pixels off crossing (i, j), and its coordinates typed.
  void PlaceOn(int k, int i, int j) {
    QTabBar* tabs = form->points->Widgets().SCTabControl1->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(k).center());
    const SheetCrossing* c = sheet.At(i, j);
    ASSERT_TRUE(c);
    ShiftDoubleClick(ViewAt(c->x + 2, c->y - 1.5));
    std::string error;
    catalogue::ReferencePoint& p = Point(k);
    ASSERT_TRUE(georef::GridToLonLat("EPSG:32632", East0 + i * Interval, North0 + j * Interval, p.longitude,
                                     p.latitude, error));
  }
  // Answers Find Grid Crossings' question by typing into it.
  void AnswerQuestion(const QString& system, const QString& interval) {
    QTimer::singleShot(0, [system, interval] {
      auto* dialog = dynamic_cast<app::GridCrossingsDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      QLineEdit* edit = dialog->system->lineEdit();
      edit->selectAll();
      QTest::keyClicks(edit, system);
      dialog->interval->selectAll();
      QTest::keyClicks(dialog->interval, interval);
      QTest::keyClick(dialog->interval, Qt::Key_Return);
    });
  }
  // Clicks Yes on the next message box, keeping its text.
  void AnswerYes() {
    auto* poll = new QTimer(form.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [this, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll->stop();
      asked.push_back(box->text().toStdString());
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    poll->start();
  }
  TestSheet sheet;
  std::string picture;
  std::vector<std::string> asked;
};

// Shift + double click near a printed crossing puts the point on it to a fraction of a pixel; on blank
// paper it goes on the pixel's centre as a plain double click does. A border corner dropped with Shift
// held goes on the crossing too.
TEST_F(GridCrossingsWindowTest, ShiftDoubleClickPlacesThePointOnTheCrossing) {
  ImportSheet();
  ASSERT_NO_FATAL_FAILURE(PlaceOn(0, 0, 0));
  const SheetCrossing* c = sheet.At(0, 0);
  const std::optional<catalogue::PixelPoint> exact = Tool().ExactPoint(0, 0);
  ASSERT_TRUE(exact);
  EXPECT_LT(std::hypot(exact->x - c->x, exact->y - c->y), 0.3);
  EXPECT_EQ(Point(0).pixelX, int32_t(std::floor(c->x)));
  EXPECT_EQ(Point(0).pixelY, int32_t(std::floor(c->y)));

  const QPoint blank = ViewAt(c->x + 30, c->y + 30);
  ShiftDoubleClick(blank);
  EXPECT_FALSE(Tool().ExactPoint(0, 0));
  EXPECT_EQ(Point(0).pixelX, form->View().Image1->PictureX(blank.x()));

  form->menu.DrawBorder1->trigger();
  for (const QPoint& p : {QPoint(20, 20), QPoint(300, 30), QPoint(200, 250)})
    QTest::mouseClick(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, p));
  QTest::keyClick(Window(), Qt::Key_Return);
  const SheetCrossing* d = sheet.At(-1, 1);
  const QPoint near = ViewAt(d->x - 2, d->y + 3);
  QTest::mousePress(Window(), Qt::LeftButton, Qt::ShiftModifier,
                    InWindow(form->View().Image1, QPoint(20, 20)));
  QTest::mouseMove(Window(), InWindow(form->View().Image1, near));
  QTest::mouseRelease(Window(), Qt::LeftButton, Qt::ShiftModifier, InWindow(form->View().Image1, near));
  const catalogue::PixelPoint corner = form->document.catalogue.entries[0].border.at(0);
  EXPECT_LT(std::hypot(corner.x - d->x, corner.y - d->y), 0.3);
}

// From two placed points the command finds the sheet's crossings, each with its own coordinates, shows
// them after the five points with the worst marked, and the neatline, which Yes makes the map's border;
// one dragged, one removed with Delete, the rest saved to and read from a points file, by which the
// georeferenced import places the picture.
TEST_F(GridCrossingsWindowTest, FindsShowsRemovesSavesAndReadsTheCrossings) {
  ImportSheet();
  ASSERT_NO_FATAL_FAILURE(PlaceOn(0, 0, 0));
  ASSERT_NO_FATAL_FAILURE(PlaceOn(1, 1, 1));
  AnswerQuestion(QStringLiteral("EPSG:32632"), QStringLiteral("1000"));
  AnswerYes();
  form->findChild<QAction*>(QStringLiteral("FindGridCrossings1"))->trigger();
  FinishJob();
  ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  EXPECT_EQ(asked.size(), 1u);
  const std::vector<catalogue::PixelPoint>& border = form->document.catalogue.entries[0].border;
  ASSERT_EQ(border.size(), sheet.neatline.size());
  for (size_t k = 0; k < border.size(); ++k)
    EXPECT_LT(std::hypot(border[k].x - sheet.neatline[k].x, border[k].y - sheet.neatline[k].y), 0.5) << k;
  const std::vector<app::GridCrossing> found = Tool().Crossings().crossings;
  size_t inside = 0;
  for (const SheetCrossing& c : sheet.crossings) inside += c.printed && !c.nearEdge;
  EXPECT_GE(found.size(), inside);
  for (const app::GridCrossing& g : found) {
    const SheetCrossing* c = sheet.At(int(std::lround((g.east - East0) / Interval)),
                                      int(std::lround((g.north - North0) / Interval)));
    ASSERT_TRUE(c && c->printed);
    EXPECT_LT(std::hypot(g.x - c->x, g.y - c->y), 0.5);
  }
  ui::PointTableWindow* window = form->points->Table();
  ASSERT_TRUE(window && window->isVisible());
  QTableWidget* table = window->Table();
  ASSERT_EQ(table->rowCount(), int(catalogue::MaxReferencePoints + found.size()));
  const int worst = Tool().Crossings().Worst();
  EXPECT_TRUE(table->item(catalogue::MaxReferencePoints + worst, 0)->font().bold());

  // A ring dragged takes its crossing where the mouse lets go.
  const QPoint ring = ViewAt(found[1].x, found[1].y), away = ring + QPoint(6, -5);
  QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, ring));
  QTest::mouseMove(Window(), InWindow(form->View().Image1, away));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, away));
  const app::GridCrossing& dragged = Tool().Crossings().crossings[1];
  EXPECT_EQ(form->View().Image1->PictureX(away.x()), int64_t(std::floor(dragged.x)));
  EXPECT_EQ(form->View().Image1->PictureY(away.y()), int64_t(std::floor(dragged.y)));

  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualItemRect(table->item(catalogue::MaxReferencePoints + 1, 0)).center());
  QTest::keyClick(table, Qt::Key_Delete);
  ASSERT_EQ(Tool().Crossings().crossings.size(), found.size() - 1);
  EXPECT_EQ(Tool().Crossings().crossings[1].x, found[2].x);  // the dragged one went
  EXPECT_EQ(table->rowCount(), int(catalogue::MaxReferencePoints + found.size() - 1));

  const std::string saved = georef::PointsFilePath(picture);
  saveDialog.answers.push_back({saved});
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("SavePointsFile1")), Qt::LeftButton);
  ASSERT_EQ(saveDialog.opened.back().fileName, FileNamePart(georef::PointsFilePath(picture)));
  const std::vector<uint8_t> bytes = ReadWholeFile(saved);
  std::string error;
  const auto file = georef::ParsePointsFile(std::string(bytes.begin(), bytes.end()), error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->rows.size(), found.size() - 1);

  Tool().Remove(0);
  openDialog.answers.push_back({saved});
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("OpenPointsFile1")), Qt::LeftButton);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(Tool().Crossings().crossings.size(), found.size() - 1);

  // The picture's points file places it through the georeferenced import.
  ui::ScriptedChoiceQuestion transform;
  transform.answers = {size_t(georef::GcpTransform::Auto)};
  form->questions.transformQuestion = &transform;
  openDialog.answers.push_back({picture});
  form->menu.ImportGeoreferenced1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 2);
  EXPECT_TRUE(form->document.catalogue.entries[1].calibrated);
}
#endif

}  // namespace
}  // namespace karovel::testing
