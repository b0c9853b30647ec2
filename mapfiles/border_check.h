#pragma once
// Whether a map's border makes sense over its picture: a border that crosses itself is still drawn
// (even-odd rule), and one that lies outside the picture has no face; neither is likely the face meant.
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/map_catalogue.h"

namespace karovel::mapfiles {

// "" when the border is none or plausible over a width x height picture; otherwise the cause ("crosses
// itself", "lies outside its picture") as words that follow "its border".
std::string BorderProblem(const std::vector<catalogue::PixelPoint>& border, int32_t width, int32_t height);

// The "Warning" of a map whose border has that problem, naming the map file and the map.
std::string BorderProblemMessage(const std::string& fileName, const std::string& mapName,
                                 const std::string& problem);

}  // namespace karovel::mapfiles
