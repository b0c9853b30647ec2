// "Border=" lines after a map file's record: read with any spacing, refused as damage when they cannot
// be read, and kept with a warning when they make no sense over the picture.
#include <gtest/gtest.h>

#include <vector>

#include "mapfiles/map_file.h"
#include "tests/mapfiles/mapfiles_fixture.h"

namespace karovel::mapfiles {
namespace {

using Border = std::vector<catalogue::PixelPoint>;

// Refused means no map and one Error. Warned means the map is kept with one Warning. Kept means
// the map is kept with no message.
struct BorderCase {
  const char* name;
  const char* lines;  // the extra lines after the record of a 40 x 30 picture
  enum { Kept, Warned, Refused } outcome;
  Border border;  // the border read, when the map is kept
};

class BorderLines : public ::testing::TestWithParam<BorderCase>, public MapFilesFixture {};

TEST_P(BorderLines, AreReadWhole) {
  const BorderCase& c = GetParam();
  // The record holds Path, Wexaname, Calib=0 and five lines of five zeros, all with CRLF endings.
  // The case's extra lines follow the record.
  const std::string file = Text(
      "maps.gmap", "Path=" + Picture("a.ppm") + "\r\nWexaname=sheet\r\nCalib=0\r\n" +
                       "0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n" + "0 0 0 0 0\r\n0 0 0 0 0\r\n" + c.lines);
  ReadMapFile(catalogue, host, messages, file);
  if (c.outcome == BorderCase::Refused) {
    EXPECT_EQ(catalogue.mapCount, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Error");
    // bad is the 12 characters from the last "Border". For OddCount that is "Border=2,3 3", and
    // for Twice it comes from the second line. Every refused case must contain "Border", because
    // substr at npos would throw.
    const std::string bad = std::string(c.lines).substr(std::string(c.lines).rfind("Border"), 12);
    EXPECT_NE(messages.messages[0].text.find(file), std::string::npos) << messages.messages[0].text;
    EXPECT_NE(messages.messages[0].text.find(bad), std::string::npos) << messages.messages[0].text;
    return;
  }
  ASSERT_EQ(catalogue.mapCount, 1);
  EXPECT_EQ(catalogue.entries[0].border, c.border);
  if (c.outcome == BorderCase::Kept) {
    EXPECT_TRUE(messages.messages.empty());
    return;
  }
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, "Warning");
  EXPECT_NE(messages.messages[0].text.find(file), std::string::npos);
  // The warning names the map by its quoted Wexaname.
  EXPECT_NE(messages.messages[0].text.find("\"sheet\""), std::string::npos);
}

const Border kTriangle{{2, 3}, {30, 3}, {20, 25}};

// PastThePicture (x up to 300 on a 40-wide picture) is kept silently, while OutsideThePicture,
// with every x at least 50, warns. A repeated corner stays in the border as written, and fewer
// than three corners, or a second Border line, is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BorderLines,
    ::testing::Values(
        BorderCase{"Plain", "Border=2,3 30,3 20,25\r\n", BorderCase::Kept, kTriangle},
        BorderCase{"AnySpacing", " Border=\t2,3  30,3 \t20,25 \r\n", BorderCase::Kept, kTriangle},
        BorderCase{"ConcaveWithARepeatedCorner", "Border=2,2 30,2 30,2 15,10 30,25 2,25\r\n",
                   BorderCase::Kept, Border{{2, 2}, {30, 2}, {30, 2}, {15, 10}, {30, 25}, {2, 25}}},
        BorderCase{"OddCount", "Border=2,3 30,3 20\r\n", BorderCase::Refused, {}},
        BorderCase{"Letters", "Border=2,3 30,x 20,25\r\n", BorderCase::Refused, {}},
        BorderCase{"NotANumber", "Border=2,3 nan,3 20,25\r\n", BorderCase::Refused, {}},
        BorderCase{"TwoCorners", "Border=2,3 30,3\r\n", BorderCase::Refused, {}},
        BorderCase{"Twice", "Border=2,3 30,3 20,25\r\nBorder=2,3 30,3 20,25\r\n", BorderCase::Refused, {}},
        BorderCase{"CrossesItself", "Border=2,3 30,25 30,3 2,25\r\n", BorderCase::Warned,
                   Border{{2, 3}, {30, 25}, {30, 3}, {2, 25}}},
        BorderCase{"PastThePicture", "Border=2,3 300,3 20,25\r\n", BorderCase::Kept,
                   Border{{2, 3}, {300, 3}, {20, 25}}},
        BorderCase{"OutsideThePicture", "Border=50,3 90,3 70,25\r\n", BorderCase::Warned,
                   Border{{50, 3}, {90, 3}, {70, 25}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karovel::mapfiles
