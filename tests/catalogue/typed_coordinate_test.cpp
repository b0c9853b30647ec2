#include "catalogue/typed_coordinate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karovel::catalogue {
namespace {

constexpr double Refused = NAN;
const std::string Huge(400, '9');  // beyond a double
// Marks people type, in UTF-8.
const std::string Degree = "\xC2\xB0", Ordinal = "\xC2\xBA", Prime = "\xE2\x80\xB2",
                  DoublePrime = "\xE2\x80\xB3", Apostrophe = "\xE2\x80\x99", Minus = "\xE2\x88\x92";

struct TypedCase {
  bool longitude;
  std::string text;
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
        TypedCase{false, "47" + Degree + "30'N", 0, 47.5}, TypedCase{false, "47 30", 0, 47.5},
        TypedCase{false, "47" + Degree + " 30' 15.5\" S", 0, -(47 + 30.0 / 60 + 15.5 / 3600)},
        TypedCase{false, "N 47 30.5", 1, 47 + 30.5 / 60},
        TypedCase{false, "47 30 15 S", 0, -(47 + 30.0 / 60 + 15.0 / 3600)},
        TypedCase{true, "008" + Degree + "30" + Prime + "00" + DoublePrime + "E", 1, 8.5},
        TypedCase{false, "47" + Ordinal + "30" + Apostrophe, 1, -47.5},
        TypedCase{false, "47 30''", 0, 47 + 30.0 / 3600},
        TypedCase{false, "47" + Degree + " 15\"", 0, 47 + 15.0 / 3600},
        // The panel's own texts (all read back elsewhere): the "S" after "M" is seconds.
        TypedCase{false, "50 G 07 M 24.44 S S", 0, -(50 + 7.0 / 60 + 24.44 / 3600)},
        // A sign or a letter in the text decides over the box.
        TypedCase{true, "-122.4194", 0, -122.4194}, TypedCase{true, Minus + "8.5", 0, -8.5},
        TypedCase{true, "+8.5", 1, 8.5}, TypedCase{true, "8.5 w", 0, -8.5}, TypedCase{false, "90 S", 0, -90},
        TypedCase{true, "180", 0, 180},
        // Refused: not exactly one coordinate in range.
        TypedCase{false, "", 0, Refused}, TypedCase{false, "8.4x", 0, Refused},
        TypedCase{false, "90.000001", 0, Refused}, TypedCase{true, "180 0 1", 0, Refused},
        TypedCase{false, "47 60", 0, Refused}, TypedCase{false, "47 30 60", 0, Refused},
        TypedCase{false, "47.5 30", 0, Refused}, TypedCase{false, "1.2.3", 0, Refused},
        TypedCase{false, "47 30 15 10", 0, Refused}, TypedCase{false, "8 E", 0, Refused},
        TypedCase{true, "47 N", 0, Refused}, TypedCase{false, "-47 S", 0, Refused},
        TypedCase{false, "47 N 8 E", 0, Refused}, TypedCase{false, "30' 47" + Degree, 0, Refused},
        TypedCase{false, Degree, 0, Refused}, TypedCase{false, "47 -30", 0, Refused},
        TypedCase{false, "1e3", 0, Refused}, TypedCase{false, "8, 4", 0, Refused},
        TypedCase{true, Huge, 0, Refused}));

}  // namespace
}  // namespace karovel::catalogue
