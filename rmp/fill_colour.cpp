/*
 * Reads and writes the fill colour: the two names are matched first, otherwise only '#' followed
 * by exactly six hexadecimal digits is accepted, and FillText gives back a name before it falls
 * back to hex.
 */
#include "rmp/fill_colour.h"

#include <cstdio>

namespace karovel::rmp {

namespace {
constexpr Rgb Black{0, 0, 0};
constexpr Rgb White{255, 255, 255};
}  // namespace

std::optional<Rgb> FillColour(const std::string& text) {
  if (text == "black") return Black;
  if (text == "white") return White;
  if (text.size() != 7 || text[0] != '#' ||
      text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    return std::nullopt;
  Rgb rgb{};
  // Channel k reads characters 1 + 2k, base 16: "#1a2B3c" gives 26, 43 and 60.
  for (size_t k = 0; k < 3; ++k) rgb[k] = uint8_t(std::stoi(text.substr(1 + 2 * k, 2), nullptr, 16));
  return rgb;
}

std::string FillText(const Rgb& colour) {
  if (colour == Black) return "black";
  if (colour == White) return "white";
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
  return text;
}

}  // namespace karovel::rmp
