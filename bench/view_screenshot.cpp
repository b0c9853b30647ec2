// Draws the window with a picture, reference points and the lens, and saves what the screen shows. Run
// under a real X server (for example Xvfb):
//   xvfb-run -s "-screen 0 1024x700x24" build/bin/karovel-view-screenshot examples/sample-north.png OUT.png
// With --fit the view first fits the whole picture (Ctrl+0) and four points go near its corners. The user
// guide's big scan, reduced to 256 colours to keep the file small:
//   build/bin/karovel-make-test-map 8000x6000 /tmp/big-scan.jpg /tmp/big-scan.png
//   xvfb-run -s "-screen 0 1024x700x24" build/bin/karovel-view-screenshot --fit /tmp/big-scan.jpg shot.png
//   convert shot.png -dither None -colors 256 PNG8:docs/big-scan-screenshot.png
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/message_sink.h"
#include "bench/window_shot.h"
#include "tests/ui/window_driver.h"
#include "ui/file_dialog.h"

namespace {

using TForm1 = karovel::testing::WindowDriver;

struct Placed {
  int x, y;  // view position of the double click
  double latitude, longitude;
};

// Places each point as a double click at its view position places it, with its coordinates, then
// calibrates; the cursor comes to rest on point 1.
void PlaceAndCalibrate(TForm1& form, const std::vector<Placed>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    form.points->Widgets().SCTabControl1->SetTabIndex(int(i));
    emit form.points->Widgets().SCTabControl1->Change();
    form.mouse.Press(points[i].x, points[i].y);
    form.mouse.DoubleClick();
    form.document.catalogue.points[0][i].latitude = points[i].latitude;
    form.document.catalogue.points[0][i].longitude = points[i].longitude;
  }
  emit form.points->Widgets().SCTabControl1->Change();
  form.points->Widgets().SCButton1->click();
  form.mouse.Move(Qt::NoButton, points[0].x + 6, points[0].y + 4);
}

// The view at its start position with the three points the user guide places.
std::vector<Placed> GuidePoints() {
  return {{200, 200, 46.9800, 8.0200}, {600, 400, 46.9600, 8.0600}, {500, 100, 46.9900, 8.0500}};
}

// After Ctrl+0: four points near the corners of the fitted picture, as graticule crossings far apart
// would be, on a sheet of 0.5 degrees by 0.6 degrees.
std::vector<Placed> FitPoints(TForm1& form) {
  const auto& bitmap = *form.document.imageHost.workingBitmap;
  const double fractions[][2] = {{0.1, 0.1}, {0.9, 0.12}, {0.88, 0.9}, {0.12, 0.88}};
  std::vector<Placed> points;
  for (const auto& f : fractions) {
    const int64_t px = int64_t(f[0] * bitmap.width), py = int64_t(f[1] * bitmap.height);
    const double zoom = form.View().Image1->Zoom();
    points.push_back({int(karovel::ui::ScaledCentre(px, zoom) - form.View().Image1->HPos()),
                      int(karovel::ui::ScaledCentre(py, zoom) - form.View().Image1->VPos()),
                      47.0 - 0.5 * f[1], 8.0 + 0.6 * f[0]});
  }
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  const bool fit = argc > 1 && std::strcmp(argv[1], "--fit") == 0;
  argc -= fit, argv += fit;
  if (argc != 3) {
    std::fprintf(stderr, "usage: karovel-view-screenshot [--fit] IMAGE OUT.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  karovel::RecordingMessageSink messages;
  karovel::ui::ScriptedFileDialog openDialog, saveDialog;
  TForm1 form(messages, openDialog, saveDialog);
  form.move(0, 0);
  form.show();
  QApplication::processEvents();

  // Imported as File > Import Image(s) imports it.
  openDialog.answers.push_back({QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath().toStdString()});
  form.menu.ImportImages1->trigger();
  karovel::testing::WaitForJob(*form.jobs);
  if (form.document.catalogue.mapCount != 1) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  if (fit) form.View().Image1->zoomFitAction->trigger();  // what Ctrl+0 on the view does
  PlaceAndCalibrate(form, fit ? FitPoints(form) : GuidePoints());

  return karovel::bench::SaveWindowShot(form, QString::fromLocal8Bit(argv[2]));
}
