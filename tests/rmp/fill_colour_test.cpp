/*
 * Checks that FillColour accepts the names black and white, and a # followed by exactly six hex
 * digits in either case. Anything else gives nullopt, and FillText's text parses back to the same
 * colour.
 */
#include "rmp/fill_colour.h"

#include <gtest/gtest.h>

namespace karovel::rmp {
namespace {

TEST(FillColourTest, NamesAndHexadecimal) {
  EXPECT_EQ(FillColour("black"), (Rgb{0, 0, 0}));
  EXPECT_EQ(FillColour("white"), (Rgb{255, 255, 255}));
  // 0a, F0 and c3 read as 10, 240 and 195, whatever the letter case.
  EXPECT_EQ(FillColour("#0aF0c3"), (Rgb{10, 240, 195}));
  for (const char* bad : {"", "Black", "#0af0c", "#0af0c30", "0af0c3", "#0ag0c3", "# af0c3", "#+af0c3"})
    EXPECT_EQ(FillColour(bad), std::nullopt) << bad;
}

// The window keeps its fill as this text between runs.
TEST(FillColourTest, TextReadsBackAsTheSameColour) {
  for (const Rgb& colour : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{10, 240, 195}, Rgb{0, 0, 255}})
    EXPECT_EQ(FillColour(FillText(colour)), colour) << FillText(colour);
}

}  // namespace
}  // namespace karovel::rmp
