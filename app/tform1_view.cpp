// The image view's handlers: redraw, scroll ranges, markers, dragging, the lens and the cursor read-out.
// Scrolling, zoom and the drawing itself belong to the view (ui/image_view.h).
#include <QPalette>
#include <algorithm>

#include "app/tform1.h"
#include "catalogue/calibration.h"

namespace karovel::app {

namespace {

// The value is clamped in 64 bits before it is narrowed, so a drag far past either end stops at
// the bar's minimum or maximum instead of wrapping. For example, a range of 0..500 with a value of
// 620 sets 500.
void SetClamped(QScrollBar* bar, int64_t value) {
  bar->setValue(int(std::clamp<int64_t>(value, bar->minimum(), bar->maximum())));
}

}  // namespace

// This colour fills the view where the picture ends, and the lens uses it too.
QRgb TForm1::ViewBackground() const { return palette().color(QPalette::Window).rgb(); }

void TForm1::RedrawView() {
  if (!document.imageHost.workingBitmap) return;
  Image1->Render(*document.imageHost.workingBitmap, ViewBackground());
  // Every marker slot of the selected map is placed from its point's pixel and active flag.
  for (int k = 0; k < catalogue::MaxReferencePoints; ++k) PlaceMarker(document.catalogue.selectedMap, k);
}

void TForm1::SetScrollRanges() {
  if (!document.imageHost.workingBitmap) return;
  Image1->SetScrollRanges(document.imageHost.workingBitmap->width, document.imageHost.workingBitmap->height);
}

void TForm1::PlaceMarker(int map, int point) {
  // Slots outside the catalogue's arrays are rejected, so a selected map of -1 indexes nothing.
  if (map < 0 || map >= catalogue::MaxMaps || point < 0 || point >= catalogue::MaxReferencePoints) return;
  const catalogue::ReferencePoint& p = document.catalogue.points[size_t(map)][size_t(point)];
  Image1->PlaceMarker(point, p.pixelX, p.pixelY, p.active);
}

void TForm1::RevealPoint(int point) {
  const catalogue::ReferencePoint* p = points->CurrentReferencePoint();
  // The view scrolls only when a picture is on show and it is not the overview, and only for the
  // panel's current point when that point is active.
  if (!document.imageHost.workingBitmap || overviewMode || !p || point != points->CurrentPoint() ||
      !p->active)
    return;
  Image1->Reveal(p->pixelX, p->pixelY);
}

void TForm1::Image1MouseDown(Qt::MouseButton /*button*/, int x, int y) {
  // A press on the overview ends it. The mode is dropped first, then the list's current row is
  // chosen again to bring back its map.
  if (overviewMode) {
    overviewMode = false;
    mapList->ChooseCurrentRow();
  }
  // The press position and both scroll positions are kept, so a drag is measured from the press
  // and not from the last move.
  pressX = x;
  pressY = y;
  pressHPos = HPos();
  pressVPos = VPos();
}

QImage TForm1::LensPicture(int x, int y) const {
  if (!document.imageHost.workingBitmap) return {};
  return Image1->LensPicture(*document.imageHost.workingBitmap, x, y, ViewBackground());
}

void TForm1::Image1MouseMove(Qt::MouseButtons buttons, int x, int y) {
  if (buttons & Qt::LeftButton) {
    // The picture follows the mouse: the new scroll position is the one at the press minus the
    // mouse's travel. For example, hPos 300 at the press and a move of 40 to the right gives 260.
    SetClamped(SCScrollbar2, int64_t(pressHPos) - (int64_t(x) - pressX));
    SetClamped(SCScrollbar1, int64_t(pressVPos) - (int64_t(y) - pressY));
    RedrawView();
    return;
  }
  if (!document.imageHost.workingBitmap) return;

  // Only selecting a map shows the lens: over the overview or a cleared view it stays hidden, and a
  // hidden lens neither covers the view nor takes its mouse.
  if (!Image2->isHidden()) Image2->SetPicture(LensPicture(x, y));

  // The overview drawing sits at an offset in the view, so its pixels are counted from the
  // drawing's corner instead of through the view's zoom and scroll.
  int64_t px = Image1->PictureX(x), py = Image1->PictureY(y);
  if (overviewMode) {
    px = int64_t(x) - overviewOffsetX;
    py = int64_t(y) - overviewOffsetY;
  }
  SCStatusBar1->SetPanelText(0, QStringLiteral("X:") + QString::number(px));
  SCStatusBar1->SetPanelText(1, QStringLiteral("Y:") + QString::number(py));

  // Latitude and longitude are shown only when the grid's R cell on the list's row reads "Y".
  // Otherwise both coordinate panels are emptied.
  if (document.catalogue.grid1.Cell(mapList->Row(), catalogue::ColR) != "Y") {
    SCStatusBar2->SetPanelText(0, QString());
    SCStatusBar2->SetPanelText(1, QString());
    return;
  }
  double latitude, longitude;
  if (overviewMode) {
    // In the overview, latitude falls as y grows. For example, a top of 50, 0.01 degrees per pixel
    // and py 100 give 49.
    latitude = overviewMaxLat - double(py) * overviewDegPerPixel;
    longitude = overviewMinLon + double(px) * overviewDegPerPixel;
  } else {
    // The selected map is clamped into the array, so a value of -1 still reads a valid entry.
    const catalogue::MapEntry& entry =
        document.catalogue
            .entries[size_t(std::clamp(document.catalogue.selectedMap, 0, catalogue::MaxMaps - 1))];
    // The pixel's centre, where a point placed on it stands, so the read-out agrees with the fit.
    latitude = catalogue::PointPosition(int32_t(py)) * entry.latPerPixel + entry.originLat;
    longitude = catalogue::PointPosition(int32_t(px)) * entry.lonPerPixel + entry.originLon;
  }
  const int format = points->Format();
  SCStatusBar2->SetPanelText(0, QString::fromStdString(catalogue::FormatCursorLatitude(
                                    latitude, format, document.catalogue.decimalSeparator)));
  SCStatusBar2->SetPanelText(1, QString::fromStdString(catalogue::FormatCursorLongitude(
                                    longitude, format, document.catalogue.decimalSeparator)));
}

void TForm1::SCScrollbar1Change() {
  // Both scrollbars redraw the visible part through the same path. Without a bitmap, nothing
  // happens.
  if (document.imageHost.workingBitmap) RedrawView();
}

void TForm1::SCScrollbar2Change() {
  if (document.imageHost.workingBitmap) RedrawView();
}

}  // namespace karovel::app
