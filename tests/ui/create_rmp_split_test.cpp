// Create RMP with a map of more tiles than one layer holds: the window asks whether to write it as
// several layers, and the answer, given to the box by a real key press or click, decides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "mapfiles/map_file.h"
#include "rmp/tlm.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "tools/rmp_inspect.h"

namespace karovel::testing {
namespace {

namespace fs = std::filesystem;

// At 172 W, 47 N and 0.0001 degree a pixel the first tile column starts 128 pixels left of the picture
// and the first tile row 176 pixels above it: 1817217 x 1 pixels make 7100 tiles in one row (the last
// holds one pixel column), one more than a layer holds, and end short of longitude 180. A single row
// keeps the picture small; the tiles are mostly fill.
constexpr int Width = 1817217;
const char* const Question =
    "Map wide needs 7100 tiles, more than one layer holds (7099). Write it as 2 layers?";

enum class Answer { NoByEscape, YesByClick };

class CreateRmpSplitTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
    const std::string image = dir.File("wide.bmp");
    WriteBmpFile(image, Width, 1, 3);
    WriteTextFile(dir.File("wide.gmap"),
                  "Path=" + image + "\r\nWexaname=wide\r\nCalib=1\r\n" + mapfiles::RealText(-172.0) + " " +
                      mapfiles::RealText(47.0) + " " + mapfiles::RealText(0.0001) + " " +
                      mapfiles::RealText(-0.0001) + "\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n" +
                      "0 0 0 0 0\r\n0 0 0 0 0\r\n");
    openDialog.answers.push_back({dir.File("wide.gmap")});
    form->menu.ImportMaps1->trigger();
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 1);
  }

  // Runs Create RMP, answering the first message box that comes up; returns whether the file exists.
  bool CreateRmpAnswering(Answer answer) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      asked.push_back(box->text().toStdString());
      if (answer == Answer::NoByEscape)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    poll.start();
    saveDialog.answers.push_back({dir.File("wide.rmp")});
    form->menu.Action1->trigger();
    FinishJob();
    return fs::exists(dir.File("wide.rmp"));
  }

  TempDir dir;
  std::vector<std::string> asked;
};

TEST_F(CreateRmpSplitTest, NoWritesNothing) {
  EXPECT_FALSE(CreateRmpAnswering(Answer::NoByEscape));
  EXPECT_EQ(asked, std::vector<std::string>{Question});
  EXPECT_TRUE(messages.messages.empty());
  std::set<std::string> files;  // no temporary file left either
  for (const auto& entry : fs::directory_iterator(dir.path())) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"wide.bmp", "wide.gmap"}));
}

TEST_F(CreateRmpSplitTest, YesWritesTheMapAsTwoLayers) {
  ASSERT_TRUE(CreateRmpAnswering(Answer::YesByClick));
  EXPECT_EQ(asked, std::vector<std::string>{Question});
  EXPECT_TRUE(messages.messages.empty());
  const tools::RmpContents contents = tools::InspectRmp(ReadFile(dir.File("wide.rmp")));
  ASSERT_EQ(contents.layers.size(), 2u);
  int32_t across = 0;
  for (const tools::RmpLayer& layer : contents.layers) {
    EXPECT_EQ(layer.down, 1);
    EXPECT_LE(layer.tiles, 7099);
    across += layer.across;
  }
  EXPECT_EQ(across, 7100);
  // The second layer goes on east of the first (their bounds, rounded outward, overlap by less than a
  // step of the bounds' grid).
  const double step = 1 / rmp::tlm::BoundsPerDegree + 1e-9;
  EXPECT_NEAR(contents.layers[1].left, contents.layers[0].right - step / 2, step / 2);
}

}  // namespace
}  // namespace karovel::testing
