#pragma once
// The fill colour as it is written by hand (karovel-rmp build --fill, the window's options, its
// settings): "black", "white" or "#rrggbb".
#include <optional>
#include <string>

#include "rmp/map_face.h"

namespace karovel::rmp {

// The colour of "black", "white" or "#rrggbb" (hexadecimal, either case), or nullopt.
std::optional<Rgb> FillColour(const std::string& text);
// "black", "white" or "#rrggbb" (lower case), which FillColour reads back as colour.
std::string FillText(const Rgb& colour);

}  // namespace karovel::rmp
