#include "ui/map_list_rules.h"

#include <gtest/gtest.h>

namespace karovel::ui {
namespace {

TEST(MapListRulesTest, NameFromImageFileDropsTheLastFourCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\maps\\valley.jpg", "valley"},
      {"/home/u/maps/valley.jpg", "valley"},
      {"/m/photo.jpeg", "photo."},  // only four characters go
      {"/m/a.b.tif", "a.b"},
      {"/m/abc", ""},  // shorter than four: nothing left
      {"/m/abcd", ""},
      {"/m/K\xC3\xA4se.png", "K\xC3\xA4se"},  // a two-byte letter before the cut stays whole
      {"/m/ab.p\xC3\xA9", "a"},               // and one inside the last four counts once
      {"C:\\x/y\\name.gif", "name"},          // either folder separator
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(NameFromImageFile(path), name) << path;
}

TEST(MapListRulesTest, ImageImportFilterEndsWithTheGifEntry) {
  const std::string filter = ImageImportFilter();
  const std::string gif = "|CompuServe Bitmap(*.gif)|*.gif";
  ASSERT_GT(filter.size(), gif.size());
  EXPECT_EQ(filter.substr(filter.size() - gif.size()), gif);
  EXPECT_EQ(filter.find("||"), std::string::npos);
}

}  // namespace
}  // namespace karovel::ui
