// The choices of Warp Selected Map North-Up's coordinate-system question, without a window.
#include "ui/system_question.h"

#include <gtest/gtest.h>

namespace karovel::ui {
namespace {

// Only codes that name a UTM zone and a hemisphere get a choice. EPSG:32632 is zone 32 north and
// EPSG:32701 is zone 1 south. Every other code in the loop, the empty one included, gives an empty
// string.
TEST(SystemQuestion, UtmChoicesNameTheirZoneAndHemisphere) {
  EXPECT_EQ(UtmChoice("EPSG:32632"), "UTM zone 32N (EPSG:32632)");
  EXPECT_EQ(UtmChoice("EPSG:32701"), "UTM zone 1S (EPSG:32701)");
  for (const char* other : {"", "EPSG:32661", "EPSG:32600", "EPSG:3857", "EPSG:4326", "EPSG:3263x"})
    EXPECT_EQ(UtmChoice(other), "") << other;
}

// Each row holds the last choice kept, the map's system code and the list expected. A remembered
// choice is trimmed and put first, and the latitude-longitude and UTM choices follow without
// repeating it. With no code there is no UTM choice.
TEST(SystemQuestion, TheLastChoiceComesFirstAndEachOnce) {
  const std::string utm = UtmChoice("EPSG:32632");
  const struct {
    std::string last, code;
    std::vector<std::string> choices;
  } cases[] = {
      {"", "EPSG:32632", {LatitudeLongitudeChoice, utm}},
      {"", "", {LatitudeLongitudeChoice}},
      {utm, "EPSG:32632", {utm, LatitudeLongitudeChoice}},
      {LatitudeLongitudeChoice, "EPSG:32632", {LatitudeLongitudeChoice, utm}},
      {" EPSG:2056 ", "EPSG:32632", {"EPSG:2056", LatitudeLongitudeChoice, utm}},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemChoices(c.last, c.code), c.choices) << c.last;
}

// The latitude-longitude choice gives the empty system, and a found or UTM choice gives the code
// it carries. Typed text is trimmed, while a PROJ string ending in its own parentheses passes
// unchanged.
TEST(SystemQuestion, EachChoiceNamesTheSystemGivenToGdal) {
  const struct {
    std::string choice, system;
  } cases[] = {{LatitudeLongitudeChoice, ""},
               {UtmChoice("EPSG:32733"), "EPSG:32733"},
               {FoundChoice("NAD83 / Conus Albers (x)", "ESRI:102003"), "ESRI:102003"},
               {"  EPSG:31467\n", "EPSG:31467"},
               {"+proj=lcc +lat_1=45 +lat_2=55 (x)", "+proj=lcc +lat_1=45 +lat_2=55 (x)"}};
  for (const auto& c : cases) EXPECT_EQ(SystemOfChoice(c.choice), c.system) << c.choice;
}

}  // namespace
}  // namespace karovel::ui
