// The map's border in the window: drawn on the view with the platform's own mouse and key events, its
// corners dragged, undone and redone, and written into the RMP; and how the view and the overview draw it.
#include <QPainter>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "rmp/tile_grid.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "tools/rmp_inspect.h"
#include "ui/overview_render.h"
#include "ui/view_render.h"

namespace karovel::testing {
namespace {

using catalogue::PixelPoint;
using Border = std::vector<PixelPoint>;

class BorderWindowTest : public ActiveWindowTest {
 protected:
  // A calibrated map of a picture larger than one tile in each direction, shown.
  void ImportCalibrated() {
    const std::string path = dir.File("scan.png");
    WriteFile(path, EncodePng(PatternImage(800, 600)));
    openDialog.answers.push_back({path});
    form->menu.ImportImages1->trigger();
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 1);
    catalogue::MapEntry& e = Entry();
    e.originLon = 8;
    e.originLat = 47;
    e.lonPerPixel = 0.0001;
    e.latPerPixel = -0.0001;
    e.calibrated = true;
    form->document.catalogue.grid1.SetCell(1, catalogue::ColR, "Y");
  }
  catalogue::MapEntry& Entry() { return form->document.catalogue.entries[0]; }
  // The corner a click at view position pos gives: the centre of the picture pixel under it.
  PixelPoint Corner(QPoint pos) const {
    return {double(form->View().Image1->PictureX(pos.x())) + 0.5,
            double(form->View().Image1->PictureY(pos.y())) + 0.5};
  }
  void ClickAll(const std::vector<QPoint>& positions) {
    for (const QPoint& p : positions) Click(form->View().Image1, p);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, from));
    QTest::mouseMove(Window(), InWindow(form->View().Image1, (from + to) / 2));
    QTest::mouseMove(Window(), InWindow(form->View().Image1, to));
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, InWindow(form->View().Image1, to));
  }
  void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }
  void Redo() { Key(Qt::Key_Y, Qt::ControlModifier); }

  TempDir dir;
};

// Clicks give corners, a double click or Enter closes, Escape cancels; a corner can be dragged; every
// change is one undo step, and a border drawn so decides which tiles the RMP holds.
TEST_F(BorderWindowTest, DrawnWithTheMouseDraggedUndoneAndWritten) {
  ImportCalibrated();
  const QPoint a(200, 100), b(420, 110), c(400, 300), d(210, 290);
  const int h = form->View().Image1->HPos(), v = form->View().Image1->VPos();

  form->menu.DrawBorder1->trigger();
  // The job line says how a drawing ends while it lasts.
  EXPECT_TRUE(form->frame.JobLine1->isVisible());
  EXPECT_EQ(form->frame.JobLine1->toolTip(), form->menu.DrawBorder1->statusTip());
  ClickAll({a, b, c});
  Key(Qt::Key_Escape);
  EXPECT_FALSE(form->frame.JobLine1->isVisible());
  EXPECT_FALSE(form->frame.BorderEditor1->Drawing());
  EXPECT_TRUE(Entry().border.empty());

  form->menu.DrawBorder1->trigger();
  ClickAll({a, b, c});
  DoubleClick(form->View().Image1, d);
  const Border drawn{Corner(a), Corner(b), Corner(c), Corner(d)};
  EXPECT_EQ(Entry().border, drawn);
  EXPECT_FALSE(form->frame.BorderEditor1->Drawing());
  EXPECT_FALSE(form->document.catalogue.points[0][0].active);  // the double click placed no point
  EXPECT_EQ(std::make_pair(form->View().Image1->HPos(), form->View().Image1->VPos()), std::make_pair(h, v));

  // A corner follows the mouse; the picture stays where it was.
  const QPoint moved = b + QPoint(30, 25);
  Drag(b, moved);
  Border dragged = drawn;
  dragged[1] = Corner(moved);
  EXPECT_EQ(Entry().border, dragged);
  EXPECT_EQ(std::make_pair(form->View().Image1->HPos(), form->View().Image1->VPos()), std::make_pair(h, v));

  // Undo takes back the border alone: a calibration made since stays.
  Entry().originLon = 9;
  Undo();
  EXPECT_EQ(Entry().border, drawn);
  EXPECT_EQ(Entry().originLon, 9);
  Entry().originLon = 8;
  Undo();
  EXPECT_TRUE(Entry().border.empty());
  Redo();
  EXPECT_EQ(Entry().border, drawn);
  EXPECT_EQ(form->frame.BorderEditor1->Border(), drawn);

  form->menu.ClearBorder1->trigger();
  EXPECT_TRUE(Entry().border.empty());
  Undo();
  EXPECT_EQ(Entry().border, drawn);

  // Enter closes only a border of three corners or more.
  form->menu.DrawBorder1->trigger();
  ClickAll({a, b});
  Key(Qt::Key_Return);
  EXPECT_TRUE(form->frame.BorderEditor1->Drawing());
  Click(form->View().Image1, c);
  Key(Qt::Key_Return);
  ASSERT_EQ(Entry().border, (Border{Corner(a), Corner(b), Corner(c)}));

  // The RMP holds the tiles of the face, not the whole picture's.
  const std::string rmp = dir.File("face.rmp");
  saveDialog.answers.push_back({rmp});
  form->menu.Action1->trigger();
  FinishJob();
  ASSERT_TRUE(std::filesystem::exists(rmp)) << (messages.messages.empty() ? "" : messages.messages[0].text);
  const std::vector<uint8_t> file = ReadFile(rmp);
  const tools::RmpContents contents = tools::InspectRmp(file);
  ASSERT_EQ(contents.layers.size(), 1u);
  const size_t tiles = contents.layers[0].tileList.size();
  EXPECT_GT(tiles, 0u);
  EXPECT_LT(int64_t(tiles), rmp::PlaceOnGrid(Entry(), 800, 600).TileCount());
}

// A border drawn closed runs through the view pixels that show its corners' pixels, whatever the zoom and
// scroll positions; one being drawn is not closed.
TEST(BorderRenderTest, TheLinePassesThroughThePixelsOfItsCorners) {
  const int pixels[3][2] = {{20, 10}, {60, 50}, {20, 50}};  // the closing edge runs straight up
  const int64_t h = 10, v = -30;
  for (const double zoom : {1.0, 2.0, 4.0}) {
    // Whether a view pixel that shows picture pixel (px, py) has the border's colour.
    const auto marked = [&](const QImage& view, int px, int py) {
      for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
          if (ui::PictureAt(x + h, zoom) == px && ui::PictureAt(y + v, zoom) == py &&
              view.pixel(x, y) == ui::BorderColour)
            return true;
      return false;
    };
    std::vector<QPointF> corners;
    for (const auto& p : pixels) corners.push_back(ui::ViewPosition({p[0] + 0.5, p[1] + 0.5}, h, v, zoom));
    for (const bool closed : {true, false}) {
      QImage view(300, 300, QImage::Format_RGB32);
      view.fill(Qt::white);
      QPainter painter(&view);
      ui::DrawBorder(painter, corners, closed);
      painter.end();
      for (const auto& p : pixels) EXPECT_TRUE(marked(view, p[0], p[1])) << zoom;
      EXPECT_EQ(marked(view, 20, 30), closed) << zoom;
    }
  }
}

// The overview outlines a map's face: a border on the picture's frame draws over the map's rectangle.
TEST(BorderRenderTest, TheOverviewOutlinesTheFace) {
  catalogue::MapEntry e;
  e.originLon = 8;
  e.originLat = 47;
  e.lonPerPixel = 0.0001;
  e.latPerPixel = -0.0001;
  e.imageWidth = 600;
  e.imageHeight = 400;
  const std::vector<ui::OverviewBounds> maps{ui::MapBounds(e)};
  const auto g = ui::LayOutOverview(maps, 400, 300, nullptr);
  ASSERT_TRUE(g);
  const ui::OverviewRect r = ui::MapRectangle(*g, maps[0]);
  const int y = (r.y1 + r.y2) / 2;
  EXPECT_EQ(ui::DrawOverview(*g, maps, {""}, QFont(), {ui::MapFace(e)}).pixel(r.x1, y) | 0xFF000000,
            0xFF000000u);
  e.border = {{0, 0}, {600, 0}, {600, 400}, {0, 400}};
  EXPECT_EQ(ui::DrawOverview(*g, maps, {""}, QFont(), {ui::MapFace(e)}).pixel(r.x1, y), ui::OverviewFaceRed);
}

}  // namespace
}  // namespace karovel::testing
