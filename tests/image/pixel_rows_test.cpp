// The pieces the small formats' decoders share, against values worked out by hand.
#include "image/pixel_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karovel::image {
namespace {

struct PackBitsCase {
  const char* name;
  std::vector<uint8_t> packed;
  size_t rowBytes;
  std::vector<uint8_t> row;
};

class PackBits : public ::testing::TestWithParam<PackBitsCase> {};

TEST_P(PackBits, UnpacksIntoTheRow) {
  const PackBitsCase& c = GetParam();
  // The row starts filled with 0xEE, so any byte UnpackBits leaves alone shows. The expected rows
  // have zeros there, so the rest of the row must be zeroed when the stream ends.
  std::vector<uint8_t> row(c.rowBytes, 0xEE);
  UnpackBits(ByteReader(c.packed.data(), c.packed.size()), row.data(), row.size());
  EXPECT_EQ(row, c.row);
}

// A negative header n repeats the next byte 1-n times, and a positive one copies n+1 literals. FE,
// 02, FD, 03 and F7 give 3 + 3 + 4 + 4 + 10 = 24 bytes.
const std::vector<uint8_t> kAppleExample = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA,
                                            0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA};

// The short cases check the stream's edges: a row of 5 stops inside the first literal, and a
// header asking for more bytes than remain leaves zeros. A run header with no byte after it writes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Streams, PackBits,
    ::testing::Values(
        // The worked example of the format's original description.
        PackBitsCase{
            "runs_and_literals", kAppleExample, 24, {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA,
                                                     0xAA, 0xAA, 0x80, 0x00, 0x2A, 0x22, 0xAA, 0xAA,
                                                     0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        PackBitsCase{"cut_at_the_row_end", kAppleExample, 5, {0xAA, 0xAA, 0xAA, 0x80, 0x00}},
        PackBitsCase{"short_stream_leaves_zeros", {0xFF, 0x07, 0x00, 0x09}, 6, {7, 7, 9, 0, 0, 0}},
        PackBitsCase{"minus_128_is_no_operation", {0x80, 0x00, 0x05}, 2, {5, 0}},
        PackBitsCase{"literal_past_the_stream_end", {0x03, 0x01, 0x02}, 4, {1, 2, 0, 0}},
        PackBitsCase{"run_without_its_byte", {0x00, 0x04, 0xFE}, 3, {4, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GrayRamp, PlainRampIsTheIndex) {
  const Palette ramp = GrayRamp();
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(ramp.rgb[i][c], i) << i;
}

TEST(GrayRamp, SpreadsTheUsedIndicesFromBlackToWhite) {
  // With 15 as the top index, the step is 255 / 15 = 17, so index 7 is 119. Indices above 15 stay
  // at 255.
  const Palette sixteen = GrayRamp(15);
  const std::vector<std::pair<int, int>> levels = {{0, 0},    {1, 17},   {7, 119},
                                                   {14, 238}, {15, 255}, {200, 255}};
  for (auto [index, level] : levels) EXPECT_EQ(sixteen.rgb[index][1], level) << index;
  // With 1 as the top index, index 1 is white.
  EXPECT_EQ(GrayRamp(1).rgb[1][0], 255);
  EXPECT_EQ(GrayRamp(0).rgb[255][2], 0);  // a picture of index 0 alone stays black
}

TEST(UnpackIndices, LeftmostPixelInTheHighBits) {
  const uint8_t packed[] = {0b10110001, 0b11100100};
  std::vector<uint8_t> out(8);
  // At one bit each, 10110001 gives 1,0,1,1,0,0,0,1.
  UnpackIndices(packed, 1, 8, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 0, 1}));
  // At two bits each, 10 11 00 01 11 10 01 gives 2,3,0,1,3,2,1, the seventh index coming from the
  // second byte.
  UnpackIndices(packed, 2, 7, out.data());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7), (std::vector<uint8_t>{2, 3, 0, 1, 3, 2, 1}));
  // At four bits each, 1011, 0001 and 1110 give 11, 1 and 14.
  UnpackIndices(packed, 4, 3, out.data());
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{11, 1, 14}));
}

}  // namespace
}  // namespace karovel::image
