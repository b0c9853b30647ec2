// Maps of more tiles than one layer holds written as several layers (with the layer size lowered, so
// that small pictures need splitting), and the build by rows against the build from the working bitmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/message_sink.h"
#include "base/platform_error.h"
#include "mapfiles/map_file.h"
#include "rmp/band_tiler.h"
#include "rmp/build_rmp.h"
#include "rmp/tlm.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/command_outcome.h"
#include "tools/rmp_inspect.h"

namespace karovel::tools {
namespace {

struct SplitFixture : ::testing::Test {
  SplitFixture() {
    AddMap("wide", 8.0, 47.0, 1100, 900, 2);
    AddMap("small", 8.3, 47.0, 300, 200, 5);
  }
  void AddMap(const std::string& name, double lon, double lat, int width, int height, uint32_t seed) {
    const int i = catalogue.mapCount++;
    catalogue::MapEntry& e = catalogue.entries[size_t(i)];
    e.originLon = lon, e.originLat = lat, e.lonPerPixel = 0.0003, e.latPerPixel = -0.0003;
    e.imageWidth = width, e.imageHeight = height, e.calibrated = true;
    catalogue.grid1.SetCell(i + 1, catalogue::ColName, name);
    catalogue.grid1.SetCell(i + 1, catalogue::ColR, "Y");
    const testing::RgbImage picture = testing::PatternImage(width, height, seed);
    image::WorkingBitmap& b = bitmaps[size_t(i)];
    EXPECT_TRUE(image::AllocateBitmap(b, width, height));
    std::copy(picture.pixels.begin(), picture.pixels.end(), b.pixels.get());
  }
  bool Build(const std::string& file, rmp::BuildOptions options, bool byRows = false) {
    if (byRows)
      options.openRows = [this](int i) { return std::make_unique<rmp::BitmapRowReader>(bitmaps[size_t(i)]); };
    Progress progress;
    return rmp::BuildRmp(
        catalogue, dir.File(file), messages, progress,
        [this](int i, const image::RowsDecodedFn&) {
          return i < catalogue.mapCount ? &bitmaps[size_t(i)] : nullptr;
        },
        options);
  }
  rmp::BuildOptions Split(int32_t layerTiles) {
    rmp::BuildOptions options;
    options.layerTiles = layerTiles;
    options.splitMap = [this](const std::string& question) {
      questions.push_back(question);
      return answer;
    };
    return options;
  }
  // Every tile's JPEG bytes by grid column and row, over all layers.
  static std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> Tiles(const std::vector<uint8_t>& file,
                                                                           size_t fromLayer, size_t layers) {
    const RmpContents contents = InspectRmp(file);
    std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> tiles;
    for (size_t k = fromLayer; k < fromLayer + layers; ++k)
      for (const RmpTile& t : contents.layers.at(k).tileList)
        tiles[{t.column, t.row}] =
            std::vector<uint8_t>(file.begin() + t.jpegOffset, file.begin() + t.jpegOffset + t.jpegLength);
    return tiles;
  }

  testing::TempDir dir;
  catalogue::MapCatalogue catalogue;
  std::array<image::WorkingBitmap, 2> bitmaps;
  RecordingMessageSink messages;
  std::vector<std::string> questions;
  bool answer = true;
};

TEST_F(SplitFixture, ALargeMapBecomesLayersOfTheSameTiles) {
  ASSERT_TRUE(Build("one.rmp", Split(100)));  // 6 x 5 tiles fit
  EXPECT_TRUE(questions.empty());
  ASSERT_TRUE(Build("split.rmp", Split(8)));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Map wide needs 30 tiles, more than one layer holds (8). Write it as 4 layers?");
  const std::vector<uint8_t> one = testing::ReadFile(dir.File("one.rmp"));
  const std::vector<uint8_t> split = testing::ReadFile(dir.File("split.rmp"));
  const RmpContents contents = InspectRmp(split);  // consistent, or it throws
  const RmpLayer whole = InspectRmp(one).layers[0];
  // A strip of the wide map's top tile row, three 2 x 4 blocks below it, then the small map.
  ASSERT_EQ(contents.layers.size(), 5u);
  const std::pair<int32_t, int32_t> shapes[] = {{6, 1}, {2, 4}, {2, 4}, {2, 4}};
  for (size_t k = 0; k < 4; ++k)
    EXPECT_EQ(std::pair(contents.layers[k].across, contents.layers[k].down), shapes[k]) << "layer " << k;
  EXPECT_TRUE(Tiles(split, 0, 4) == Tiles(one, 0, 1));
  EXPECT_TRUE(Tiles(split, 4, 1) == Tiles(one, 1, 1));
  // The layers' bounds follow their part of the picture; rounded outward, neighbours overlap by less
  // than one step of the bounds' grid.
  const double step = 1 / rmp::tlm::BoundsPerDegree + 1e-9;
  EXPECT_EQ(contents.layers[0].top, whole.top);
  EXPECT_EQ(contents.layers[0].left, whole.left);
  EXPECT_EQ(contents.layers[0].right, whole.right);
  EXPECT_NEAR(contents.layers[1].top, contents.layers[0].bottom - step / 2, step / 2);
  EXPECT_EQ(contents.layers[1].left, whole.left);
  EXPECT_NEAR(contents.layers[2].left, contents.layers[1].right - step / 2, step / 2);
  EXPECT_NEAR(contents.layers[3].right, whole.right, 1e-9);
  for (size_t k = 1; k < 4; ++k) EXPECT_NEAR(contents.layers[k].bottom, whole.bottom, 1e-9);
}

TEST_F(SplitFixture, ReadingByRowsGivesTheSameBytes) {
  for (int32_t layerTiles : {100, 8, 3}) {
    ASSERT_TRUE(Build("bitmap.rmp", Split(layerTiles)));
    rmp::BuildOptions options = Split(layerTiles);
    for (int threads : {1, 3}) {
      options.threads = threads;
      ASSERT_TRUE(Build("rows.rmp", options, true));
      EXPECT_TRUE(testing::ReadFile(dir.File("bitmap.rmp")) == testing::ReadFile(dir.File("rows.rmp")))
          << layerTiles << " tiles a layer, " << threads << " threads";
    }
  }
}

TEST_F(SplitFixture, NoSplitWritesNothing) {
  testing::WriteTextFile(dir.File("out.rmp"), "old");
  answer = false;
  EXPECT_FALSE(Build("out.rmp", Split(8)));
  EXPECT_TRUE(messages.messages.empty());
  rmp::BuildOptions refuse;
  refuse.layerTiles = 8;
  EXPECT_FALSE(Build("out.rmp", refuse));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, rmp::TooManyTilesMessage("wide", 30));
  EXPECT_EQ(testing::ReadTextFile(dir.File("out.rmp")), "old");
}

TEST_F(SplitFixture, ContainerLimitsAreCheckedBeforeAnyWork) {
  testing::WriteTextFile(dir.File("out.rmp"), "old");
  ASSERT_TRUE(Build("ones.rmp", Split(1)));  // a layer for every tile
  EXPECT_EQ(InspectRmp(testing::ReadFile(dir.File("ones.rmp"))).layers.size(), 34u);
  rmp::BuildOptions small = Split(8);
  small.sizeLimit = 40000;  // five .tlm files alone take more
  EXPECT_THROW(Build("out.rmp", small), PlatformError);
  EXPECT_EQ(testing::ReadTextFile(dir.File("out.rmp")), "old");
  EXPECT_EQ(
      rmp::TooManyLayersMessage(100000),
      "The RMP file would have 100000 layers, more than the 99999 its member names can number; nothing was "
      "written");
}

// A calibrated .gmap record: the picture's top-left corner at (lon, 47 N), 0.0003 degree a pixel.
std::string Record(const std::string& image, const std::string& name, double lon) {
  return "Path=" + image + "\r\nWexaname=" + name + "\r\nCalib=1\r\n" + mapfiles::RealText(lon) + " " +
         mapfiles::RealText(47.0) + " " + mapfiles::RealText(0.0003) + " " + mapfiles::RealText(-0.0003) +
         "\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n";
}

// karovel-rmp build with 8 tiles a layer: the 6 x 5 tiles of the first map (read by rows) are refused
// without --split, with the message naming the container's layer size, and become four layers with it.
TEST(SplitCommand, RefusedWithoutSplitWrittenAsLayersWithIt) {
  testing::TempDir dir;
  const std::string wide = dir.File("wide.png"), small = dir.File("small.bmp");
  testing::WriteFile(wide, testing::EncodePng(testing::PatternImage(1100, 900, 2)));
  testing::WriteBmpFile(small, 300, 200, 5);
  const std::string gmap = dir.File("maps.gmap"), rmp = dir.File("maps.rmp");
  testing::WriteTextFile(gmap, Record(wide, "wide", 8.0) + Record(small, "small", 8.3));
  testing::WriteTextFile(rmp, "old");
  const auto build = [](const Args& args) { return RunBuildWithLayerTiles(args, 8); };
  const Outcome refused = RunCaptured(build, {"-o", rmp, gmap});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: Map \"wide\" needs 30 tiles, but one layer holds at most 7099 tiles\n");
  EXPECT_EQ(testing::ReadTextFile(rmp), "old");

  const Outcome split = RunCaptured(build, {"--split", "-o", rmp, gmap});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out + split.err, "");
  const RmpContents contents = InspectRmp(testing::ReadFile(rmp));  // consistent, or it throws
  ASSERT_EQ(contents.layers.size(), 5u);
  const std::pair<int32_t, int32_t> shapes[] = {{6, 1}, {2, 4}, {2, 4}, {2, 4}, {2, 2}};
  for (size_t k = 0; k < 5; ++k)
    EXPECT_EQ(std::pair(contents.layers[k].across, contents.layers[k].down), shapes[k]) << "layer " << k;
  const Outcome inspect = RunCaptured(RunInspect, {rmp});
  EXPECT_EQ(inspect.status, 0);
  EXPECT_NE(inspect.out.find("consistent: 12 members, 5 layers"), std::string::npos) << inspect.out;

  // --verbose says what was written: the maps, the tiles the file holds and its size (then its layers).
  const Outcome verbose = RunCaptured(build, {"--split", "--verbose", "-o", rmp, gmap});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  const RmpContents again = InspectRmp(testing::ReadFile(rmp));
  int64_t tiles = 0;
  for (const auto& layer : again.layers) tiles += layer.tiles;
  EXPECT_EQ(verbose.err.substr(0, verbose.err.find('\n') + 1),
            rmp::SummaryText(rmp, {2, tiles, uint64_t(std::filesystem::file_size(rmp)), {}}) + "\n");
}

}  // namespace
}  // namespace karovel::tools
