/*
 * Tests the coordinate text helpers: building the edit masks, formatting latitudes and longitudes
 * as degrees, degrees and minutes, or degrees, minutes and seconds with a hemisphere item, parsing
 * such texts back, and the number helpers beneath them. Most cases run twice, once with '.' and
 * once with ',' as the decimal separator. Expected texts are written with '.', and WithSeparator
 * puts in the separator under test. The round-trip test joins the pieces: every formatted text
 * must parse back within half of its format's resolution, and ReadLatitude or ReadLongitude must
 * give the same double as the parser.
 */
#include "catalogue/coordinate_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "base/platform_error.h"
#include "catalogue/typed_coordinate.h"

namespace karovel::catalogue {
namespace {

// Texts below are written with '.'; this puts the separator under test in.
std::string WithSeparator(std::string text, char sep) {
  // Every '.' is replaced, so a case text may hold '.' only where a decimal point belongs; the G,
  // M and S letters and the spaces are left as they are.
  for (char& c : text)
    if (c == '.') c = sep;
  return text;
}

// The parameter is the separator, and instantiating with both values runs each TEST_P twice.
class SeparatorTest : public ::testing::TestWithParam<char> {};
INSTANTIATE_TEST_SUITE_P(BothSeparators, SeparatorTest, ::testing::Values('.', ','));

TEST_P(SeparatorTest, MasksCarryTheSeparator) {
  const char sep = GetParam();
  // Index 0, 1 and 2 give the degree, minute and second masks. Latitude masks have two degree
  // digits and longitude masks three, and each ends with ";1;0". The position of ';' gives the
  // length of text the edit holds, which UnfilledPositionTest relies on.
  CoordinateMasks masks = BuildCoordinateMasks(sep);
  EXPECT_EQ(masks.latitudeMasks[0], WithSeparator("99.99999999 G;1;0", sep));
  EXPECT_EQ(masks.latitudeMasks[1], WithSeparator("99 G 99.999999 M;1;0", sep));
  EXPECT_EQ(masks.latitudeMasks[2], WithSeparator("99 G 99 M 99.99 S;1;0", sep));
  EXPECT_EQ(masks.longitudeMasks[0], WithSeparator("999.99999999 G;1;0", sep));
  EXPECT_EQ(masks.longitudeMasks[1], WithSeparator("999 G 99.999999 M;1;0", sep));
  EXPECT_EQ(masks.longitudeMasks[2], WithSeparator("999 G 99 M 99.99 S;1;0", sep));
}

// One expected formatting. hemisphereItem is 1 for negative values and 0 otherwise; the cases show
// 0 for zero and for -0.0.
struct FormatCase {
  bool longitude;
  double degrees;
  int format;
  const char* text;  // with '.'
  int hemisphereItem;
};

class FormatExampleTest : public ::testing::TestWithParam<std::tuple<FormatCase, char>> {};

TEST_P(FormatExampleTest, GivesTheExactText) {
  const auto& [c, sep] = GetParam();
  CoordinateText t =
      c.longitude ? FormatLongitude(c.degrees, c.format, sep) : FormatLatitude(c.degrees, c.format, sep);
  EXPECT_EQ(t.text, WithSeparator(c.text, sep));
  EXPECT_EQ(t.hemisphereItem, c.hemisphereItem);
}

// Worked case: 50.123456789 has a fraction of 0.123456789 degrees, which is 7.40740734 minutes and
// is shown as 07.407407. The 0.40740734 minutes left over are 24.444 seconds and are shown as
// 24.44. For -122.4194, 0.4194 degrees is 25.164 minutes, and 0.164 minutes is 9.84 seconds. In
// the carry case, 0.9999999999 degrees is 59.999999994 minutes, which rounds to 60.000000 at six
// places and becomes 51 degrees and 00.000000 minutes.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatExampleTest,
    ::testing::Combine(::testing::Values(FormatCase{false, 50.123456789, 0, "50.12345679 G", 0},
                                         FormatCase{false, 50.123456789, 1, "50 G 07.407407 M", 0},
                                         FormatCase{false, 50.123456789, 2, "50 G 07 M 24.44 S", 0},
                                         FormatCase{true, -122.4194, 0, "122.41940000 G", 1},
                                         FormatCase{true, -122.4194, 1, "122 G 25.164000 M", 1},
                                         FormatCase{true, -122.4194, 2, "122 G 25 M 09.84 S", 1},
                                         FormatCase{false, 0, 0, "00.00000000 G", 0},
                                         FormatCase{true, 0, 0, "000.00000000 G", 0},
                                         FormatCase{false, 0, 1, "00 G 00.000000 M", 0},
                                         FormatCase{true, 0, 2, "000 G 00 M 00.00 S", 0},
                                         FormatCase{false, -0.0, 0, "00.00000000 G", 0},
                                         // What rounds up to 60 is carried, never shown.
                                         FormatCase{false, 50.9999999999, 1, "51 G 00.000000 M", 0},
                                         FormatCase{false, 50.9999999999, 2, "51 G 00 M 00.00 S", 0},
                                         FormatCase{false, 47.3, 2, "47 G 18 M 00.00 S", 0},
                                         FormatCase{false, -90, 2, "90 G 00 M 00.00 S", 1},
                                         FormatCase{true, 180, 1, "180 G 00.000000 M", 0},
                                         FormatCase{false, -5.5, 0, "05.50000000 G", 1},
                                         // Beyond the masks the first characters are kept.
                                         FormatCase{false, 123.25, 0, "123.25000000 G", 0},
                                         FormatCase{false, 123.25, 1, "123 G 15.000000 M", 0},
                                         FormatCase{true, 1234.5, 2, "1234 G 30 M 00.0 S", 0}),
                       ::testing::Values('.', ',')));

TEST_P(SeparatorTest, ParsesSecondsWithTheSouthItem) {
  const char sep = GetParam();
  // Item 1 makes the result negative. The comparison is exact, so the parser's arithmetic must
  // land on the same double as this expression.
  double v = ParseLatitude(WithSeparator("50 G 07 M 24.44 S", sep), 1, SecondsFormat, sep);
  EXPECT_EQ(v, -(50.0 + 7.0 / 60 + 24.44 / 3600));
}

TEST_P(SeparatorTest, ParsesEachFormatByItsCharacterPositions) {
  const char sep = GetParam();
  // The second argument is the hemisphere item. Item 1 negates the longitudes here, and item 0
  // leaves the value positive.
  EXPECT_EQ(ParseLatitude(WithSeparator("50.12345679 G", sep), 0, 0, sep), 50.12345679);
  EXPECT_EQ(ParseLatitude(WithSeparator("50 G 07.407407 M", sep), 0, 1, sep), 50 + 7.407407 / 60);
  EXPECT_EQ(ParseLongitude(WithSeparator("122.41940000 G", sep), 1, 0, sep), -122.4194);
  EXPECT_EQ(ParseLongitude(WithSeparator("122 G 25.164000 M", sep), 1, 1, sep), -(122 + 25.164 / 60));
  EXPECT_EQ(ParseLongitude(WithSeparator("122 G 25 M 09.84 S", sep), 0, 2, sep),
            122 + 25.0 / 60 + 9.84 / 3600);
}

// Holds a text as an edit leaves it, with unfilled positions shown as spaces. sixtyOrMore is the
// flag the parser is expected to report for a minute or second field of 60 or more.
struct UnfilledCase {
  bool longitude;
  int format;
  const char* text;  // with '.'; spaces are unfilled positions
  double degrees;
  bool sixtyOrMore;
};

class UnfilledPositionTest : public ::testing::TestWithParam<std::tuple<UnfilledCase, char>> {};

// In a whole number the unfilled positions are no digits; after the separator they are zeros.
TEST_P(UnfilledPositionTest, ReadsTheDigitsTyped) {
  const auto& [c, sep] = GetParam();
  const std::string text = WithSeparator(c.text, sep);
  const CoordinateMasks masks = BuildCoordinateMasks(sep);
  const std::string& mask = (c.longitude ? masks.longitudeMasks : masks.latitudeMasks)[size_t(c.format)];
  // This guards the case table: a text whose length differs from the mask's digit part is not a
  // shape the edit can produce.
  ASSERT_EQ(text.size(), mask.find(';')) << "not the shape of the edit: " << c.text;
  // The flag starts as the opposite of the expected value, so the check only passes if the parser
  // writes it.
  bool sixty = !c.sixtyOrMore;
  const double v = c.longitude ? ParseLongitude(text, 0, c.format, sep, &sixty)
                               : ParseLatitude(text, 0, c.format, sep, &sixty);
  EXPECT_EQ(v, c.degrees) << c.text;
  EXPECT_EQ(sixty, c.sixtyOrMore) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnfilledPositionTest,
    ::testing::Combine(
        ::testing::Values(UnfilledCase{true, 0, "8  .4        G", 8.4, false},
                          UnfilledCase{true, 0, "  8.4        G", 8.4, false},
                          UnfilledCase{true, 0, "1 2.5        G", 12.5, false},
                          UnfilledCase{true, 0, "   .         G", 0, false},
                          UnfilledCase{false, 0, "5 .5        G", 5.5, false},
                          UnfilledCase{false, 0, "12.3 5      G", 12.305, false},
                          UnfilledCase{false, 1, "5  G 5 .5      M", 5 + 5.5 / 60, false},
                          UnfilledCase{true, 1, "8   G  7.25     M", 8 + 7.25 / 60, false},
                          UnfilledCase{true, 2, "  7 G  3 M   .   S", 7 + 3.0 / 60, false},
                          UnfilledCase{false, 2, "50 G 7  M 2 .4  S", 50 + 7.0 / 60 + 2.4 / 3600, false},
                          UnfilledCase{true, 2, "008 G 6  M 00.00 S", 8 + 6.0 / 60, false},
                          // Minutes or seconds of 60 or more are read as typed and reported.
                          UnfilledCase{false, 1, "50 G 59.999999 M", 50 + 59.999999 / 60, false},
                          UnfilledCase{false, 1, "50 G 60.000000 M", 51, true},
                          UnfilledCase{true, 2, "008 G 75 M 00.00 S", 8 + 75.0 / 60, true},
                          UnfilledCase{false, 2, "50 G 59 M 60.00 S", 50 + 59.0 / 60 + 60.0 / 3600, true},
                          UnfilledCase{false, 2, "50 G 59 M 59.99 S", 50 + 59.0 / 60 + 59.99 / 3600, false},
                          // Degrees have no such limit here: Calibrate checks the range.
                          UnfilledCase{false, 0, "99.00000000 G", 99, false}),
        ::testing::Values('.', ',')));

// Without the flag pointer the value is still read as typed: 60.000000 minutes adds a whole
// degree, giving 51.
TEST_P(SeparatorTest, NoRangeLimits) {
  const char sep = GetParam();
  EXPECT_EQ(ParseLatitude(WithSeparator("99 G 75 M 61.00 S", sep), 0, 2, sep), 99 + 75.0 / 60 + 61.0 / 3600);
  EXPECT_EQ(ParseLatitude(WithSeparator("50 G 60.000000 M", sep), 0, 1, sep), 51.0);
}

// The item alone sets the sign and the input's sign is dropped: item 1 gives minus the magnitude,
// and item 0 gives plus the magnitude.
TEST(ApplyHemisphere, TheBoxDecidesTheSign) {
  EXPECT_EQ(ApplyHemisphere(50.5, 1), -50.5);
  EXPECT_EQ(ApplyHemisphere(-50.5, 1), -50.5);
  EXPECT_EQ(ApplyHemisphere(-50.5, 0), 50.5);
  EXPECT_EQ(ApplyHemisphere(50.5, 0), 50.5);
}

// The message quotes only the degree field, without the trailing " G".
TEST(ParseCoordinate, TextWithoutANumberThrowsAReadableError) {
  try {
    ParseLatitude("5x.12345678 G", 0, 0, '.');
    FAIL() << "no exception";
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "'5x.12345678' is not a valid floating point value");
  }
  EXPECT_THROW(ParseLatitude("", 0, 0, '.'), PlatformError);
  // With format 1, a two-character text has nothing where the minutes belong.
  EXPECT_THROW(ParseLongitude("12", 0, 1, '.'), PlatformError);  // the minutes range is empty
  // The other separator is not a decimal point.
  EXPECT_THROW(ParseLatitude("50.12345679 G", 0, 0, ','), PlatformError);
  EXPECT_THROW(ParseLatitude("50,12345679 G", 0, 0, '.'), PlatformError);
}

// Accepted: a leading sign, surrounding spaces, an exponent and leading zeros. Refused: empty or
// blank text, a lone separator, inf and nan, a value that overflows (1e999), an incomplete
// exponent, doubled signs, hex, a second separator and inner spaces.
TEST(TextToFloat, AcceptsNumbersOnly) {
  EXPECT_EQ(TextToFloat("+2.5", '.'), 2.5);
  EXPECT_EQ(TextToFloat(" -0,25 ", ','), -0.25);
  EXPECT_EQ(TextToFloat("1e3", '.'), 1000.0);
  EXPECT_EQ(TextToFloat("007", '.'), 7.0);
  for (const char* bad : {"", " ", ".", "inf", "nan", "1e", "1e999", "++1", "1-2", "0x10", "1.2.3", "1 2"})
    EXPECT_THROW(TextToFloat(bad, '.'), PlatformError) << bad;
  try {
    TextToFloat("5x.1", '.');
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "'5x.1' is not a valid floating point value");
  }
}

// The second argument is the minimum number of integer digits, as "007" and "00.00" show, and the
// third is the number of decimals. The stored binary value is what gets rounded: 0.125 is an exact
// tie and goes up, while 1.005 is stored just below and goes down. A negative value that rounds to
// zero loses its minus sign. inf and nan come out as words.
TEST(FormatFixed, RoundsTheExactValueHalfAwayFromZero) {
  EXPECT_EQ(FormatFixed(0.125, 1, 2, '.'), "0.13");  // an exact tie
  EXPECT_EQ(FormatFixed(2.5, 1, 0, '.'), "3");
  EXPECT_EQ(FormatFixed(-2.5, 1, 0, '.'), "-3");
  EXPECT_EQ(FormatFixed(1.005, 1, 2, '.'), "1.00");  // 1.00499999999999989...
  EXPECT_EQ(FormatFixed(99.5, 2, 0, '.'), "100");
  EXPECT_EQ(FormatFixed(9.9999999999, 2, 6, ','), "10,000000");
  EXPECT_EQ(FormatFixed(0.1, 1, 20, '.'), "0.10000000000000000555");
  EXPECT_EQ(FormatFixed(1e22, 2, 0, '.'), "10000000000000000000000");
  EXPECT_EQ(FormatFixed(5e-324, 2, 2, '.'), "00.00");
  EXPECT_EQ(FormatFixed(-0.001, 1, 2, '.'), "0.00");
  EXPECT_EQ(FormatFixed(7, 3, 0, '.'), "007");
  EXPECT_EQ(FormatFixed(INFINITY, 2, 2, '.'), "inf");
  EXPECT_EQ(FormatFixed(NAN, 2, 2, '.'), "nan");
}

// Rounds once to whichever of 4 significant digits or 2 decimals keeps fewer places, then pads to
// 2 decimals. For example, 9536.74 becomes 9537, which is shown as 9537,00, and 123456 becomes
// 123500.00. Rounding in two steps would take 1.234542 to 1.24.
TEST(FormatFixedSignificant, RoundsOnceAtTheFewerPlaces) {
  EXPECT_EQ(FormatFixedSignificant(5.72253, 4, 2, '.'), "5.72");
  EXPECT_EQ(FormatFixedSignificant(1.234542, 4, 2, '.'), "1.23");  // not 1.235 first, then 1.24
  EXPECT_EQ(FormatFixedSignificant(9536.74, 4, 2, ','), "9537,00");
  EXPECT_EQ(FormatFixedSignificant(123456.0, 4, 2, '.'), "123500.00");
  EXPECT_EQ(FormatFixedSignificant(999.96, 4, 2, '.'), "1000.00");
  EXPECT_EQ(FormatFixedSignificant(0.00049, 4, 2, '.'), "0.00");
  EXPECT_EQ(FormatFixedSignificant(0, 4, 2, '.'), "0.00");
}

// One expected status text for a cursor position.
struct CursorCase {
  bool longitude;
  double degrees;
  int format;
  const char* text;  // with '.'
};

class CursorTest : public ::testing::TestWithParam<std::tuple<CursorCase, char>> {};

TEST_P(CursorTest, GivesTheStatusText) {
  const auto& [c, sep] = GetParam();
  std::string text = c.longitude ? FormatCursorLongitude(c.degrees, c.format, sep)
                                 : FormatCursorLatitude(c.degrees, c.format, sep);
  EXPECT_EQ(text, WithSeparator(c.text, sep));
}

// Worked case: 0.5125 degrees is 30.75 minutes, which is 30 minutes and 45.0 seconds. Unlike
// FormatLatitude's item 0, a zero latitude shows S and a zero longitude shows W. Degrees are
// padded to two digits in format 0 but not in formats 1 and 2.
INSTANTIATE_TEST_SUITE_P(Examples, CursorTest,
                         ::testing::Combine(::testing::Values(CursorCase{false, 12.5125, 2, "12 30'45.0\" N"},
                                                              CursorCase{false, 12.5125, 1, "12 30.7500 N"},
                                                              CursorCase{false, 12.5125, 0, "12.51250 N"},
                                                              CursorCase{false, 0, 0, "00.00000 S"},
                                                              CursorCase{true, 0, 0, "00.00000 W"},
                                                              CursorCase{true, 0, 2, "0 0'00.0\" W"},
                                                              CursorCase{false, -0.5, 1, "0 30.0000 S"},
                                                              CursorCase{true, -122.4194, 2,
                                                                         "122 25'09.8\" W"},
                                                              CursorCase{true, 8.000001, 0, "08.00000 E"}),
                                            ::testing::Values('.', ',')));

// Formatting then parsing gives the value at the format's resolution.
TEST(CoordinateRoundTrip, ParsingTheFormattedTextGivesTheRoundedValue) {
  // Each entry is one unit of the last shown digit, in degrees: eight decimals of a degree, six
  // decimals of a minute, and two decimals of a second.
  const double resolution[3] = {1e-8, 1e-6 / 60, 0.01 / 3600};
  // The fixed seed makes every run draw the same 4000 coordinate pairs.
  std::mt19937_64 random(20261209);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180);
  for (int i = 0; i < 4000; ++i) {
    const double v[2] = {lat(random), lon(random)};
    for (int axis = 0; axis < 2; ++axis) {
      for (int format = 0; format < 3; ++format) {
        for (char sep : {'.', ','}) {
          CoordinateText t =
              axis ? FormatLongitude(v[axis], format, sep) : FormatLatitude(v[axis], format, sep);
          double back = axis ? ParseLongitude(t.text, t.hemisphereItem, format, sep)
                             : ParseLatitude(t.text, t.hemisphereItem, format, sep);
          // Allows half a step of rounding plus 1e-12 for error in the conversion arithmetic.
          ASSERT_LE(std::fabs(back - v[axis]), resolution[format] / 2 + 1e-12)
              << v[axis] << " format " << format << " text " << t.text;
          // What the panel shows is also what people may type back.
          const TypedCoordinate typed =
              axis ? ReadLongitude(t.text, t.hemisphereItem) : ReadLatitude(t.text, t.hemisphereItem);
          // The typed path must give exactly the parser's double. refusal is printed to explain a
          // failure.
          ASSERT_EQ(typed.degrees, back) << t.text << ": " << typed.refusal;
        }
      }
    }
  }
}

}  // namespace
}  // namespace karovel::catalogue
