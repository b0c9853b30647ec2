// Cost of one redraw of the window's view (665 x 558 at the design size) on a small and a very large
// working bitmap, at the same sequence of scroll positions (a drag across the image); then, on a
// 20000 x 15000 picture, the making of its reduced copies and redraws at the fit and at the zoom
// steps between the fit and 1:1. Usage:
//   QT_QPA_PLATFORM=offscreen build/bin/karovel-view-redraw-bench [redraws]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/message_sink.h"
#include "tests/ui/window_driver.h"
#include "ui/file_dialog.h"
#include "ui/view_render.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fills each row with a byte pattern that steps by 7 and puts the row number in its first byte, so
// no two nearby rows are identical; allocation failure ends the program.
std::unique_ptr<karovel::image::WorkingBitmap> MakeBitmap(int width, int height) {
  auto bitmap = std::make_unique<karovel::image::WorkingBitmap>();
  if (!karovel::image::AllocateBitmap(*bitmap, width, height)) {
    std::fprintf(stderr, "cannot allocate %d x %d\n", width, height);
    std::exit(1);
  }
  std::vector<uint8_t> row(bitmap->RowBytes());
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7);
  for (int y = 0; y < height; ++y) {
    row[0] = uint8_t(y);
    std::memcpy(bitmap->Row(y), row.data(), row.size());
  }
  return bitmap;
}

struct Figures {
  double median = 0, p90 = 0, mean = 0, worst = 0;
};

Figures Summarise(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  Figures f;
  f.median = micros[micros.size() / 2];
  // With 500 samples p90 is element 450 of the sorted list; every caller passes at least one
  // sample.
  f.p90 = micros[micros.size() * 9 / 10];
  for (double m : micros) f.mean += m;
  f.mean /= double(micros.size());
  f.worst = micros.back();
  return f;
}

// Scroll positions of a diagonal drag over the whole scroll range, `count` steps.
std::vector<std::pair<int, int>> DragPath(const karovel::testing::WindowDriver& form, int count) {
  std::vector<std::pair<int, int>> path;
  const int hMin = form.View().SCScrollbar2->minimum(), hMax = form.View().SCScrollbar2->maximum();
  const int vMin = form.View().SCScrollbar1->minimum(), vMax = form.View().SCScrollbar1->maximum();
  for (int i = 0; i < count; ++i) {
    // t runs from 0 to 1 inclusive, so the drag reaches both ends of the range; count 1 uses a
    // divisor of 1 and gives a single position at the minimum.
    const double t = double(i) / double(std::max(count - 1, 1));
    path.emplace_back(hMin + int((hMax - hMin) * t), vMin + int((vMax - vMin) * t));
  }
  return path;
}

void Run(karovel::testing::WindowDriver& form, int size, int redraws) {
  form.document.imageHost.workingBitmap = MakeBitmap(size, size);
  // The scroll ranges must match the new bitmap before DragPath reads the scrollbars' limits.
  form.View().Image1->SetScrollRanges(form.document.imageHost.workingBitmap->width,
                                      form.document.imageHost.workingBitmap->height);
  const auto path = DragPath(form, redraws);

  // The redraw alone, positions set with the scrollbars' echoes blocked.
  std::vector<double> redraw, render;
  for (const auto& [h, v] : path) {
    // Blocking signals keeps setValue from starting a redraw of its own, so only the timed Redraw
    // below is measured.
    form.View().SCScrollbar2->blockSignals(true);
    form.View().SCScrollbar1->blockSignals(true);
    form.View().SCScrollbar2->setValue(h);
    form.View().SCScrollbar1->setValue(v);
    form.View().SCScrollbar2->blockSignals(false);
    form.View().SCScrollbar1->blockSignals(false);
    const auto t0 = Clock::now();
    form.view->Redraw();
    const auto t1 = Clock::now();
    redraw.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  // The copy into the view-sized picture on its own.
  QImage picture;
  for (const auto& [h, v] : path) {
    const auto t0 = Clock::now();
    karovel::ui::RenderVisibleRect(*form.document.imageHost.workingBitmap, h, v, form.View().Image1->width(),
                                   form.View().Image1->height(), 0xFFF0F0F0u, picture);
    const auto t1 = Clock::now();
    render.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  const Figures r = Summarise(redraw), c = Summarise(render);
  for (const auto& [label, f] : {std::pair{"redraw    ", r}, std::pair{"copy only ", c}})
    std::printf("%6d x %-6d  %s  median %6.1f us  p90 %6.1f us  mean %6.1f us  worst %8.1f us\n", size, size,
                label, f.median, f.p90, f.mean, f.worst);
  // Frees each bitmap before the next size is allocated; a 20000 x 20000 bitmap is large.
  form.document.imageHost.workingBitmap.reset();
}

// Redraws of a 20000 x 15000 picture zoomed out: the first one makes the reduced copies.
void RunZoomedOut(karovel::testing::WindowDriver& form, int redraws) {
  form.document.imageHost.workingBitmap = MakeBitmap(20000, 15000);
  // Drops reduced copies from any earlier bitmap so the fit below has to make them anew and its
  // time includes them.
  form.View().Image1->ForgetReducedCopies();
  form.View().Image1->SetScrollRanges(form.document.imageHost.workingBitmap->width,
                                      form.document.imageHost.workingBitmap->height);
  // Starting at 1:1 makes ZoomFit a change of zoom that redraws.
  form.View().Image1->ZoomOneToOne();
  auto t0 = Clock::now();
  form.View().Image1->ZoomFit();  // redraws, making the copies
  const double copies = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  std::printf(" 20000 x 15000  reduced copies made in the first fit redraw: %.0f ms\n", copies);
  for (;;) {
    // The path is rebuilt at each zoom step because the scroll range changes with the zoom.
    const auto path = DragPath(form, redraws);
    std::vector<double> redraw;
    for (const auto& [h, v] : path) {
      form.View().SCScrollbar2->blockSignals(true);
      form.View().SCScrollbar1->blockSignals(true);
      form.View().SCScrollbar2->setValue(h);
      form.View().SCScrollbar1->setValue(v);
      form.View().SCScrollbar2->blockSignals(false);
      form.View().SCScrollbar1->blockSignals(false);
      t0 = Clock::now();
      form.view->Redraw();
      redraw.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const Figures f = Summarise(redraw);
    std::printf(" 20000 x 15000  zoom %.4f  median %6.1f us  p90 %6.1f us  mean %6.1f us  worst %8.1f us\n",
                form.View().Image1->Zoom(), f.median, f.p90, f.mean, f.worst);
    // The loop ends only once ZoomIn brings the zoom to 1 or beyond.
    if (form.View().Image1->Zoom() >= 1) break;
    form.View().Image1->ZoomIn(QPoint(0, 0));
  }
  form.document.imageHost.workingBitmap.reset();
  form.View().Image1->ForgetReducedCopies();
}

}  // namespace

int main(int argc, char** argv) {
  // 500 redraws by default; a zero or unreadable count becomes 1.
  const int redraws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  QApplication app(argc, argv);
  karovel::RecordingMessageSink messages;
  karovel::ui::ScriptedFileDialog openDialog, saveDialog;
  karovel::testing::WindowDriver form(messages, openDialog, saveDialog);
  form.show();
  // Lets the shown window settle so the view has its real size before the bitmaps are sized
  // against it.
  QApplication::processEvents();
  std::printf("view %d x %d, %d redraws per image along a diagonal drag\n", form.View().Image1->width(),
              form.View().Image1->height(), redraws);
  for (int size : {1000, 5000, 20000}) Run(form, size, redraws);
  RunZoomedOut(form, redraws);
  return 0;
}
