// The bytes of the RMP files built from the sample maps and from small benchmark pictures, fixed as
// SHA-256 hashes. Restructuring the build or streaming it must not change a byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "bench/test_map_picture.h"
#include "tests/support/image_writers.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/command_outcome.h"

namespace karovel::tools {
namespace {

TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(testing::Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(testing::Sha256Hex({'a', 'b', 'c'}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length needs a second padding block.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(testing::Sha256Hex(std::vector<uint8_t>(two.begin(), two.end())),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// A number as the map file writes it: sign column, d.dddddddddddddd, E, sign, 4 exponent digits.
std::string RealText(double value) {
  char mantissa[32];
  std::snprintf(mantissa, sizeof mantissa, "%.14E", value);
  std::string text = mantissa;
  const size_t e = text.find('E');
  const int exponent = std::stoi(text.substr(e + 1));
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return (value < 0 ? "" : " ") + text.substr(0, e) + tail;
}

// The benchmark's calibration: 1e-5 degrees a pixel from 8 E 47 N, north up, off the tile grid's lines.
std::string BenchRecord(const std::string& picture, int size) {
  char corner[80];
  std::snprintf(corner, sizeof corner, "%d %d %11.8f %11.8f 1", size - 1, size - 1, 47.0 - (size - 1) * 1e-5,
                8.0 + (size - 1) * 1e-5);
  return "Path=" + picture + "\r\nWexaname=bench" + std::to_string(size) + "\r\nCalib=1\r\n" + RealText(8.0) +
         " " + RealText(47.0) + " " + RealText(1e-5) + " " + RealText(-1e-5) + "\r\n" +
         "0 0 47.00000000  8.00000000 1\r\n" + corner + "\r\n" +
         std::string("0 0  0.00000000  0.00000000 0\r\n") + "0 0  0.00000000  0.00000000 0\r\n" +
         "0 0  0.00000000  0.00000000 0\r\n";
}

class RmpGoldenTest : public ::testing::Test {
 protected:
  // The benchmark pictures, drawn once for all cases: SIZE.jpg and SIZE.png.
  static void SetUpTestSuite() {
    pictures_ = new testing::TempDir;
    for (int size : {1024, 2048}) {
      const bench::TestPicture picture = bench::DrawTestMap(size, size);
      bench::WriteTestJpeg(picture, pictures_->File(std::to_string(size) + ".jpg"));
      bench::WriteTestPng(picture, pictures_->File(std::to_string(size) + ".png"));
    }
  }
  static void TearDownTestSuite() {
    delete pictures_;
    pictures_ = nullptr;
  }
  static std::string Picture(const std::string& name) { return pictures_->File(name); }

  std::string BuildHash(const std::string& mapFile, const Args& extra = {}) {
    const std::string rmp = dir.File("out.rmp");
    Args args{"-o", rmp};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(mapFile);
    const Outcome build = RunCaptured(RunBuild, args);
    EXPECT_EQ(build.status, 0) << build.err;
    return testing::Sha256Hex(testing::ReadFile(rmp));
  }

  testing::TempDir dir;
  static testing::TempDir* pictures_;
};

testing::TempDir* RmpGoldenTest::pictures_ = nullptr;

// The bench maps' right and bottom edges lie between thousandths: the .tlm bounds round them outward.
TEST_F(RmpGoldenTest, BenchPictures) {
  const std::map<std::string, std::string> expected = {
      {"1024.jpg", "b3b6da198465b42869537c72a7e97decae74b3a51323ab02717114b7f137aaf1"},
      {"1024.png", "4077ef786b1bc2d5a8255712353c5006a0987b8eb4fb8d6ffd959b959ab6fb3f"},
      {"2048.jpg", "a9e271f3161393d190ffc92d1d1c6302596844e41b764eadb381e35439936bb1"},
      {"2048.png", "be852161d01fa07a312728dd064925b5f51bdefb10a3ffffa38a9f08efdbb091"},
  };
  for (const auto& [picture, hash] : expected) {
    const std::string gmap = dir.File("one.gmap");
    testing::WriteTextFile(gmap, BenchRecord(Picture(picture), std::stoi(picture)));
    EXPECT_EQ(BuildHash(gmap), hash) << picture;
    EXPECT_EQ(BuildHash(gmap, {"--threads", "1"}), hash) << picture << ", one thread";
  }
}

TEST_F(RmpGoldenTest, TwoBenchMapsInOneFile) {
  const std::string gmap = dir.File("two.gmap");
  testing::WriteTextFile(gmap,
                         BenchRecord(Picture("1024.jpg"), 1024) + BenchRecord(Picture("2048.png"), 2048));
  EXPECT_EQ(BuildHash(gmap), "5a671e24762df9f184a8b180543ed35b42e4fbd464505ab06316e569709a8c81");
}

// The sample map files name their pictures relative to their folder.
TEST_F(RmpGoldenTest, SampleMaps) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(KAROVEL_EXAMPLES_DIR);
  const std::string gmapHash = BuildHash("sample.gmap");
  const std::string mapHash = BuildHash("sample-east.map");
  std::filesystem::current_path(before);
  EXPECT_EQ(gmapHash, "771a55b93bebbabf2d93fa465751a745b9f2091bff36ef442fb95bd6e32314ab");
  EXPECT_EQ(mapHash, "a3a14547ed0a1eb149452f4007bcbd44b1da9b20ae50124f5f60b797db3df512");
}

}  // namespace
}  // namespace karovel::tools
