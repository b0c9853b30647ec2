#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "base/byte_reader.h"
#include "image/image_loader.h"
#include "mapfiles/map_file.h"
#include "rmp/build_rmp.h"
#include "tests/mapfiles/mapfiles_fixture.h"
#include "tests/support/family_writers.h"
#include "tests/support/image_writers.h"
#include "tests/tools/command_outcome.h"
#include "tools/rmp_inspect.h"

namespace karovel::tools {
namespace {

class BuildInspectTest : public ::testing::Test, public mapfiles::MapFilesFixture {
 protected:
  // Adds a map of the given scale and size, calibrated or not, to the catalogue.
  void AddMap(const std::string& name, double lon, double lat, double perPixel, int width, int height,
              bool calibrated = true) {
    catalogue::MapRecord record;
    record.entry = {lon, lat, perPixel, -perPixel, 0, 0, calibrated};
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, Picture(name + ".ppm", width, height), name, "",
                                  record));
  }
  std::string SaveMaps(const std::string& name) {
    const std::string path = dir.File(name);
    mapfiles::WriteMapFileRows(catalogue, 1, catalogue.mapCount, path);
    return path;
  }
  void ThreeScales(bool large = true) {
    AddMap("coarse", 8.0, 47.0, 0.001, 300, 200);
    AddMap("middle", 8.05, 46.98, 0.0005, 520, 260);
    // Large: more than one leaf in its index.
    AddMap("fine", 8.1, 46.97, 0.00025, large ? 2600 : 700, large ? 1800 : 530);
  }
};

TEST_F(BuildInspectTest, ThreeScalesBuildAndInspect) {
  ThreeScales();
  const std::string gmap = SaveMaps("three.gmap"), rmp = dir.File("three.rmp");
  const Outcome build = RunCaptured(RunBuild, {"-o", rmp, gmap});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.out, "");
  EXPECT_EQ(build.err, "");  // stderr is no terminal here: no bar

  const Outcome inspect = RunCaptured(RunInspect, {rmp, "--extract", dir.File("x")});
  ASSERT_EQ(inspect.status, 0) << inspect.err;
  for (const char* line : {"member\trmp\tini\t240\t40\n", "member\ttopo3\ta00\t", "member\tchunk\tics\t"})
    EXPECT_NE(inspect.out.find(line), std::string::npos) << line;
  // Each scale has its own grid.
  const std::vector<uint8_t> file = testing::ReadFile(rmp);
  const RmpContents contents = InspectRmp(file);
  ASSERT_EQ(contents.layers.size(), 3u);
  const double spans[] = {0.256, 0.128, 0.064};
  for (size_t k = 0; k < 3; ++k) {
    const RmpLayer& layer = contents.layers[k];
    EXPECT_DOUBLE_EQ(layer.tileLonSpan, spans[k]);
    EXPECT_EQ(layer.across * layer.down, layer.tiles);
    size_t extracted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("x/" + layer.name)))
      (void)entry, ++extracted;
    EXPECT_EQ(extracted, size_t(layer.tiles));
  }
  EXPECT_GT(contents.layers[2].tiles, 70);
  EXPECT_EQ(testing::ReadFile(dir.File("x/chunk.ics")).size(), 1756u);
  EXPECT_NE(inspect.out.find("consistent: 8 members, 3 layers"), std::string::npos);
}

TEST_F(BuildInspectTest, TheThreadCountDoesNotChangeTheBytes) {
  ThreeScales(false);
  const std::string gmap = SaveMaps("three.gmap");
  ASSERT_EQ(RunCaptured(RunBuild, {"-o", dir.File("one.rmp"), "--threads", "1", gmap}).status, 0);
  ASSERT_EQ(RunCaptured(RunBuild, {"-o", dir.File("all.rmp"), gmap}).status, 0);
  ASSERT_EQ(RunCaptured(RunBuild, {"-o", dir.File("five.rmp"), "--threads", "5", gmap}).status, 0);
  EXPECT_TRUE(testing::ReadFile(dir.File("one.rmp")) == testing::ReadFile(dir.File("all.rmp")));
  EXPECT_TRUE(testing::ReadFile(dir.File("one.rmp")) == testing::ReadFile(dir.File("five.rmp")));
}

// JPEG and PNG pictures are tiled while they decode: the last map's tiles begin while the map files are
// read, the others' while the build loads them. The bytes are those of one thread.
TEST_F(BuildInspectTest, TilesEncodedDuringTheDecodeGiveTheSameBytes) {
  const std::string jpeg = dir.File("a.jpg"), png = dir.File("b.png");
  testing::WriteFile(jpeg, testing::EncodeJpeg(testing::PatternImage(700, 530, 3)));
  testing::WriteFile(png, testing::EncodePng(testing::PatternImage(520, 900, 4)));
  for (const auto& [path, name, lon] : {std::tuple{jpeg, "a", 8.0}, std::tuple{png, "b", 8.3}}) {
    catalogue::MapRecord record;
    record.entry = {lon, 47.0, 0.0003, -0.0003, 0, 0, true};
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, path, name, "", record));
  }
  const std::string both = SaveMaps("both.gmap");
  const std::string one = dir.File("one.gmap");
  mapfiles::WriteMapFileRows(catalogue, 1, 1, one);
  for (const std::string& gmap : {both, one}) {
    ASSERT_EQ(RunCaptured(RunBuild, {"-o", dir.File("serial.rmp"), "--threads", "1", gmap}).status, 0);
    for (const char* threads : {"2", "3", "0"}) {
      ASSERT_EQ(RunCaptured(RunBuild, {"-o", dir.File("streamed.rmp"), "--threads", threads, gmap}).status,
                0);
      EXPECT_TRUE(testing::ReadFile(dir.File("serial.rmp")) == testing::ReadFile(dir.File("streamed.rmp")))
          << gmap << " with " << threads << " threads";
    }
  }
}

TEST_F(BuildInspectTest, AnUncalibratedMapIsRefusedAndNothingIsWritten) {
  AddMap("good", 8.0, 47.0, 0.001, 50, 40);
  AddMap("raw", 0, 0, 0, 50, 40, false);
  const std::string gmap = SaveMaps("two.gmap"), rmp = dir.File("two.rmp");
  testing::WriteTextFile(rmp, "old");
  const Outcome build = RunCaptured(RunBuild, {"-o", rmp, gmap});
  EXPECT_EQ(build.status, 1);
  EXPECT_EQ(build.err, "Error: All maps should be calibrated\n");
  EXPECT_EQ(testing::ReadTextFile(rmp), "old");
}

// Map files that give no layer to write: exit status 1, the file left as it was.
TEST_F(BuildInspectTest, NothingToWriteIsRefused) {
  const std::string empty = dir.File("empty.gmap"), rmp = dir.File("out.rmp");
  testing::WriteTextFile(empty, "");
  AddMap("east", 180.1, 47.0, 0.001, 300, 200);  // wholly east of the line
  const std::string antimeridian = SaveMaps("east.gmap");
  catalogue::ClearCatalogue(catalogue);
  AddMap("beside", 8.0, 47.0, 0.001, 300, 200);
  catalogue.entries[0].border = {{10.1, 10.1}, {10.4, 10.1}, {10.1, 10.4}};  // around no pixel centre
  const std::string noFace = SaveMaps("beside.gmap");
  const std::pair<std::string, std::string> cases[] = {
      {empty, NoMapsMessage({empty}, rmp)},
      {antimeridian, rmp::RefusalMessage("east", rmp::Refusal::PastTheAntimeridian)},
      {noFace, rmp::NoFaceMessage("beside")}};
  for (const auto& [gmap, message] : cases) {
    testing::WriteTextFile(rmp, "old");
    const Outcome build = RunCaptured(RunBuild, {"-o", rmp, "--split", gmap});
    EXPECT_EQ(build.status, 1) << gmap;
    EXPECT_EQ(build.err, "Error: " + message + "\n");
    EXPECT_EQ(testing::ReadTextFile(rmp), "old");
  }
}

// A map's own face decides whether it is written: an overview too coarse to hold a pixel of a tiny face
// is left out, not a reason to refuse the map.
TEST_F(BuildInspectTest, ATinyFaceBuildsWhateverTheOverviews) {
  AddMap("speck", 8.0, 47.0, 0.001, 300, 200);
  catalogue.entries[0].border = {{10.2, 10.2}, {10.8, 10.2}, {10.8, 10.8}, {10.2, 10.8}};  // one centre
  const std::string gmap = SaveMaps("speck.gmap");
  for (const char* overviews : {"0", "1"}) {
    const Outcome build =
        RunCaptured(RunBuild, {"-o", dir.File("speck.rmp"), "--overviews", overviews, gmap});
    EXPECT_EQ(build.status, 0) << overviews << ": " << build.err;
  }
}

// The window's words after the loader's: the map is named, not the map file.
TEST_F(BuildInspectTest, AMissingImageStopsTheBuild) {
  AddMap("good", 8.0, 47.0, 0.001, 50, 40);
  AddMap("gone", 8.1, 47.0, 0.001, 50, 40);
  const std::string gmap = SaveMaps("two.gmap"), rmp = dir.File("two.rmp");
  std::filesystem::remove(dir.File("gone.ppm"));
  testing::WriteTextFile(rmp, "old");
  const Outcome build = RunCaptured(RunBuild, {"-o", rmp, gmap});
  EXPECT_EQ(build.status, 1);
  EXPECT_EQ(build.err,
            "Error: Cannot load image\r\ngone.ppm\nError: The image of map \"gone\" could not be "
            "loaded, so the RMP file " +
                rmp + " was not written (an existing file of that name was left as it was)\n");
  EXPECT_EQ(testing::ReadTextFile(rmp), "old");
}

// A map with a border: only the tiles that hold a pixel of its face are written, and in a tile the border
// cuts, the pixels outside it take the fill colour.
TEST_F(BuildInspectTest, OnlyTheFaceIsWrittenAndTheRestIsFilled) {
  const int w = 900, h = 700;
  AddMap("face", 8.0, 47.0, 0.001, w, h);
  // A triangle over the top-left half of the picture; a pixel is in it when its centre is.
  catalogue.entries[0].border = {{0, 0}, {double(w), 0}, {0, double(h)}};
  const auto inFace = [&](int x, int y) { return (x + 0.5) / w + (y + 0.5) / h < 1; };
  const std::string gmap = SaveMaps("face.gmap"), rmp = dir.File("face.rmp");
  ASSERT_EQ(RunCaptured(RunBuild, {"--fill", "#ff00ff", "-o", rmp, gmap}).status, 0);
  const std::vector<uint8_t> file = testing::ReadFile(rmp);
  const RmpContents contents = InspectRmp(file);
  ASSERT_EQ(contents.layers.size(), 1u);

  const rmp::TileGrid g = rmp::PlaceOnGrid(catalogue.entries[0], w, h);
  std::vector<std::pair<int32_t, int32_t>> expected, written;
  for (int a = 0; a < g.tilesAcross; ++a)
    for (int b = 0; b < g.tilesDown; ++b) {
      bool face = false;
      for (int y = std::max(0, g.firstPixelY + b * 256);
           !face && y < std::min(h, g.firstPixelY + b * 256 + 256); ++y)
        for (int x = std::max(0, g.firstPixelX + a * 256); x < std::min(w, g.firstPixelX + a * 256 + 256);
             ++x)
          face = face || inFace(x, y);
      if (face) expected.emplace_back(g.firstColumn + a, g.firstRow + b);
    }
  for (const RmpTile& t : contents.layers[0].tileList) written.emplace_back(t.column, t.row);
  EXPECT_EQ(written, expected);
  EXPECT_LT(int64_t(expected.size()), g.TileCount());

  // The tile that holds the middle of the triangle's long side: picture inside, fill outside.
  const int mx = w / 2, my = h / 2, a = (mx - g.firstPixelX) / 256, b = (my - g.firstPixelY) / 256;
  const int tx = g.firstPixelX + a * 256, ty = g.firstPixelY + b * 256;
  const auto tile = std::find_if(
      contents.layers[0].tileList.begin(), contents.layers[0].tileList.end(),
      [&](const RmpTile& t) { return t.column == g.firstColumn + a && t.row == g.firstRow + b; });
  ASSERT_NE(tile, contents.layers[0].tileList.end());
  const std::string jpeg = dir.File("cut.jpg");
  testing::WriteFile(jpeg, std::vector<uint8_t>(file.begin() + tile->jpegOffset,
                                                file.begin() + tile->jpegOffset + tile->jpegLength));
  ASSERT_TRUE(image::LoadWorkingImage(host, jpeg));
  const int in[2] = {mx - 20 - tx, my - 20 - ty}, out[2] = {mx + 20 - tx, my + 20 - ty};
  ASSERT_TRUE(inFace(mx - 20, my - 20) && !inFace(mx + 20, my + 20));
  for (int v : {in[0], in[1], out[0], out[1]}) ASSERT_TRUE(v >= 0 && v < 256) << v;
  const uint8_t* inside = host.workingBitmap->Row(in[1]) + in[0] * 3;
  const uint8_t* outside = host.workingBitmap->Row(out[1]) + out[0] * 3;
  // The test pictures' blue is 7; JPEG moves a colour by a few steps.
  EXPECT_LT(inside[2], 60);
  EXPECT_GT(outside[0], 230);
  EXPECT_LT(outside[1], 30);
  EXPECT_GT(outside[2], 230);
}

// Overview layers follow the maps' layers, each map's at 2, 4 and 8 times its degrees per pixel from the
// same corner; more than five layers are worth a warning, not a failure.
TEST_F(BuildInspectTest, OverviewsFollowAtTwiceTheDegreesPerPixelEach) {
  AddMap("west", 8.0, 47.0, 0.001, 700, 500);
  AddMap("east", 8.7, 47.0, 0.0005, 600, 400);
  const std::string gmap = SaveMaps("two.gmap"), rmp = dir.File("two.rmp");
  const Outcome build = RunCaptured(RunBuild, {"--overviews", "3", "-o", rmp, gmap});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.err, "Warning: " + rmp::ManyLayersMessage(8) + "\n");
  const RmpContents contents = InspectRmp(testing::ReadFile(rmp));
  ASSERT_EQ(contents.layers.size(), 8u);
  for (int map = 0; map < 2; ++map)
    for (int level = 1; level <= 3; ++level) {
      const RmpLayer& own = contents.layers[size_t(map)];
      const RmpLayer& overview = contents.layers[size_t(2 + 3 * map + level - 1)];
      EXPECT_DOUBLE_EQ(overview.tileLonSpan, own.tileLonSpan * (1 << level)) << map << " " << level;
      EXPECT_DOUBLE_EQ(overview.tileLatSpan, own.tileLatSpan * (1 << level)) << map << " " << level;
      EXPECT_DOUBLE_EQ(overview.left, own.left);
      EXPECT_DOUBLE_EQ(overview.top, own.top);
    }
}

// Two sheets side by side: joined, one layer (and one overview of it) without a fill tile between them;
// --verbose counts the tiles the file holds either way.
TEST_F(BuildInspectTest, JoinedSheetsAreOneLayer) {
  AddMap("west", 8.0, 47.0, 0.001, 300, 200);
  AddMap("east", 8.3, 47.0, 0.001, 300, 200);
  const std::string gmap = SaveMaps("two.gmap"), rmp = dir.File("two.rmp");
  for (const auto& [join, layers] : {std::pair{false, 4u}, std::pair{true, 2u}}) {
    Args args{"--overviews", "1", "--verbose", "-o", rmp, gmap};
    if (join) args.push_back("--join");
    const Outcome build = RunCaptured(RunBuild, args);
    ASSERT_EQ(build.status, 0) << build.err;
    const RmpContents contents = InspectRmp(testing::ReadFile(rmp));
    ASSERT_EQ(contents.layers.size(), layers) << join;
    if (join) {
      EXPECT_EQ(contents.layers[0].across * contents.layers[0].down, contents.layers[0].tiles);
    }
    int64_t tiles = 0;
    for (const auto& layer : contents.layers) tiles += layer.tiles;
    EXPECT_EQ(build.err.substr(0, build.err.find('\n') + 1),
              rmp::SummaryText(rmp, {2, tiles, uint64_t(std::filesystem::file_size(rmp)), {}}) + "\n")
        << join;
  }
}

// A map across longitude 180 (given east of 180 or west of -180) is a layer on each side: its columns west
// of the line end at 180, the rest begin at -180, and each side shows its own columns.
TEST_F(BuildInspectTest, AMapAcross180IsALayerOnEachSide) {
  const int w = 600, h = 300, line = 400;  // column 400 lies on the line
  testing::RgbImage picture{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::copy_n(x < line ? "\xf0\x10\x10" : "\x10\x10\xf0", 3, picture.At(x, y));
  const std::string png = dir.File("across.png");
  testing::WriteFile(png, testing::EncodePng(picture));
  for (const double origin : {179.6, -180.4}) {
    SCOPED_TRACE(origin);
    catalogue::ClearCatalogue(catalogue);
    catalogue::MapRecord record;
    record.entry = {origin, 50.0, 0.001, -0.001, 0, 0, true};
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, png, "across", "", record));
    const std::string gmap = SaveMaps("across.gmap"), rmp = dir.File("across.rmp");
    const Outcome build = RunCaptured(RunBuild, {"-o", rmp, gmap});
    ASSERT_EQ(build.status, 0) << build.err;
    const std::vector<uint8_t> file = testing::ReadFile(rmp);
    const RmpContents contents = InspectRmp(file);
    ASSERT_EQ(contents.layers.size(), 2u);
    EXPECT_NEAR(contents.layers[0].right, 180, 1e-9);
    EXPECT_NEAR(contents.layers[1].left, -180, 1e-9);
    // The pixel half a pixel in from the line on each side: red in the west layer, blue in the east one.
    for (const auto& [k, lon] : {std::pair{0, 179.9995}, std::pair{1, -179.9995}}) {
      const RmpLayer& layer = contents.layers[size_t(k)];
      const int32_t column = int32_t(std::floor((lon + 180) / layer.tileLonSpan));
      const int32_t row = int32_t(std::floor((90 - 49.9) / layer.tileLatSpan));
      const auto tile = std::find_if(layer.tileList.begin(), layer.tileList.end(),
                                     [&](const RmpTile& t) { return t.column == column && t.row == row; });
      ASSERT_NE(tile, layer.tileList.end()) << k;
      const std::string jpeg = dir.File("side.jpg");
      testing::WriteFile(jpeg, std::vector<uint8_t>(file.begin() + tile->jpegOffset,
                                                    file.begin() + tile->jpegOffset + tile->jpegLength));
      ASSERT_TRUE(image::LoadWorkingImage(host, jpeg));
      const int x = int((lon + 180 - column * layer.tileLonSpan) / 0.001);
      const int y = int((90 - 49.9 - row * layer.tileLatSpan) / 0.001);
      const uint8_t* p = host.workingBitmap->Row(y) + size_t(x) * 3;
      EXPECT_EQ(p[0] > p[2], k == 0) << int(p[0]) << " " << int(p[2]);
    }
  }
}

// A map whose corner lies between the grid's pixels lands where its calibration puts it: grey ramps up
// and down across (or down) the picture, steep enough that 8 bits show a fraction of a pixel, read back
// at every tile pixel inside it as the picture position that really lies there, whether the picture is
// read by rows (PNG), decoded whole, its tiles begun while the map file is read (PPM), or joined with a
// sheet beside it.
TEST_F(BuildInspectTest, AMapBetweenTheGridsPixelsLandsWhereItIs) {
  const int w = 200, h = 200;
  const double perPixel = 0.001;  // 8 E 47 N lies on this grid's pixels
  const auto ramp = [](double p) { return 8 + 6 * std::min(std::fmod(p, 80.0), 80 - std::fmod(p, 80.0)); };
  enum How { Rows, Whole, Joined };
  for (const auto& [across, shift, how] :
       {std::tuple{true, 0.3, Rows}, std::tuple{true, 0.45, Whole}, std::tuple{true, -0.35, Joined},
        std::tuple{false, 0.4, Rows}, std::tuple{false, -0.2, Whole}, std::tuple{false, 0.3, Joined}}) {
    SCOPED_TRACE(std::string(across ? "across " : "down ") + std::to_string(shift));
    testing::RgbImage picture{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) std::fill_n(picture.At(x, y), 3, uint8_t(ramp(across ? x : y)));
    const std::string png = dir.File(how == Whole ? "ramp.ppm" : "ramp.png");
    testing::WriteFile(png, how == Whole ? testing::EncodePnm(picture, 6, 255) : testing::EncodePng(picture));
    catalogue::ClearCatalogue(catalogue);
    catalogue::MapRecord record;
    const double lon = 8.0 + (across ? shift : 0) * perPixel, lat = 47.0 - (across ? 0 : shift) * perPixel;
    record.entry = {lon, lat, perPixel, -perPixel, 0, 0, true};
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, png, "ramp", "", record));
    record.entry.originLon += w * perPixel;
    if (how == Joined) {
      ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, png, "east", "", record));
    }
    const std::string gmap = SaveMaps("ramp.gmap"), rmp = dir.File("ramp.rmp");
    ASSERT_EQ(RunCaptured(RunBuild, {"--join", "-o", rmp, gmap}).status, 0);
    const std::vector<uint8_t> file = testing::ReadFile(rmp);
    const RmpContents contents = InspectRmp(file);
    double off = 0;
    int n = 0;
    for (const RmpTile& tile : contents.layers.at(0).tileList) {
      const std::string jpeg = dir.File("tile.jpg");
      testing::WriteFile(jpeg, std::vector<uint8_t>(file.begin() + tile.jpegOffset,
                                                    file.begin() + tile.jpegOffset + tile.jpegLength));
      ASSERT_TRUE(image::LoadWorkingImage(host, jpeg));
      for (int ty = 0; ty < 256; ++ty)
        for (int tx = 0; tx < 256; ++tx) {
          // The picture position at this pixel of the world grid; its edges and the ramps' turns are left
          // out.
          const double x = tile.column * 256.0 + tx - (lon + 180) / perPixel;
          const double y = tile.row * 256.0 + ty - (90 - lat) / perPixel, p = across ? x : y;
          const double turn = std::fmod(p, 40.0);
          if (x < 4 || x > w - 4 || y < 4 || y > h - 4 || turn < 2 || turn > 38) continue;
          const double slope = std::fmod(p, 80.0) < 40 ? 6 : -6;
          off += (host.workingBitmap->Row(ty)[tx * 3] - ramp(p)) / slope;
          ++n;
        }
    }
    ASSERT_GT(n, 0);
    EXPECT_LE(std::fabs(off / n), 0.15);
  }
}

// The lines that begin with "layer", in order.
std::vector<std::string> LayerLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    if (text.compare(from, 6, "layer ") == 0) lines.push_back(text.substr(from, end - from));
  return lines;
}

// --plan writes nothing and lists the layers the build then writes, with their tiles; the build's
// summary lists the same layers.
TEST_F(BuildInspectTest, ThePlanListsTheLayersTheBuildWrites) {
  ThreeScales(false);
  AddMap("west", 9.0, 47.0, 0.001, 300, 200);
  AddMap("east", 9.3, 47.0, 0.001, 300, 200);
  const std::string gmap = SaveMaps("five.gmap"), rmp = dir.File("five.rmp");
  const struct {
    Args options;
    int32_t layerTiles;
  } cases[] = {
      {{}, rmp::MaxLayerTiles}, {{"--join", "--overviews", "1"}, rmp::MaxLayerTiles}, {{"--split"}, 8}};
  for (const auto& c : cases) {
    const auto build = [&c](const Args& args) { return RunBuildWithLayerTiles(args, c.layerTiles); };
    Args args = c.options;
    args.insert(args.end(), {"-o", rmp, gmap});
    std::filesystem::remove(rmp);
    Args planArgs = args;
    planArgs.push_back("--plan");
    const Outcome plan = RunCaptured(build, planArgs);
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_FALSE(std::filesystem::exists(rmp));
    args.push_back("--verbose");
    const Outcome built = RunCaptured(build, args);
    ASSERT_EQ(built.status, 0) << built.err;
    const std::vector<std::string> lines = LayerLines(plan.out);
    EXPECT_EQ(LayerLines(built.err), lines);
    const RmpContents contents = InspectRmp(testing::ReadFile(rmp));
    ASSERT_EQ(contents.layers.size(), lines.size()) << plan.out;
    for (size_t k = 0; k < lines.size(); ++k) {
      const RmpLayer& l = contents.layers[k];
      EXPECT_EQ(lines[k].rfind("layer " + l.name + ": " + std::to_string(l.tiles) + " tiles", 0), 0u)
          << lines[k];
    }
  }
}

// The provider, product and copyright are the file's map information members, each value given on a
// line of its own; without them the file has none.
TEST_F(BuildInspectTest, ProductInformationMembers) {
  AddMap("one", 8.0, 47.0, 0.001, 300, 200);
  const std::string gmap = SaveMaps("one.gmap"), rmp = dir.File("one.rmp");
  const struct {
    std::string provider, product, copyright;
  } cases[] = {{"", "", ""}, {"Survey Office", "Alps 1:25k", "(c) 2026 Survey Office"}, {"", "Alps", ""}};
  for (const auto& c : cases) {
    Args args{"-o", rmp, gmap};
    for (const auto& [option, value] :
         {std::pair{"--provider", c.provider}, {"--product", c.product}, {"--copyright", c.copyright}})
      if (!value.empty()) args.insert(args.begin(), {option, value});
    const Outcome build = RunCaptured(RunBuild, args);
    ASSERT_EQ(build.status, 0) << build.err;
    const RmpContents contents = InspectRmp(testing::ReadFile(rmp));
    const bool any = !(c.provider + c.product + c.copyright).empty();
    EXPECT_EQ(contents.mapInfo.empty(), !any);
    for (const std::string& value : {c.provider, c.product, c.copyright}) {
      const auto has = [&value](const std::string& line) { return line.ends_with(" = " + value); };
      EXPECT_TRUE(value.empty() || std::any_of(contents.mapInfo.begin(), contents.mapInfo.end(), has))
          << value;
    }
    EXPECT_EQ(contents.copyright,
              c.copyright.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.copyright});
  }
  // A line break would cut the member's lines.
  EXPECT_EQ(RunCaptured(RunBuild, {"--product", "a\nb", "-o", rmp, gmap}).status, 2);
}

TEST_F(BuildInspectTest, WrongUsage) {
  EXPECT_EQ(RunCaptured(RunBuild, {}).status, 2);
  EXPECT_EQ(RunCaptured(RunBuild, {"a.gmap"}).status, 2);
  EXPECT_EQ(RunCaptured(RunBuild, {"-o"}).status, 2);
  EXPECT_EQ(RunCaptured(RunBuild, {"-o", "x.rmp", "--threads", "many", "a.gmap"}).status, 2);
  for (const char* quality : {"0", "101", "high"})
    EXPECT_EQ(RunCaptured(RunBuild, {"-o", "x.rmp", "--quality", quality, "a.gmap"}).status, 2) << quality;
  EXPECT_EQ(RunCaptured(RunBuild, {"-o", "x.rmp", "--fill", "red", "a.gmap"}).status, 2);
  EXPECT_EQ(RunCaptured(RunBuild, {"-o", "x.rmp", "--overviews", "4", "a.gmap"}).status, 2);
  EXPECT_EQ(RunCaptured(RunInspect, {}).status, 2);
  EXPECT_EQ(RunCaptured(RunInspect, {"a.rmp", "--extract"}).status, 2);
  EXPECT_EQ(RunCaptured(RunBuild, {"--help"}).status, 0);
  EXPECT_EQ(RunCaptured(RunInspect, {"--help"}).status, 0);
}

// One changed byte is found and named: member, file offset, expected, found.
struct Corruption {
  const char* what;
  const char* member;  // whose offset the byte is counted from
  size_t offset;       // in that member
  uint8_t value;
  const char* message;  // the start of the report after "<member> at file offset N"
};

void PrintTo(const Corruption& c, std::ostream* os) { *os << c.what; }

class InspectCorruption : public BuildInspectTest, public ::testing::WithParamInterface<Corruption> {};

TEST_P(InspectCorruption, IsReported) {
  const Corruption& c = GetParam();
  ThreeScales(false);
  const std::string gmap = SaveMaps("three.gmap"), rmp = dir.File("three.rmp");
  ASSERT_EQ(RunCaptured(RunBuild, {"-o", rmp, gmap}).status, 0);
  std::vector<uint8_t> file = testing::ReadFile(rmp);
  size_t base = 0;
  if (std::string(c.member) != "container") {
    for (const RmpMember& m : InspectRmp(file).members)
      if (m.FileName() == c.member) base = m.offset;
    ASSERT_NE(base, 0u);
  }
  file[base + c.offset] = c.value;
  testing::WriteFile(rmp, file);
  const Outcome inspect = RunCaptured(RunInspect, {rmp});
  EXPECT_EQ(inspect.status, 1);
  const std::string expected = rmp + ": " + c.member + " at file offset " + std::to_string(base + c.offset) +
                               " (member offset " + std::to_string(c.offset) + "): " + c.message;
  EXPECT_EQ(inspect.err.substr(0, expected.size()), expected) << inspect.err;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, InspectCorruption,
    ::testing::Values(
        Corruption{"count", "container", 4, 9, "expected 8, found 9"},
        Corruption{"trailer", "container", 8 + 24 * 8 + 2, 'm', "expected trailer byte 0x4D, found 0x6D"},
        Corruption{"tileCount", "topo2.tlm", 4, 99, "expected "},
        Corruption{"entryColumn", "topo1.tlm", 4188 + 8 + 16, 0x55, "expected "},
        Corruption{"a00Offset", "topo3.tlm", 4188 + 8 + 12, 5, "expected 4, found 5"},
        Corruption{"tileStream", "topo1.a00", 8, 0, "expected JPEG start byte 0xFF, found 0x0"},
        Corruption{"iconChunk", "chunk.ics", 155, 'X', "expected icon chunk byte 0x20, found 0x58"},
        Corruption{"layerList", "rmp.ini", 13, '7', "expected layer list byte 0x3D, found 0x37"}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace karovel::tools
