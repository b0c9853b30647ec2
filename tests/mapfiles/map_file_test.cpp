/*
 * Tests the map file format both ways: MapFileText and WriteMapFileRows turn catalogue rows into
 * CRLF records, and ReadMapFile turns records back into maps. Each test starts from the
 * MapFilesFixture's catalogue, host, message sink and temporary folder; Picture writes an image
 * and Text writes a file, and both return the path they wrote. Together the tests pin the exact
 * bytes written and the locale-free number format. They also cover what a reader skips or refuses,
 * and how a failed write or a failed or cancelled load leaves the catalogue and the files on disk.
 */
#include "mapfiles/map_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <tuple>
#include <vector>

#include "base/file_io.h"
#include "base/platform_error.h"
#include "catalogue/calibration.h"
#include "mapfiles/load_map_files.h"
#include "tests/mapfiles/mapfiles_fixture.h"

namespace karovel::mapfiles {
namespace {

using catalogue::ColFname;
using catalogue::ColMname;
using catalogue::ColName;
using catalogue::ColR;
using Message = RecordingMessageSink::Message;

// The fourth line holds origin longitude 30, origin latitude 50, longitude per pixel 0.001 and
// latitude per pixel -0.001, in E-notation with four exponent digits. Point lines read "x y
// latitude longitude active". The second point follows from the first: 30 + 1000 × 0.001 = 31 and
// 50 − 500 × 0.001 = 49.5.
const char* const ValleyRecord =
    "Path=%PATH%\r\n"
    "Wexaname=valley\r\n"
    "Calib=1\r\n"
    " 3.00000000000000E+0001  5.00000000000000E+0001  1.00000000000000E-0003 -1.00000000000000E-0003\r\n"
    "0 0 50.00000000 30.00000000 1\r\n"
    "1000 500 49.50000000 31.00000000 1\r\n"
    "0 0  0.00000000  0.00000000 0\r\n"
    "0 0  0.00000000  0.00000000 0\r\n"
    "0 0  0.00000000  0.00000000 0\r\n";

// Replaces every "%PATH%", searching again from the start after each replacement.
std::string WithPath(std::string text, const std::string& path) {
  for (size_t at; (at = text.find("%PATH%")) != std::string::npos;) text.replace(at, 6, path);
  return text;
}

// Builds the same layout as ValleyRecord with Calib=0 and five point lines with flag 0.
std::string UncalibratedRecord(const std::string& path, const std::string& name) {
  return "Path=" + path + "\r\nWexaname=" + name + "\r\nCalib=0\r\n" +
         "0 0  0.00000000  0.00000000 0\r\n"
         "0 0  0.00000000  0.00000000 0\r\n"
         "0 0  0.00000000  0.00000000 0\r\n"
         "0 0  0.00000000  0.00000000 0\r\n"
         "0 0  0.00000000  0.00000000 0\r\n";
}

class MapFileTest : public ::testing::Test, public MapFilesFixture {
 protected:
  // The valley map of the worked example, added and calibrated through its two points, whose pixels
  // stand for their corners there as in an OziExplorer file.
  void AddValley(const std::string& picture) {
    // ASSERT in a void helper returns only from the helper, so each caller checks what it needs
    // afterwards.
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, picture, "valley", ""));
    auto& p = catalogue.points[0];
    p[0] = {0, 0, 50.0, 30.0, true};
    p[1] = {1000, 500, 49.5, 31.0, true};
    // Marking both points as corners before Calibrate makes the fit treat their pixels as corner
    // positions, as an OziExplorer file does. They are cleared afterwards because a corner point
    // adds extra lines after its record, and the written text must equal ValleyRecord alone.
    p[0].atCorner = p[1].atCorner = true;
    catalogue::Calibrate(catalogue, 0, messages);
    p[0].atCorner = p[1].atCorner = false;  // the record alone, as the worked example has it
  }
};

TEST_F(MapFileTest, TheCalibratedRecordIsWrittenByteForByte) {
  std::string picture = Picture("valley.ppm", 1001, 501);
  AddValley(picture);
  ASSERT_TRUE(catalogue.entries[0].calibrated);
  // Rows 1 to 1 inclusive: only the valley record.
  EXPECT_EQ(MapFileText(catalogue, 1, 1), WithPath(ValleyRecord, picture));
}

TEST_F(MapFileTest, EmptyRangesAndRowsWithoutMaps) {
  // A range with first row past last row gives empty text. Row 2 holds no map, yet it still gives
  // a whole record with an empty path and an empty name.
  EXPECT_EQ(MapFileText(catalogue, 1, 0), "");
  EXPECT_EQ(MapFileText(catalogue, 2, 2), UncalibratedRecord("", ""));
}

TEST_F(MapFileTest, TwoRecordsGiveTwoMapsInOrderWithTheMapFileAsMname) {
  std::string a = Picture("a.ppm"), b = Picture("b.ppm");
  // Text between records with no "Path=" is skipped.
  std::string file = Text(
      "two.gmap", WithPath(ValleyRecord, a) + "\r\nfree text between\r\n" + UncalibratedRecord(b, "second"));
  ReadMapFile(catalogue, host, messages, file);
  ASSERT_EQ(catalogue.mapCount, 2);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(catalogue.grid1.Cell(1, ColName), "valley");
  EXPECT_EQ(catalogue.grid1.Cell(2, ColName), "second");
  EXPECT_EQ(catalogue.grid2.Cell(1, ColFname), a);
  // ColMname of each map holds the path of the map file it was read from.
  EXPECT_EQ(catalogue.grid2.Cell(2, ColMname), file);
  EXPECT_EQ(catalogue.grid1.Cell(1, ColR), "Y");
  EXPECT_EQ(catalogue.grid1.Cell(2, ColR), "N");
  // Read as stored, without a new fit.
  EXPECT_EQ(catalogue.entries[0].originLon, 30.0);
  EXPECT_EQ(catalogue.entries[0].latPerPixel, -0.001);
  EXPECT_TRUE(catalogue.points[0][1].active);
  EXPECT_EQ(catalogue.points[0][1].pixelX, 1000);
  // A Calib=0 record leaves its points inactive.
  EXPECT_FALSE(catalogue.points[1][0].active);
}

TEST_F(MapFileTest, LineFeedsAloneAndWrappedNumbersReadTheSame) {
  std::string a = Picture("a.ppm");
  std::string text = WithPath(ValleyRecord, a);
  std::string lf;
  for (char c : text)
    if (c != '\r') lf += c;
  // The fourth line spread over two lines, with tabs.
  size_t at = lf.find("  5.0");
  lf.replace(at, 2, "\n\t");
  ReadMapFile(catalogue, host, messages, Text("lf.gmap", lf));
  ASSERT_EQ(catalogue.mapCount, 1);
  EXPECT_EQ(catalogue.entries[0].originLat, 50.0);
  EXPECT_EQ(catalogue.points[0][1].latitude, 49.5);
}

TEST_F(MapFileTest, SaveAndLoadKeepsTheCalibrationToFifteenDigits) {
  std::string picture = Picture("m.ppm", 300, 200);
  ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, picture, "m", ""));
  auto& p = catalogue.points[0];
  // Three points with fractional coordinates give a fit whose values use all 15 digits.
  p[0] = {3, 7, 47.123456789, 8.987654321, true};
  p[1] = {290, 180, 46.9876543, 9.1234567, true};
  p[2] = {150, 20, 47.1, 9.0, true};
  catalogue::Calibrate(catalogue, 0, messages);
  const catalogue::MapEntry before = catalogue.entries[0];
  std::string file = dir.File("saved.gmap");
  WriteMapFileRows(catalogue, 1, 1, file);

  catalogue::MapCatalogue again;
  ReadMapFile(again, host, messages, file);
  ASSERT_EQ(again.mapCount, 1);
  const catalogue::MapEntry& after = again.entries[0];
  // A relative tolerance of 1e-14 checks the 15 significant digits that the 14-decimal E-notation
  // keeps.
  for (auto [x, y] : {std::pair{before.originLon, after.originLon},
                      {before.originLat, after.originLat},
                      {before.lonPerPixel, after.lonPerPixel},
                      {before.latPerPixel, after.latPerPixel}})
    EXPECT_NEAR(y, x, std::abs(x) * 1e-14);
  EXPECT_EQ(again.grid1.Cell(1, ColR), "Y");
  EXPECT_EQ(again.points[0][0].pixelX, 3);
  // Point coordinates are written with eight decimals, so 47.123456789 comes back rounded to
  // 47.12345679.
  EXPECT_EQ(again.points[0][0].latitude, 47.12345679);
  EXPECT_EQ(again.points[0][1].longitude, 9.1234567);
}

TEST_F(MapFileTest, ALongNameIsCutWhenAddedAndSavedCut) {
  std::string a = Picture("a.ppm");
  // The 16-letter name is cut to 10 letters, "ABCDEFGHIJ", when added, and the cut name is what
  // gets saved.
  ReadMapFile(catalogue, host, messages, Text("n.gmap", UncalibratedRecord(a, "ABCDEFGHIJKLMNOP")));
  ASSERT_EQ(catalogue.mapCount, 1);
  EXPECT_EQ(catalogue.grid1.Cell(1, ColName), "ABCDEFGHIJ");
  EXPECT_NE(MapFileText(catalogue, 1, 1).find("\r\nWexaname=ABCDEFGHIJ\r\n"), std::string::npos);
}

TEST_F(MapFileTest, ABadFlagStopsTheFileAndKeepsEarlierRecords) {
  std::string a = Picture("a.ppm");
  std::string bad = UncalibratedRecord(a, "bad");
  // Finds the first blank point line after "Calib", then steps past two line ends to the start of
  // the third point line. That line's final " 0" flag is changed to " 2", a flag that is neither 0
  // nor 1.
  size_t third = bad.find("0 0  0.00000000  0.00000000 0\r\n", bad.find("Calib"));
  for (int i = 0; i < 2; ++i) third = bad.find("\r\n", third) + 2;
  bad.replace(bad.find(" 0\r\n", third), 4, " 2\r\n");
  std::string file = Text("flag.gmap", UncalibratedRecord(a, "good") + bad + UncalibratedRecord(a, "later"));
  ReadMapFile(catalogue, host, messages, file);
  // Reading stops at the bad record: "good" is kept, and "later" is never added.
  EXPECT_EQ(catalogue.mapCount, 1);
  EXPECT_EQ(catalogue.grid1.Cell(1, ColName), "good");
  EXPECT_EQ(messages.messages, (std::vector<Message>{{CorruptedMessage(file), "Error"}}));
  // Pins the wording of the corrupted message for any map file path.
  EXPECT_EQ(CorruptedMessage("x.gmap"), "Map File x.gmap corrupted, exit import");
}

TEST_F(MapFileTest, AMissingNameLineIsCorrupted) {
  std::string a = Picture("a.ppm");
  // A record with no Wexaname line.
  std::string file = Text("noname.gmap", "Path=" + a + "\r\nCalib=0\r\n");
  ReadMapFile(catalogue, host, messages, file);
  EXPECT_EQ(catalogue.mapCount, 0);
  EXPECT_EQ(messages.messages, (std::vector<Message>{{CorruptedMessage(file), "Error"}}));
}

TEST_F(MapFileTest, AnUnreadableNumberThrowsAndClearsTheSlot) {
  std::string a = Picture("a.ppm");
  std::string text = WithPath(ValleyRecord, a);
  // "1000 500" becomes "1x00 500". An unreadable number throws out of ReadMapFile instead of
  // giving a message.
  text.replace(text.find("1000 500"), 4, "1x00");
  std::string file = Text("num.gmap", UncalibratedRecord(a, "first") + text);
  try {
    ReadMapFile(catalogue, host, messages, file);
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "Invalid numeric input");
  }
  // The first record stays added. Slot 1, where the failed record was being read, is left
  // uncalibrated, with origin 0 and inactive points.
  EXPECT_EQ(catalogue.mapCount, 1);
  EXPECT_FALSE(catalogue.entries[1].calibrated);
  EXPECT_EQ(catalogue.entries[1].originLon, 0);
  EXPECT_FALSE(catalogue.points[1][0].active);
}

TEST_F(MapFileTest, AMissingImageSkipsOnlyThatRecord) {
  std::string a = Picture("a.ppm");
  std::string file =
      Text("m.gmap", UncalibratedRecord(dir.File("gone.ppm"), "gone") + UncalibratedRecord(a, "here"));
  ReadMapFile(catalogue, host, messages, file);
  ASSERT_EQ(catalogue.mapCount, 1);
  EXPECT_EQ(catalogue.grid1.Cell(1, ColName), "here");
  EXPECT_EQ(messages.messages, (std::vector<Message>{{"Cannot load image\r\ngone.ppm", "Error"}}));
}

// A failed load skips its record; a load the user cancelled ends the file there, silently.
TEST_F(MapFileTest, ACancelledLoadEndsTheFile) {
  std::string a = Picture("a.ppm"), b = Picture("b.ppm");
  std::string file = Text("m.gmap", UncalibratedRecord(a, "first") + UncalibratedRecord(b, "second"));
  int loads = 0;
  // Counts each load that starts and throws Cancelled as soon as the first one is running. With
  // only one Starting counted, the second record is never loaded, nothing is added and no message
  // is given.
  host.progress = [&loads](LoadStage stage, int) {
    if (stage == LoadStage::Starting) ++loads;
    if (stage == LoadStage::Running) throw Cancelled();
  };
  ReadMapFile(catalogue, host, messages, file);
  EXPECT_EQ(catalogue.mapCount, 0);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MapFileTest, AFileThatCannotBeOpenedThrows) {
  // A map file that cannot be opened throws; it does not report through the message sink.
  EXPECT_THROW(ReadMapFile(catalogue, host, messages, dir.File("none.gmap")), PlatformError);
  EXPECT_EQ(catalogue.mapCount, 0);
}

TEST_F(MapFileTest, TheWrittenFileIgnoresTheLocale) {
  std::string picture = Picture("valley.ppm", 1001, 501);
  AddValley(picture);
  // Copied into a std::string because the text setlocale returns may be overwritten by the next
  // setlocale call.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // Both locales use a comma as the decimal separator. If neither is installed, the text is still
  // checked under the current locale and the test is then marked skipped.
  bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  std::string text = MapFileText(catalogue, 1, 1);
  // The locale is restored before any expectation, so a failure cannot leave the comma locale set
  // for later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, WithPath(ValleyRecord, picture));
  if (!comma) GTEST_SKIP() << "no comma locale installed";
}

TEST_F(MapFileTest, AFailedWriteLeavesThePreviousFile) {
  std::string picture = Picture("valley.ppm", 1001, 501);
  AddValley(picture);
  std::string file = Text("keep.gmap", "previous contents");
  // The writer stopped between the temporary file and the rename.
  karovel::beforeAtomicRename = [](const std::string&) { throw PlatformError("Stream write error"); };
  EXPECT_THROW(WriteMapFileRows(catalogue, 1, 1, file), PlatformError);
  // Cleared so that the write below, and later tests, go through.
  karovel::beforeAtomicRename = nullptr;
  EXPECT_EQ(karovel::testing::ReadTextFile(file), "previous contents");
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  // Counts only regular files: the picture and keep.gmap. A third file would be a temporary left
  // behind.
  EXPECT_EQ(entries, 2u);  // the picture and the old map file, no temporary left
  WriteMapFileRows(catalogue, 1, 1, file);
  EXPECT_EQ(karovel::testing::ReadTextFile(file), WithPath(ValleyRecord, picture));
}

TEST_F(MapFileTest, ExtensionsAreMapFilesInAnyLetterCase) {
  const std::pair<const char*, MapFileKind> cases[] = {
      {"/a/b.gmap", MapFileKind::MapFile},     {"/a/SAMPLE.GMAP", MapFileKind::MapFile},
      {"/a/b.Gmap", MapFileKind::MapFile},     {"/a/b.map", MapFileKind::OziMap},
      {"/a/N47E008.MAP", MapFileKind::OziMap}, {"/a/b.Map", MapFileKind::OziMap},
      {"/a/b.jpg", MapFileKind::None},         {"/a.gmap/b", MapFileKind::None},
      {"/a/b.gmapx", MapFileKind::None}};
  // Only the last extension counts, in any letter case: ".gmapx" and a folder named "a.gmap" give
  // None.
  for (const auto& [name, kind] : cases) EXPECT_EQ(KindOfMapFile(name), kind) << name;
}

// Wherever the file ends inside a record, the record is refused with the "corrupted" message; a record
// whose last line lost only its line end is whole.
TEST_F(MapFileTest, ARecordCutShortIsCorruptedAndNotAdded) {
  const std::string whole = WithPath(ValleyRecord, Picture("valley.ppm", 1001, 501));
  // The end of the last flag, before the final CRLF.
  const size_t lastFlagEnd = whole.size() - 2;
  // Each cut from just after "Path=" up to the whole text, one byte at a time.
  for (size_t cut = std::string("Path=").size(); cut <= whole.size(); ++cut) {
    // The catalogue and the messages are reset each round, because the fixture is shared by every
    // cut.
    catalogue::ClearCatalogue(catalogue);
    messages.messages.clear();
    const std::string file = Text("cut.gmap", whole.substr(0, cut));
    bool threw = false;
    try {
      ReadMapFile(catalogue, host, messages, file);
    } catch (const PlatformError& e) {
      threw = true;  // a number cut inside its exponent ("3.0E") cannot be read
      EXPECT_STREQ(e.what(), "Invalid numeric input") << cut;
    }
    // Any cut before the last flag ends adds nothing and gives the corrupted message, unless a
    // number was cut so that it throws. A cut inside or after the final CRLF leaves a whole
    // record.
    if (cut < lastFlagEnd) {
      EXPECT_EQ(catalogue.mapCount, 0) << cut;
      if (!threw) {
        EXPECT_EQ(messages.messages, (std::vector<Message>{{CorruptedMessage(file), "Error"}})) << cut;
      }
    } else {
      EXPECT_EQ(catalogue.mapCount, 1) << cut;
      EXPECT_TRUE(messages.messages.empty()) << cut;
    }
  }
}

// "Calib=1" makes a map calibrated only when both per-pixel scales are non-zero; an origin of 0, 0
// is allowed.
TEST_F(MapFileTest, CalibOneIsACalibrationOnlyWithTwoNonZeroScales) {
  const std::string picture = Picture("valley.ppm");
  struct Case {
    const char* values;
    bool calibrated;
  } cases[] = {
      {" 0.00000000000000E+0000  0.00000000000000E+0000  1.0E-0003 -1.0E-0003", true},  // Greenwich, equator
      {" 3.00000000000000E+0001  5.00000000000000E+0001  0.0E+0000 -1.0E-0003", false},
      {" 3.00000000000000E+0001  5.00000000000000E+0001  1.0E-0003  0.0E+0000", false},
      {"0 0 0 0", false},
  };
  for (const Case& c : cases) {
    catalogue::ClearCatalogue(catalogue);
    std::string record = WithPath(ValleyRecord, picture);
    // 9 is the length of "Calib=1\r\n", so the replacement starts at the calibration line and runs
    // up to its CRLF.
    const size_t line = record.find("Calib=1\r\n") + 9;
    record.replace(line, record.find("\r\n", line) - line, c.values);
    ReadMapFile(catalogue, host, messages, Text("c.gmap", record));
    ASSERT_EQ(catalogue.mapCount, 1) << c.values;
    EXPECT_EQ(catalogue.entries[0].calibrated, c.calibrated) << c.values;
    // ColR shows "Y" or "N", in step with the entry's calibrated flag.
    EXPECT_EQ(catalogue.grid1.Cell(1, ColR), c.calibrated ? "Y" : "N") << c.values;
  }
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MapFileTest, ARelativePathIsFoundBesideTheMapFileFromAnyFolder) {
  std::filesystem::create_directory(dir.File("sub"));
  const std::string picture = Picture("sub/valley.ppm");
  // The record holds the bare name "valley.ppm", a path relative to the map file in "sub".
  const std::string file = Text("sub/rel.gmap", UncalibratedRecord("valley.ppm", "valley"));
  // Makes sure the working folder is not "sub", so a lookup relative to the working folder could
  // not find the picture.
  ASSERT_NE(std::filesystem::current_path(), std::filesystem::path(dir.File("sub")));
  ReadMapFile(catalogue, host, messages, file);
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_EQ(catalogue.mapCount, 1);
  // ImagePath gives the picture's full path beside the map file, not the relative text from the
  // record.
  EXPECT_EQ(catalogue.ImagePath(0), picture);
}

TEST_F(MapFileTest, LineBreaksNeverSplitARecord) {
  const std::string picture = Picture("valley.ppm");
  // A name holding CRLF is stored so that the breaks drop out when it is written.
  ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, picture, "val\r\nley", ""));
  // A name keeps its letters without the breaks.
  EXPECT_NE(MapFileText(catalogue, 1, 1).find("\r\nWexaname=valley\r\nCalib=0\r\n"), std::string::npos);
  // A path with one cannot be written as it is: refused, naming the map, the old file untouched.
  const std::string file = Text("keep.gmap", "previous contents");
  // A lone LF and a lone CR in a path each make the write refuse, naming the map "valley" and
  // leaving the previous file untouched.
  for (const char* brk : {"\n", "\r"}) {
    // Puts the broken path straight into grid2, after AddMap, so the only check left is the one in
    // the writer.
    catalogue.grid2.SetCell(1, ColFname, dir.File(std::string("a") + brk + "b.ppm"));
    try {
      WriteMapFileRows(catalogue, 1, 1, file);
      ADD_FAILURE() << "written";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.what(), LineBreakInPathMessage("valley"));
    }
    EXPECT_EQ(karovel::testing::ReadTextFile(file), "previous contents");
  }
}

// A border, a coordinate system and the points that mean their pixel's corner go into extra lines after their
// record: to a reader that knows only the records' lines they are whole lines between two records without
// "Path=", which such a reader skips.
TEST_F(MapFileTest, ABorderAndASystemAreExtraLinesThatAReaderOfRecordsAloneSkips) {
  const std::string a = Picture("a.ppm"), b = Picture("b.ppm");
  ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, a, "a", ""));
  ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, b, "b", ""));
  const std::string plain = MapFileText(catalogue, 1, 2);
  // Border points keep fractional pixels, down to 1e-3.
  const std::vector<catalogue::PixelPoint> border{{2.5, 3}, {37, 1e-3}, {20.125, 28.75}};
  catalogue.entries[0].border = border;
  const std::string system = "WGS 84 / UTM zone 32N";
  catalogue.entries[0].system = system;
  catalogue.points[0][1].atCorner = true;
  const std::string text = MapFileText(catalogue, 1, 2);
  // Every added byte is measured as the length difference; the extras must sit just before the
  // second record's "Path=".
  const size_t second = plain.find("Path=" + b), added = text.size() - plain.size();
  ASSERT_GT(added, 0u);
  // The text before the extras and after them is byte for byte what it was without them.
  EXPECT_EQ(text.substr(0, second), plain.substr(0, second));
  EXPECT_EQ(text.substr(second + added), plain.substr(second));
  const std::string extra = text.substr(second, added);
  EXPECT_EQ(extra.find("Path="), std::string::npos);
  EXPECT_EQ(extra.substr(extra.size() - 2), "\r\n");

  // Read back: the border, and the next record whole; a key we do not know is no damage.
  const std::string unknown = text.substr(0, second + added) + "Shade=grey\r\n" + text.substr(second + added);
  for (const auto& [name, file] : {std::pair{"written", text}, std::pair{"unknown key", unknown}}) {
    catalogue::MapCatalogue again;
    ReadMapFile(again, host, messages, Text(std::string(name) + ".gmap", file));
    ASSERT_EQ(again.mapCount, 2) << name;
    EXPECT_EQ(again.entries[0].border, border) << name;
    EXPECT_EQ(again.entries[0].system, system) << name;
    // Only point 1 was marked as a corner, and the read gives back only that one.
    EXPECT_TRUE(again.points[0][1].atCorner) << name;
    EXPECT_FALSE(again.points[0][0].atCorner) << name;
    EXPECT_TRUE(again.entries[1].border.empty()) << name;
    EXPECT_EQ(again.grid1.Cell(2, ColName), "b") << name;
  }
  EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace karovel::mapfiles
