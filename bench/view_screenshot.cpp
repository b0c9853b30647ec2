// Draws the window with the sample map, the user guide's three reference points and the lens, and saves what the
// screen shows. Run under a real X server (for example Xvfb):
//   xvfb-run -s "-screen 0 1024x700x24" build/bin/karovel-view-screenshot examples/sample-north.png OUT.png
#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/tform1.h"
#include "base/message_sink.h"
#include "bench/window_shot.h"
#include "ui/file_dialog.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: karovel-view-screenshot IMAGE OUT.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  karovel::RecordingMessageSink messages;
  karovel::ui::ScriptedFileDialog openDialog, saveDialog;
  karovel::app::TForm1 form(messages, openDialog, saveDialog);
  form.move(0, 0);
  form.show();
  QApplication::processEvents();

  // Imported as File > Import Image(s) imports it.
  openDialog.answers.push_back({QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath().toStdString()});
  form.ImportImages1Click();
  if (form.catalogue.mapCount != 1) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  // The view stays at its start position; the three points are those the user guide places, each
  // placed as a double click places it, with its coordinates, then calibrated.
  struct Placed {
    int x, y;
    double latitude, longitude;
  };
  const Placed points[] = {
      {200, 200, 46.9800, 8.0200}, {600, 400, 46.9600, 8.0600}, {500, 100, 46.9900, 8.0500}};
  for (int i = 0; i < 3; ++i) {
    form.SCTabControl1->SetTabIndex(i);
    form.SCTabControl1Change();
    form.Image1MouseDown(Qt::LeftButton, points[i].x, points[i].y);
    form.Image1DblClick();
    form.catalogue.points[0][size_t(i)].latitude = points[i].latitude;
    form.catalogue.points[0][size_t(i)].longitude = points[i].longitude;
  }
  form.SCTabControl1Change();
  form.SCButton1->click();
  // The cursor rests on point 1.
  form.Image1MouseMove(Qt::NoButton, 206, 204);

  return karovel::bench::SaveWindowShot(form, QString::fromLocal8Bit(argv[2]));
}
