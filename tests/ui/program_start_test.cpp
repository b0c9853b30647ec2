// The window program's start: its command line, the files it opens, the guide Help names, --version.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/command_line.h"
#include "app/open_files.h"
#include "app/tform1.h"
#include "app/user_guide.h"
#include "base/version.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/map_list_rules.h"

namespace karovel::testing {
namespace {

using app::CommandLine;
using Action = CommandLine::Action;
using Message = RecordingMessageSink::Message;

// One command line case: the arguments, the expected action, the expected absolute file paths, and
// the complaint text, which is empty when there is none.
struct LineCase {
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> files;
  std::string complaint;
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, Reads) {
  const LineCase& c = GetParam();
  // Relative file arguments are resolved against "/home/user/maps", which serves as the working
  // folder.
  const CommandLine line = app::ReadCommandLine(c.args, "/home/user/maps");
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.files, c.files);
  EXPECT_EQ(line.complaint, c.complaint);
}

// In the cases below, "./x/../a.png" resolves to /home/user/maps/a.png and "../b.map" climbs to
// /home/user/b.map. --version wins over a file given before it and leaves no files. After "--"
// every argument is a file, "--version" too. A lone "-" is a file and an empty argument is
// dropped. Only the first unknown option, '-x', is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        LineCase{{}, Action::Run, {}, ""},
        LineCase{{"a.png", "/data/b.gmap"}, Action::Run, {"/home/user/maps/a.png", "/data/b.gmap"}, ""},
        LineCase{
            {"./x/../a.png", "../b.map"}, Action::Run, {"/home/user/maps/a.png", "/home/user/b.map"}, ""},
        LineCase{{"a.png", "--version"}, Action::Version, {}, ""}, LineCase{{"-h"}, Action::Help, {}, ""},
        // Before Qt has taken its options, one of them must not hide a later --help.
        LineCase{{"-platform", "--help"}, Action::Help, {}, ""},
        LineCase{{"a.png", "-x", "-y"}, Action::Wrong, {}, "unknown option '-x'"},
        LineCase{
            {"--", "--version", "-"}, Action::Run, {"/home/user/maps/--version", "/home/user/maps/-"}, ""},
        LineCase{{"-", ""}, Action::Run, {"/home/user/maps/-"}, ""}));

// The source guide is chosen only when the program folder is the build's bin, including with a
// trailing slash or through a symlink. Otherwise the relative install path is resolved from the
// folder: /usr/bin gives /usr/share/doc/karovel/USER-GUIDE.md.
TEST(UserGuide, SourceGuideOnlyFromTheBuildFolder) {
  TempDir dir;
  const std::string bin = dir.File("build/bin");
  std::filesystem::create_directories(bin);
  // The symlink checks that the folder is compared after links are resolved and not as text.
  std::filesystem::create_directory_symlink(bin, dir.File("link"));
  const app::GuidePlaces places{bin, "/src/docs/USER-GUIDE.md", "../share/doc/karovel/USER-GUIDE.md"};
  EXPECT_EQ(app::ChooseUserGuide(bin, places), "/src/docs/USER-GUIDE.md");
  EXPECT_EQ(app::ChooseUserGuide(bin + "/", places), "/src/docs/USER-GUIDE.md");
  EXPECT_EQ(app::ChooseUserGuide(dir.File("link"), places), "/src/docs/USER-GUIDE.md");
  EXPECT_EQ(app::ChooseUserGuide("/usr/bin", places), "/usr/share/doc/karovel/USER-GUIDE.md");
  EXPECT_EQ(app::ChooseUserGuide("/opt/k/bin", places), "/opt/k/share/doc/karovel/USER-GUIDE.md");
  // The build folder is not bin itself, so it takes the install path: build/../share gives
  // dir/share/doc/karovel/USER-GUIDE.md.
  EXPECT_EQ(app::ChooseUserGuide(dir.File("build"), places), dir.File("share/doc/karovel/USER-GUIDE.md"));
}

// The test program runs from the build folder, so Help sends the user to the source tree's guide.
TEST(UserGuide, HelpNamesTheSourceGuideFromTheBuildFolder) {
  RecordingMessageSink messages;
  ui::ScriptedFileDialog openDialog, saveDialog;
  // A window that is built but not shown is enough, since Help only sends a message.
  WindowDriver form(messages, openDialog, saveDialog);
  form.menu.Help1->trigger();
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string& text = messages.messages[0].text;
  // Only the text up to the first CRLF is compared. KAROVEL_SOURCE_DIR is joined to the literals
  // around it at compile time.
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "For more help, read the user guide that comes with the program: " KAROVEL_SOURCE_DIR
            "/docs/USER-GUIDE.md");
}

class OpenFilesTest : public ::testing::Test {
 protected:
  // Writes a BMP of the given width, 20 pixels high, and returns its path inside the temporary
  // folder.
  std::string Image(const std::string& name, int width, uint32_t seed) {
    WriteBmpFile(dir.File(name), width, 20, seed);
    return dir.File(name);
  }
  // A .gmap file with one calibrated map of the picture at imagePath.
  std::string MapFile(const std::string& name, const std::string& imagePath) {
    // The record holds the calibration 8.0, 47, 0.0001 and -0.0001 in exponent form, two non-zero
    // point lines and three zero lines. The map's name, "stored", comes from Wexaname and not from
    // the file name.
    WriteTextFile(dir.File(name), "Path=" + imagePath +
                                      "\r\nWexaname=stored\r\nCalib=1\r\n"
                                      " 8.0E+0000  4.7E+0001  1.0E-0004 -1.0E-0004\r\n"
                                      "1 1 46.9 8.1 1\r\n2 2 46.8 8.2 1\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n"
                                      "0 0 0 0 0\r\n");
    return dir.File(name);
  }
  // The row is a 1-based grid row.
  std::string Name(int row) const { return form->document.catalogue.grid1.Cell(row, catalogue::ColName); }

  TempDir dir;
  RecordingMessageSink messages;
  ui::ScriptedFileDialog asks, saveDialog;
  std::unique_ptr<WindowDriver> form = std::make_unique<WindowDriver>(messages, asks, saveDialog);
};

TEST_F(OpenFilesTest, PicturesAndMapFilesInTheOrderGivenWithoutADialog) {
  const std::string a = Image("alpha.bmp", 40, 1), b = Image("beta.bmp", 50, 2),
                    c = Image("gamma.bmp", 60, 3);
  const std::string map = MapFile("stored.gmap", b);
  // The files are given in the order picture, map file, picture. The map file's map takes its
  // place between the two pictures.
  form->OpenFiles({a, map, c});
  WaitForJob(*form->jobs);
  // Opening files given directly must not show the open dialog even once.
  EXPECT_TRUE(asks.opened.empty());
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_EQ(form->document.catalogue.mapCount, 3);
  EXPECT_EQ(Name(1), "alpha");
  EXPECT_EQ(Name(2), "stored");
  // "Y" in ColR marks the map file's map as calibrated, since its record has Calib=1.
  EXPECT_EQ(form->document.catalogue.grid1.Cell(2, catalogue::ColR), "Y");
  EXPECT_EQ(Name(3), "gamma");
  // Each import shows the first map it added: the last one shows gamma.
  EXPECT_EQ(form->document.catalogue.selectedMap, 2);
  // SCEdit1 holds the path of the shown map's picture, here gamma's file.
  EXPECT_EQ(form->mapList->Widgets().SCEdit1->text().toStdString(), c);
}

TEST_F(OpenFilesTest, NoFileGivenIsPassedOverInSilence) {
  const std::string a = Image("alpha.bmp", 40, 1);
  const std::string capitals = MapFile("STORED.GMAP", a);
  form->OpenFiles({dir.File("missing.png"), capitals, a});
  WaitForJob(*form->jobs);
  EXPECT_EQ(form->document.catalogue.mapCount, 2);  // a map file in capitals is read as one
  EXPECT_EQ(Name(1), "stored");
  // The missing picture gives exactly one error, naming only its file name with CRLF between the
  // lines. The other files are still imported.
  EXPECT_EQ(messages.messages, (std::vector<Message>{{"Cannot load image\r\nmissing.png", "Error"}}));
}

TEST_F(OpenFilesTest, TheMenuCommandsAskAgainAfterwards) {
  const std::string a = Image("alpha.bmp", 40, 1), b = Image("beta.bmp", 50, 2);
  form->OpenFiles({a});
  WaitForJob(*form->jobs);
  asks.answers.push_back({b});
  form->menu.ImportImages1->trigger();
  WaitForJob(*form->jobs);
  ASSERT_EQ(asks.opened.size(), 1u);
  // The picture filter is a function call while the map filter is a value. Both must match what
  // the import commands pass to the dialog.
  EXPECT_EQ(asks.opened[0].filter, ui::ImageImportFilter());
  form->menu.ImportMaps1->trigger();  // the script is used up: cancelled
  EXPECT_EQ(asks.opened.size(), 2u);
  EXPECT_EQ(asks.opened[1].filter, ui::MapImportFilter);
  // The count is two: alpha from OpenFiles and beta from the menu. The cancelled map import adds
  // nothing.
  EXPECT_EQ(form->document.catalogue.mapCount, 2);
  EXPECT_EQ(Name(2), "beta");
}

// The menu's dialogs, a drop and the command line are one way in: a picture and a map file given by
// each end in the same list, the same map shown, the same saved state and the same folder for the next
// Import Map(s).
TEST_F(OpenFilesTest, EveryWayInEndsInTheSameDocument) {
  const std::string picture = Image("alpha.bmp", 40, 1);
  const std::string map = MapFile("stored.gmap", Image("beta.bmp", 50, 2));
  using Way = std::function<void(WindowDriver&)>;
  // The picture and the map file are queued in the order of the two triggers, because the scripted
  // dialog answers in turn.
  const Way byMenu = [&](WindowDriver& w) {
    asks.answers.push_back({picture});
    asks.answers.push_back({map});
    w.menu.ImportImages1->trigger();
    w.menu.ImportMaps1->trigger();  // waits for the picture's import
  };
  const Way byDrop = [&](WindowDriver& w) { EXPECT_TRUE(DropOn(w.View().Image1, {picture, map})); };
  const Way byCommandLine = [&](WindowDriver& w) { w.OpenFiles({picture, map}); };
  std::vector<std::string> states;
  for (const Way& way : {byMenu, byDrop, byCommandLine}) {
    // Assigning a new WindowDriver destroys the previous window first. Each way starts from an
    // empty document, with the same sink and dialogs.
    form = std::make_unique<WindowDriver>(messages, asks, saveDialog);
    form->show();
    way(*form);
    WaitForJob(*form->jobs);
    std::string state;
    // The state string holds each row's name and ColR, then the selected map, the shown picture's
    // path, the saved flag and the importer's last map folder.
    for (int row = 1; row <= form->document.catalogue.mapCount; ++row)
      state += Name(row) + " " + form->document.catalogue.grid1.Cell(row, catalogue::ColR) + "; ";
    state += std::to_string(form->document.catalogue.selectedMap) + " " +
             form->mapList->Widgets().SCEdit1->text().toStdString() + " " +
             (form->document.HasUnsaved() ? "unsaved " : "saved ") + form->importer->LastMapDir();
    states.push_back(state);
  }
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(form->document.catalogue.mapCount, 2);
  // All three ways must give the very same string as the menu way.
  EXPECT_EQ(states[1], states[0]);
  EXPECT_EQ(states[2], states[0]);
}

// --version answers before any display is needed; the test takes the display away to prove it.
class VersionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VersionTest, PrintsTheProjectVersionWithoutADisplay) {
  const std::string program = GetParam();
  // Display variables are removed from the child's environment and stderr joins stdout, so any
  // complaint about a missing display appears in the compared output.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              std::string(KAROVEL_PROGRAM_DIR) + "/" + program + "' --version 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 256> buffer;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  // pclose gives the child's wait status, and 0 means a normal exit with code 0.
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, program + " " KAROVEL_VERSION "\n");
}

// Both built programs must answer --version in the same form.
INSTANTIATE_TEST_SUITE_P(BothPrograms, VersionTest, ::testing::Values("karovel", "karovel-rmp"));

}  // namespace
}  // namespace karovel::testing
