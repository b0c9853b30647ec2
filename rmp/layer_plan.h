#pragma once
// The layers a build writes, as the build plans them, and what a receiver makes of them: the zoom step at
// which a reader that draws the layer of the nearest tile height shows each, and the warnings worth
// giving before the file is written.
#include <cstdint>
#include <string>
#include <vector>

namespace karovel::rmp {

struct PlannedLayer {
  std::string name;                                 // topoK, the member name in the file
  std::vector<std::string> maps;                    // the names of the maps it shows, in catalogue order
  std::vector<int> mapIndex;                        // and their indices (0-based) in LayerPlan::mapNames
  int level = 0;                                    // overview level, 0 for the maps' own scale
  int64_t tiles = 0;                                // tiles written
  double lonPerPixel = 0;                           // degrees per pixel across
  double latPerPixel = 0;                           // degrees per pixel down (negative: north up)
  double west = 0, east = 0, south = 0, north = 0;  // the part of its picture it holds, in degrees

  double TileHeight() const;  // degrees of latitude of one tile
};

struct LayerPlan {
  int maps = 0;                       // in the catalogue
  std::vector<std::string> mapNames;  // every map, in catalogue order
  std::vector<PlannedLayer> layers;   // in file order
  int64_t Tiles() const;
};

// Zoom step z of a reader shows tiles 360 / 2^z degrees high, as web maps number their steps (step 0:
// the whole world's 360 degrees in one tile).
constexpr int MaxZoom = 30;
// The step whose tile height is nearest (as a ratio) the layer's: where the layer is shown.
int ZoomOf(const PlannedLayer& layer);

// The "Warning" for a file of more layers than some receivers show; empty when there are no more.
constexpr int64_t ManyLayers = 5;
std::string ManyLayersMessage(int64_t layers);
std::string LayerCountWarning(int64_t layers);

// "layer topoK: N tiles, scale D x D degrees per pixel, zoom Z: maps A, B" (an overview says which level).
std::string LayerLine(const PlannedLayer& layer);

// The "Warning" texts a plan is worth: more layers than some receivers show; each pair of the maps' own
// layers of scales within the join factor whose pictures overlap (a reader shows one of them there;
// their overviews are not named again); each map
// whose layers a reader never shows, because at every zoom step another layer over the whole of it has
// a nearer tile height.
std::vector<std::string> PlanWarnings(const LayerPlan& plan);
std::string OverlapMessage(const PlannedLayer& a, const PlannedLayer& b);
std::string HiddenMapMessage(const std::string& map);

}  // namespace karovel::rmp
