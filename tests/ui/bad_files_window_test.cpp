// Files no import can take, dropped on the window or named on its command line: each gets the message
// its import command gives it, the program keeps running, and a good picture dropped after them is
// imported.
#include <filesystem>
#include <functional>

#include "mapfiles/load_map_files.h"
#include "tests/support/image_writers.h"
#include "tests/support/ozi_map_text.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"

namespace karovel::testing {
namespace {

using Messages = std::vector<RecordingMessageSink::Message>;

// The window is shown and must be active before any case drops a file on it or triggers its menus.
class BadFilesWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // What one way in showed, from no message.
  Messages Shown(const std::function<void()>& in) {
    // Clearing first means each call returns only the messages of that one way in, read after
    // FinishJob returns.
    messages.messages.clear();
    in();
    FinishJob();
    return messages.messages;
  }

  std::string Picture(const char* name) {
    const std::string path = dir.File(name);
    WriteFile(path, EncodePng(PatternImage(64, 48)));
    return path;
  }

  TempDir dir;
};

// Keeps the first half of the text: 10 characters become 5.
std::string Cut(const std::string& text) { return text.substr(0, text.size() / 2); }

TEST_F(BadFilesWindowTest, EachBadFileGetsItsImportsMessageAndTheWindowGoesOn) {
  const std::string picture = Picture("scan.png");
  const std::string record = "Path=" + picture + "\r\nWexaname=scan\r\nCalib=0\r\n";
  const std::string points = "0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n";
  std::string unreadable = record + points;
  // The last point row, 0 0 0 0 0, becomes 1x 0 0 0 0, a number that cannot be read.
  unreadable.replace(unreadable.rfind("0 0 0"), 1, "1x");
  const std::vector<uint8_t> png = EncodePng(PatternImage(64, 48));
  const std::string ozi = OziMapText(picture, 64, 48, OziSystem{}, {8, 0.001, 0, 47, 0, -0.001},
                                     {{{8, 47}, {8.064, 47}, {8.064, 46.952}, {8, 46.952}}});
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"unreadable-number.gmap", [&](const std::string& p) { WriteTextFile(p, unreadable); }},
      {"cut-short.map", [&](const std::string& p) { WriteTextFile(p, Cut(ozi)); }},
      {"torn.png",
       [&](const std::string& p) {
         WriteFile(p, std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)));
       }},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"empty.jpg", [](const std::string& p) { WriteFile(p, {}); }},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.name);
    const std::string path = dir.File(bad.name);
    bad.make(path);
    // The import command that sets the expected messages is Import Maps for any file taken as a
    // map file, Import Images for the rest.
    const bool mapFile = mapfiles::KindOfMapFile(path) != mapfiles::MapFileKind::None;
    const Messages byCommand = Shown([&] {
      // The queued dialog answer picks the path as if the user had chosen it.
      openDialog.answers.push_back({path});
      (mapFile ? form->menu.ImportMaps1 : form->menu.ImportImages1)->trigger();
    });
    EXPECT_FALSE(byCommand.empty());
    // Dropping the file and naming it on the command line must give exactly the messages the
    // command gave.
    EXPECT_EQ(Shown([&] { DropOn(form->View().Image1, {path}); }), byCommand);
    EXPECT_EQ(Shown([&] { form->OpenFiles({path}); }), byCommand);
    EXPECT_EQ(form->document.catalogue.mapCount, 0);
    EXPECT_TRUE(form->isVisible());
  }

  // After every bad file, a good picture dropped gives no message and becomes the one map, named
  // from its file, with its 64-pixel-wide working bitmap.
  EXPECT_TRUE(Shown([&] { EXPECT_TRUE(DropOn(form->View().Image1, {Picture("good.png")})); }).empty());
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  EXPECT_EQ(form->document.catalogue.Name(0), "good");
  ASSERT_NE(form->document.imageHost.workingBitmap, nullptr);
  EXPECT_EQ(form->document.imageHost.workingBitmap->width, 64);
}

}  // namespace
}  // namespace karovel::testing
