// The image view and the point panel driven through TForm1's handlers and widgets, offscreen, with
// images the tests write. The cases that read or write numbers with fractions (the coordinate fields
// and the coordinate read-out) run with "." and with "," as the user's decimal separator.
#include <QLocale>
#include <QMouseEvent>
#include <cmath>
#include <string>

#include "catalogue/calibration.h"
#include "image/working_bitmap.h"
#include "tests/support/family_writers.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/view_render.h"

namespace karovel::testing {
namespace {

// Packs the three stored bytes at (x, y) into a QRgb, taking them as red, green and blue in that
// order.
QRgb PixelOf(const RgbImage& picture, int x, int y) {
  const uint8_t* p = picture.At(x, y);
  return qRgb(p[0], p[1], p[2]);
}

// Delivers a mouse event at a position of Panel3 to the widget the platform would give it to.
QWidget* SendMouse(WindowDriver& form, QEvent::Type type, QPoint panelPos, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
  // The child of Panel3 under the position gets the event, so a marker or the lens in front of the
  // view takes it as it would on screen. With no child there, Panel3 itself does.
  QWidget* target = form.frame.Panel3->childAt(panelPos);
  if (!target) target = form.frame.Panel3;
  // The position is made local to that child, and the global position follows from it.
  const QPoint local = target->mapFrom(form.frame.Panel3, panelPos);
  QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  return target;
}

// Window tests with the window shown, and with a locale set before the window is built so that its
// catalogue takes that locale's decimal separator.
class ViewTest : public WindowTest {
 protected:
  // Plain tests use the point as separator.
  void SetUp() override { StartWith('.'); }
  // The window of a user whose decimal separator is the given one.
  void StartWith(char separator) {
    separator_ = separator;
    savedLocale_ = QLocale();
    // German gives a comma and US English a point. The default must be set before
    // WindowTest::SetUp builds the window, which the assertion below checks.
    QLocale::setDefault(separator == ',' ? QLocale(QLocale::German, QLocale::Germany)
                                         : QLocale(QLocale::English, QLocale::UnitedStates));
    WindowTest::SetUp();
    ASSERT_EQ(form->document.catalogue.decimalSeparator, separator);
    Show();
  }
  void TearDown() override {
    // Hidden while its catalogue still lives: closing in the destructor would ask the grid's header
    // for cells already gone.
    if (form) form->hide();
    WindowTest::TearDown();
    // The locale is restored only after the window is gone, so the next test starts from the one
    // found.
    QLocale::setDefault(savedLocale_);
  }

  // Adds a map of a test picture and shows it as selecting its row does.
  void AddAndShow(const RgbImage& picture) {
    // Each picture gets its own file, map0.ppm, map1.ppm and so on, named by the count before the
    // map is added.
    const std::string path = dir_.File("map" + std::to_string(form->document.catalogue.mapCount) + ".ppm");
    WriteFile(path, EncodePnm(picture, 6, 255));
    ASSERT_TRUE(
        catalogue::AddMap(form->document.catalogue, form->document.imageHost, messages, path, "map", ""));
    // After the add, the count equals the new map's grid row, since row 1 holds map 0.
    const int row = form->document.catalogue.mapCount;
    form->mapList->Widgets().StringGrid1->SetRow(row);
    // The queued work of each step is finished before the next, so the test sees the map shown.
    FinishJob();
    form->document.Select(row);
    FinishJob();
  }

  // Scrollbar 2 sets the horizontal position and scrollbar 1 the vertical, as the X and Y
  // read-outs below bear out.
  void Scroll(int h, int v) {
    form->View().SCScrollbar2->setValue(h);
    form->View().SCScrollbar1->setValue(v);
  }
  catalogue::ReferencePoint& Point(int map, int point) {
    return form->document.catalogue.points[size_t(map)][size_t(point)];
  }
  QString Panel(ui::StatusBar* bar, int panel) { return bar->PanelText(panel); }
  // The window's background colour, shown wherever no picture lies.
  QRgb Background() const { return form->palette().color(QPalette::Window).rgb(); }
  // Turns each point in expected text into the user's separator, so one literal serves both
  // locales: "12.5" becomes "12,5" under German.
  std::string Sep(const std::string& text) const {
    std::string out = text;
    for (char& c : out)
      if (c == '.') c = separator_;
    return out;
  }
  // Calibrates map 0 so that view pixel (x, y) at positions 0 reads the given coordinates.
  void Calibrated(double originLat, double originLon, double latPerPixel, double lonPerPixel) {
    // Sets map 0's fit directly and marks its row calibrated with Y in column R, without points or
    // the Calibrate button.
    catalogue::MapEntry& e = form->document.catalogue.entries[0];
    e.originLat = originLat;
    e.originLon = originLon;
    e.latPerPixel = latPerPixel;
    e.lonPerPixel = lonPerPixel;
    e.calibrated = true;
    form->document.catalogue.grid1.SetCell(1, catalogue::ColR, "Y");
  }

  TempDir dir_;
  QLocale savedLocale_;
  char separator_ = '.';
};

// The cases with number text, once per decimal separator.
class ViewTextTest : public ViewTest, public ::testing::WithParamInterface<char> {
 protected:
  // Each instance starts the window with its own separator instead of the point.
  void SetUp() override { StartWith(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Separators, ViewTextTest, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(info.param == ',' ? "Comma" : "Point");
                         });

// ---- Redraw and scroll ranges ----

TEST_F(ViewTest, ViewIsTheDesignSizeAndRangesOfASmallImageAreHalfItsSize) {
  // The view keeps its design size of 665 by 558. A 500 by 400 picture, smaller than that, gets
  // ranges from -100 up to half its width and height, 250 and 200.
  ASSERT_EQ(form->View().Image1->size(), QSize(665, 558));
  AddAndShow(PatternImage(500, 400, 2));
  EXPECT_EQ(form->View().SCScrollbar2->maximum(), 250);
  EXPECT_EQ(form->View().SCScrollbar1->maximum(), 200);
  EXPECT_EQ(form->View().SCScrollbar2->minimum(), -100);
  EXPECT_EQ(form->View().SCScrollbar1->minimum(), -100);
}

TEST_F(ViewTest, LargeImageRangesReach99PastTheRightAndBottom) {
  AddAndShow(PatternImage(1000, 700, 2));
  // A picture larger than the view scrolls to its size less the view's plus 99: 1000 - 665 + 99 =
  // 434 across and 700 - 558 + 99 = 241 down.
  EXPECT_EQ(form->View().SCScrollbar2->maximum(), 1000 - 665 + 99);
  EXPECT_EQ(form->View().SCScrollbar1->maximum(), 700 - 558 + 99);
  // Another map opens at its own top-left corner, wherever the map before stood, and is drawn so.
  Scroll(400, 230);
  AddAndShow(PatternImage(500, 400, 3));
  EXPECT_EQ(form->View().Image1->HPos(), 0);
  EXPECT_EQ(form->View().Image1->VPos(), 0);
  // The top-left view pixel is the new picture's first pixel, not a pixel from the old position
  // (400, 230).
  EXPECT_EQ(form->View().Image1->Picture().pixel(0, 0), PixelOf(PatternImage(500, 400, 3), 0, 0));
}

// At positions -100 the picture starts 100 pixels right and down. View (100, 100) is picture (0,
// 0) and view (599, 499) is picture (499, 399), with background to the left, above and beyond.
TEST_F(ViewTest, PositionsMinus100ShowBackgroundLeftAndTop) {
  const RgbImage picture = PatternImage(500, 400, 4);
  AddAndShow(picture);
  Scroll(-100, -100);
  const QImage shown = form->View().Image1->Picture();
  ASSERT_EQ(shown.size(), QSize(665, 558));
  // Samples every ninth pixel of the two 100-pixel strips.
  for (int i = 0; i < 100; i += 9) {
    EXPECT_EQ(shown.pixel(i, 250), Background());
    EXPECT_EQ(shown.pixel(250, i), Background());
  }
  EXPECT_EQ(shown.pixel(100, 100), PixelOf(picture, 0, 0));
  EXPECT_EQ(shown.pixel(599, 499), PixelOf(picture, 499, 399));
  EXPECT_EQ(shown.pixel(600, 300), Background());
}

// ---- Cursor read-out ----

TEST_F(ViewTest, ReadOutAddsTheScrollPositions) {
  AddAndShow(PatternImage(1000, 800, 5));
  Scroll(10, 20);
  // A move to (5, 7) with positions (10, 20) reads map pixel 15, 27.
  form->mouse.Move(Qt::NoButton, 5, 7);
  EXPECT_EQ(Panel(form->frame.SCStatusBar1, 0), "X:15");
  EXPECT_EQ(Panel(form->frame.SCStatusBar1, 1), "Y:27");
}

TEST_F(ViewTest, UncalibratedRowShowsPixelsButNoCoordinates) {
  AddAndShow(PatternImage(300, 300, 5));
  // A stale text in the coordinate bar must be cleared by a move over an uncalibrated map.
  form->frame.SCStatusBar2->SetPanelText(0, "stale");
  form->mouse.Move(Qt::NoButton, 40, 50);
  EXPECT_EQ(Panel(form->frame.SCStatusBar1, 0), "X:40");
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "N");
  EXPECT_TRUE(Panel(form->frame.SCStatusBar2, 0).isEmpty());
  EXPECT_TRUE(Panel(form->frame.SCStatusBar2, 1).isEmpty());
}

TEST_P(ViewTextTest, CoordinatesReadInAllThreeFormats) {
  AddAndShow(PatternImage(300, 300, 5));
  // The centre of the cursor pixel (0, 0) at positions 0 reads 12.5125 N, 7.25 W.
  Calibrated(12.5125 + 0.0005, -7.25 - 0.0005, -0.001, 0.001);
  struct Case {
    int format;
    std::string latitude, longitude;
  };
  // Format 0 shows degrees with five decimals and a two-digit longitude, format 1 degrees and
  // minutes, and format 2 degrees, minutes and seconds. For example, 0.5125 degrees is 30.75
  // minutes, or 30 minutes 45 seconds.
  for (const Case& c : {Case{0, "12.51250 N", "07.25000 W"}, Case{1, "12 30.7500 N", "7 15.0000 W"},
                        Case{2, "12 30'45.0\" N", "7 15'00.0\" W"}}) {
    form->points->Widgets().SCRadioGroup1->SetItemIndex(c.format);
    form->mouse.Move(Qt::NoButton, 0, 0);
    EXPECT_EQ(Panel(form->frame.SCStatusBar2, 0).toStdString(), Sep(c.latitude)) << c.format;
    EXPECT_EQ(Panel(form->frame.SCStatusBar2, 1).toStdString(), Sep(c.longitude)) << c.format;
  }
}

TEST_P(ViewTextTest, ExactZeroReadsSouthAndWest) {
  AddAndShow(PatternImage(300, 300, 5));
  // The centre of pixel (20, 10) lies exactly at 0, 0: steps of 2^-10 degrees add up without rounding.
  const double step = 1.0 / 1024;
  // Latitude starts at 10.5 steps and loses one step per pixel, so the centre of row 10 reads 0.
  // Longitude starts at -20.5 steps and gains one per pixel, so the centre of column 20 reads 0.
  Calibrated(10.5 * step, -20.5 * step, -step, step);
  form->mouse.Move(Qt::NoButton, 20, 10);
  // An exact zero is labelled S and W, not N and E.
  EXPECT_EQ(Panel(form->frame.SCStatusBar2, 0).toStdString(), Sep("00.00000 S"));
  EXPECT_EQ(Panel(form->frame.SCStatusBar2, 1).toStdString(), Sep("00.00000 W"));
  // One pixel right and up is one step, 1/1024 = 0.000977, which rounds to 0.00098 N and E.
  form->mouse.Move(Qt::NoButton, 21, 9);
  EXPECT_EQ(Panel(form->frame.SCStatusBar2, 0).toStdString(), Sep("00.00098 N"));
  EXPECT_EQ(Panel(form->frame.SCStatusBar2, 1).toStdString(), Sep("00.00098 E"));
}

// The overview mapping subtracts its offsets, so cursor (14, 24) less (10, 20) is overview pixel
// (4, 4). At 0.5 degree per pixel that reads 60 - 2 = 58 N and 30 + 2 = 32 E.
TEST_P(ViewTextTest, OverviewModeReadsTheOverviewMappingUntilTheNextPress) {
  AddAndShow(PatternImage(300, 300, 5));
  Calibrated(50, 10, -0.001, 0.001);
  ui::OverviewGeometry overview;
  overview.offsetX = 10;
  overview.offsetY = 20;
  overview.minLon = 30;
  overview.maxLat = 60;
  overview.degPerPixel = 0.5;
  // The overview image is a copy of the view's picture; only the geometry matters to the read-out.
  form->view->ShowOverview(overview, QImage(form->View().Image1->Picture()));
  // Scroll positions 7 and 9 must not shift the overview read-out.
  Scroll(7, 9);
  form->mouse.Move(Qt::NoButton, 14, 24);  // overview pixel (4, 4)
  EXPECT_EQ(Panel(form->frame.SCStatusBar1, 0), "X:4");
  EXPECT_EQ(Panel(form->frame.SCStatusBar1, 1), "Y:4");
  EXPECT_EQ(Panel(form->frame.SCStatusBar2, 0).toStdString(), Sep("58.00000 N"));
  EXPECT_EQ(Panel(form->frame.SCStatusBar2, 1).toStdString(), Sep("32.00000 E"));
  // A press ends overview mode.
  form->mouse.Press(1, 1);
  FinishJob();
  EXPECT_FALSE(form->view->InOverview());
}

// ---- Dragging ----

TEST_F(ViewTest, DraggingFollowsTheMouseAndStopsAtTheRangeLimits) {
  AddAndShow(PatternImage(1000, 800, 6));
  Scroll(50, 60);
  form->mouse.Press(300, 300);
  FinishJob();
  // Moving the mouse 10 left and 20 up moves the positions by the same amounts the other way: 50 +
  // 10 = 60 and 60 + 20 = 80.
  form->mouse.Move(Qt::LeftButton, 290, 280);
  EXPECT_EQ(form->View().Image1->HPos(), 60);
  EXPECT_EQ(form->View().Image1->VPos(), 80);
  // A huge move right and down clamps at the minimum, -100.
  form->mouse.Move(Qt::LeftButton, 300 + 100000, 300 + 100000);
  EXPECT_EQ(form->View().Image1->HPos(), -100);
  EXPECT_EQ(form->View().Image1->VPos(), -100);
  // A move of about two billion pixels left and up clamps at the maxima, 1000 - 665 + 99 = 434 and
  // 800 - 558 + 99 = 341.
  form->mouse.Move(Qt::LeftButton, -2000000000, -2000000000);
  EXPECT_EQ(form->View().Image1->HPos(), 1000 - 665 + 99);
  EXPECT_EQ(form->View().Image1->VPos(), 800 - 558 + 99);
  // A new drag starts from the clamped positions.
  form->mouse.Press(100, 100);
  FinishJob();
  // Dragging 30 right and 10 down from the clamped maxima gives 404 and 331.
  form->mouse.Move(Qt::LeftButton, 130, 110);
  EXPECT_EQ(form->View().Image1->HPos(), 1000 - 665 + 99 - 30);
  EXPECT_EQ(form->View().Image1->VPos(), 800 - 558 + 99 - 10);
  // The drawn picture follows the clamped positions.
  EXPECT_EQ(form->View().Image1->Picture().pixel(0, 0),
            PixelOf(PatternImage(1000, 800, 6), form->View().Image1->HPos(), form->View().Image1->VPos()));
}

// With no map the horizontal range is set by hand so the drag has room. A press at 50 moved to 30
// gives position 20, yet nothing is drawn, the read-out stays empty and the lens has no picture.
TEST_F(ViewTest, DraggingWithoutAMapMovesThePositionsOnly) {
  form->View().SCScrollbar2->setRange(-100, 300);
  form->mouse.Press(50, 50);
  FinishJob();
  form->mouse.Move(Qt::LeftButton, 30, 50);
  EXPECT_EQ(form->View().Image1->HPos(), 20);
  EXPECT_FALSE(form->View().Image1->HasPicture());
  form->mouse.Move(Qt::NoButton, 30, 50);
  EXPECT_TRUE(Panel(form->frame.SCStatusBar1, 0).isEmpty());
  EXPECT_FALSE(form->View().Image2->HasPicture());
}

// ---- Markers ----

TEST_F(ViewTest, DoubleClickWithTabThreePlacesTheGreenMarker) {
  AddAndShow(PatternImage(600, 500, 7));
  // Tab index 2 is the third point, so the double click writes point 2 of map 0.
  form->points->Widgets().SCTabControl1->SetTabIndex(2);
  form->mouse.Press(120, 45);
  FinishJob();
  // The double click lands at the last press, (120, 45), at positions 0, so the point's pixel is
  // that view position and its coordinates stay 0.
  form->mouse.DoubleClick();
  const catalogue::ReferencePoint& p = Point(0, 2);
  EXPECT_TRUE(p.active);
  EXPECT_EQ(p.pixelX, 120);
  EXPECT_EQ(p.pixelY, 45);
  EXPECT_EQ(p.latitude, 0);
  EXPECT_EQ(p.longitude, 0);
  EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text(), "120");
  EXPECT_EQ(form->points->Widgets().SCMaskEdit4->text(), "45");
  EXPECT_TRUE(form->points->Widgets().SCCheckbox1->isChecked());
  ui::ImageWidget* marker = form->View().markers[2];
  ASSERT_TRUE(marker);
  EXPECT_TRUE(marker->isVisible());
  // The marker's top-left corner sits 25 pixels up and left of the point's pixel in the view.
  EXPECT_EQ(marker->pos(), form->View().Image1->pos() + QPoint(120 - 25, 45 - 25));
  // The alpha byte is masked off so only the colour is compared.
  EXPECT_EQ(QColor(marker->Picture().pixel(25, 10)).rgb() & 0xFFFFFF, 0x008000u);
  for (int k : {0, 1, 3, 4}) EXPECT_FALSE(form->View().markers[size_t(k)]->isVisible()) << k;

  // Scrolled, the same point is drawn where its pixel now is; a second double click moves it.
  Scroll(30, 40);
  // Scrolled to (30, 40), the pixel appears at view (90, 5), so the marker's corner moves to (65,
  // -20) from the view's corner.
  EXPECT_EQ(marker->pos(), form->View().Image1->pos() + QPoint(120 - 30 - 25, 45 - 40 - 25));
  form->mouse.Press(10, 20);
  FinishJob();
  form->mouse.DoubleClick();
  // The press at (10, 20) with positions (30, 40) is map pixel (40, 60).
  EXPECT_EQ(p.pixelX, 40);
  EXPECT_EQ(p.pixelY, 60);
}

// With no map, a double click writes no point and fills none of the panel's fields.
TEST_F(ViewTest, DoubleClickWithoutAMapChangesNothing) {
  form->mouse.Press(120, 45);
  FinishJob();
  form->mouse.DoubleClick();
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(Point(0, k).active);
  EXPECT_EQ(Point(0, 0).pixelX, 0);
  EXPECT_TRUE(form->points->Widgets().SCMaskEdit3->text().isEmpty());
  EXPECT_FALSE(form->points->Widgets().SCCheckbox1->isChecked());
}

// Pixel (1400, 1100) lies beyond the view at positions 0. At positions (900, 700) it shows at view
// (500, 400), wholly inside the view.
TEST_F(ViewTest, MarkerOutsideTheViewIsNotVisibleUntilScrolledIn) {
  AddAndShow(PatternImage(1500, 1200, 8));
  // Typing the pixel and checking the box places point 0 without a double click.
  form->points->Widgets().SCMaskEdit3->setText("1400");
  form->points->Widgets().SCMaskEdit4->setText("1100");
  form->points->Widgets().SCCheckbox1->setChecked(true);
  ui::ImageWidget* marker = form->View().markers[0];
  EXPECT_FALSE(marker->geometry().intersects(form->View().Image1->geometry()));
  Scroll(900, 700);
  EXPECT_TRUE(marker->isVisible());
  EXPECT_EQ(marker->pos(), form->View().Image1->pos() + QPoint(500 - 25, 400 - 25));
  EXPECT_TRUE(form->View().Image1->geometry().contains(marker->geometry()));
}

// The pixel is kept while the point is unchecked, so checking it again puts the marker back where
// it was.
TEST_F(ViewTest, UncheckingHidesTheMarkerAndCheckingShowsItAtTheSamePixel) {
  AddAndShow(PatternImage(600, 500, 9));
  form->mouse.Press(200, 100);
  FinishJob();
  form->mouse.DoubleClick();
  ui::ImageWidget* marker = form->View().markers[0];
  const QPoint placed = marker->pos();
  form->points->Widgets().SCCheckbox1->setChecked(false);
  EXPECT_FALSE(Point(0, 0).active);
  EXPECT_FALSE(marker->isVisible());
  EXPECT_EQ(Point(0, 0).pixelX, 200);
  form->points->Widgets().SCCheckbox1->setChecked(true);
  EXPECT_TRUE(Point(0, 0).active);
  EXPECT_TRUE(marker->isVisible());
  EXPECT_EQ(marker->pos(), placed);
}

TEST_F(ViewTest, MarkersPassTheMouseToTheViewWhileTheLensTakesIt) {
  AddAndShow(PatternImage(600, 500, 10));
  form->mouse.Press(300, 300);
  FinishJob();
  form->mouse.DoubleClick();
  ASSERT_TRUE(form->View().markers[0]->isVisible());
  // The marker is drawn over the view, yet the child under its pixel is the view itself, so
  // markers let the mouse through.
  EXPECT_EQ(form->frame.Panel3->childAt(form->View().Image1->pos() + QPoint(300, 300)), form->View().Image1);
  // A move over the marker reaches the view and reads the pixel beneath.
  SendMouse(*form, QEvent::MouseMove, form->View().Image1->pos() + QPoint(301, 302), Qt::NoButton,
            Qt::NoButton);
  EXPECT_EQ(Panel(form->frame.SCStatusBar1, 0), "X:301");
  const QImage lensBefore = form->View().Image2->Picture();
  ASSERT_FALSE(lensBefore.isNull());

  // Over the lens nothing reaches the view: read-out, lens and points stay.
  const QPoint overLens = form->View().Image2->geometry().center();
  // The lens is the child at its own centre and takes the move.
  EXPECT_EQ(SendMouse(*form, QEvent::MouseMove, overLens, Qt::NoButton, Qt::NoButton), form->View().Image2);
  EXPECT_EQ(Panel(form->frame.SCStatusBar1, 0), "X:301");
  EXPECT_EQ(form->View().Image2->Picture(), lensBefore);
  // A press and a double click on the lens leave point 0 at pixel 300.
  SendMouse(*form, QEvent::MouseButtonPress, overLens, Qt::LeftButton, Qt::LeftButton);
  SendMouse(*form, QEvent::MouseButtonDblClick, overLens, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(Point(0, 0).pixelX, 300);
  form->mouse.DoubleClick();  // where the view's own last press was
  EXPECT_EQ(Point(0, 0).pixelX, 300);
}

TEST_F(ViewTest, LensMagnifiesTheShownPixelsWithMarkers) {
  const RgbImage picture = PatternImage(600, 500, 11);
  AddAndShow(picture);
  form->mouse.Move(Qt::NoButton, 300, 200);
  const QImage lens = form->View().Image2->Picture();
  // The lens is 75 by 75 and is shown after a move over a map.
  ASSERT_EQ(lens.size(), QSize(75, 75));
  EXPECT_TRUE(form->View().Image2->isVisible());
  // Lens pixel (10, 10) shows view pixel (300 - 19 + 5, 200 - 19 + 5).
  EXPECT_EQ(lens.pixel(10, 10), PixelOf(picture, 286, 186));
  // At two lens pixels per view pixel, lens row 37 shows view row 181 + 18 = 199, with its colour
  // inverted by XOR with white.
  EXPECT_EQ(lens.pixel(10, 37), PixelOf(picture, 286, 199) ^ 0x00FFFFFFu);
  // With a marker centred under the cursor, the ring's colour shows in the lens.
  form->mouse.Press(300, 200);
  FinishJob();
  form->mouse.DoubleClick();
  form->mouse.Move(Qt::NoButton, 300, 200);
  const QImage withMarker = form->View().Image2->Picture();
  const QColor ring(withMarker.pixel(36, 8));  // view (299, 185): the outer ring
  // The outer ring reads as red: high red, low green and blue.
  EXPECT_GT(ring.red(), 200);
  EXPECT_LT(ring.green(), 80);
  EXPECT_LT(ring.blue(), 80);
}

// ---- Point panel ----

TEST_F(ViewTest, ALetterInThePixelEditsIsIgnored) {
  AddAndShow(PatternImage(300, 300, 12));
  // Spaces around a number are accepted, so 77 is stored.
  form->points->Widgets().SCMaskEdit3->setText("  77 ");
  EXPECT_EQ(Point(0, 0).pixelX, 77);
  // Letters, empty text, a number too large for an int and a fraction are all ignored in both
  // fields, which leaves 77 and 0.
  for (const char* text : {"7a", "x", "", "99999999999", "1.5"}) {
    form->points->Widgets().SCMaskEdit3->setText(text);
    form->points->Widgets().SCMaskEdit4->setText(text);
    EXPECT_EQ(Point(0, 0).pixelX, 77) << text;
    EXPECT_EQ(Point(0, 0).pixelY, 0) << text;
  }
  // A minus sign is read.
  form->points->Widgets().SCMaskEdit4->setText("-12");
  EXPECT_EQ(Point(0, 0).pixelY, -12);
  EXPECT_TRUE(messages.messages.empty());
}

TEST_P(ViewTextTest, SouthTurnsTheStoredLatitudeNegativeWithoutTouchingTheText) {
  AddAndShow(PatternImage(300, 300, 13));
  Point(0, 0).latitude = 45.5;
  Point(0, 0).longitude = 8.25;
  form->points->ShowPoint(0, 0);
  const QString shown = form->points->Widgets().SCMaskEdit1->displayText();
  EXPECT_EQ(shown.toStdString(), Sep("45.50000000 G"));
  // Index 1 of the latitude box is S. Choosing it flips the stored sign but leaves the field's
  // text as it was.
  form->points->Widgets().SCCombobox1->setCurrentIndex(1);
  EXPECT_EQ(Point(0, 0).latitude, -45.5);
  EXPECT_EQ(form->points->Widgets().SCMaskEdit1->displayText(), shown);
  // Index 1 of the longitude box is W and makes the longitude negative the same way.
  form->points->Widgets().SCCombobox2->setCurrentIndex(1);
  EXPECT_EQ(Point(0, 0).longitude, -8.25);
  // Back to N, the latitude is positive again.
  form->points->Widgets().SCCombobox1->setCurrentIndex(0);
  EXPECT_EQ(Point(0, 0).latitude, 45.5);
}

TEST_P(ViewTextTest, FormatSwitchesKeepStoredCoordinates) {
  AddAndShow(PatternImage(300, 300, 14));
  Point(0, 0).latitude = 50.123456789;
  Point(0, 0).longitude = -122.4194;
  form->points->ShowPoint(0, 0);
  // Decimal degrees show eight places, minutes six and seconds two, and the sign lives in the N
  // and W boxes. For example, 0.123456789 degrees is 7.407407 minutes, and 0.407407 minutes is
  // 24.44 seconds.
  const std::string texts[3][2] = {{"50.12345679 G", "122.41940000 G"},
                                   {"50 G 07.407407 M", "122 G 25.164000 M"},
                                   {"50 G 07 M 24.44 S", "122 G 25 M 09.84 S"}};
  // The formats go back and forth, so a format reached twice shows the same text and reformatting
  // never changes the stored values.
  for (int format : {2, 1, 0, 2, 0}) {
    form->points->Widgets().SCRadioGroup1->SetItemIndex(format);
    EXPECT_EQ(Point(0, 0).latitude, 50.123456789) << format;
    EXPECT_EQ(Point(0, 0).longitude, -122.4194) << format;
    EXPECT_EQ(form->points->Widgets().SCMaskEdit1->displayText().toStdString(), Sep(texts[format][0]));
    EXPECT_EQ(form->points->Widgets().SCMaskEdit2->displayText().toStdString(), Sep(texts[format][1]));
    EXPECT_EQ(form->points->Widgets().SCCombobox1->currentText(), "N");
    EXPECT_EQ(form->points->Widgets().SCCombobox2->currentText(), "W");
  }
}

TEST_P(ViewTextTest, EnteredEditsParseEveryChangeUntilTheFormatChanges) {
  AddAndShow(PatternImage(300, 300, 15));
  form->points->Widgets().SCRadioGroup1->SetItemIndex(2);
  // Not entered yet: text set by the program is not read back.
  form->points->Widgets().SCMaskEdit1->setText(QString::fromStdString(Sep("10 G 00 M 00.00 S")));
  EXPECT_EQ(Point(0, 0).latitude, 0);

  // Once the field is entered, each change of its text is read at once; S is chosen first, so the
  // value comes out negative.
  FocusInto(form->points->Widgets().SCMaskEdit1);
  form->points->Widgets().SCCombobox1->setCurrentIndex(1);
  form->points->Widgets().SCMaskEdit1->setText(QString::fromStdString(Sep("50 G 07 M 24.44 S")));
  EXPECT_DOUBLE_EQ(Point(0, 0).latitude, -(50 + 7 / 60.0 + 24.44 / 3600));
  // Text that cannot be read leaves the stored value.
  form->points->Widgets().SCMaskEdit1->setText(QString::fromStdString(Sep("5x G 07 M 24.44 S")));
  EXPECT_DOUBLE_EQ(Point(0, 0).latitude, -(50 + 7 / 60.0 + 24.44 / 3600));

  // The longitude uses three-digit degrees: 8 degrees 30 minutes is 8.5.
  FocusInto(form->points->Widgets().SCMaskEdit2);
  form->points->Widgets().SCMaskEdit2->setText(QString::fromStdString(Sep("008 G 30 M 00.00 S")));
  EXPECT_DOUBLE_EQ(Point(0, 0).longitude, 8.5);

  // Changing the format ends the reading of changes, so the new text leaves 8.5.
  form->points->Widgets().SCRadioGroup1->SetItemIndex(0);
  form->points->Widgets().SCMaskEdit2->setText(QString::fromStdString(Sep("001.00000000 G")));
  EXPECT_DOUBLE_EQ(Point(0, 0).longitude, 8.5);
}

// Switching to tab 3 and emitting Change, as a click does, loads point 3 into the fields. The
// latitude's sign goes to the S box, the longitude gets three padded digits, the box is checked
// and marker 3 shows.
TEST_P(ViewTextTest, TabClickShowsThatPointOfTheSelectedMap) {
  AddAndShow(PatternImage(300, 300, 17));
  Point(0, 3) = {11, 22, -33.25, 44.5, true};
  form->points->Widgets().SCTabControl1->SetTabIndex(3);
  emit form->points->Widgets().SCTabControl1->Change();
  EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text(), "11");
  EXPECT_EQ(form->points->Widgets().SCMaskEdit4->text(), "22");
  EXPECT_EQ(form->points->Widgets().SCMaskEdit1->displayText().toStdString(), Sep("33.25000000 G"));
  EXPECT_EQ(form->points->Widgets().SCCombobox1->currentText(), "S");
  EXPECT_EQ(form->points->Widgets().SCMaskEdit2->displayText().toStdString(), Sep("044.50000000 G"));
  EXPECT_TRUE(form->points->Widgets().SCCheckbox1->isChecked());
  EXPECT_TRUE(form->View().markers[3]->isVisible());
  EXPECT_EQ(Point(0, 3).latitude, -33.25);
}

// ---- Calibrate and Remove ----

TEST_F(ViewTest, RemoveThenCalibrateRestoresTheFit) {
  AddAndShow(PatternImage(1000, 600, 18));
  // Two points 1000 pixels and 1 degree of longitude apart give 0.001 degree per pixel.
  Point(0, 0) = {0, 0, 50.0, 30.0, true};
  Point(0, 1) = {1000, 500, 49.5, 31.0, true};
  form->points->Widgets().SCButton1->click();
  const catalogue::MapEntry fitted = form->document.catalogue.entries[0];
  EXPECT_TRUE(fitted.calibrated);
  EXPECT_DOUBLE_EQ(fitted.lonPerPixel, 0.001);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  // SCButton2 clears the fit, returning its fields to zero and the row to N. The image width and
  // the points stay, so calibrating again gives the same fit exactly.
  form->points->Widgets().SCButton2->click();
  EXPECT_FALSE(form->document.catalogue.entries[0].calibrated);
  EXPECT_EQ(form->document.catalogue.entries[0].lonPerPixel, 0);
  EXPECT_EQ(form->document.catalogue.entries[0].originLat, 0);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "N");
  EXPECT_EQ(form->document.catalogue.entries[0].imageWidth, 1000);
  EXPECT_TRUE(Point(0, 1).active);
  form->points->Widgets().SCButton1->click();
  const catalogue::MapEntry again = form->document.catalogue.entries[0];
  EXPECT_EQ(again.originLon, fitted.originLon);
  EXPECT_EQ(again.originLat, fitted.originLat);
  EXPECT_EQ(again.lonPerPixel, fitted.lonPerPixel);
  EXPECT_EQ(again.latPerPixel, fitted.latPerPixel);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ViewTest, ButtonsOnAnEmptyRowDoNothing) {
  // On a row beyond the maps, the buttons leave map 0's fit as it is and raise no message.
  AddAndShow(PatternImage(300, 300, 19));
  Point(0, 0) = {0, 0, 50.0, 30.0, true};
  Point(0, 1) = {100, 50, 49.5, 31.0, true};
  form->points->Widgets().SCButton1->click();
  ASSERT_TRUE(form->document.catalogue.entries[0].calibrated);
  form->mapList->SelectRow(3);  // as the user selects it: the row shows what it holds
  FinishJob();
  // If the grid keeps the current row elsewhere, the empty row cannot be reached and the test is
  // skipped.
  if (form->mapList->Widgets().StringGrid1->Row() != 3)
    GTEST_SKIP() << "the grid keeps empty rows from becoming current";
  form->points->Widgets().SCButton2->click();
  EXPECT_TRUE(form->document.catalogue.entries[0].calibrated);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  form->points->Widgets().SCButton1->click();
  EXPECT_TRUE(messages.messages.empty());
}

// With no maps, the buttons raise no message and row 1's R cell stays empty.
TEST_F(ViewTest, ButtonsWithoutMapsDoNothing) {
  ASSERT_EQ(form->document.catalogue.mapCount, 0);
  form->points->Widgets().SCButton1->click();
  form->points->Widgets().SCButton2->click();
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "");
}

TEST_F(ViewTest, TooFewPointsReportsTheCalibrationError) {
  AddAndShow(PatternImage(300, 300, 20));
  // One active point is too few: the message is the fixed one and the row stays N.
  Point(0, 0) = {5, 5, 50.0, 30.0, true};
  form->points->Widgets().SCButton1->click();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, catalogue::TooFewPointsMessage);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "N");
}

}  // namespace
}  // namespace karovel::testing
