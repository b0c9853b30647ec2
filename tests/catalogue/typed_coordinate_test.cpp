#include "catalogue/typed_coordinate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karovel::catalogue {
namespace {

constexpr double Refused = NAN;
const std::string Huge(400, '9');  // beyond a double

struct TypedCase {
  bool longitude;
  const char* text;
  int hemisphereItem;  // the box's item when the text was read
  double stored;       // Refused: the text must be refused with a reason
};

class TypedCoordinateTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedCoordinateTest, StoresWhatWasMeantOrRefuses) {
  const TypedCase& c = GetParam();
  const TypedCoordinate read =
      c.longitude ? ReadLongitude(c.text, c.hemisphereItem) : ReadLatitude(c.text, c.hemisphereItem);
  if (std::isnan(c.stored)) {
    EXPECT_FALSE(read.degrees.has_value()) << c.text << " read as " << read.degrees.value_or(0);
    EXPECT_FALSE(read.refusal.empty()) << c.text;
  } else {
    ASSERT_TRUE(read.degrees.has_value()) << c.text << ": " << read.refusal;
    EXPECT_EQ(*read.degrees, c.stored) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WhatPeopleType, TypedCoordinateTest,
    ::testing::Values(
        // Decimal degrees with a point or a comma.
        TypedCase{false, "47.5292", 0, 47.5292}, TypedCase{false, "47,5292", 0, 47.5292},
        TypedCase{true, "8,4", 0, 8.4}, TypedCase{true, "8,7609", 0, 8.7609}, TypedCase{false, ".5", 0, 0.5},
        // Degrees, minutes and seconds, with or without marks and spaces.
        TypedCase{false,
                  "47\xC2\xB0"
                  "30'N",
                  0, 47.5},
        TypedCase{false, "47 30", 0, 47.5},
        TypedCase{false, "47\xC2\xB0 30' 15.5\" S", 0, -(47 + 30.0 / 60 + 15.5 / 3600)},
        TypedCase{false, "N 47 30.5", 1, 47 + 30.5 / 60},
        TypedCase{false, "47 30 15 S", 0, -(47 + 30.0 / 60 + 15.0 / 3600)},
        TypedCase{true,
                  "008\xC2\xB0"
                  "30\xE2\x80\xB2"
                  "00\xE2\x80\xB3"
                  "E",
                  1, 8.5},
        TypedCase{false,
                  "47\xC2\xBA"
                  "30\xE2\x80\x99",
                  1, -47.5},
        TypedCase{false, "47 30''", 0, 47 + 30.0 / 3600},
        TypedCase{false, "47\xC2\xB0 15\"", 0, 47 + 15.0 / 3600},
        // The panel's own texts take the sign from the box; the "S" after "M" is seconds.
        TypedCase{false, "50 G 07 M 24.44 S", 1, -(50 + 7.0 / 60 + 24.44 / 3600)},
        TypedCase{false, "50 G 07 M 24.44 S", 0, 50 + 7.0 / 60 + 24.44 / 3600},
        TypedCase{false, "50 G 07 M 24.44 S S", 0, -(50 + 7.0 / 60 + 24.44 / 3600)},
        TypedCase{true, "122 G 25,164000 M", 1, -(122 + 25.164 / 60)},
        // A sign or a letter in the text decides over the box.
        TypedCase{true, "-122.4194", 0, -122.4194},
        TypedCase{true,
                  "\xE2\x88\x92"
                  "8.5",
                  0, -8.5},
        TypedCase{true, "+8.5", 1, 8.5}, TypedCase{true, "8.5 w", 0, -8.5}, TypedCase{true, "e 8.5", 1, 8.5},
        TypedCase{false, "90 S", 0, -90}, TypedCase{true, "180", 0, 180},
        // Refused: not exactly one coordinate in range.
        TypedCase{false, "", 0, Refused}, TypedCase{false, "  ", 0, Refused},
        TypedCase{false, "8.4x", 0, Refused}, TypedCase{false, "90.000001", 0, Refused},
        TypedCase{true, "180 0 1", 0, Refused}, TypedCase{false, "47 60", 0, Refused},
        TypedCase{false, "47 30 60", 0, Refused}, TypedCase{false, "47.5 30", 0, Refused},
        TypedCase{false, "1.2.3", 0, Refused}, TypedCase{false, "47 30 15 10", 0, Refused},
        TypedCase{false, "8 E", 0, Refused}, TypedCase{true, "47 N", 0, Refused},
        TypedCase{false, "-47 S", 0, Refused}, TypedCase{false, "N 47 S", 0, Refused},
        TypedCase{false, "47 N 8 E", 0, Refused}, TypedCase{false, "30' 47\xC2\xB0", 0, Refused},
        TypedCase{false, "\xC2\xB0", 0, Refused}, TypedCase{false, "47 -30", 0, Refused},
        TypedCase{false, "1e3", 0, Refused}, TypedCase{false, "8, 4", 0, Refused},
        TypedCase{true, Huge.c_str(), 0, Refused}));

}  // namespace
}  // namespace karovel::catalogue
