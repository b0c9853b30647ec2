#pragma once
// The user's choices of how an RMP file is built, declared once: the command line's options, usage text
// and range checks, the window's RMP Options dialog and its saved settings all read this table.
#include <array>
#include <exception>
#include <optional>
#include <string>

#include "rmp/jpeg_tile.h"
#include "rmp/overview.h"

namespace karovel::rmp {

struct BuildChoice {
  const char* name;         // the option is "--" + name, the saved setting "rmp/" + name
  const char* value;        // what the option's value is, for usage errors; nullptr: a flag
  int first = 0, last = 0;  // a number's range
  int byDefault = 0;        // a number's value without the option
  const char* label;        // the dialog's label, with its mnemonic
  const char* help;         // the option's lines in the usage text ("" when another's lines cover it)
};

inline constexpr BuildChoice OverviewsChoice{
    "overviews",
    "a number",
    0,
    MaxOverviews,
    0,
    "&Overview layers of each map:",
    "  --overviews N after the maps' layers, N layers of each map (0 to 3, default 0) at 2, 4 and 8\n"
    "                times its degrees per pixel, so that a receiver zoomed out still shows it\n"};
inline constexpr BuildChoice JoinChoice{
    "join",
    nullptr,
    0,
    0,
    0,
    "&Join maps whose faces touch or overlap into one layer",
    "  --join        maps whose faces touch or overlap become one layer at the finest of their scales\n"
    "                (later maps over earlier ones); a layer's scales stay within a factor of 1.5\n"};
inline constexpr BuildChoice FillChoice{
    "fill",
    "a colour",
    0,
    0,
    0,
    "&Fill where there is no map:",
    "  --fill COLOUR the colour where there is no map: black (default), white or #rrggbb\n"};
inline constexpr BuildChoice QualityChoice{
    "quality",
    "a value",
    1,
    100,
    DefaultJpegQuality,
    "JPEG &quality:",
    "  --quality Q   JPEG quality of the tiles, 1 to 100 (default 90)\n"};
inline constexpr BuildChoice ProviderChoice{
    "provider",
    "a text",
    0,
    0,
    0,
    "&Provider:",
    "  --provider TEXT, --product TEXT, --copyright TEXT\n"
    "                the map information receivers show and group the files of one product by\n"
    "                (printable ASCII); without them the file holds none\n"};
inline constexpr BuildChoice ProductChoice{"product", "a text", 0, 0, 0, "Produc&t:", ""};
inline constexpr BuildChoice CopyrightChoice{"copyright", "a text", 0, 0, 0, "Cop&yright:", ""};

// In the order the usage text lists them.
inline constexpr std::array<BuildChoice, 7> BuildChoices{
    OverviewsChoice, JoinChoice, FillChoice, QualityChoice, ProviderChoice, ProductChoice, CopyrightChoice};

inline std::string OptionOf(const BuildChoice& choice) { return std::string("--") + choice.name; }
inline std::string SettingOf(const BuildChoice& choice) { return std::string("rmp/") + choice.name; }

// The whole number text gives when it lies in the choice's range, else nullopt.
inline std::optional<int> ChoiceNumber(const BuildChoice& choice, const std::string& text) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size() && value >= choice.first && value <= choice.last) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// "--quality needs a number from 1 to 100, not 'x'".
inline std::string OutOfRangeComplaint(const BuildChoice& choice, const std::string& text) {
  return OptionOf(choice) + " needs a number from " + std::to_string(choice.first) + " to " +
         std::to_string(choice.last) + ", not '" + text + "'";
}

}  // namespace karovel::rmp
