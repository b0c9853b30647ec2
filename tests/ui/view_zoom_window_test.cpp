// Zoom, keys and going to a point, driven by real key, wheel and mouse events on the window's view.
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/family_writers.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/view_zoom.h"

namespace karovel::testing {
namespace {

// The picture is larger than the view, so it scrolls at 1:1, which the End key test relies on.
constexpr int PictureWidth = 2000, PictureHeight = 1500;

// Blocks of 16 x 16 pixels of one colour each: the reduced copies keep a block's colour.
RgbImage BlockPicture() {
  RgbImage picture{PictureWidth, PictureHeight,
                   std::vector<uint8_t>(size_t(PictureWidth) * PictureHeight * 3)};
  for (int y = 0; y < PictureHeight; ++y)
    for (int x = 0; x < PictureWidth; ++x) {
      uint8_t* p = picture.At(x, y);
      // The channels come from the block index and wrap modulo 256 through the uint8_t cast.
      // Colours repeat over the picture, but horizontally or vertically adjacent blocks always
      // differ.
      p[0] = uint8_t(x / 16 * 7);
      p[1] = uint8_t(y / 16 * 5);
      p[2] = uint8_t((x / 16 + y / 16) * 3);
    }
  return picture;
}

// Packs a test-image pixel as a QRgb for comparison with the view's QImage.
QRgb BlockColour(const RgbImage& picture, int x, int y) {
  const uint8_t* p = picture.At(x, y);
  return qRgb(p[0], p[1], p[2]);
}

class ZoomWindowTest : public ActiveWindowTest {
 protected:
  void SetUp() override {
    ActiveWindowTest::SetUp();
    picture_ = BlockPicture();
    const std::string path = dir_.File("scan.ppm");
    WriteFile(path, EncodePnm(picture_, 6, 255));
    // The saved picture becomes map 1, which the grid row and the document selection below both
    // show. FinishJob follows each of these steps.
    ASSERT_TRUE(
        catalogue::AddMap(form->document.catalogue, form->document.imageHost, messages, path, "scan", ""));
    form->mapList->Widgets().StringGrid1->SetRow(1);
    FinishJob();
    form->document.Select(1);
    FinishJob();
    Click(View(), QPoint(1, 1));  // focuses the view
    // Key events sent by Ctrl() and QTest::keyClick reach the view, so the tests need it to hold
    // focus.
    ASSERT_EQ(QApplication::focusWidget(), View());
  }
  ui::ImageView* View() { return form->View().Image1; }
  void Ctrl(int key) { QTest::keyClick(View(), Qt::Key(key), Qt::ControlModifier); }
  // Builds a Ctrl+wheel event at a view-local point and delivers it synchronously. In Qt's angle
  // units, a delta of 120 is one notch.
  void Wheel(QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(View()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &event);
  }
  void ClickTab(int index) {
    QTabBar* tabs = form->points->Widgets().SCTabControl1->Tabs();
    Click(tabs, tabs->tabRect(index).center());
  }
  // Maps fractions of the view's size to a view point, for example (0.5, 0.5) to its centre.
  QPoint At(double fx, double fy) { return QPoint(int(View()->width() * fx), int(View()->height() * fy)); }

  TempDir dir_;
  RgbImage picture_;
};

struct ZoomCase {
  const char* name;
  std::vector<int> keys;  // pressed with Ctrl
  double zoom;            // 0: the fit
};

class ZoomDoubleClickTest : public ZoomWindowTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomDoubleClickTest, DoubleClickPlacesThePixelUnderTheCursorAndTheViewShowsIt) {
  for (const int key : GetParam().keys) Ctrl(key);
  // A zoom of 0 stands for the fit, worked out from the view's current size.
  const double zoom = GetParam().zoom > 0
                          ? GetParam().zoom
                          : ui::FitZoom(PictureWidth, PictureHeight, View()->width(), View()->height());
  ASSERT_DOUBLE_EQ(View()->Zoom(), zoom);
  const QPoint pos = At(0.43, 0.57);
  DoubleClick(View(), pos);

  // Gives the picture pixel under the cursor as floor((view + scroll) / zoom). For example, at
  // zoom 0.5, x 200 with HPos 0 is pixel 400.
  const int32_t px = int32_t(std::floor((pos.x() + form->View().Image1->HPos()) / zoom));
  const int32_t py = int32_t(std::floor((pos.y() + form->View().Image1->VPos()) / zoom));
  ASSERT_TRUE(Point(0).active);
  EXPECT_EQ(Point(0).pixelX, px);
  EXPECT_EQ(Point(0).pixelY, py);
  EXPECT_EQ(View()->Picture().pixel(pos), BlockColour(picture_, px, py));
  // The marker sits on the point, the read-out names it.
  const QPoint centre =
      form->View().markers[0]->pos() + QPoint(ui::MarkerCentre, ui::MarkerCentre) - View()->pos();
  // One picture pixel spans zoom view pixels, so the allowed offset grows with zoom: up to 8 at
  // zoom 4.
  EXPECT_LE((centre - pos).manhattanLength(), 2 * std::max(1, int(zoom)));
  // Moving the mouse is what refreshes the status bar's X and Y panels.
  form->mouse.Move(Qt::NoButton, pos.x(), pos.y());
  EXPECT_EQ(form->frame.SCStatusBar1->PanelText(0), QStringLiteral("X:%1").arg(px));
  EXPECT_EQ(form->frame.SCStatusBar1->PanelText(1), QStringLiteral("Y:%1").arg(py));
  // The scrollbars cover the picture at this zoom.
  const ui::ScrollMaxima m =
      ui::ScrollRanges(ui::ScaledSize(PictureWidth, zoom), ui::ScaledSize(PictureHeight, zoom),
                       View()->width(), View()->height());
  // SCScrollbar2 scrolls horizontally and SCScrollbar1 vertically throughout these tests.
  EXPECT_EQ(form->View().SCScrollbar2->maximum(), m.horizontal);
  EXPECT_EQ(form->View().SCScrollbar1->maximum(), m.vertical);

  // The lens shows what it shows at 1:1 over the same picture pixel.
  const QImage lens = form->View().Image2->Picture();
  Ctrl(Qt::Key_1);
  ASSERT_EQ(View()->Zoom(), 1);
  // At 1:1, scrolling to px - pos.x() puts the same picture pixel back under pos.
  form->View().SCScrollbar2->setValue(px - pos.x());
  form->View().SCScrollbar1->setValue(py - pos.y());
  form->mouse.Move(Qt::NoButton, pos.x(), pos.y());
  // Both lens images must be equal, so the lens depends only on the picture pixel, not on the
  // view's zoom.
  EXPECT_EQ(lens, form->View().Image2->Picture());
}

// A map opens at 1:1, so Minus gives 0.5, and Plus then Equal both step in, giving 2 then 4. Five
// steps in end at MaxZoom because stepping in stops there. The lambda uses each case's name as the
// test name.
INSTANTIATE_TEST_SUITE_P(
    Zooms, ZoomDoubleClickTest,
    ::testing::Values(ZoomCase{"Fit", {Qt::Key_0}, 0}, ZoomCase{"Half", {Qt::Key_Minus}, 0.5},
                      ZoomCase{"OneToOne", {Qt::Key_0, Qt::Key_1}, 1},
                      ZoomCase{"Four", {Qt::Key_Plus, Qt::Key_Equal}, 4},
                      ZoomCase{"Largest",
                               {Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus},
                               ui::MaxZoom}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

// Each map keeps its own zoom and scroll; a map shown first stands at its top-left corner at 1:1, and
// a removed map's place goes with it.
TEST_F(ZoomWindowTest, EachMapKeepsItsOwnPlaceAndANewMapOpensAtTheTopLeftAtOneToOne) {
  // The second map uses the same picture, so only the stored place tells the two maps apart.
  const std::string second = dir_.File("second.ppm");
  WriteFile(second, EncodePnm(picture_, 6, 255));
  ASSERT_TRUE(
      catalogue::AddMap(form->document.catalogue, form->document.imageHost, messages, second, "second", ""));
  Ctrl(Qt::Key_Plus);
  form->View().SCScrollbar2->setValue(300);
  form->View().SCScrollbar1->setValue(200);
  // CurrentPlace records the first map's zoom and both scroll positions for the checks below.
  const ui::ImageView::Place first = View()->CurrentPlace();
  ASSERT_EQ(first.zoom, 2);

  form->mapList->Widgets().StringGrid1->SetRow(2);
  FinishJob();
  form->document.Select(2);
  FinishJob();
  // selectedMap counts from 0, so grid row 2 is index 1.
  EXPECT_EQ(form->document.catalogue.selectedMap, 1);
  EXPECT_EQ(View()->Zoom(), 1);
  EXPECT_EQ(form->View().Image1->HPos(), 0);
  EXPECT_EQ(form->View().Image1->VPos(), 0);
  // This scroll belongs to the second map and must survive the first map's removal.
  form->View().SCScrollbar1->setValue(50);

  form->mapList->Widgets().StringGrid1->SetRow(1);
  FinishJob();
  form->document.Select(1);
  FinishJob();
  EXPECT_EQ(View()->Zoom(), first.zoom);
  EXPECT_EQ(form->View().Image1->HPos(), first.h);
  EXPECT_EQ(form->View().Image1->VPos(), first.v);

  form->menu.RemoveSelected1->trigger();  // the second map moves up, with its place
  FinishJob();
  // After removal the second map is index 0 and keeps its 1:1 zoom, HPos 0 and VPos 50.
  EXPECT_EQ(form->document.catalogue.selectedMap, 0);
  EXPECT_EQ(View()->Zoom(), 1);
  EXPECT_EQ(form->View().Image1->HPos(), 0);
  EXPECT_EQ(form->View().Image1->VPos(), 50);
}

TEST_F(ZoomWindowTest, CtrlWheelZoomsAboutTheCursor) {
  const QPoint pos = At(0.2, 0.7);
  form->View().SCScrollbar2->setValue(300);
  form->View().SCScrollbar1->setValue(200);
  // The picture pixel under the cursor is taken after scrolling, so zooming must keep it there.
  const int64_t x = View()->PictureX(pos.x()), y = View()->PictureY(pos.y());
  // One notch in doubles the zoom from 1 to 2, and the pixel under the cursor stays exactly the
  // same.
  Wheel(pos, 120);
  EXPECT_EQ(View()->Zoom(), 2);
  EXPECT_EQ(View()->PictureX(pos.x()), x);
  EXPECT_EQ(View()->PictureY(pos.y()), y);
  // Two notches out go 2 to 1 to 0.5. Below 1:1 a view pixel covers two picture pixels, hence the
  // allowance of 2.
  Wheel(pos, -120);
  Wheel(pos, -120);
  EXPECT_EQ(View()->Zoom(), 0.5);
  EXPECT_LE(std::abs(View()->PictureX(pos.x()) - x), 2);
  EXPECT_LE(std::abs(View()->PictureY(pos.y()) - y), 2);
}

TEST_F(ZoomWindowTest, KeysScrollTheFocusedViewButNotThePointPanelsEdits) {
  form->View().SCScrollbar2->setValue(500);
  form->View().SCScrollbar1->setValue(400);
  QTest::keyClick(View(), Qt::Key_Right);
  QTest::keyClick(View(), Qt::Key_Down);
  EXPECT_EQ(form->View().Image1->HPos(), 500 + ui::KeyScrollStep);
  EXPECT_EQ(form->View().Image1->VPos(), 400 + ui::KeyScrollStep);
  QTest::keyClick(View(), Qt::Key_Left);
  // Left undoes Right, and PageDown moves by one view height.
  QTest::keyClick(View(), Qt::Key_PageDown);
  EXPECT_EQ(form->View().Image1->HPos(), 500);
  EXPECT_EQ(form->View().Image1->VPos(), 400 + ui::KeyScrollStep + View()->height());
  QTest::keyClick(View(), Qt::Key_PageUp);
  QTest::keyClick(View(), Qt::Key_Up);
  EXPECT_EQ(form->View().Image1->VPos(), 400);
  // End brings the picture's far corner to the view's bottom-right corner.
  QTest::keyClick(View(), Qt::Key_End);
  EXPECT_EQ(form->View().Image1->HPos(), PictureWidth - View()->width());
  EXPECT_EQ(form->View().Image1->VPos(), PictureHeight - View()->height());
  QTest::keyClick(View(), Qt::Key_Home);
  EXPECT_EQ(form->View().Image1->HPos(), 0);
  EXPECT_EQ(form->View().Image1->VPos(), 0);

  // Clicking the edit moves focus off the view.
  Click(form->points->Widgets().SCMaskEdit3, QPoint(5, 5));
  ASSERT_EQ(QApplication::focusWidget(), form->points->Widgets().SCMaskEdit3);
  // These keys, and Ctrl+0 below, go to the edit: none may scroll the view, and the zoom stays 1.
  for (const Qt::Key key : {Qt::Key_End, Qt::Key_Right, Qt::Key_PageDown})
    QTest::keyClick(form->points->Widgets().SCMaskEdit3, key);
  QTest::keyClick(form->points->Widgets().SCMaskEdit3, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(form->View().Image1->HPos(), 0);
  EXPECT_EQ(form->View().Image1->VPos(), 0);
  EXPECT_EQ(View()->Zoom(), 1);
}

TEST_F(ZoomWindowTest, ChoosingATabCentresItsPointOnlyWhenItIsOutsideTheView) {
  ClickTab(1);
  // Clicking a tab takes focus, so the view is clicked again before the keys.
  Click(View(), QPoint(1, 1));
  QTest::keyClick(View(), Qt::Key_End);
  // With the view at its far corner, point 1 is placed there.
  DoubleClick(View(), At(0.25, 0.25));
  const catalogue::ReferencePoint placed = Point(1);
  ASSERT_TRUE(placed.active);
  QTest::keyClick(View(), Qt::Key_Home);
  ClickTab(0);
  EXPECT_EQ(form->View().Image1->HPos(), 0);  // point 1 is not placed: nothing to go to
  // After Home the placed point is out of view, so choosing its tab centres it.
  ClickTab(1);
  EXPECT_EQ(View()->PictureX(View()->width() / 2), placed.pixelX);
  EXPECT_EQ(View()->PictureY(View()->height() / 2), placed.pixelY);
  const int h = form->View().Image1->HPos(), v = form->View().Image1->VPos();
  // A 50-pixel nudge leaves the point in view, so choosing its tab again must not move the view.
  form->View().SCScrollbar2->setValue(h + 50);
  ClickTab(0);
  ClickTab(1);
  EXPECT_EQ(form->View().Image1->HPos(), h + 50);  // in view: left where it is
  EXPECT_EQ(form->View().Image1->VPos(), v);
}

}  // namespace
}  // namespace karovel::testing
