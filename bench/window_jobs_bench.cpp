// The window while its long commands run: how long the window's thread is busy at a stretch, how soon
// Escape stops the command, and the process's memory before, at the peak and 3 s after.
//
// A picture of W x H pixels (default 9000 x 7000, a JPEG drawn once into DIR) is imported with
// Import Image(s), given 4 reference points as if scanned 3 degrees off north, warped north-up with
// Warp Selected Map North-Up, and built with Create RMP; then a second warp and a second build are
// cancelled with Escape a third of the first one's time after they start. Commands are started
// through their menu actions and Escape is a real key event. Usage:
//   QT_QPA_PLATFORM=offscreen build/bin/karovel-window-jobs-bench DIR [W H]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/file_io.h"
#include "base/message_sink.h"
#include "bench/test_map_picture.h"
#include "tests/ui/window_driver.h"
#include "ui/file_dialog.h"
#include "ui/system_question.h"

namespace {

using TForm1 = karovel::testing::WindowDriver;

// VmRSS or VmHWM of this process in MiB.
double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return -1;
}

// Starts the peak (VmHWM) afresh from the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The longest time between two ticks of a 5 ms timer on the window's thread: how long the thread was
// busy at a stretch (5 ms is the floor).
class BusyWatch {
 public:
  BusyWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    timer_.setTimerType(Qt::PreciseTimer);
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start(5);
  }
  qint64 Stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed());
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// Runs the window's events for ms milliseconds.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the window's events until the running job has ended; its time in ms.
qint64 RunUntilJobEnds(TForm1& form) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QObject::connect(form.jobs, &karovel::ui::JobRunner::RunningChanged, &loop, [&loop](bool running) {
    if (!running) loop.quit();
  });
  if (form.jobs->Running()) loop.exec();
  return clock.elapsed();
}

// One command run to its end: its time, the longest busy stretch (until 3 s after the end), memory.
qint64 Measure(TForm1& form, QAction* command, const char* what) {
  BusyWatch watch;
  const double before = StatusMiB("VmRSS:");
  ResetPeak();
  watch.Start();
  // The peak of the job itself, read when it ends (before the window takes its result).
  double jobPeak = -1;
  const QMetaObject::Connection ended =
      QObject::connect(form.jobs, &karovel::ui::JobRunner::RunningChanged, [&](bool running) {
        if (!running) jobPeak = StatusMiB("VmHWM:");
      });
  command->trigger();
  const qint64 ms = form.jobs->Running() ? RunUntilJobEnds(form) : -1;
  QObject::disconnect(ended);
  RunFor(3000);
  const qint64 busy = watch.Stop();
  std::printf(
      "%-6s %7lld ms  longest busy %5lld ms  RSS before %7.1f MiB  peak in the job %7.1f MiB, with the "
      "window's reload %7.1f MiB  3 s after %7.1f MiB\n",
      what, static_cast<long long>(ms), static_cast<long long>(busy), before, jobPeak, StatusMiB("VmHWM:"),
      StatusMiB("VmRSS:"));
  return ms;
}

// The same command cancelled with Escape a third of its measured time after it starts: the time from the key
// to the job's end.
void MeasureEscape(TForm1& form, QAction* command, const char* what, qint64 measured) {
  command->trigger();
  if (!form.jobs->Running()) {
    std::printf("%-6s did not start\n", what);
    return;
  }
  RunFor(int(std::max<qint64>(measured / 3, 50)));
  if (!form.jobs->Running()) {
    std::printf("%-6s ended before the key: nothing to cancel\n", what);
    return;
  }
  QElapsedTimer clock;
  clock.start();
  QTest::keyClick(form.View().Image1, Qt::Key_Escape);
  RunUntilJobEnds(form);
  std::printf("%-6s Escape to end %lld ms\n", what, static_cast<long long>(clock.elapsed()));
}

// Four points at 10 % and 90 % of each side, the picture turned 3 degrees, 2 m a pixel at 48.5 N.
void SetRotatedPoints(TForm1& form, int width, int height) {
  const double turn = 3.0 * M_PI / 180.0, metre = 1.0 / 111320.0;
  int k = 0;
  for (const double fy : {0.1, 0.9})
    for (const double fx : {0.1, 0.9}) {
      const double x = fx * width, y = fy * height;
      const double east = 2 * (x * std::cos(turn) + y * std::sin(turn));
      const double south = 2 * (-x * std::sin(turn) + y * std::cos(turn));
      karovel::catalogue::ReferencePoint& p = form.document.catalogue.points[0][size_t(k++)];
      p = {};
      p.pixelX = int32_t(x), p.pixelY = int32_t(y), p.active = true;
      p.longitude = 11.5 + east * metre / std::cos(48.5 * M_PI / 180.0);
      p.latitude = 48.5 - south * metre;
    }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s DIR [W H]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int width = argc == 4 ? std::atoi(argv[2]) : 9000, height = argc == 4 ? std::atoi(argv[3]) : 7000;
  const std::string jpeg = dir + "/scan-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
  if (!karovel::FileExists(jpeg))
    karovel::bench::WriteTestJpeg(karovel::bench::DrawTestMap(width, height), jpeg);
  const std::string stem = jpeg.substr(0, jpeg.size() - 4);
  for (const char* end : {"-north-up.tif", "-north-up-north-up.tif", ".rmp", "-2.rmp"})
    std::remove((stem + end).c_str());

  karovel::RecordingMessageSink messages;
  karovel::ui::ScriptedFileDialog open, save;
  karovel::ui::ScriptedSystemQuestion system;  // takes the first choice: latitude/longitude
  TForm1 form(messages, open, save);
  form.state.rmpChoices = {};  // the default build, whatever the user's RMP Options say
  form.questions.systemQuestion = &system;
  form.show();
  // Escape reaches the window's shortcuts as the user's key does: in the active window.
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) std::fprintf(stderr, "the window did not become active\n");
  RunFor(200);

  std::printf("%d x %d, idle RSS %.1f MiB\n", width, height, StatusMiB("VmRSS:"));
  open.answers.push_back({jpeg});
  BusyWatch watch;
  watch.Start();
  form.menu.ImportImages1->trigger();
  if (form.jobs->Running()) RunUntilJobEnds(form);
  RunFor(3000);
  std::printf("import longest busy %lld ms, RSS %.1f MiB\n", static_cast<long long>(watch.Stop()),
              StatusMiB("VmRSS:"));
  SetRotatedPoints(form, width, height);

  const qint64 warp = Measure(form, form.menu.WarpNorthUp1, "warp");
  save.answers.push_back({stem + ".rmp"});
  const qint64 build = Measure(form, form.menu.Action1, "build");
  MeasureEscape(form, form.menu.WarpNorthUp1, "warp", warp);
  save.answers.push_back({stem + "-2.rmp"});
  MeasureEscape(form, form.menu.Action1, "build", build);
  for (const auto& m : messages.messages)
    std::printf("message: %s | %s\n", m.caption.c_str(), m.text.c_str());
  return 0;
}
