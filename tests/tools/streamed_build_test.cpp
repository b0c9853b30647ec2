// The build reading each picture file by rows against the build from the whole decoded picture (the
// tiles encoded while it decodes, as the window and the tool do): the same RMP bytes for every layout
// read by rows, in one layer and split into layers.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "base/message_sink.h"
#include "image/image_loader.h"
#include "image/row_reader.h"
#include "rmp/build_rmp.h"
#include "tests/support/family_writers.h"
#include "tests/support/temp_dir.h"
#include "tools/rmp_inspect.h"

namespace karovel::tools {
namespace {

using testing::RgbImage;

// One way of storing the test picture: the name used in test names and printouts, the file it is
// written to, and the encoder that makes that file's bytes.
struct Source {
  const char* name;
  const char* file;
  std::function<std::vector<uint8_t>(const RgbImage&)> encode;
};

// GoogleTest calls PrintTo to show a parameter in failure output; printing only the name keeps the
// std::function member out of it.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

// strip: rows a strip, or tile: tile width and height.
std::vector<uint8_t> Tiff(const RgbImage& picture, uint32_t strip, uint32_t tile, uint16_t compression) {
  testing::TiffSpec spec{"tiff"};
  spec.width = picture.width, spec.height = picture.height;
  spec.rowsPerStrip = strip, spec.tile = tile, spec.compression = compression;
  // Each sample s of pixel (x, y) comes from the pattern picture, widened to the 32-bit value the
  // TIFF writer asks for.
  return testing::WriteTiff(spec, [&](int x, int y, int s) { return uint32_t(picture.At(x, y)[s]); });
}

// Both TIFF layouts are written to map.tif; each case has its own folder. Over 1100 x 900 pixels,
// 7-row strips end with one of 4 rows (900 = 128 x 7 + 4), and 128-pixel tiles make 9 x 8 tiles
// whose right and bottom ones run past the picture.
const Source kSources[] = {
    {"jpeg", "map.jpg", [](const RgbImage& p) { return testing::EncodeJpeg(p, 85); }},
    {"png", "map.png", [](const RgbImage& p) { return testing::EncodePng(p); }},
    {"tiffStrips", "map.tif", [](const RgbImage& p) { return Tiff(p, 7, 0, COMPRESSION_LZW); }},
    {"tiffTiles", "map.tif", [](const RgbImage& p) { return Tiff(p, 0, 128, COMPRESSION_ADOBE_DEFLATE); }},
};

// The parameter pairs a picture layout with the number of tiles a layer may hold.
class StreamedBuild : public ::testing::TestWithParam<std::tuple<Source, int32_t>> {
 protected:
  // One map of 1100 x 900 pixels: 6 x 5 tiles at 8 E, 47 N and 0.0003 degree a pixel.
  void SetUp() override {
    const Source& source = std::get<0>(GetParam());
    path = dir.File(source.file);
    testing::WriteFile(path, source.encode(testing::PatternImage(1100, 900, 7)));
    catalogue::MapEntry& e = catalogue.entries[0];
    e.originLon = 8.0, e.originLat = 47.0, e.lonPerPixel = 0.0003, e.latPerPixel = -0.0003;
    e.imageWidth = 1100, e.imageHeight = 900, e.calibrated = true;
    catalogue.mapCount = 1;
    catalogue.grid1.SetCell(1, catalogue::ColName, "map");
    catalogue.grid1.SetCell(1, catalogue::ColR, "Y");
    // The host's messages go to the recording sink, so a failed load shows in the check that no
    // message was given.
    host.messages = &messages;
  }

  // Builds whole.rmp from the decoded picture, or rows.rmp through a row reader that reopens the
  // file each time the build asks; loads counts the whole decodes.
  std::vector<uint8_t> Build(bool byRows) {
    rmp::BuildOptions options;
    options.layerTiles = std::get<1>(GetParam());
    // Answering yes to every split question lets the 8-tile case be written as layers instead of
    // refused.
    options.splitMap = [](const std::string&) { return true; };
    if (byRows)
      options.openRows = [this](int) {
        std::unique_ptr<image::RowReader> rows = image::OpenRowReader(path);
        // A null reader means this layout is not read by rows, and the case fails here.
        EXPECT_NE(rows, nullptr) << "not read by rows";
        return rows;
      };
    const rmp::LoadMapFn load =
        [this](int i, const image::RowsDecodedFn& rowsDecoded) -> const image::WorkingBitmap* {
      if (i >= catalogue.mapCount) return nullptr;
      ++loads;
      // For as long as hook lives, the host is given rowsDecoded, so tiles are encoded while the
      // picture decodes.
      const image::RowsDecodedScope hook(host, rowsDecoded);
      return image::LoadWorkingImage(host, path) ? host.workingBitmap.get() : nullptr;
    };
    Progress progress;
    const std::string out = dir.File(byRows ? "rows.rmp" : "whole.rmp");
    EXPECT_TRUE(rmp::BuildRmp(catalogue, out, messages, progress, load, options));
    return testing::ReadFile(out);
  }

  testing::TempDir dir;
  std::string path;
  catalogue::MapCatalogue catalogue;
  RecordingMessageSink messages;
  image::ImageHost host;
  int loads = 0;
};

TEST_P(StreamedBuild, SameBytesAsTheWholePicture) {
  const std::vector<uint8_t> whole = Build(false);
  EXPECT_EQ(loads, 1);
  const std::vector<uint8_t> rows = Build(true);
  // loads stays at 1, so the build by rows never called the whole-picture load.
  EXPECT_EQ(loads, 1);  // no whole decode
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_TRUE(whole == rows);
  // A layer size under 30, the map's 6 x 5 tiles, splits the map; with 8 tiles a layer that gives
  // 4 layers.
  const size_t layers = std::get<1>(GetParam()) < 30 ? 4 : 1;
  EXPECT_EQ(InspectRmp(rows).layers.size(), layers);
}

// Four layouts by two layer sizes make eight cases, named like pngSplit or tiffTilesOneLayer.
INSTANTIATE_TEST_SUITE_P(Layouts, StreamedBuild,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::Values(rmp::MaxLayerTiles, 8)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) < 30 ? "Split" : "OneLayer");
                         });

}  // namespace
}  // namespace karovel::tools
